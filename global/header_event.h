// header_event.h: the EVENT command of the Global Controls effect, which
// draws its header (index 1, "Wrenfolly") in the Effect Controls panel.
//
// Only a draw event of the Effect Controls window for parameter 0 or 1 is
// handled, and only with "DRAWBOT Surface Suite" 2: without it no header is
// drawn. The status says how many main-effect layers of the composition
// follow and how many there are, and whether Mode is Adjust; the canvas
// draws it at the display scale and the pixels go to the host as one image
// (canvas/header_drawing.h). Every failure ends the event quietly without
// the handled flag; the command always returns 0.
#pragma once

#include "canvas/controls_header.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/drawbot_suites.h"
#include "hostapi/effect.h"

namespace zub {

// The header status of this effect instance: followers and candidates
// counted in its composition at the current time (both 0 without a
// composition or with a plug-in id of 0).
HeaderStatus ReadGlobalHeaderStatus(const PF_InData* in_data, PF_ParamDef* const params[], AEGP_PluginID pluginId);

PF_Err GlobalHeaderEvent(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* extra, AEGP_PluginID pluginId);

}  // namespace zub

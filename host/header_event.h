// header_event.h: the EVENT command, which draws the header parameter (index
// 1, "Wrenfolly") in the Effect Controls panel.
//
// Only a draw event of the Effect Controls window for parameter 0 or 1 is
// handled: the status comes from the stored rig and the Global Controls
// mirror, the canvas draws it at the display scale, and the pixels go to
// the host as one image (canvas/header_drawing.h). Every failure ends the
// event quietly without the handled flag; the command always returns 0.
#pragma once

#include "canvas/controls_header.h"

#include "hostapi/drawbot_suites.h"
#include "hostapi/effect.h"

namespace zub {

// The main effect's header status: chain, anchor, pin and triangle counts
// of the stored rig (bytes that do not decode: damaged, counts 0), and
// whether the layer follows a Global Controls layer, its rank and whether
// that layer's Mode is Adjust.
HeaderStatus ReadHeaderStatus(const PF_InData* in_data, PF_ParamDef* const params[]);

PF_Err DrawHeaderEvent(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* extra);

}  // namespace zub

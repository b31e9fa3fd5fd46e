// actions.h: what the Global Controls effect does when the user changes one
// of its supervised parameters (USER_CHANGED_PARAM).
//
//   Layers (Link Layers)  links every main effect of the composition to this
//                         layer, by expressions and by the link script
//   Mode                  in Adjust, the undriven sliders go back to their
//                         defaults, which mean no change; then a quiet relink
//   Preset, Forces Preset a preset's values into its sliders
//   Loop                  Loop Start and Duration from the work area
//   a preset's slider     its popup back to Custom when the sliders leave
//                         the preset
//
// Values are changed in the parameter array the host passed, with
// CHANGED_VALUE; nothing is kept between commands. Every path returns 0:
// the user is told through the return message, the rest goes to the log.
#pragma once

#include "base/types.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

namespace zub {

PF_Err GlobalUserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              const PF_UserChangedParamExtra* extra, AEGP_PluginID pluginId);

// Links the composition's main effects to this effect's layer. Unless
// quiet, a composition out of reach or without main effects is told to the
// user. The link script runs when not quiet or when some effect failed to
// link, and then the panel is redrawn.
void GlobalLinkLayers(PF_InData* in_data, PF_OutData* out_data, bool quiet, AEGP_PluginID pluginId);

// Whether parameter `index` of this effect instance has keyframes or an
// enabled expression with any text beyond spaces and control characters.
bool IsParamDriven(const PF_InData* in_data, int index, AEGP_PluginID pluginId);

// The physics and forces values the presets work on, from their sliders;
// the rest as a new effect has them.
Dynamics GlobalDynamicsFromParams(PF_ParamDef* const params[]);

}  // namespace zub

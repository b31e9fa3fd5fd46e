// create_global_controls.h: the Create Global Controls button and the
// follow-on when Use Global Controls is switched on.
//
// The button links every main effect of the composition to its Global
// Controls layer (a layer that carries the Global Controls effect) and runs
// a deferred script (__zubGlobalControls) that makes that layer first when
// there is none: a null at the top named "Corvintallish Global Controls"
// (made unique), carrying the effect in Adjust mode with Random Seed Offset
// 0. FollowGlobalControls links just this effect, when the composition has
// such a layer. The texts and the linking are global_link.h's.
#pragma once

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

namespace zub {

// The button with an explicit AEGP plug-in id (CreateGlobalControlsCommand,
// button_commands.h, passes the one GLOBAL_SETUP obtained). What went wrong
// is in out_data's return message; the host always sees success.
void CreateGlobalControls(PF_InData* in_data, PF_OutData* out_data, AEGP_PluginID pluginId);

// FollowGlobalControls with an explicit plug-in id.
void FollowGlobalControls(PF_InData* in_data, AEGP_PluginID pluginId);

}  // namespace zub

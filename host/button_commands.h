// button_commands.h: the commands the three buttons of the Effect Controls
// run from USER_CHANGED_PARAM, and the follow-on when Use Global Controls is
// switched on. Each reports to the user through out_data's return message
// and never fails towards the host.
#pragma once

#include "common/user_message.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

#include <string>

namespace zub {

// Runs a button's script through AEGP_ExecuteScript (not platform-encoded)
// and frees the texts it hands back. On an error code or an error text:
// logs "<command>: script error %d: %s", tells the user `failure` followed by
// ": " and the text (or "."), and returns false.
bool RunButtonScript(PF_InData* in_data, PF_OutData* out_data, const AEGP_UtilitySuite13& utility,
                     AEGP_PluginID pluginId, const std::string& script, const char* command, const char* failure);

// "Edit Rig...": opens the rig editor and stores what it returns.
void EditRigCommand(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

// "Create Root Nulls".
void CreateRootNullsCommand(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

// "Create Global Controls".
void CreateGlobalControlsCommand(PF_InData* in_data, PF_OutData* out_data);

// Links this effect to its composition's Global Controls layer, if any.
void FollowGlobalControls(PF_InData* in_data);

}  // namespace zub

/*
 * Runs a button's script through the host and turns any failure into a log line and a user
 * message, reporting success only when there is neither an error code nor error text.
 */
#include "host/button_commands.h"

#include "common/global_link.h"
#include "common/log.h"

namespace zub {

bool RunButtonScript(PF_InData* in_data, PF_OutData* out_data, const AEGP_UtilitySuite13& utility,
                     AEGP_PluginID pluginId, const std::string& script, const char* command, const char* failure)
{
    std::string errorText;
    const A_Err err = RunScript(in_data, utility, pluginId, script, errorText);
    if (err == 0 && errorText.empty())
        return true;
    Log("%s: script error %d: %s", command, static_cast<int>(err), errorText.c_str());
    TellUser(out_data, std::string(failure) + (errorText.empty() ? "." : ": " + errorText));
    return false;
}

}  // namespace zub

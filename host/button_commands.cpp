#include "host/button_commands.h"

#include "common/global_link.h"
#include "common/log.h"

#include <cstdio>

namespace zub {

void TellUser(PF_OutData* out_data, const std::string& message)
{
    if (!out_data)
        return;
    std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "%s", message.c_str());
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

bool RunButtonScript(PF_InData* in_data, PF_OutData* out_data, const AEGP_UtilitySuite13& utility,
                     AEGP_PluginID pluginId, const std::string& script, const char* command, const char* failure)
{
    AEGP_MemHandle result = nullptr, error = nullptr;
    const A_Err err = utility.AEGP_ExecuteScript(pluginId, script.c_str(), false, &result, &error);
    MemHandleToUtf8(in_data, result);
    const std::string errorText = MemHandleToUtf8(in_data, error);
    if (err == 0 && errorText.empty())
        return true;
    Log("%s: script error %d: %s", command, static_cast<int>(err), errorText.c_str());
    TellUser(out_data, std::string(failure) + (errorText.empty() ? "." : ": " + errorText));
    return false;
}

}  // namespace zub

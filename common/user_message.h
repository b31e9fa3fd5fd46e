// user_message.h: telling the user something from a command, for both
// plug-ins.
#pragma once

#include "hostapi/effect.h"

#include <cstdio>
#include <string>

namespace zub {

// The message goes into return_msg (cut to 255 bytes) with the flag that
// makes the host show it once the command returns.
inline void TellUser(PF_OutData* out_data, const std::string& message)
{
    if (!out_data)
        return;
    std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "%s", message.c_str());
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

}  // namespace zub

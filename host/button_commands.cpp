#include "host/button_commands.h"

#include <cstdio>

namespace zub {

void TellUser(PF_OutData* out_data, const std::string& message)
{
    if (!out_data)
        return;
    std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "%s", message.c_str());
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

}  // namespace zub

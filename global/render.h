// render.h: the Global Controls effect's frame: its output is its input.
//
// SMART_PRE_RENDER asks for the input under the host's request and hands
// over a GlobalPreRenderData with the rectangle it got; SMART_RENDER copies
// the input into the output at its own place, transparent black wherever
// the input does not reach (common/row_copy.h). No cache key is mixed in
// and no GPU render is offered. Both run on the host's render threads,
// several at once, and share nothing but read-only tables and the records
// the host hands them.
#pragma once

#include "base/types.h"

#include "hostapi/effect.h"

namespace zub {

// What SMART_PRE_RENDER hands SMART_RENDER; owned by the host from then on.
struct GlobalPreRenderData {
    IRect inputRect;   // the input's rectangle, in layer pixels
    IRect outputRect;  // the rectangle the output covers

    // The host's delete callback; nothing for a null pointer.
    static void Delete(void* record);
};

PF_Err GlobalSmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra);
PF_Err GlobalSmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra);

}  // namespace zub

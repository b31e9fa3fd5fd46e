// render.h: SMART_RENDER, the frame drawn on the CPU from what the
// pre-render handed the host.
//
// A rigged frame resamples the input through the posed mesh, band by band
// on the host's worker threads ("PF Iterate8 Suite"), and draws the rig
// over it when Show Rig is on; a pass-through frame copies the input into
// the output at its own place. Every world checked out is checked in on
// every path. Runs on render threads, several at once; the record is read
// only.
#pragma once

#include "host/pre_render.h"

#include "common/row_copy.h"

#include "base/types.h"

#include "hostapi/effect.h"

namespace zub {

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);

// Runs the bands through the host's iteration suite (on its threads) or, when
// the suite is missing, in turn on the calling thread. An error of the suite
// goes into *status.
ParallelFor HostParallelFor(const PF_InData* in_data, PF_Err* status);

// The suite's callback: refcon is the body (a std::function<void(int32_t)>).
// An exception becomes an error result (4 for running out of memory).
PF_Err IterateCallback(void* refcon, A_long threadIndex, A_long i, A_long iterations) noexcept;

// The input pixels (checkout id 0). On an error `input` is null and the error
// is returned only when it is 517 (interrupted) or the frame needs input
// (its inputRect is not empty); otherwise the frame goes on without input.
PF_Err CheckoutInputPixels(const PF_InData* in_data, const PF_SmartRenderExtra* extra, const PreRenderData& record,
                           PF_EffectWorld*& input, bool& checkedOut);

// Checks the input pixels back in on every way out, when they were checked
// out.
struct InputCheckin {
    const PF_InData* in_data;
    const PF_SmartRenderExtra* extra;
    bool checkedOut;
    ~InputCheckin();
};

}  // namespace zub

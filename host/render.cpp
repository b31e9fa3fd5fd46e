/*
 * Draws one SMART_RENDER frame on the CPU from the record the pre-render left in pre_render_data:
 * it checks out the input world (id 0), then the output, and either copies the input into place or
 * builds a RasterSetup and resamples through the posed mesh. HostParallelFor hands each band to
 * the host's iterate_generic by passing the address of the body std::function as refcon, which
 * IterateCallback casts back and calls. `status` is shared between SmartRender and the bands, so
 * an iteration error both becomes the result and skips the rig overlay. InputCheckin is created
 * right after the input checkout, so every later return gives the input back.
 */
#include "host/render.h"

#include "base/float_mode.h"
#include "deform/rig_runtime.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "render/rig_overlay.h"

#include "common/row_copy.h"
#include "common/suites.h"

#include "hostapi/pf_suites.h"

#include <functional>
#include <new>

namespace zub {

namespace {

// The kernel's input checkout: the one the pre-render made with id 0.
constexpr A_long kInputCheckout = 0;

}  // namespace

InputCheckin::~InputCheckin()
{
    // A failed checkout leaves nothing to give back; a host with no check-in callback is simply
    // not called.
    if (checkedOut && extra->cb->checkin_layer_pixels)
        extra->cb->checkin_layer_pixels(in_data->effect_ref, kInputCheckout);
}

// Only the iteration index reaches the body; the thread index and iteration count are ignored.
// Being noexcept, it turns every exception into an error code, so no exception crosses into the
// host.
PF_Err IterateCallback(void* refcon, A_long, A_long i, A_long) noexcept
{
    // On the host's threads, in whatever mode the host keeps there.
    const DefaultFloatMode mode;
    try {
        (*static_cast<const std::function<void(int32_t)>*>(refcon))(i);
        return PF_Err_NONE;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

ParallelFor HostParallelFor(const PF_InData* in_data, PF_Err* status)
{
    // The lambda captures in_data and status as pointers, so the ParallelFor must not outlive
    // them.
    return [in_data, status](int32_t n, const std::function<void(int32_t)>& body) {
        // Zero or negative counts return before the suite is fetched, so the host is not called at
        // all.
        if (n <= 0)
            return;
        ScopedSuite<PF_Iterate8Suite1> iterate(in_data, kPFIterate8Suite, kPFIterate8SuiteVersion1);
        if (iterate && iterate->iterate_generic) {
            // The cast only fits refcon's void* type; the callback calls the body through a const
            // pointer and never changes it.
            void* refcon = const_cast<std::function<void(int32_t)>*>(&body);
            const PF_Err err = iterate->iterate_generic(n, refcon, &IterateCallback);
            // Only an error is written, so a later successful run never clears an earlier failure.
            if (err != PF_Err_NONE && status)
                *status = err;
            return;
        }
        // Without the suite the same bands run in order on this thread, giving the same pixels.
        for (int32_t i = 0; i < n; ++i)
            body(i);
    };
}

PF_Err CheckoutInputPixels(const PF_InData* in_data, const PF_SmartRenderExtra* extra, const PreRenderData& record,
                           PF_EffectWorld*& input, bool& checkedOut)
{
    input = nullptr;
    checkedOut = false;
    // A missing checkout callback counts as a failure, with this error.
    PF_Err err = PF_Err_INVALID_CALLBACK;
    if (extra->cb->checkout_layer_pixels)
        err = extra->cb->checkout_layer_pixels(in_data->effect_ref, kInputCheckout, &input);
    if (err == PF_Err_NONE) {
        checkedOut = true;
        return PF_Err_NONE;
    }
    // The callback may have written to `input` before failing, so it is cleared again.
    input = nullptr;
    const IRect& need = record.inputRect;
    const bool needed = need.left < need.right && need.top < need.bottom;
    // Parsed as (cancel || needed) ? err : NONE. An out-of-memory error with an inputRect of {0,
    // 0, 0, 0} gives PF_Err_NONE and a null input; a cancel is returned even then.
    return err == PF_Interrupt_CANCEL || needed ? err : PF_Err_NONE;
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData*, PF_SmartRenderExtra* extra)
{
    if (!in_data || !extra || !extra->input || !extra->cb || !extra->input->pre_render_data)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PreRenderData& record = *static_cast<const PreRenderData*>(extra->input->pre_render_data);

    PF_EffectWorld* input = nullptr;
    bool checkedOut = false;
    // Returning here comes before the output checkout, so a failed input checkout never touches
    // the output.
    if (const PF_Err err = CheckoutInputPixels(in_data, extra, record, input, checkedOut))
        return err;
    const InputCheckin checkin{in_data, extra, checkedOut};

    PF_EffectWorld* output = nullptr;
    PF_Err status = extra->cb->checkout_output ? extra->cb->checkout_output(in_data->effect_ref, &output)
                                               : PF_Err_INVALID_CALLBACK;
    // A null, dataless or empty output with no error returns PF_Err_NONE and draws nothing.
    if (status != PF_Err_NONE || !output || !output->data || output->width <= 0 || output->height <= 0)
        return status;

    // The output's depth is used for both views, so input and output are read with the same pixel
    // layout.
    const int32_t depth = WorldDepth(in_data, output);
    const ImageRef out = ImageOfWorld(output, depth);
    const ImageRef in = ImageOfWorld(input, depth);
    // The output world's place in output-buffer coordinates: resultRect's corner with the world's
    // own size, e.g. left 36, top 20 and a 102 by 102 world give {36, 20, 138, 122}.
    const IRect outRect{record.resultRect.left, record.resultRect.top, record.resultRect.left + output->width,
                        record.resultRect.top + output->height};

    // A rigged record without a runtime also falls back to the copy.
    if (record.mode == kFramePassThrough || !record.runtime) {
        CopyPassThrough(in, record.inputRect, out, outRect);
        return status;
    }
    RasterSetup setup;
    BuildRasterSetup(*record.runtime, record.pose.vertices, record.toOutput, record.inputRect.left,
                     record.inputRect.top, outRect, record.overlapBehind ? kMovingPartsBehind : kMovingPartsInFront,
                     setup);
    RenderMeshCPU(setup, in, out, HostParallelFor(in_data, &status));
    // The overlay is drawn only when every band succeeded.
    if (status == PF_Err_NONE && record.showRig)
        DrawRigOverlay(*record.runtime, record.pose, record.toOutput, outRect.left, outRect.top, out);
    return status;
}

}  // namespace zub

/*
 * Makes the frame a copy of its input. Pre-render checks out the input layer under the host's
 * request and stores the granted rectangle as both input and output rectangle, in a heap record
 * the host then owns and frees through Delete. Render checks out the input pixels and the output
 * buffer, copies one into the other at the recorded place, then checks the input back in. Missing
 * host structures give PF_Err_INTERNAL_STRUCT_DAMAGED.
 */
#include "global/render.h"

#include "base/float_mode.h"

#include "common/row_copy.h"

#include <memory>

namespace zub {

namespace {

// The input layer is parameter 0; its one checkout has id 0.
constexpr A_long kInputCheckout = 0;

IRect RectOf(const PF_Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

void GlobalPreRenderData::Delete(void* record)
{
    const DefaultFloatMode mode;  // the host calls it when it likes
    delete static_cast<GlobalPreRenderData*>(record);
}

PF_Err GlobalSmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra)
{
    if (!in_data || !extra || !extra->input || !extra->output || !extra->cb || !extra->cb->checkout_layer)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    PF_CheckoutResult checkout{};
    if (const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, kInputCheckout,
                                                     &extra->input->output_request, in_data->current_time,
                                                     in_data->time_step, in_data->time_scale, &checkout))
        return err;
    // The record stays in a unique_ptr until every field of the output is filled, then is released
    // to the host.
    auto record = std::make_unique<GlobalPreRenderData>();
    record->inputRect = RectOf(checkout.result_rect);
    record->outputRect = record->inputRect;
    PF_PreRenderOutput& out = *extra->output;
    out.result_rect = checkout.result_rect;
    out.max_result_rect = checkout.max_result_rect;
    out.solid = checkout.solid != 0;
    out.pre_render_data = record.release();
    out.delete_pre_render_data_func = &GlobalPreRenderData::Delete;
    return PF_Err_NONE;
}

PF_Err GlobalSmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra)
{
    if (!in_data || !extra || !extra->cb)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_SmartRenderCallbacks& cb = *extra->cb;

    // Without an input (other than an interruption) the output is transparent.
    PF_EffectWorld* input = nullptr;
    const PF_Err inputErr = cb.checkout_layer_pixels
                                ? cb.checkout_layer_pixels(in_data->effect_ref, kInputCheckout, &input)
                                : PF_Err_INVALID_CALLBACK;
    if (inputErr == PF_Interrupt_CANCEL)
        return inputErr;
    // Any other input failure counts as no input: input is nulled so the copy reads nothing the
    // host did not hand over.
    const bool checkedOut = inputErr == PF_Err_NONE;
    if (!checkedOut)
        input = nullptr;
    // Check-in runs only after a successful checkout, and after the output work whatever its
    // outcome.
    const auto checkin = [&] {
        if (checkedOut && cb.checkin_layer_pixels)
            cb.checkin_layer_pixels(in_data->effect_ref, kInputCheckout);
    };

    PF_EffectWorld* output = nullptr;
    const PF_Err outputErr =
        cb.checkout_output ? cb.checkout_output(in_data->effect_ref, &output) : PF_Err_INVALID_CALLBACK;
    if (outputErr == PF_Err_NONE && output && output->data && output->width > 0 && output->height > 0) {
        const GlobalPreRenderData* record =
            extra->input ? static_cast<const GlobalPreRenderData*>(extra->input->pre_render_data) : nullptr;
        const GlobalPreRenderData rects = record ? *record : GlobalPreRenderData{};
        const int32_t depth = WorldDepth(in_data, output);
        // The output rectangle starts at the recorded corner and takes its size from the output
        // world: corner (10, 20) with a 100 x 50 world gives {10, 20, 110, 70}.
        const IRect outputRect{rects.outputRect.left, rects.outputRect.top, rects.outputRect.left + output->width,
                               rects.outputRect.top + output->height};
        CopyPassThrough(ImageOfWorld(input, depth), rects.inputRect, ImageOfWorld(output, depth), outputRect);
    }
    checkin();
    // An input failure other than cancel does not fail the render; only the output checkout's
    // error is returned.
    return outputErr;
}

}  // namespace zub

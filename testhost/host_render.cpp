// The stand-in host's frame commands: SMART_PRE_RENDER with its layer
// checkouts, cache key and pre-render records.
#include "testhost/testhost.h"

#include <algorithm>

namespace zub::testhost {

namespace {

Host* HostOf(PF_ProgPtr effect_ref)
{
    Host* host = Host::Current();
    return host && reinterpret_cast<PF_ProgPtr>(host) == effect_ref ? host : nullptr;
}

PF_Rect Overlap(const PF_Rect& a, const PF_Rect& b)
{
    const PF_Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    return r.left < r.right && r.top < r.bottom ? r : PF_Rect{0, 0, 0, 0};
}

}  // namespace

PF_Err Host::CheckoutLayerCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                                   const PF_RenderRequest* req, A_long what_time, A_long, A_u_long,
                                   PF_CheckoutResult* result)
{
    Host* host = HostOf(effect_ref);
    if (!host || !req || !result)
        return PF_Err_BAD_CALLBACK_PARAM;
    {
        std::lock_guard lock(host->mutex_);
        host->layerCheckouts_.push_back({index, checkout_id, *req, what_time});
    }
    if (const PF_Err err = host->Enter("checkout_layer"))
        return err;
    if (index != 0)
        return PF_Err_INVALID_INDEX;
    *result = PF_CheckoutResult{};
    result->result_rect = Overlap(req->rect, host->input.bounds);
    result->max_result_rect = host->input.bounds;
    result->par = {1, 1};
    result->solid = host->input.solid;
    result->ref_width = host->input.refWidth;
    result->ref_height = host->input.refHeight;
    return PF_Err_NONE;
}

PF_Err Host::GuidMixInCallback(PF_ProgPtr effect_ref, A_u_long size, const void* bytes)
{
    Host* host = HostOf(effect_ref);
    if (!host || (!bytes && size))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("GuidMixInPtr"))
        return err;
    std::lock_guard lock(host->mutex_);
    const auto* b = static_cast<const uint8_t*>(bytes);
    host->guidBytes.insert(host->guidBytes.end(), b, b + size);
    return PF_Err_NONE;
}

void Host::OfferFrameCallbacks()
{
    preRenderCallbacks.checkout_layer = &CheckoutLayerCallback;
    preRenderCallbacks.GuidMixInPtr = &GuidMixInCallback;
}

PF_Err Host::PreRender(PF_EffectMainPtr effectMain, const PF_Rect& request)
{
    preRenderInput.output_request.rect = request;
    preRenderInput.output_request.channel_mask = 0xF;
    preRenderInput.output_request.preserve_rgb_of_zero_alpha = 1;
    preRenderOutput = PF_PreRenderOutput{};
    guidBytes.clear();
    PF_PreRenderExtra extra{&preRenderInput, &preRenderOutput, &preRenderCallbacks};
    const PF_Err err = Run(effectMain, PF_Cmd_SMART_PRE_RENDER, &extra);
    if (preRenderOutput.pre_render_data) {
        std::lock_guard lock(mutex_);
        heldRecords_.push_back({preRenderOutput.pre_render_data, preRenderOutput.delete_pre_render_data_func});
    }
    return err;
}

std::vector<LayerCheckout> Host::LayerCheckouts() const
{
    std::lock_guard lock(mutex_);
    return layerCheckouts_;
}

void Host::ClearLayerCheckouts()
{
    std::lock_guard lock(mutex_);
    layerCheckouts_.clear();
}

int Host::LivePreRenderData() const
{
    std::lock_guard lock(mutex_);
    return int(heldRecords_.size());
}

void Host::DeletePreRenderData()
{
    std::vector<HeldRecord> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(heldRecords_);
    }
    for (const HeldRecord& r : held)
        if (r.destroy)
            r.destroy(r.data);
}

}  // namespace zub::testhost

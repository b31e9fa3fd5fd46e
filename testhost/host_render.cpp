// The stand-in host's frame commands: SMART_PRE_RENDER with its layer
// checkouts, cache key and pre-render records; SMART_RENDER with its worlds,
// "PF World Suite" 2 and "PF Iterate8 Suite" 1.
#include "testhost/testhost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

namespace zub::testhost {

namespace {

// Drives the two frame commands and answers the callbacks the plug-in makes during them. PreRender
// fills the request, runs SMART_PRE_RENDER and keeps any pre-render data, with its delete
// function, until DeletePreRenderData. Each checkout_layer call is logged and answered from the
// host's input description. RenderFrame then builds an input world for the last id-0 checkout and
// an output world sized to the pre-render result rect, and Render runs SMART_RENDER and counts
// worlds whose row-padding guards were overwritten. A callback finds its host by comparing the
// effect reference with the current host's address, and shared records are changed under the host
// mutex.
Host* HostOf(PF_ProgPtr effect_ref)
{
    Host* host = Host::Current();
    return host && reinterpret_cast<PF_ProgPtr>(host) == effect_ref ? host : nullptr;
}

// Intersects two rects, and an empty or inverted overlap becomes all zeros so callers can test
// left < right: {0,0,100,50} with {80,40,200,200} gives {80,40,100,50}.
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
        // The checkout is logged before Enter and before the index check, so refused and failing
        // calls still show up in LayerCheckouts.
        host->layerCheckouts_.push_back({index, checkout_id, *req, what_time});
    }
    if (const PF_Err err = host->Enter("checkout_layer"))
        return err;
    // Only parameter index 0 is answered; any other index is logged but refused.
    if (index != 0)
        return PF_Err_INVALID_INDEX;
    *result = PF_CheckoutResult{};
    // The result rect is the requested rect clipped to the input bounds, all zeros when they do
    // not meet, while max_result_rect is always the full bounds.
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
    // A null buffer is allowed only with size 0, and then nothing is appended.
    if (!host || (!bytes && size))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("GuidMixInPtr"))
        return err;
    // Bytes pile up in call order; PreRender clears them first, so they cover one pre-render only.
    std::lock_guard lock(host->mutex_);
    const auto* b = static_cast<const uint8_t*>(bytes);
    host->guidBytes.insert(host->guidBytes.end(), b, b + size);
    return PF_Err_NONE;
}

void Host::OfferFrameCallbacks()
{
    // The frame callbacks go into the records that PreRender and Render pass to the plug-in, while
    // the world and iterate suites are registered through AddSuite.
    preRenderCallbacks.checkout_layer = &CheckoutLayerCallback;
    preRenderCallbacks.GuidMixInPtr = &GuidMixInCallback;
    renderCallbacks.checkout_layer_pixels = &CheckoutPixelsCallback;
    renderCallbacks.checkin_layer_pixels = &CheckinPixelsCallback;
    renderCallbacks.checkout_output = &CheckoutOutputCallback;

    PF_WorldSuite2 worlds{};
    worlds.PF_GetPixelFormat = &PixelFormatCallback;
    AddSuite(kPFWorldSuite, kPFWorldSuiteVersion2, worlds);
    PF_Iterate8Suite1 iterate{};
    iterate.iterate_generic = &IterateGenericCallback;
    AddSuite(kPFIterate8Suite, kPFIterate8SuiteVersion1, iterate);
}

PF_Err Host::PreRender(PF_EffectMainPtr effectMain, const PF_Rect& request)
{
    preRenderInput.output_request.rect = request;
    preRenderInput.output_request.channel_mask = 0xF;
    preRenderInput.output_request.preserve_rgb_of_zero_alpha = 1;
    // The output and the GUID bytes are reset so that nothing from an earlier pre-render leaks
    // into this one's result rect or cache key.
    preRenderOutput = PF_PreRenderOutput{};
    guidBytes.clear();
    PF_PreRenderExtra extra{&preRenderInput, &preRenderOutput, &preRenderCallbacks};
    const PF_Err err = Run(effectMain, PF_Cmd_SMART_PRE_RENDER, &extra);
    // Pre-render data is kept even when the command failed, so DeletePreRenderData still frees it
    // and LivePreRenderData counts it.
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
        // The records are swapped out under the lock and their destroy functions run after it is
        // released, so none of them runs while the host mutex is held; a record with no destroy
        // function is simply dropped.
        held.swap(heldRecords_);
    }
    for (const HeldRecord& r : held)
        if (r.destroy)
            r.destroy(r.data);
}

// ---- worlds ----

namespace {
// The whole buffer starts out filled with this byte, and the padding after each row's pixels is
// expected to keep it; GuardsIntact checks exactly that.
constexpr uint8_t kGuard = 0xA5;
}  // namespace

TestWorld::TestWorld(int32_t width, int32_t height, int32_t depth, int32_t padBytes) : depth_(depth)
{
    world.width = width;
    world.height = height;
    // Each row is padded by padBytes past its pixel bytes: width 3 at 4 bytes per pixel with
    // padBytes 8 gives rowbytes 20.
    world.rowbytes = width * BytesPerPixel() + padBytes;
    // A negative height gives an empty buffer and a null data pointer.
    bytes_.assign(size_t(world.rowbytes) * size_t(height > 0 ? height : 0), kGuard);
    world.data = bytes_.empty() ? nullptr : bytes_.data();
    world.extent_hint = {0, 0, width, height};
    world.pix_aspect_ratio = {1, 1};
    // Only the pixel bytes are overwritten here, so the padding keeps the guard byte.
    Fill(0x3C);
}

void TestWorld::Fill(uint8_t value)
{
    for (int32_t y = 0; y < world.height; ++y)
        std::memset(Row(y), value, size_t(world.width * BytesPerPixel()));
}

std::vector<uint8_t> TestWorld::Pixels() const
{
    std::vector<uint8_t> out;
    // Copies only the pixel bytes of each row and drops the padding, so the result is width times
    // bytes per pixel times height long.
    for (int32_t y = 0; y < world.height; ++y)
        out.insert(out.end(), Row(y), Row(y) + world.width * BytesPerPixel());
    return out;
}

bool TestWorld::GuardsIntact() const
{
    // Scans every row from the end of its pixels up to rowbytes; any byte other than kGuard means
    // something wrote past a row's pixels.
    for (int32_t y = 0; y < world.height; ++y)
        for (int32_t i = world.width * BytesPerPixel(); i < world.rowbytes; ++i)
            if (Row(y)[i] != kGuard)
                return false;
    return true;
}

void TestWorld::Set(int32_t x, int32_t y, double a, double r, double g, double b)
{
    const double v[4] = {a, r, g, b};
    uint8_t* p = Row(y) + x * BytesPerPixel();
    // Channels are stored in A, R, G, B order at 1, 2 or 4 bytes each, depending on the depth.
    for (int c = 0; c < 4; ++c) {
        if (depth_ == 8) {
            // At depth 8 each value is clamped to 0..1, scaled by 255 and rounded, so 0.5 stores
            // 128.
            p[c] = uint8_t(std::lround(std::clamp(v[c], 0.0, 1.0) * 255));
        } else if (depth_ == 16) {
            // At depth 16 the scale is 32768, so 1.0 stores 32768 and 0.5 stores 16384.
            const uint16_t q = uint16_t(std::lround(std::clamp(v[c], 0.0, 1.0) * 32768));
            std::memcpy(p + 2 * c, &q, 2);
        } else {
            // Every other depth stores the values as unclamped floats, so values outside 0..1
            // survive.
            const float f = float(v[c]);
            std::memcpy(p + 4 * c, &f, 4);
        }
    }
}

void TestWorld::Get(int32_t x, int32_t y, double (&argb)[4]) const
{
    const uint8_t* p = Row(y) + x * BytesPerPixel();
    for (int c = 0; c < 4; ++c) {
        if (depth_ == 8) {
            // Get reverses Set's scaling, so 128 at depth 8 reads back as about 0.502 rather than
            // exactly 0.5.
            argb[c] = p[c] / 255.0;
        } else if (depth_ == 16) {
            uint16_t q;
            std::memcpy(&q, p + 2 * c, 2);
            argb[c] = q / 32768.0;
        } else {
            float f;
            std::memcpy(&f, p + 4 * c, 4);
            argb[c] = f;
        }
    }
}

// ---- SMART_RENDER ----

PF_Err Host::CheckoutPixelsCallback(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels)
{
    Host* host = HostOf(effect_ref);
    if (!host || !pixels)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("checkout_layer_pixels"))
        return err;
    if (checkout_id != 0)
        return PF_Err_INVALID_INDEX;
    std::lock_guard lock(host->mutex_);
    // During GPU rendering the plug-in gets the host's GPU input world; without a CPU input world
    // the answer is a null world, still with success.
    if (host->gpuRendering_)
        *pixels = host->gpuInput;
    else
        *pixels = host->inputWorld ? &host->inputWorld->world : nullptr;
    // Each successful checkout raises the live count that CheckinPixelsCallback lowers.
    ++host->livePixelCheckouts_;
    return PF_Err_NONE;
}

PF_Err Host::CheckinPixelsCallback(PF_ProgPtr effect_ref, A_long checkout_id)
{
    Host* host = HostOf(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Unlike the checkout callbacks, a checkin goes on to the count check whatever Enter returns.
    host->Enter("checkin_layer_pixels");
    std::lock_guard lock(host->mutex_);
    // A checkin with a nonzero id, or with nothing checked out, is counted as bad and refused, and
    // the live count stays unchanged.
    if (checkout_id != 0 || host->livePixelCheckouts_ == 0) {
        ++host->badPixelCheckins_;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    --host->livePixelCheckouts_;
    return PF_Err_NONE;
}

PF_Err Host::CheckoutOutputCallback(PF_ProgPtr effect_ref, PF_EffectWorld** output)
{
    Host* host = HostOf(effect_ref);
    if (!host || !output)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("checkout_output"))
        return err;
    if (host->gpuRendering_)
        *output = host->gpuOutput;
    else
        *output = host->outputWorld ? &host->outputWorld->world : nullptr;
    return PF_Err_NONE;
}

PF_Err Host::PixelFormatCallback(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    Host* host = Host::Current();
    if (!host || !world || !format)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("PF_GetPixelFormat"))
        return err;
    const TestWorld* known = nullptr;
    // A world is known by its record or, for a copy (a checked-out
    // parameter's layer), by its pixels.
    for (const auto* w : {host->inputWorld.get(), host->outputWorld.get(), host->layerPixels.get()})
        if (w && (&w->world == world || (world->data && w->world.data == world->data)))
            known = w;
    // A world that matches none of the three records is refused; a known world at depth 32 reports
    // ARGB128, at 16 reports ARGB64, and at any other depth ARGB32.
    if (!known)
        return PF_Err_BAD_CALLBACK_PARAM;
    *format = known->Depth() == 32   ? PF_PixelFormat_ARGB128
              : known->Depth() == 16 ? PF_PixelFormat_ARGB64
                                     : PF_PixelFormat_ARGB32;
    return PF_Err_NONE;
}

PF_Err Host::IterateGenericCallback(A_long iterations, void* refcon, PF_IterateGenericFunc fn)
{
    Host* host = Host::Current();
    if (!host || !fn)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("iterate_generic"))
        return err;
    // Workers of our own take the iterations one at a time; the first error
    // is the answer.
    std::atomic<A_long> next{0};
    std::atomic<PF_Err> first{PF_Err_NONE};
    std::mutex seenMutex;
    std::set<std::thread::id> seen;
    // The float mode is read once, so every worker's calls run in the same mode.
    const std::optional<FloatMode> callMode = host->callMode;
    auto work = [&](A_long threadIndex) {
        // Each worker claims the next index atomically, so every iteration runs exactly once, in
        // no fixed order; threadIndex is the worker's number, not the iteration's.
        for (A_long i = next++; i < iterations; i = next++) {
            {
                std::lock_guard lock(seenMutex);
                seen.insert(std::this_thread::get_id());
            }
            const PF_Err err = host->CallInMode(callMode, [&] { return fn(refcon, threadIndex, i, iterations); });
            PF_Err none = PF_Err_NONE;
            // compare_exchange_strong replaces only PF_Err_NONE, so the first error stored wins
            // and later ones are dropped.
            if (err != PF_Err_NONE)
                first.compare_exchange_strong(none, err);
        }
    };
    std::vector<std::thread> threads;
    // At least one worker runs even when iterateThreads is zero or negative; with 4 workers and 2
    // iterations, at least two workers find no work.
    for (int t = 0; t < std::max(host->iterateThreads, 1); ++t)
        threads.emplace_back(work, A_long(t));
    for (auto& thread : threads)
        thread.join();
    std::lock_guard lock(host->mutex_);
    // Counts only the distinct threads that ran an iteration, so it can be lower than the number
    // of workers started, and it is 0 when there are no iterations.
    host->iterateThreadsUsed_ = int(seen.size());
    return first.load();
}

PF_Err Host::RenderFrame(PF_EffectMainPtr effectMain, int32_t depth)
{
    PF_Rect need{0, 0, 0, 0};
    // The last checkout logged for id 0 decides the needed input rect, which is clipped to the
    // input bounds.
    for (const LayerCheckout& c : LayerCheckouts())
        if (c.checkoutId == 0)
            need = Overlap(c.request.rect, input.bounds);
    inputWorld.reset();
    // With no layer pixels or an empty rect, inputWorld stays null and checkout_layer_pixels hands
    // out a null world.
    if (layerPixels && need.left < need.right) {
        inputWorld = std::make_unique<TestWorld>(need.right - need.left, need.bottom - need.top, depth);
        double argb[4];
        for (int32_t y = need.top; y < need.bottom; ++y)
            for (int32_t x = need.left; x < need.right; ++x) {
                // layerPixels is indexed from the corner of the input bounds and the new world
                // from the corner of the needed rect: with bounds left 10 and need left 15, source
                // column 5 lands in column 0.
                layerPixels->Get(x - input.bounds.left, y - input.bounds.top, argb);
                inputWorld->Set(x - need.left, y - need.top, argb[0], argb[1], argb[2], argb[3]);
            }
    }
    const PF_Rect& result = preRenderOutput.result_rect;
    // The output world has the size of the pre-render result rect, clamped to zero for an inverted
    // rect.
    outputWorld = std::make_unique<TestWorld>(std::max(result.right - result.left, 0),
                                              std::max(result.bottom - result.top, 0), depth);
    return Render(effectMain);
}

int Host::IterateThreadsUsed() const
{
    std::lock_guard lock(mutex_);
    return iterateThreadsUsed_;
}

PF_Err Host::Render(PF_EffectMainPtr effectMain)
{
    // The render reuses what the last PreRender produced; the bit depth comes from the output
    // world, or 8 when there is none.
    renderInput.pre_render_data = preRenderOutput.pre_render_data;
    renderInput.output_request = preRenderInput.output_request;
    renderInput.bitdepth = A_short(outputWorld ? outputWorld->Depth() : 8);
    PF_SmartRenderExtra extra{&renderInput, &renderCallbacks};
    const PF_Err err = Run(effectMain, PF_Cmd_SMART_RENDER, &extra);
    std::lock_guard lock(mutex_);
    // Guard damage is checked after the command returns, even when it failed, and adds to a
    // running count.
    for (const auto* w : {inputWorld.get(), outputWorld.get()})
        if (w && !w->GuardsIntact())
            ++damagedWorlds_;
    return err;
}

}  // namespace zub::testhost

/*
 * Answers the host's smart pre-render for one frame. It checks out the parameters read at render
 * time, reads the layer's settings and its prepared rig, and asks for the input layer's bounds. It
 * then merges Global Controls when the layer follows them and maps layer pixels to output pixels.
 * A usable rig makes a rigged frame: the chains are simulated or left at rest, the output bounds
 * are cut to the host's size limit, and only the input those bounds need is requested. Anything
 * else passes the input through. A 64-bit key hashed from everything that shapes the frame goes
 * into the host's GUID, and the PreRenderData record goes to the host together with Delete as the
 * function that frees it.
 */
#include "host/pre_render.h"

#include "host/arbitrary_data.h"
#include "host/global_merge.h"
#include "host/motion_sampling.h"
#include "host/process_state.h"

#include "base/float_mode.h"
#include "deform/rig_runtime.h"
#include "deform/rig_runtime_cache.h"
#include "render/geometry.h"

#include "common/log.h"
#include "common/numeric.h"
#include "common/physics_settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace zub {

namespace {

// The two roads start the key from different values, so a pass-through frame and a rigged frame
// never begin from the same state.
constexpr uint64_t kPassThroughKeyStart = 0xbd1af16ea1fa5024ull;
constexpr uint64_t kRiggedKeyStart = 0x2af9e742a935f3c4ull;
// Mixed in when a rigged frame's output comes out empty.
constexpr uint8_t kEmptyBoundsMarker[8] = {0x55, 0x52, 0x48, 0x54, 0x53, 0x53, 0x41, 0x50};

// The host's largest buffer side at full resolution, and our margin.
constexpr double kHostSizeLimit = 29992.0;
// 29992 less 4, the same margin that SizeLimit takes off at reduced resolution.
constexpr int32_t kFullSizeLimit = 29988;
// Counted by the atomics below, which only ever increase: after 40 pre-render lines and 3 size-cut
// messages, logging of each kind stops.
constexpr int kLoggedPreRenders = 40;
constexpr int kLoggedCuts = 3;
// Motion Link checkouts that a loop always makes at its newest samples.
constexpr int32_t kLoopTouches = 240;

// Atomic, so concurrent calls each draw a distinct line number.
std::atomic<int> g_preRenderLines{0};
std::atomic<int> g_sizeCuts{0};

// The parameters the pre-render reads at the current time: 5 (Use Global
// Controls) to 43 (Root Data), without the popups that only set others,
// Motion Link and the group markers.
bool ReadAtRenderTime(int index)
{
    // Example: index 7 (Physics Mix) is read, while 8 (Preset) and 44 (Root Null 1, above Root
    // Data) are not.
    switch (index) {
    case kParamPreset:
    case kParamForcesPreset:
    case kParamMotionLink:
    case kParamDynamicsGroup:
    case kParamDynamicsEnd:
    case kParamForcesGroup:
    case kParamForcesEnd:
    case kParamRenderGroup:
    case kParamRenderEnd:
        return false;
    default:
        return index >= kParamUseGlobalControls && index <= kParamRootData;
    }
}

// IRect and PF_Rect both keep left, top, right, bottom in that order.
IRect ToIRect(const PF_Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
PF_Rect ToPFRect(const IRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Zero width or height, and inverted sides, both count as empty.
bool Empty(const IRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The overlap; empty gives 0, 0, 0, 0.
IRect Intersect(const IRect& a, const IRect& b)
{
    // Example: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that do not meet give the
    // all-zero rectangle.
    const IRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return Empty(r) ? IRect{} : r;
}

// A zero denominator counts as full resolution. Otherwise 1/2 gives 0.5.
double DownsampleFactor(const PF_RationalScale& s) { return s.den != 0 ? double(s.num) / double(s.den) : 1.0; }

// The largest output side the host takes at this downsampling.
int32_t SizeLimit(double ds)
{
    // A factor outside (0, 1], NaN included, uses the full-size limit. At 0.5: floor(29992 * 0.5)
    // is 14996, less 4 gives 14992. The floor of 20 keeps the limit at 16 or more.
    if (!(ds > 0.0 && ds <= 1.0))
        return kFullSizeLimit;
    return int32_t(std::max(std::floor(kHostSizeLimit * ds), 20.0)) - 4;
}

bool OverLimit(const IRect& r, int32_t limitX, int32_t limitY)
{
    // A side exactly at the limit still passes.
    return RectWidth(r) > limitX || RectHeight(r) > limitY;
}

// One parameter at the current time, checked in at once; false when the
// host does not give it.
bool ReadOnce(const PF_InData* in_data, int index, PF_ParamDef& def)
{
    // Zeroed first, so def holds no leftovers when the checkout fails.
    std::memset(&def, 0, sizeof def);
    if (in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, in_data->time_step,
                                      in_data->time_scale, &def) != PF_Err_NONE)
        return false;
    // Checked in straight away; callers read only the slider value that is left in def.
    in_data->inter.checkin_param(in_data->effect_ref, &def);
    return true;
}

// Checks in what one command checked out, on every way out.
struct CheckinGuard {
    const PF_InData* in_data;
    CheckedOutParams& checkedOut;
    ~CheckinGuard() { CheckinParams(in_data, checkedOut); }
};

// Step 8: the Global Controls values for a layer that follows them.
void MergeFollowedGlobalControls(const PF_InData* in_data, const LayerContext& context, LayerSettings& settings)
{
    // The rank test is the one ReadGlobalMirror uses: finite and above -0.5, otherwise the layer
    // keeps its own settings.
    PF_ParamDef def;
    if (!ReadOnce(in_data, kParamGlobalRank, def))
        return;
    const double v = def.u.fs_d.value;
    if (!std::isfinite(v) || !(v > -0.5))
        return;
    double values[kGlobalRowCount];
    for (int row = 0; row < kGlobalRowCount; ++row) {
        // A row the host will not give, or whose value is not finite, falls back to its table
        // default.
        const bool read = ReadOnce(in_data, kParamGlobalMirror + row, def) && std::isfinite(def.u.fs_d.value);
        values[row] = read ? def.u.fs_d.value : kGlobalParamTable[row].defaultValue;
    }
    // Capped at 1000000 before rounding so that it fits 32 bits.
    const int32_t rank = RoundToInt32(std::min(v, 1000000.0));
    const MergedSettings merged = MergeGlobalControls(values, rank, LayerIdOf(in_data, context),
                                                      context.frameDuration, OwnMergeSettings(settings));
    // Only these fields are replaced. Overlap and Show Rig stay as the layer's own parameters set
    // them.
    settings.adjustMode = IsAdjustMode(values);
    settings.dynamics = merged.dynamics;
    settings.mix = merged.mix;
    settings.loop = merged.loop;
    settings.loopStart = merged.loopStart;
    settings.loopDuration = merged.loopDuration;
    settings.reactionDelay = merged.reactionDelay;
    settings.linked = true;
    settings.globalRank = rank;
}

// Step 9: layer pixels to output pixels.
Affine2 LayerToOutput(const PF_InData* in_data, const LayerContext& context, int32_t w, int32_t h, double dsx,
                      double dsy, bool& ok)
{
    Affine3 m;
    ok = true;
    // In comp space the mapping comes from the layer's world transform. ok turns false when the
    // context is invalid or that call fails.
    if (context.space == kSpaceComp)
        ok = context.valid && LayerToWorldAffine(in_data, context.layer, context.compTime, m);
    Affine2 a;
    if (context.space == kSpaceComp)
        a = {m.m00, m.m01, m.tx, m.m10, m.m11, m.ty};
    else if (context.space == kSpaceCentred)
        a = {1, 0, w / 2.0, 0, 1, h / 2.0};
    // The x row is scaled by dsx and the y row by dsy, translation included: at 0.5, an offset of
    // 100 becomes 50.
    a.a *= dsx;
    a.b *= dsx;
    a.c *= dsx;
    a.d *= dsy;
    a.e *= dsy;
    a.f *= dsy;
    return a;
}

// Step 13: the chains simulated over the layer's motion and the mesh posed;
// false when the motion cannot be sampled or posing fails.
bool Simulate(const PF_InData* in_data, const LayerContext& context, const LayerIds& ids, const RootData& rootData,
              const LayerSettings& settings, const RigRuntime& runtime, PreRenderData& record, uint64_t& key)
{
    MotionWindow window;
    std::vector<A_Time> times;
    uint64_t motionHash = 0;
    // How many seconds of motion a non-looping simulation samples before the current time.
    const double history = settings.dynamics.SettleSeconds();

    // A reaction delay samples the motion that much earlier.
    LayerContext shifted = context;
    const A_u_long scale = context.compTime.scale;
    // A zero scale disables the delay; it would otherwise divide by zero below.
    const bool delayed = settings.reactionDelay > 0.0 && scale != 0;
    // In doubles: a delay can hold more time units than 64 bits, and any
    // difference that a double would round lies far outside 32 bits.
    if (delayed)
        shifted.compTime.value = SaturateToInt32(double(context.compTime.value) -
                                                 std::round(settings.reactionDelay * double(scale)));

    // A loop samples its fixed range; otherwise a window of history seconds ending at the shifted
    // time is sampled.
    const bool sampled =
        settings.loop
            ? SampleLoopMotion(in_data, shifted, settings.loopStart, settings.loopDuration, window, times, motionHash)
            : SampleWindowMotion(in_data, shifted, history, window, times, motionHash);
    if (!sampled)
        return false;
    // A loop always touches kLoopTouches samples. A window touches ceil(history * fps) + 2: 2 s at
    // 24 fps gives 50.
    if (settings.loop)
        TouchMotionLink(in_data, context, times, kLoopTouches, false);
    else
        TouchMotionLink(in_data, context, times, SaturateToInt32(std::ceil(history * window.fps)) + 2, !delayed);

    std::vector<RootDrive> drives;
    std::vector<const RootDrive*> byChain;
    const std::vector<const RootDrive*>* drivesForPose = nullptr;
    // Root drives are sampled only while links remain, and drivesForPose stays null unless at
    // least one chain got a drive.
    if (!rootData.links.empty()) {
        SampleRootDrives(in_data, context, ids, rootData, runtime, window, times, drives, byChain, key);
        if (std::any_of(byChain.begin(), byChain.end(), [](const RootDrive* d) { return d != nullptr; }))
            drivesForPose = &byChain;
    }

    Dynamics dynamics = settings.dynamics;
    // The wave shift loses the delay actually applied, measured after saturation: value 100
    // shifted to 85 at scale 30 takes 0.5 s off.
    if (delayed)
        dynamics.waveTimeShift -= double(int64_t(context.compTime.value) - shifted.compTime.value) / double(scale);
    const bool posed = runtime.PoseFrame(dynamics, window, settings.mix, record.pose, drivesForPose);

    // The key changes with the motion and the window's placement. The loop position is mixed only
    // for loops, and the wave time only when waves have amplitude, so other frames are keyed by
    // their motion alone.
    HashMixInt64(key, int64_t(motionHash));
    HashMixDouble(key, window.startTime);
    HashMixInt64(key, window.loopFrames);
    if (window.loopFrames > 0)
        HashMixDouble(key, window.CurrentPosition());
    if (std::isfinite(dynamics.waveAmplitude) && dynamics.waveAmplitude > 1e-9)
        HashMixDouble(key, window.CurrentTime() - dynamics.waveTimeShift);
    // The key is mixed even when posing fails; the caller then falls back to the rest pose.
    return posed;
}

// Step 14: the settings and mapping of a rigged frame.
void MixSettings(const LayerSettings& s, const Affine2& toOutput, uint64_t& key)
{
    // Only a linked layer mixes the merged values, because these come from Global Controls rather
    // than from this layer's own parameters.
    if (s.linked) {
        HashMixInt32(key, s.globalRank);
        // What the merge gave, in the record's order: the seed sits between
        // the chains' settings and the waves.
        const Dynamics& d = s.dynamics;
        for (int i = 0; i < kPhysicsSettingCount; ++i) {
            // The seed goes in just before setting kChainSettingCount.
            if (i == kChainSettingCount)
                HashMixDouble(key, double(d.randomSeed));
            HashMixDouble(key, d.*kPhysicsSettings[i].member);
        }
        for (const double v : {d.waveTimeShift, s.reactionDelay, s.loopStart, s.loopDuration, s.loop ? 1.0 : 0.0})
            HashMixDouble(key, v);
    }
    HashMixDouble(key, s.mix);
    HashMixInt32(key, s.overlapBehind ? 1 : 0);
    HashMixUint8(key, s.showRig ? 1 : 0);
    // The whole mapping is mixed, so a move, a scale or a change of downsampling changes the key.
    for (const double v : {toOutput.a, toOutput.b, toOutput.c, toOutput.d, toOutput.e, toOutput.f})
        HashMixDouble(key, v);
}

// The frame's road and rectangles, into the record, the host's output and
// the log line.
void SetFrame(uint8_t mode, const PF_CheckoutResult& input, const IRect& result, const IRect& max, bool solid,
              PreRenderData& record, PF_PreRenderOutput& output, PreRenderLine& line)
{
    // The record keeps the input rectangle alongside the result for the render that follows.
    record.mode = mode;
    record.inputRect = ToIRect(input.result_rect);
    record.resultRect = result;
    output.result_rect = ToPFRect(result);
    output.max_result_rect = ToPFRect(max);
    output.solid = solid ? 1 : 0;
    line.rigged = mode == kFrameRigged;
    line.inputResult = ToIRect(input.result_rect);
    line.inputMax = ToIRect(input.max_result_rect);
    line.outResult = result;
    line.outMax = max;
}

void MixRect(uint64_t& key, const IRect& r)
{
    for (const int32_t v : {r.left, r.top, r.right, r.bottom})
        HashMixInt32(key, v);
}

}  // namespace

void PreRenderData::Delete(void* record)
{
    const DefaultFloatMode mode;  // the host calls it when it likes
    // Deleted through the PreRenderData type, so its own destructor runs.
    delete static_cast<PreRenderData*>(record);
}

void CheckinParams(const PF_InData* in_data, CheckedOutParams& checkedOut)
{
    // Null slots are skipped, and each slot is nulled, so a second call checks nothing in twice.
    for (PF_ParamDef*& p : checkedOut.params) {
        if (p && in_data && in_data->inter.checkin_param)
            in_data->inter.checkin_param(in_data->effect_ref, p);
        p = nullptr;
    }
}

PF_Err GlobalSetdown()
{
    // Frees the cached rig runtimes when the host sets the effect down.
    ClearRigRuntimeCache();
    return PF_Err_NONE;
}

IRect LayerRectInOutput(const LayerContext& context, int32_t width, int32_t height, double dsx, double dsy)
{
    double w = width, h = height;
    // In comp space the output covers the composition, not the layer.
    if (context.space == kSpaceComp && context.compWidth > 0 && context.compHeight > 0) {
        w = context.compWidth;
        h = context.compHeight;
    }
    // Sizes that are not positive, are NaN or exceed 1000000 give an empty rectangle.
    if (!(w > 0 && w <= 1000000 && h > 0 && h <= 1000000))
        return {};
    // The 1e-9 keeps exact products from gaining a pixel: 1920 * 0.5 stays 960, while 1001 * 0.5
    // becomes 501.
    const double right = std::ceil(w * dsx - 1e-9), bottom = std::ceil(h * dsy - 1e-9);
    if (!(right > 0 && right <= 1e9 && bottom > 0 && bottom <= 1e9))
        return {};
    return {0, 0, int32_t(right), int32_t(bottom)};
}

std::string FormatRect(const IRect& r)
{
    char text[64];
    // 64 characters hold four 32-bit numbers with their separators.
    std::snprintf(text, sizeof text, "%ld,%ld..%ld,%ld", long(r.left), long(r.top), long(r.right), long(r.bottom));
    return text;
}

void LogPreRender(const PreRenderLine& l)
{
    // Lines are numbered from 1 in call order.
    const int number = g_preRenderLines.fetch_add(1) + 1;
    if (number > kLoggedPreRenders)
        return;
    static const char* const kSpaces[] = {"layer", "centred", "comp"};
    // A space index outside 0 to 2 is logged as layer.
    const char* space = l.space >= 0 && l.space <= 2 ? kSpaces[l.space] : "layer";
    Log("pre-render %d (%s, %s space, t %ld/%lu, ds %.3f x %.3f, layer %ld x %ld, comp %ld x %ld): request %s | "
        "bounds-only result %s max %s ref %ld x %ld | input result %s max %s | out result %s max %s",
        number, l.rigged ? "rigged" : "pass-through", space, long(l.time), static_cast<unsigned long>(l.timeScale),
        l.dsx, l.dsy, long(l.layerWidth), long(l.layerHeight), long(l.compWidth), long(l.compHeight),
        FormatRect(l.request).c_str(), FormatRect(l.boundsResult).c_str(), FormatRect(l.boundsMax).c_str(),
        long(l.refWidth), long(l.refHeight), FormatRect(l.inputResult).c_str(), FormatRect(l.inputMax).c_str(),
        FormatRect(l.outResult).c_str(), FormatRect(l.outMax).c_str());
}

PF_Err SmartPreRender(PF_InData* in_data, PF_OutData*, PF_PreRenderExtra* extra)
{
    // Both checks run before anything is checked out, so failing here leaves nothing to check in.
    if (!in_data || !extra || !extra->input || !extra->output || !extra->cb || !extra->cb->checkout_layer)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!in_data->inter.checkout_param || !in_data->inter.checkin_param)
        return PF_Err_INVALID_CALLBACK;
    const PF_PreRenderCallbacks& cb = *extra->cb;

    // 1. The record, freed on every way out until the host takes it.
    auto record = std::make_unique<PreRenderData>();
    const PF_RenderRequest request = extra->input->output_request;
    PreRenderLine line;
    line.time = in_data->current_time;
    line.timeScale = in_data->time_scale;
    line.layerWidth = in_data->width;
    line.layerHeight = in_data->height;
    line.request = ToIRect(request.rect);

    // 2. The parameters at the current time.
    auto checkedOut = std::make_unique<CheckedOutParams>();
    // Declared after checkedOut, so the guard is destroyed first and checks in while the parameter
    // storage still exists.
    CheckinGuard guard{in_data, *checkedOut};
    for (int index = 0; index < kParamCount; ++index) {
        if (!ReadAtRenderTime(index))
            continue;
        PF_ParamDef& def = checkedOut->defs[index];
        std::memset(&def, 0, sizeof def);
        // A failed checkout returns its error; the guard checks in the ones already out.
        if (const PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                                             in_data->time_step, in_data->time_scale, &def))
            return err;
        checkedOut->params[index] = &def;
    }
    PF_ParamDef** params = checkedOut->params;

    // 3. The layer's own settings.
    LayerSettings settings = ReadDynamicsParams(params);
    record->overlapBehind = settings.overlapBehind;
    record->showRig = settings.showRig ? 1 : 0;

    // 4. The prepared rig.
    const std::vector<uint8_t> rigBytes = ReadHandleBytes(in_data, params[kParamRigData]->u.arb_d.value);
    if (!rigBytes.empty())
        record->runtime = AcquireRigRuntimeFromBytes(rigBytes.data(), rigBytes.size());

    // 5. The input layer's bounds alone.
    PF_RenderRequest boundsRequest = request;
    boundsRequest.rect = {0, 0, 0, 0};
    PF_CheckoutResult bounds{};
    if (const PF_Err err = cb.checkout_layer(in_data->effect_ref, kParamInput, 1, &boundsRequest, in_data->current_time,
                                             in_data->time_step, in_data->time_scale, &bounds))
        return err;
    // Without a reference size from the host, the layer size from in_data is used.
    const int32_t w = bounds.ref_width > 0 ? bounds.ref_width : in_data->width;
    const int32_t h = bounds.ref_height > 0 ? bounds.ref_height : in_data->height;
    line.boundsResult = ToIRect(bounds.result_rect);
    line.boundsMax = ToIRect(bounds.max_result_rect);
    line.refWidth = bounds.ref_width;
    line.refHeight = bounds.ref_height;

    // 6, 7. Downsampling and the layer's place.
    const double dsx = DownsampleFactor(in_data->downsample_x), dsy = DownsampleFactor(in_data->downsample_y);
    const LayerContext context = QueryLayerContext(in_data);
    line.dsx = dsx;
    line.dsy = dsy;
    line.space = context.space;
    line.compWidth = context.compWidth;
    line.compHeight = context.compHeight;

    // 8. Global Controls.
    if (params[kParamUseGlobalControls]->u.bd.value != 0)
        MergeFollowedGlobalControls(in_data, context, settings);

    // 9, 10. The mapping, and whether there is a rig to render.
    bool mapped = false;
    record->toOutput = LayerToOutput(in_data, context, w, h, dsx, dsy, mapped);
    const Affine2& toOutput = record->toOutput;
    const RigRuntime* runtime = record->runtime.get();
    // A mapping whose determinant is 1e-9 or less would collapse the layer, so that frame passes
    // through.
    const bool rigged = mapped && runtime && runtime->ready && !runtime->rig.triangles.empty() &&
                        std::fabs(toOutput.a * toOutput.e - toOutput.b * toOutput.d) > 1e-9;
    // Each axis has its own limit, because x and y can be downsampled differently.
    const int32_t limitX = SizeLimit(dsx), limitY = SizeLimit(dsy);
    uint64_t key = kPassThroughKeyStart;
    bool passThrough = !rigged;

    if (rigged) {
        // 11, 12. The links this layer keeps, and whether to simulate.
        key = kRiggedKeyStart;
        HashMixInt64(key, int64_t(runtime->key));
        RootData rootData = ReadRootData(in_data, params[kParamRootData]->u.arb_d.value);
        LayerIds ids;
        // Saved root links are dropped when this layer's ids cannot be queried or differ from the
        // ones stored with them.
        if (!rootData.links.empty()) {
            if (context.valid)
                ids = QueryLayerIds(in_data, context);
            if (!ids.ok || rootData.compItemId != ids.compItemId || rootData.layerId != ids.layerId)
                rootData.links.clear();
        }
        bool chainToSwing = false;
        // A chain swings only when it has at least two pins.
        for (const RigChain& chain : runtime->rig.chains)
            chainToSwing = chainToSwing || chain.pinCount >= 2;
        // Simulation needs a valid context and either a swinging chain with a mix above 0 or a
        // live root link.
        const bool simulate = context.valid && ((chainToSwing && settings.mix > 0.0) || !rootData.links.empty());

        // 13. The pose.
        if (!simulate || !Simulate(in_data, context, ids, rootData, settings, *runtime, *record, key))
            runtime->RestPose(record->pose);

        // 14 - 16. The key, the output bounds and the host's limit.
        MixSettings(settings, toOutput, key);
        IRect out = TransformedBounds(record->pose.vertices, toOutput);
        if (OverLimit(out, limitX, limitY)) {
            // The cut is placed around the layer's rest bounds. Only the first three cuts are
            // logged.
            const IRect cut = LimitRect(out, runtime->RestBounds(toOutput), limitX, limitY);
            if (g_sizeCuts.fetch_add(1) < kLoggedCuts)
                Log("output %d x %d px (downsample %.3f x %.3f) is over After Effects' limit: cut to %d x %d around "
                    "the layer",
                    int(RectWidth(out)), int(RectHeight(out)), dsx, dsy, int(RectWidth(cut)), int(RectHeight(cut)));
            out = cut;
        }

        if (Empty(out)) {
            // 17. Nothing to draw where the host can hold it.
            HashMixBytes(key, kEmptyBoundsMarker, sizeof kEmptyBoundsMarker);
            passThrough = true;
        } else {
            // 18. The input the visible output needs.
            const IRect result = Intersect(out, ToIRect(request.rect));
            const IRect need = Empty(result) ? IRect{} : InputRectForOutput(*runtime, record->pose.vertices,
                                                                               toOutput, result);
            PF_RenderRequest inputRequest = request;
            inputRequest.rect = ToPFRect(need);
            inputRequest.preserve_rgb_of_zero_alpha = 0;
            PF_CheckoutResult input{};
            if (const PF_Err err = cb.checkout_layer(in_data->effect_ref, kParamInput, 0, &inputRequest,
                                                     in_data->current_time, in_data->time_step, in_data->time_scale,
                                                     &input))
                return err;
            SetFrame(kFrameRigged, input, result, out, false, *record, *extra->output, line);
            const PF_PreRenderInput& in = *extra->input;
            // GPU rendering is offered only for visible output, with a GPU framework and GPU data,
            // Show Rig off and no earlier GPU failure.
            if (!Empty(result) && in.what_gpu != PF_GPU_Framework_NONE && !settings.showRig && !GpuHasFailed() &&
                in.gpu_data)
                extra->output->flags |= PF_RenderOutputFlag_GPU_RENDER_POSSIBLE;
        }
    }

    if (passThrough) {
        // 19. The input as it is.
        PF_CheckoutResult input{};
        if (const PF_Err err = cb.checkout_layer(in_data->effect_ref, kParamInput, 0, &request, in_data->current_time,
                                                 in_data->time_step, in_data->time_scale, &input))
            return err;
        IRect result = ToIRect(input.result_rect), max = ToIRect(input.max_result_rect);
        // In layer space the input's own rectangles stand. Other spaces use the layer's rectangle
        // in output pixels: the input's max when that is empty, cut to the limit, then clipped by
        // the input result and the request.
        if (context.space != kSpaceLayer) {
            IRect rect = LayerRectInOutput(context, w, h, dsx, dsy);
            if (Empty(rect))
                rect = max;
            if (OverLimit(rect, limitX, limitY))
                rect = LimitRect(rect, rect, limitX, limitY);
            result = Intersect(Intersect(rect, result), ToIRect(request.rect));
            max = rect;
        }
        SetFrame(kFramePassThrough, input, result, max, input.solid != 0, *record, *extra->output, line);
        // Mixing max makes the key follow the output size.
        MixRect(key, max);
    }
    // Both roads are logged, capped at kLoggedPreRenders lines.
    LogPreRender(line);

    // 20. Hand-over.
    if (cb.GuidMixInPtr) {
        // The key goes in as its eight bytes, lowest first.
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(key >> (8 * i));
        cb.GuidMixInPtr(in_data->effect_ref, sizeof bytes, bytes);
    }
    // The host owns the record from here and frees it through Delete.
    extra->output->pre_render_data = record.release();
    extra->output->delete_pre_render_data_func = &PreRenderData::Delete;
    return PF_Err_NONE;
}

}  // namespace zub

/*
 * Reads a layer's motion from the host over a loop window or a sliding window and folds it into a
 * running FNV-1a key. Either sampler computes a step from the frame duration and fills a
 * MotionWindow plus one host time per frame through SampleFrames. It then mixes the window's own
 * parameters into the hash. TouchMotionLink takes those times and checks the Motion Link parameter
 * out at them. SampleRootDrives needs window.frames and the times at equal length and projects
 * each linked root null's anchor into the layer's plane at every frame.
 */
#include "host/motion_sampling.h"

#include "base/maths.h"
#include "host/params.h"
#include "host/process_state.h"

#include "deform/rig_runtime.h"
#include "sim/time_windows.h"

#include "common/hash.h"
#include "common/numeric.h"
#include "common/suites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace zub {

void HashMixBytes(uint64_t& key, const void* bytes, size_t count)
{
    // The current key is passed as the seed, so each call continues the chain and the order of
    // mixes changes the result.
    key = Fnv1a64(static_cast<const uint8_t*>(bytes), count, key);
}

void HashMixDouble(uint64_t& key, double value)
{
    if (value == 0.0)
        value = 0.0;  // -0.0 and +0.0 are one value
    uint64_t bits;
    // memcpy takes the raw IEEE bits, so values that differ only in their last bit give different
    // keys.
    std::memcpy(&bits, &value, sizeof bits);
    HashMixInt64(key, int64_t(bits));
}

void HashMixInt64(uint64_t& key, int64_t value)
{
    uint8_t bytes[8];
    // Bytes are taken low first, so the key does not depend on the machine's byte order.
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    HashMixBytes(key, bytes, sizeof bytes);
}

void HashMixInt32(uint64_t& key, int32_t value)
{
    uint8_t bytes[4];
    // The value goes through uint32_t first, so -1 mixes as four 0xFF bytes.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    HashMixBytes(key, bytes, sizeof bytes);
}

void HashMixUint8(uint64_t& key, uint8_t value) { HashMixBytes(key, &value, 1); }

namespace {

void HashMixAffine(uint64_t& key, const Affine3& a)
{
    // The twelve members are mixed in this fixed order; reordering them changes every key.
    for (const double v : {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22, a.tx, a.ty, a.tz})
        HashMixDouble(key, v);
}

// Raw little-endian bytes of a list of doubles.
void HashMixDoubles(uint64_t& key, const std::vector<double>& values)
{
    // The bits are mixed as they are, without the -0.0 folding that HashMixDouble does.
    for (const double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        HashMixInt64(key, int64_t(bits));
    }
}

// There is no check on scale here; TouchMotionLink tests scale before calling.
double Seconds(A_Time t) { return double(t.value) / double(t.scale); }

// A host time of `seconds` at `scale`, rounded half away from zero and held
// to the 32-bit range.
A_Time HostTime(double seconds, A_u_long scale) { return {RoundToInt32(double(scale) * seconds), scale}; }

// The window's frame duration: the composition's, held to 1 ms .. 1 s.
double SampleStep(const LayerContext& context) { return Clamp(context.frameDuration, 0.001, 1.0); }

// The to-world transform of `layer` at `time`; false when the host fails.
bool ToWorld(const AEGP_LayerSuite15& layers, AEGP_LayerH layer, A_Time time, Affine3& out)
{
    A_Matrix4 matrix{};
    // A non-zero result means failure, and out is then left unchanged.
    if (layers.AEGP_GetLayerToWorldXform(layer, &time, &matrix) != 0)
        return false;
    out = AffineFromMatrix4(matrix);
    return true;
}

// The n frames' times and transforms from frame f0 on, and the motion hash
// over them. The sliding window asks for no time before 0 and asks again
// only when the time changes.
bool SampleFrames(const AEGP_LayerSuite15& layers, const LayerContext& context, int64_t f0, size_t n, double c,
                  bool sliding, MotionWindow& window, std::vector<A_Time>& times, uint64_t& hash)
{
    // Both outputs are reset first, so an early return leaves default frames after the failing one
    // rather than older data.
    window.frames.assign(n, Affine3{});
    times.assign(n, A_Time{0, 1});
    // The hash restarts from kRigHashStart, so the caller's incoming value is discarded.
    hash = kRigHashStart;
    for (size_t i = 0; i < n; ++i) {
        // For example, f0 = -3 and c = 1/24 give -0.125 s at i = 0; a sliding window clamps this
        // to 0.
        double seconds = double(f0 + int64_t(i)) * c;
        if (sliding)
            seconds = std::max(seconds, 0.0);
        times[i] = HostTime(seconds, context.compTime.scale);
        // When clamping makes times repeat, for example frames -3..0 all at 0, the previous
        // transform is copied instead of asking the host again.
        if (sliding && i > 0 && times[i].value == times[i - 1].value)
            window.frames[i] = window.frames[i - 1];
        else if (!ToWorld(layers, context.layer, times[i], window.frames[i]))
            return false;
        // Copied frames are hashed too, so the window's length still shows in the key.
        HashMixAffine(hash, window.frames[i]);
    }
    return true;
}

}  // namespace

bool SampleLoopMotion(const PF_InData* in_data, const LayerContext& context, double loopStart, double loopDuration,
                      MotionWindow& window, std::vector<A_Time>& times, uint64_t& hash)
{
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    // A missing suite, function or layer returns false without touching window, times or hash.
    if (!layers || !layers->AEGP_GetLayerToWorldXform || !context.layer)
        return false;
    const double c = SampleStep(context);
    const LoopWindow loop = ComputeLoopWindow(Seconds(context.compTime), c, loopStart, loopDuration, kLoopFrameCap);

    window = MotionWindow{};
    // fps is the reciprocal of the clamped step: a step of 1/24 s gives 24.
    window.fps = 1.0 / c;
    window.startTime = double(loop.startFrame) * c;
    window.dims = context.is3D ? 3 : 2;
    // A loop window always uses the whole frame; the sliding window takes its fraction from
    // ComputeSlidingWindow.
    window.subFrame = 1.0;
    window.loopFrames = loop.frameCount;
    window.loopPosition = loop.phase;
    const size_t n = size_t(loop.frameCount);
    if (!SampleFrames(*layers.get(), context, loop.startFrame, n, c, false, window, times, hash))
        return false;
    // Mixing start, length and phase after the frames keeps two windows with the same transforms
    // but different timing apart.
    HashMixDouble(hash, window.startTime);
    HashMixInt64(hash, int64_t(n));
    HashMixDouble(hash, window.loopPosition);
    return true;
}

bool SampleWindowMotion(const PF_InData* in_data, const LayerContext& context, double historySeconds,
                        MotionWindow& window, std::vector<A_Time>& times, uint64_t& hash)
{
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    if (!layers || !layers->AEGP_GetLayerToWorldXform || !context.layer)
        return false;
    const double c = SampleStep(context);
    const SlidingWindow sliding = ComputeSlidingWindow(Seconds(context.compTime), c, historySeconds, kSlidingFrameCap);

    window = MotionWindow{};
    window.fps = 1.0 / c;
    window.startTime = double(sliding.firstFrame) * c;
    window.dims = context.is3D ? 3 : 2;
    window.subFrame = sliding.fraction;
    window.secondRunWeight = sliding.secondRunWeight;
    // The second run's start is stored relative to firstFrame: firstFrame -10 and secondRunStart 5
    // give 15. It is 0 when the run has no weight.
    window.secondRunStart =
        sliding.secondRunWeight > 0.0 ? int32_t(sliding.secondRunStart - sliding.firstFrame) : 0;
    // The count is inclusive: frames 90..100 give 11. A non-positive count samples nothing and
    // still succeeds.
    const int64_t count = sliding.currentFrame - sliding.firstFrame + 1;
    if (!SampleFrames(*layers.get(), context, sliding.firstFrame, count > 0 ? size_t(count) : 0, c, true, window,
                      times, hash))
        return false;
    HashMixDouble(hash, window.startTime);
    HashMixDouble(hash, window.subFrame);
    HashMixDouble(hash, window.secondRunWeight);
    HashMixInt64(hash, window.secondRunStart);
    return true;
}

void TouchMotionLink(const PF_InData* in_data, const LayerContext& context, const std::vector<A_Time>& times,
                     int32_t alwaysCount, bool consecutiveFromNow)
{
    if (!in_data || !in_data->inter.checkout_param || !in_data->inter.checkin_param)
        return;
    const int64_t n = int64_t(times.size());
    // g is held to 1..max(n,1): alwaysCount 0 gives 1, and alwaysCount 50 with n = 10 gives 10.
    const int64_t g = alwaysCount < 1 ? 1 : std::min<int64_t>(alwaysCount, std::max<int64_t>(n, 1));
    // Older samples are thinned to about 200. For n = 1000 and g = 10, 990 ≥ 201, so stride =
    // (990+199)/200 = 5 and k-g takes 0, 5, …, 985, which is 198 samples.
    const int64_t stride = n - g >= 201 ? (n - g + 199) / 200 : 1;
    const A_Time now = context.compTime;
    const double compSeconds = now.scale != 0 ? Seconds(now) : 0.0;
    const double scale = double(in_data->time_scale);

    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    // convert stays null when the suite or the layer is missing, and then only the fallback
    // formulas below apply.
    const auto convert = layers && context.layer ? layers->AEGP_ConvertCompToLayerTime : nullptr;

    std::set<A_long> touched;
    for (int64_t k = 0; k < n; ++k) {
        // k counts back from the newest sample: k = 0 is times[n-1].
        const size_t index = size_t(n - 1 - k);
        // Only the newest g samples, the oldest sample and every stride-th older one are kept.
        if (!(k < g || index == 0 || (k - g) % stride == 0))
            continue;
        const A_Time sample = times[index];
        double t = double(in_data->current_time) - double(k) * double(in_data->time_step);
        if (!consecutiveFromNow && sample.scale != 0)
            t = double(in_data->current_time) + std::round((Seconds(sample) - compSeconds) * scale);
        A_Time layerTime{0, 0};
        // A successful host conversion overrides both fallbacks; for example, layer time 50/25 at
        // time_scale 50 becomes 100.
        if (convert && convert(context.layer, &sample, &layerTime) == 0 && layerTime.scale != 0)
            t = layerTime.scale == in_data->time_scale
                    ? double(layerTime.value)
                    : std::round(double(layerTime.value) * scale / double(layerTime.scale));
        const A_long when = RoundToInt32(t);
        // Times that round to one value, such as clamped samples at 0, are checked out only once.
        if (!touched.insert(when).second)
            continue;
        PF_ParamDef def;
        std::memset(&def, 0, sizeof def);
        // The parameter's value is never read; it is checked back in only when checkout succeeded.
        if (in_data->inter.checkout_param(in_data->effect_ref, kParamMotionLink, when, in_data->time_step,
                                          in_data->time_scale, &def) == PF_Err_NONE)
            in_data->inter.checkin_param(in_data->effect_ref, &def);
    }
}

namespace {

// The value of a Root Null slider at the current time; 0 when it cannot be read.
double RootNullValue(const PF_InData* in_data, int slot)
{
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    // The slot selects parameter kParamRootNull1 + slot; SampleRootDrives keeps slot within
    // 0..kRootNullSlots-1.
    if (in_data->inter.checkout_param(in_data->effect_ref, kParamRootNull1 + slot, in_data->current_time,
                                      in_data->time_step, in_data->time_scale, &def) != PF_Err_NONE)
        return 0.0;
    // A parameter that is not a float slider reads as 0 but is still checked in.
    const double value = def.param_type == PF_Param_FLOAT_SLIDER ? def.u.fs_d.value : 0.0;
    in_data->inter.checkin_param(in_data->effect_ref, &def);
    return value;
}

// The null's anchor point at the current composition time; false when the
// host cannot give it or it is not a usable point.
bool AnchorPoint(const PF_InData* in_data, AEGP_LayerH null, A_Time compTime, double (&anchor)[3])
{
    ScopedSuite<AEGP_StreamSuite11> streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    if (!streams || !streams->AEGP_GetNewLayerStream || !streams->AEGP_DisposeStream ||
        !streams->AEGP_GetNewStreamValue || !streams->AEGP_DisposeStreamValue)
        return false;
    const AEGP_PluginID id = AegpPluginId();
    AEGP_StreamRefH stream = nullptr;
    if (streams->AEGP_GetNewLayerStream(id, null, AEGP_LayerStream_ANCHORPOINT, &stream) != 0 || !stream)
        return false;
    AEGP_StreamType type = AEGP_StreamType_ThreeD_SPATIAL;
    // When the type query is missing or fails, the stream is read as three-dimensional.
    if (!streams->AEGP_GetStreamType || streams->AEGP_GetStreamType(stream, &type) != 0)
        type = AEGP_StreamType_ThreeD_SPATIAL;
    AEGP_StreamValue2 value;
    std::memset(&value, 0, sizeof value);
    bool ok = false;
    if (streams->AEGP_GetNewStreamValue(id, stream, AEGP_LTimeMode_CompTime, &compTime, false, &value) == 0) {
        switch (type) {
        case AEGP_StreamType_ThreeD_SPATIAL:
        case AEGP_StreamType_ThreeD:
            anchor[0] = value.val.three_d.x;
            anchor[1] = value.val.three_d.y;
            anchor[2] = value.val.three_d.z;
            ok = true;
            break;
        case AEGP_StreamType_TwoD_SPATIAL:
        case AEGP_StreamType_TwoD:
            anchor[0] = value.val.two_d.x;
            anchor[1] = value.val.two_d.y;
            anchor[2] = 0.0;
            ok = true;
            break;
        default:
            break;
        }
        // The value is disposed only when it was obtained, while the stream is disposed on every
        // path after it was created.
        streams->AEGP_DisposeStreamValue(&value);
    }
    streams->AEGP_DisposeStream(stream);
    // Stream types other than 2D and 3D, and any non-finite coordinate, make the anchor unusable.
    return ok && std::isfinite(anchor[0]) && std::isfinite(anchor[1]) && std::isfinite(anchor[2]);
}

void Apply(const Affine3& a, const double (&p)[3], double (&out)[3])
{
    // The 3×3 part times p, plus the translation.
    out[0] = a.m00 * p[0] + a.m01 * p[1] + a.m02 * p[2] + a.tx;
    out[1] = a.m10 * p[0] + a.m11 * p[1] + a.m12 * p[2] + a.ty;
    out[2] = a.m20 * p[0] + a.m21 * p[1] + a.m22 * p[2] + a.tz;
}

// The null's motion in the layer's plane, one sample per window frame.
bool SampleDrive(const AEGP_LayerSuite15& layers, AEGP_LayerH null, const double (&anchor)[3],
                 const MotionWindow& window, const std::vector<A_Time>& times, RootDrive& drive)
{
    const size_t n = window.frames.size();
    drive.x.resize(n);
    drive.y.resize(n);
    drive.angle.resize(n);
    // A point one unit along the null's own x axis from its anchor; its image gives the drive's
    // direction.
    const double along[3] = {anchor[0] + 1.0, anchor[1], anchor[2]};
    Affine3 nullToWorld;
    for (size_t j = 0; j < n; ++j) {
        // j = 0 always queries, so nullToWorld is set before its first use. Later frames reuse it
        // while the time repeats.
        if ((j == 0 || times[j].value != times[j - 1].value || times[j].scale != times[j - 1].scale) &&
            !ToWorld(layers, null, times[j], nullToWorld))
            return false;
        double p0[3], p1[3];
        Apply(nullToWorld, anchor, p0);
        Apply(nullToWorld, along, p1);
        double x0, y0, x1, y1;
        // Both points are projected into frame j's layer plane, and a failed projection drops the
        // whole drive.
        if (!window.frames[j].PlaneCoords(p0[0], p0[1], p0[2], x0, y0) ||
            !window.frames[j].PlaneCoords(p1[0], p1[1], p1[2], x1, y1))
            return false;
        drive.x[j] = x0;
        drive.y[j] = y0;
        // The squared-length threshold 1e-18 is a length of 1e-9 in plane units.
        const double dx = x1 - x0, dy = y1 - y0;
        // A null scaled to a point keeps the last angle.
        drive.angle[j] = dx * dx + dy * dy > 1e-18 ? Atan2(dy, dx) : (j > 0 ? drive.angle[j - 1] : 0.0);
    }
    return true;
}

}  // namespace

void SampleRootDrives(const PF_InData* in_data, const LayerContext& context, const LayerIds& ids,
                      const RootData& rootData, const RigRuntime& runtime, const MotionWindow& window,
                      const std::vector<A_Time>& times, std::vector<RootDrive>& drives,
                      std::vector<const RootDrive*>& drivesByChain, uint64_t& key)
{
    const size_t chains = runtime.rig.chains.size();
    // The outputs are sized before any early return, so callers always get one drive per link and
    // one slot per chain.
    drives.assign(rootData.links.size(), RootDrive{});
    drivesByChain.assign(chains, nullptr);
    if (!in_data || !in_data->inter.checkout_param || !in_data->inter.checkin_param)
        return;
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    // An empty window, mismatched times or no links leave every drive at its default.
    if (!layers || !layers->AEGP_GetLayerToWorldXform || window.frames.empty() ||
        times.size() != window.frames.size() || rootData.links.empty())
        return;

    for (size_t i = 0; i < rootData.links.size(); ++i) {
        const RootLink& link = rootData.links[i];
        // Every link is mixed, skipped or not, with its index weighted in: chain 2 at i = 1 mixes
        // 1000005, so reordered links change the key.
        HashMixInt64(key, int64_t(link.chain) + int64_t(i) * 1000003);
        // The first link on a chain wins; later links on the same chain are skipped.
        if (link.chain < 0 || size_t(link.chain) >= chains || drivesByChain[size_t(link.chain)])
            continue;
        if (link.slot < 0 || link.slot >= kRootNullSlots)
            continue;
        const AEGP_LayerH null = LayerByIndex(in_data, ids, RootNullValue(in_data, link.slot));
        double anchor[3] = {0, 0, 0};
        if (!null || !AnchorPoint(in_data, null, context.compTime, anchor))
            continue;
        // drivesByChain keeps pointers into drives, so drives must not be resized after this call.
        RootDrive& drive = drives[i];
        drive.pivot = {link.x, link.y};
        if (!SampleDrive(*layers.get(), null, anchor, window, times, drive)) {
            // A partly sampled drive is reset to the default and is not mixed or linked to its
            // chain.
            drive = RootDrive{};
            continue;
        }
        HashMixDouble(key, drive.pivot.x);
        HashMixDouble(key, drive.pivot.y);
        HashMixDoubles(key, drive.x);
        HashMixDoubles(key, drive.y);
        HashMixDoubles(key, drive.angle);
        drivesByChain[size_t(link.chain)] = &drive;
    }
}

}  // namespace zub

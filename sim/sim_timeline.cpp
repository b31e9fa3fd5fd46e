/*
 * Builds the cache keys of a simulation pass and drives the pass. A base key folds in the dynamics
 * settings, rest chains and usable joins. Each frame's key extends the previous frame's key (the
 * base key at frame 0) with a hash of that frame's transform and root poses, so one key stands for
 * the whole input history up to its frame. PosesAt searches backwards from the asked frame for a
 * cached snapshot and loads it, or resets to frame 0. It then steps forward, offering snapshots at
 * multiples of kSnapshotInterval and at the asked frame.
 */
#include "sim/sim_timeline.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

constexpr SimKey kBaseKeyStart{0xe3264663da754c33ull, 0x1fd61cd5360cbb59ull};
constexpr SimKey kFrameHashStart{0x243f6a8885a308d3ull, 0x13198a2e03707344ull};
// Absorbed only when there are joins, so a set with no usable joins keys as if the join section
// were absent.
constexpr uint64_t kJointsTag = 0x6a6f696e74733231ull;
// Frame keys are reserved up front for passes of up to this many frames.
constexpr uint64_t kMaxReservedKeys = uint64_t(1) << 23;

void AbsorbAffine(SimKey& key, const Affine3& a)
{
    // All twelve entries go in, in a fixed order and through AbsorbDouble, so -0.0 and 0.0 give
    // the same key.
    for (double v : {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22, a.tx, a.ty, a.tz})
        AbsorbDouble(key, v);
}

// The settings that change the dynamics (the waves are laid over the poses
// afterwards and are left out), the rest chains and the usable joins.
SimKey BaseKey(const SimTimeline& t)
{
    SimKey k = kBaseKeyStart;
    const Dynamics& d = t.dynamics;
    // Every setting goes in as a double in a fixed order, including the seed, the quality and the
    // dims. Reordering this list changes every key, so no earlier snapshot would match.
    for (double v : {d.inertia, d.strength, d.damping, d.mass, d.stretch, d.tipFalloff, d.maxBend, d.gravityX,
                     d.gravityY, d.windX, d.windY, d.turbulence, d.turbulenceSize, d.turbulenceSpeed,
                     double(d.randomSeed), double(d.quality), t.fps, double(t.dims), t.startTime})
        AbsorbDouble(k, v);
    // The chain count and each chain's length go in before the points. Moving a point from one
    // chain to another therefore changes the key even when the coordinates read the same in
    // sequence.
    Absorb(k, uint64_t(t.restChains.size()));
    for (const std::vector<Vec2>& chain : t.restChains) {
        Absorb(k, uint64_t(chain.size()));
        for (const Vec2& p : chain) {
            AbsorbDouble(k, p.x);
            AbsorbDouble(k, p.y);
        }
    }
    if (!t.jointPairs.empty()) {
        Absorb(k, kJointsTag);
        Absorb(k, uint64_t(t.jointPairs.size()));
        for (const ChainJoint& j : t.jointPairs) {
            AbsorbInt(k, j.chainA);
            AbsorbInt(k, j.chainB);
        }
    }
    return k;
}

} // namespace

SimKey FrameInputHash(const SimTimeline& t, uint64_t frame)
{
    SimKey k = kFrameHashStart;
    AbsorbAffine(k, t.affineSource(frame));
    const std::vector<RootPose>* poses = t.rootPoseSource ? t.rootPoseSource(frame) : nullptr;
    if (!poses) {
        // No pose list absorbs 0, while a list absorbs its size plus 1, so a null list and an
        // empty list key differently.
        Absorb(k, 0);
        return k;
    }
    Absorb(k, uint64_t(poses->size()) + 1);
    for (const RootPose& p : *poses) {
        // An invalid pose contributes only its flag, so its values can change without moving the
        // key.
        Absorb(k, p.valid ? 1 : 0);
        if (!p.valid)
            continue;
        for (double v : {p.pivot.x, p.pivot.y, p.x, p.y, p.angle})
            AbsorbDouble(k, v);
    }
    return k;
}

// Normalises its inputs. A non-positive or non-finite fps becomes 30, any dims other than 3
// becomes 2, a non-finite start time becomes 0, and the joins are reduced to the usable pairs by
// PairChainJoints.
SimTimeline::SimTimeline(const Dynamics& dyn, double rate, int32_t dimensions,
                         const std::vector<std::vector<Vec2>>& rest, double start, uint64_t frames,
                         AffineSource affine, RootPoseSource poses, uint64_t loop,
                         const std::vector<ChainJoint>* joints)
    : dynamics(dyn),
      fps(rate > 0.0 && std::isfinite(rate) ? rate : 30.0),
      dims(dimensions == 3 ? 3 : 2),
      restChains(rest),
      startTime(std::isfinite(start) ? start : 0.0),
      frameCount(frames),
      affineSource(std::move(affine)),
      rootPoseSource(std::move(poses)),
      loopLength(loop),
      jointPairs(PairChainJoints(rest, joints))
{
    if (!affineSource)
        throw std::bad_function_call();
    // Read once: a later budget change does not turn key building on or off for this timeline, and
    // with the cache off baseKey is never filled.
    cacheOn = SimCache::Instance().Budget() != 0;
    if (cacheOn) {
        baseKey = BaseKey(*this);
        // Capped so that a huge frameCount does not reserve memory up front for keys that may
        // never be built.
        frameKeys.reserve(size_t(std::min(frameCount, kMaxReservedKeys)));
    }
}

void SimTimeline::EnsureFrameKeys(uint64_t frame)
{
    // Keys are built lazily and strictly in order, because each key extends the one before it.
    while (frameKeys.size() <= frame) {
        const uint64_t k = frameKeys.size();
        SimKey h;
        if (loopLength > 0) {
            // With a loop, only the first loopLength input hashes are computed and memoised. For
            // example, loop 10 makes frame 23 reuse frame 3's hash, while its chained key still
            // differs from frame 3's.
            if (k < loopLength && frameHashMemo.size() < loopLength)
                frameHashMemo.push_back(FrameInputHash(*this, k));
            h = frameHashMemo[size_t(k % loopLength)];
        } else {
            h = FrameInputHash(*this, k);
        }
        SimKey key = k == 0 ? baseKey : frameKeys.back();
        Absorb(key, h.first);
        Absorb(key, h.second);
        frameKeys.push_back(key);
    }
}

void SimTimeline::Reset()
{
    const Affine3 a = affineSource(0);
    const std::vector<RootPose>* poses = rootPoseSource ? rootPoseSource(0) : nullptr;
    // An empty join list is passed as null rather than as a pointer to an empty vector.
    set.Reset(dynamics, fps, dims, restChains, a, poses, startTime, jointPairs.empty() ? nullptr : &jointPairs);
    currentFrame = 0;
    started = true;
}

void SimTimeline::StoreSnapshot()
{
    if (!cacheOn)
        return;
    EnsureFrameKeys(currentFrame);
    // Cleared so that the reused buffer holds only this frame's state.
    snapshot.clear();
    set.SaveState(snapshot);
    SimCache::Instance().Store(frameKeys[size_t(currentFrame)], snapshot);
}

void SimTimeline::PosesAt(uint64_t frame, std::vector<std::vector<Vec2>>& out)
{
    if (frameCount == 0) {
        out = restChains;
        return;
    }
    // frameCount - 1 cannot underflow here because frameCount is non-zero.
    frame = std::min(frame, frameCount - 1);

    bool loaded = false;
    if (cacheOn) {
        EnsureFrameKeys(frame);
        // A started timeline only gains from snapshots past its current frame. An unstarted one
        // may load any frame from 0 on.
        const uint64_t lowest = started ? currentFrame + 1 : 0;
        // Counts f down from frame to lowest inclusive. Written as f-- > lowest so that a lowest
        // of 0 does not wrap.
        for (uint64_t f = frame + 1; f-- > lowest;) {
            const SimCache::Snapshot found = SimCache::Instance().Lookup(frameKeys[size_t(f)]);
            if (!found)
                continue;
            // LoadState refuses a set that has not been reset, so the set is started first.
            if (!started)
                Reset();
            // A snapshot that does not fit this chain set ends the search:
            // the set is unchanged and stepping goes on from where it stands.
            if (set.LoadState(*found)) {
                currentFrame = f;
                loaded = true;
            }
            break;
        }
    }
    // Still unstarted only when no snapshot was found. Starting from rest and storing frame 0 lets
    // later passes resume from it.
    if (!started) {
        Reset();
        StoreSnapshot();
    }
    uint64_t stepped = 0;
    while (currentFrame < frame) {
        ++currentFrame;
        const Affine3 a = affineSource(currentFrame);
        const std::vector<RootPose>* poses = rootPoseSource ? rootPoseSource(currentFrame) : nullptr;
        set.Step(a, poses);
        ++stepped;
        // For example, asking for frame 150 from scratch stores frames 0, 48, 96, 144 and 150.
        if (currentFrame == frame || currentFrame % kSnapshotInterval == 0)
            StoreSnapshot();
    }
    if (cacheOn)
        SimCache::Instance().Count(loaded, stepped);
    set.WritePoses(out);
}

} // namespace zub

// sim_timeline.h: one simulation pass over the frames of a motion window.
//
// A SimTimeline steps a ChainSet along frames 0 .. frameCount - 1, reading
// each frame's transform and root poses from two sources, and resumes from
// the newest snapshot in the process-wide SimCache whose key matches: the
// key of frame k covers the settings (all but the waves), the rest chains,
// the usable tip joins and the inputs of every frame from 0 to k. It stores
// snapshots every 48 frames and at every frame it is asked for. Resuming
// gives bit for bit the poses that stepping from frame 0 gives.
//
// Ask for frames in increasing order (PosesAt); a timeline only moves
// forward. One timeline belongs to one call on one thread; the Dynamics and
// rest chains it is given must outlive it.
#pragma once

#include "rig/rig.h"
#include "sim/chain_set.h"
#include "sim/sim_cache.h"
#include "sim/types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zub {

// The transform of a frame of the pass; never empty.
using AffineSource = std::function<Affine3(uint64_t frame)>;
// The root poses of a frame (one per chain), or null when the pass has none.
using RootPoseSource = std::function<const std::vector<RootPose>*(uint64_t frame)>;

inline constexpr uint64_t kSnapshotInterval = 48;

class SimTimeline {
public:
    // Throws std::bad_function_call when the transform source is empty. An
    // empty root-pose source counts as one that always gives null.
    SimTimeline(const Dynamics& dynamics, double fps, int32_t dims, const std::vector<std::vector<Vec2>>& restChains,
                double startTime, uint64_t frameCount, AffineSource affineSource, RootPoseSource rootPoseSource,
                uint64_t loopLength, const std::vector<ChainJoint>* joints);

    // The chain points at `frame` (clamped to the last frame), as
    // ChainSet::WritePoses gives them; the rest chains when there are no frames.
    void PosesAt(uint64_t frame, std::vector<std::vector<Vec2>>& out);
    // The chain set at rest at frame 0.
    void Reset();
    // Offers the current frame's state to the cache.
    void StoreSnapshot();
    void EnsureFrameKeys(uint64_t frame);

    const Dynamics& dynamics;
    double fps;
    int32_t dims;
    const std::vector<std::vector<Vec2>>& restChains;
    double startTime;
    uint64_t frameCount;
    AffineSource affineSource;
    RootPoseSource rootPoseSource;
    uint64_t loopLength;                    // frame i repeats the inputs of frame i mod loopLength
    std::vector<ChainJoint> jointPairs;     // the usable tip joins
    bool cacheOn = false;                   // decided once, at construction
    bool started = false;
    uint64_t currentFrame = 0;
    ChainSet set;
    SimKey baseKey;
    std::vector<SimKey> frameKeys;
    std::vector<SimKey> frameHashMemo;      // input hashes of one loop period
    std::vector<double> snapshot;           // reused for every save
};

// The key of one frame's inputs: its transform and its root poses.
SimKey FrameInputHash(const SimTimeline& timeline, uint64_t frame);

} // namespace zub

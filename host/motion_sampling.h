// motion_sampling.h: the layer's motion over a simulation window, read from
// the host, and the frame key that tells the host's cache when a frame
// changes.
//
//   zub::MotionWindow window;
//   std::vector<A_Time> times;
//   uint64_t motionHash = 0;
//   if (zub::SampleWindowMotion(in_data, context, history, window, times, motionHash))
//       zub::TouchMotionLink(in_data, context, times, alwaysCount, true);
//
// The samplers ask the host for the layer's to-world transform at every
// frame of the loop window or the sliding window (time_windows.h), the root
// drives come from the anchor points of the root-null layers linked in Root
// Data, and TouchMotionLink checks out the hidden Motion Link parameter at
// the sample times so that the host's frame cache depends on that motion
// (through the Motion Link expression). Everything runs on render threads
// and keeps no state.
//
// Host times made from seconds are computed in doubles and saturated into
// the host's 32-bit time values: a long loop at a large time scale would
// overflow them.
#pragma once

#include "host/arbitrary_data.h"
#include "host/layer_queries.h"

#include "sim/types.h"

#include "hostapi/effect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zub {

struct RigRuntime;

// ---- the frame key: FNV-1a steps over little-endian bytes ----

void HashMixBytes(uint64_t& key, const void* bytes, size_t count);
// -0.0 mixes as +0.0.
void HashMixDouble(uint64_t& key, double value);
void HashMixInt64(uint64_t& key, int64_t value);
void HashMixInt32(uint64_t& key, int32_t value);
void HashMixUint8(uint64_t& key, uint8_t value);

// ---- sampling ----

// The loop window around the current time (at most kLoopFrameCap frames):
// the window, one composition time per frame and the motion hash. False
// when the Layer suite, the layer or a transform is missing.
bool SampleLoopMotion(const PF_InData* in_data, const LayerContext& context, double loopStart, double loopDuration,
                      MotionWindow& window, std::vector<A_Time>& times, uint64_t& hash);

// The sliding window that ends at the current time and starts
// historySeconds before time 0 at the earliest (at most kSlidingFrameCap
// frames); frames whose times round to one host time share one query.
bool SampleWindowMotion(const PF_InData* in_data, const LayerContext& context, double historySeconds,
                        MotionWindow& window, std::vector<A_Time>& times, uint64_t& hash);

// Checks Motion Link out (and in) at the newest alwaysCount sample times, at
// up to 200 evenly spaced older ones and at the oldest, never twice at one
// time. The effect times are the samples' layer times where the host
// converts them, else the current time stepped back one frame per sample
// (consecutiveFromNow) or shifted by the sample's distance from the current
// composition time.
void TouchMotionLink(const PF_InData* in_data, const LayerContext& context, const std::vector<A_Time>& times,
                     int32_t alwaysCount, bool consecutiveFromNow);

// One drive per Root Data link (the default one when the link is skipped)
// and, per chain of the rig, the drive of the first usable link on it or
// null. Mixes every link and every usable drive into the key.
void SampleRootDrives(const PF_InData* in_data, const LayerContext& context, const LayerIds& ids,
                      const RootData& rootData, const RigRuntime& runtime, const MotionWindow& window,
                      const std::vector<A_Time>& times, std::vector<RootDrive>& drives,
                      std::vector<const RootDrive*>& drivesByChain, uint64_t& key);

}  // namespace zub

// window_sim.h: the chains' points at the current time of a motion window.
//
// SimulateMotion is what a frame's pose asks for: with a loop length the
// window is one loop period simulated as a seamless loop (SimulateLoop: the
// period pre-rolled until the chains have settled, the last two periods
// cross-faded so that the end meets the start); otherwise one run over the
// window, or, while a sliding window fades over to a later start, two runs
// blended. Every run is a SimTimeline, so it resumes from cached snapshots.
// Chain points are layer pixels, one list per rest chain, root first; the
// output always has the shape of the rest chains (the rest chains
// themselves when there is nothing to simulate). Any thread; each call has
// its own timelines and shares only the snapshot cache.
#pragma once

#include "rig/rig.h"
#include "sim/types.h"

#include <cstdint>
#include <vector>

namespace zub {

using ChainPoints = std::vector<std::vector<Vec2>>;

// drives: per chain a root drive or null, or no list at all; a drive is
// used only when its x, y and angle lists hold one sample per window frame.
void SimulateMotion(const Dynamics& dynamics, const MotionWindow& window, const ChainPoints& restChains,
                    ChainPoints& out, const std::vector<const RootDrive*>* drives,
                    const std::vector<ChainJoint>* joints);

void SimulateLoop(const Dynamics& dynamics, const MotionWindow& window, const ChainPoints& restChains,
                  ChainPoints& out, const std::vector<const RootDrive*>* drives,
                  const std::vector<ChainJoint>* joints);

// Loop periods simulated before the two that are cross-faded: enough for
// one and a half settle times, 2 to 400.
int32_t PrerollLoops(const Dynamics& dynamics, int32_t loopFrames, double fps);

// t = 0 gives a, t = 1 gives b; chains of different lengths take the nearer
// input. Joined pairs are blended once more as one path from root to root,
// so both roots land on their blended places.
void BlendChainSets(const ChainPoints& a, const ChainPoints& b, double t, ChainPoints& out,
                    const std::vector<ChainJoint>* joints);

// Segments turn (the short way) and stretch rather than cut corners; each
// point follows its blended parent.
void BlendChain(const std::vector<Vec2>& a, const std::vector<Vec2>& b, double t, std::vector<Vec2>& out);

} // namespace zub

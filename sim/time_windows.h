// time_windows.h: host time to simulation frames.
//
// Which frames of the layer's motion one render simulates: a seamless loop
// (ComputeLoopWindow) or a window sliding with the current time
// (ComputeSlidingWindow); plus the interpolation of a root pose and the
// snapping of a wave frequency to a loop. Pure functions; any input, however
// odd, gives a usable window (non-finite values fall back to frame duration
// 1/30, time 0, history 0, loop duration 0).
#pragma once

#include "sim/types.h"

#include <cstdint>

namespace zub {

// The pre-render's caps.
inline constexpr int32_t kLoopFrameCap = 7200;
inline constexpr int32_t kSlidingFrameCap = 2400;

LoopWindow ComputeLoopWindow(double time, double frameDuration, double loopStart, double loopDuration,
                             int32_t frameCap);

SlidingWindow ComputeSlidingWindow(double time, double frameDuration, double history, int32_t sizeCap);

// Between a and b; the angle turns the short way round. When either pose is
// invalid, a copy of a for t < 0.5, else of b.
RootPose LerpRootPose(const RootPose& a, const RootPose& b, double t);

// The frequency rounded to a whole number (at least 1) of cycles per loop.
double SnapToLoop(double frequency, double loopDuration);

} // namespace zub

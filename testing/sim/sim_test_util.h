// Motion windows for the tests of the simulation and what builds on it.
#pragma once

#include "sim/time_windows.h"
#include "sim/types.h"

#include <cstdint>

namespace zub::testing {

// The window the pre-render would make at `seconds` of a 30 fps layer,
// reaching `history` seconds back and holding at most `cap` frames;
// `motion(t)` places the layer at frame time t (negative before the first
// frame).
template <class Motion>
MotionWindow SlidingWindowAt(double seconds, double history, int32_t cap, Motion motion)
{
    const double fd = 1.0 / 30.0;
    const SlidingWindow s = ComputeSlidingWindow(seconds, fd, history, cap);
    MotionWindow w;
    w.fps = 30.0;
    w.startTime = double(s.firstFrame) * fd;
    w.subFrame = s.fraction;
    w.secondRunWeight = s.secondRunWeight;
    w.secondRunStart = s.secondRunWeight > 0.0 ? int32_t(s.secondRunStart - s.firstFrame) : 0;
    for (int64_t f = s.firstFrame; f <= s.currentFrame; ++f)
        w.frames.push_back(motion(double(f) * fd));
    return w;
}

} // namespace zub::testing

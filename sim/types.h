// types.h: the value types of the simulation that the host side and the rig
// editor share with it: motion windows, root drives and poses, loop and
// sliding windows. The plain types every folder uses are in base/types.h.
//
// MotionWindow's CurrentPosition and CurrentTime are defined in
// time_windows.cpp; a caller that fills these records without calling them
// links nothing.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <vector>

namespace zub {

// The frames one simulation request covers.
struct MotionWindow {
    double fps = 30.0;                // not positive and finite: 30
    double startTime = 0.0;           // seconds of window frame 0
    int32_t dims = 2;                 // 3 for a 3D layer
    double subFrame = 0.0;            // 0 to 1 between the last two frames
    int32_t secondRunStart = 0;       // window frame; 0 when none
    double secondRunWeight = 0.0;
    std::vector<Affine3> frames;      // one per window frame
    int32_t loopFrames = 0;           // 0 or less: no loop
    double loopPosition = 0.0;        // frames

    // The current time's place in a loop, 0 <= position < loopFrames (0
    // without a loop or for a position that is not finite).
    double CurrentPosition() const;
    // The current time in seconds: start + position / fps, the position
    // being the wrapped loop position, or frames - 2 + sub-frame without a
    // loop.
    double CurrentTime() const;
};

// Root motion of one chain over a window, from a root-null layer. Usable only
// when x, y and angle each hold exactly the window's frame count.
struct RootDrive {
    Vec2 pivot;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> angle;        // radians
};

// A valid pose moves a rest root point p to (x, y) + R(angle)(p - pivot).
struct RootPose {
    bool valid = false;
    Vec2 pivot;
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;

    bool operator==(const RootPose&) const = default;
};

struct LoopWindow {
    int64_t startFrame = 0;           // whole frames from time 0
    int32_t frameCount = 2;           // at least 2
    double phase = 0.0;               // frames, 0 <= phase < frameCount
};

// The current time lies between frames current - 1 and current, `fraction`
// past current - 1. A run from `firstFrame` covers at most 2h + 1 frames
// (h the half-window) for a time just before the start jumps.
struct SlidingWindow {
    int64_t firstFrame = 0;
    int64_t currentFrame = 0;
    double fraction = 1.0;
    int64_t secondRunStart = 0;
    double secondRunWeight = 0.0;
};

} // namespace zub

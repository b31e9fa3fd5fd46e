// layer_settings.h: one layer's settings for a frame, as the parameters give
// them (ReadDynamicsParams, the pre-render) and as the Global Controls merge
// changes them.
#pragma once

#include "base/types.h"

#include <cstdint>

namespace zub {

struct LayerSettings {
    Dynamics dynamics;
    double mix = 1.0;            // physics mix, 0 to 1
    int32_t overlapBehind = 0;   // 1: moving parts behind
    bool showRig = false;
    bool loop = false;
    double loopStart = 0.0;      // seconds
    double loopDuration = 2.0;   // seconds
    bool linked = false;         // follows a Global Controls layer
    int32_t globalRank = -1;     // -1 when not linked
    double reactionDelay = 0.0;  // seconds
    bool adjustMode = false;
};

}  // namespace zub

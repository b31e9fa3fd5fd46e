// Small rigs for tests and fuzz seeds.
#pragma once

#include "rig/rig.h"

namespace zub::testing {

// A 20 x 10 strip of four triangles with three chains: one of three pins, an
// anchor, one of two pins.
inline Rig SampleRig()
{
    Rig rig;
    rig.layerWidth = 20;
    rig.layerHeight = 10;
    rig.vertices = {0, 0, 10, 0, 20, 0, 0, 10, 10, 10, 20, 10};
    rig.triangles = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4};
    auto pin = [](float x, float y, int32_t tri, float b0, float b1, float b2) {
        return RigPin{x, y, tri, b0, b1, b2};
    };
    rig.pins = {
        pin(2, 2, 0, 0.6f, 0.2f, 0.2f), pin(5, 2, 0, 0.3f, 0.5f, 0.2f), pin(8, 1, 0, 0.1f, 0.8f, 0.1f),  // chain 0
        pin(12, 5, 2, 0.3f, 0.2f, 0.5f),                                                                  // anchor
        pin(15, 8, 3, 0.3f, 0.2f, 0.5f), pin(18, 8, 3, 0.6f, 0.2f, 0.2f),                                 // chain 2
    };
    rig.chains = {{0, 3}, {3, 1}, {4, 2}};
    return rig;
}

inline Rig SampleRigWithWeights()
{
    Rig rig = SampleRig();
    rig.weights = {1.0f, 0.5f, 0.0f, 1.0f, 0.25f, 1.0f};
    return rig;
}

inline Rig SampleRigWithJoints()
{
    Rig rig = SampleRig();
    rig.joints = {{0, 2}};
    return rig;
}

inline Rig SampleRigWithRings()
{
    Rig rig = SampleRig();
    rig.outlineRings = {{0, 0, 20, 0, 20, 10, 0, 10}, {5, 3, 7, 3, 6, 6}};
    return rig;
}

} // namespace zub::testing

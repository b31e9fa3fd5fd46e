// rig.h: the user's rig for one layer.
//
// A triangle mesh over the layer, pins bound to it and grouped into chains
// from root to tip, the outlines a hand-drawn mesh was made from, per-vertex
// weights and tip joins, with the mesh settings it was made with. A plain
// value: copy it, compare it, hand it to any thread. Validate() tells whether
// a rig is usable; the byte form lives in rig_format.h.
//
// Coordinates are full-resolution layer pixels of the effect's rig space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zub {

// A pin bound to triangle `triangle`: its bound place is b0*A + b1*B + b2*C
// over the triangle's vertices in the order the triangle lists them.
struct RigPin {
    float x = 0.0f;
    float y = 0.0f;
    int32_t triangle = 0;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;

    bool operator==(const RigPin&) const = default;
};

// pinCount consecutive pins from firstPin, root first. One pin: an anchor.
struct RigChain {
    int32_t firstPin = 0;
    int32_t pinCount = 0;

    bool operator==(const RigChain&) const = default;
};

// Two chains whose tips are joined; the pair swings as one held at both roots.
struct ChainJoint {
    int32_t chainA = 0;
    int32_t chainB = 0;

    bool operator==(const ChainJoint&) const = default;
};

struct Rig {
    uint32_t centred = 0;         // recorded only
    int32_t layerWidth = 0;       // recorded only
    int32_t layerHeight = 0;      // recorded only
    int32_t targetTriangles = 100;
    float expansion = 3.0f;       // layer pixels
    int32_t alphaThreshold = 1;   // carried through, never read
    float outlineDetail = 0.5f;   // 0 to 1
    std::vector<float> vertices;  // x, y pairs
    std::vector<int32_t> triangles;
    std::vector<RigPin> pins;
    std::vector<RigChain> chains;
    std::vector<std::vector<float>> outlineRings;  // x, y pairs, implicitly closed
    std::vector<float> weights;   // one per vertex; empty means all 1
    std::vector<ChainJoint> joints;

    // True when every rule holds; otherwise the first broken rule's message
    // goes to *error (when given).
    bool Validate(std::string* error = nullptr) const;

    // Any weight below 0.999; NaN does not count as painted.
    bool HasPaintedWeights() const;

    bool operator==(const Rig&) const = default;
};

// A weight below this counts as painted.
inline constexpr float kPaintedWeightBelow = 0.999f;

} // namespace zub

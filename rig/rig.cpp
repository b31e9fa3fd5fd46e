/*
 * Checks a Rig against the rules its users rely on, and tells whether any vertex weight is
 * painted. Validate stops at the first broken rule, so the order of its checks decides the
 * message; the decoder adds a prefix to these same texts, and the fuzz target lists them.
 */
#include "rig/rig.h"

#include <cmath>

namespace zub {

namespace {

// Stores the message only when a destination is given and always returns false, so a check can
// return its result directly.
bool Fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return false;
}

bool AllFinite(const std::vector<float>& values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

bool Rig::Validate(std::string* error) const
{
    // Whole pairs and triples come first, because the vertex and triangle counts below are taken
    // as size / 2 and size / 3.
    if (vertices.size() % 2 != 0 || triangles.size() % 3 != 0)
        return Fail(error, "bad array sizes");
    if (!AllFinite(vertices))
        return Fail(error, "non-finite vertex");

    const int64_t vertexCount = int64_t(vertices.size() / 2);
    for (int32_t index : triangles)
        if (index < 0 || index >= vertexCount)
            return Fail(error, "triangle index out of range");

    // Chains must tile the pin list in order: pin counts 1, 3, 2 need first pins 0, 1 and 4, and
    // their sum, 6, must equal pins.size().
    int64_t pinSum = 0;
    for (const RigChain& chain : chains) {
        if (chain.pinCount < 1 || chain.firstPin != pinSum)
            return Fail(error, "chains must cover the pins in order");
        pinSum += chain.pinCount;
    }
    if (pinSum != int64_t(pins.size()))
        return Fail(error, "chains must cover every pin");

    for (const std::vector<float>& ring : outlineRings) {
        if (ring.size() < 6 || ring.size() % 2 != 0)
            return Fail(error, "outline ring with fewer than three points");
        if (!AllFinite(ring))
            return Fail(error, "non-finite outline point");
    }

    if (!weights.empty() && weights.size() != size_t(vertexCount))
        return Fail(error, "weights do not match the mesh");

    // Both indices are range-checked before chains and inJoint are indexed; each chain may appear
    // in at most one joint.
    const int64_t chainCount = int64_t(chains.size());
    std::vector<bool> inJoint(chains.size(), false);
    for (const ChainJoint& joint : joints) {
        if (joint.chainA < 0 || joint.chainB < 0 || joint.chainA == joint.chainB ||
            joint.chainA >= chainCount || joint.chainB >= chainCount)
            return Fail(error, "joint names a chain that is not there");
        if (chains[joint.chainA].pinCount < 2 || chains[joint.chainB].pinCount < 2)
            return Fail(error, "joint on an anchor");
        if (inJoint[joint.chainA] || inJoint[joint.chainB])
            return Fail(error, "chain in two joints");
        inJoint[joint.chainA] = true;
        inJoint[joint.chainB] = true;
    }

    for (float w : weights)
        if (!(w >= 0.0f && w <= 1.0f))  // NaN fails too
            return Fail(error, "weight out of range");

    const int64_t triangleCount = int64_t(triangles.size() / 3);
    // Bindings get a 0.01 margin on each side of [0, 1], and the triangle index must name a whole
    // triple.
    for (const RigPin& pin : pins) {
        if (!std::isfinite(pin.x) || !std::isfinite(pin.y))
            return Fail(error, "non-finite pin");
        if (pin.triangle < 0 || pin.triangle >= triangleCount)
            return Fail(error, "pin is not bound to the mesh");
        for (float b : {pin.b0, pin.b1, pin.b2})
            if (!(b >= -0.01f && b <= 1.01f))
                return Fail(error, "bad pin binding");
    }
    return true;
}

// An empty list gives false, and so does a NaN weight, since every comparison with NaN is false.
bool Rig::HasPaintedWeights() const
{
    for (float w : weights)
        if (w < kPaintedWeightBelow)
            return true;
    return false;
}

} // namespace zub

// chain_params.h: what a chain solver is set up from.
//
// CompileChainParams turns a layer's Dynamics into the constants of one
// chain; ComputeRootFrame says where a chain's root sits at one frame (the
// rest chain carried through its root pose and the layer's transform);
// DecomposeRootFrame splits such a frame into a rotation and a symmetric
// stretch. Pure functions, any thread. The solver that uses them is in
// chain_solver.h.
#pragma once

#include "sim/types.h"
#include "sim/vec3.h"

#include <cstdint>
#include <vector>

namespace zub {

struct ChainParams {
    int32_t dims = 2;                 // 2 or 3
    double fps = 30.0;
    int32_t subSteps = 1;             // per frame, 1 to 64
    double carry = 1.0;               // share of the root's motion followed rigidly
    double stiffness = 0.0;           // K
    double tipFalloff = 0.0;          // tau
    double dampingRatio = 0.2;        // zeta
    double drag = 0.0;
    double inverseMass = 1.0;         // g
    Vec3 gravity;                     // composition pixels per second squared
    Vec3 wind;
    double turbulence = 0.0;
    double inverseTurbulenceSize = 1.0;
    double turbulenceSpeed = 0.0;
    Vec3 noiseOffset;                 // each in [0, 1000)
    int32_t noiseSeed = 0;            // non-negative
    double bendLimit = kNoBendLimit;  // radians
    double stretch = 0.0;             // 0 to 1

    // The bend limit that stands for none.
    static constexpr double kNoBendLimit = 4.0;
};

// A rest point p (layer pixels, relative to the rest root) lies at
// origin + u p.x + v p.y.
struct RootFrame {
    Vec3 origin;
    Vec3 u;
    Vec3 v;
};

// [U V] = [r0 r1] S with r0, r1 orthonormal and S = [s11 s12; s12 s22]
// symmetric positive definite. The invalid form is the identity frame.
struct DecomposedFrame {
    Vec3 origin;
    Vec3 r0{1.0, 0.0, 0.0};
    Vec3 r1{0.0, 1.0, 0.0};
    Vec3 normal{0.0, 0.0, 1.0};
    double s11 = 1.0;
    double s12 = 0.0;
    double s22 = 1.0;
    bool valid = false;
    int32_t sign = 1;                 // -1 when the normal points away (mirrored)

    bool operator==(const DecomposedFrame&) const = default;
};

// The constants of chain `chainIndex` under the given settings; dims and fps
// are the chain set's (fps already sanitised by the set).
ChainParams CompileChainParams(const Dynamics& dynamics, int32_t dims, double fps, int32_t chainIndex);

// Where a chain whose rest root is `restRoot` sits under transform a and
// (when valid) its root pose.
RootFrame ComputeRootFrame(Vec2 restRoot, int32_t dims, const Affine3& a, const RootPose* pose);

DecomposedFrame DecomposeRootFrame(const RootFrame& frame);

} // namespace zub

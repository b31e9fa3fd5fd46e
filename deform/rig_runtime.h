// rig_runtime.h: a rig made ready for rendering, and the polyline helpers
// the deformation and the rig editor share.
//
//   std::shared_ptr<zub::RigRuntime> runtime = zub::BuildRigRuntime(rig);
//   if (!runtime->ready) ... runtime->error says why
//
// Preparation validates the rig, turns its pins, chain samples, chain-root
// triangles and painted weights into handles that pull on the mesh,
// measures which handles lie close over the mesh and how far apart they may
// be pulled, builds the tables a frame reads and factors the mesh system
// with one soft constraint per handle. The runtime never changes after
// that: readers share it as std::shared_ptr<const RigRuntime> from the
// cache (deform/rig_runtime_cache.h), which is the only place that builds
// one. Preparation fails by its error text, never by exception, except when
// memory runs out.
//
// What the rig editor reads: ready, error, rig.chains, restChains and
// rig.joints (the tip joins).
#pragma once

#include "deform/mesh_pose.h"
#include "deform/mesh_system.h"
#include "rig/rig.h"
#include "sim/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zub {

// A sample handle's place: parameter t in (0, 1) of segment `segment` (from
// point segment to segment + 1) of chain `chain`.
struct ChainSample {
    int32_t chain = 0;
    int32_t segment = 0;
    double t = 0.0;
};

// A weight handle's vertex and the (up to) three chains whose roots lie
// nearest to it, -1 for an empty slot, with blend weights summing to 1.
struct WeightBlend {
    int32_t vertex = 0;
    int32_t chains[3] = {-1, -1, -1};
    float weights[3] = {0.0f, 0.0f, 0.0f};
};

// Two handles and their distance over the rest mesh; share is how much of
// a correction handle a takes (0, 0.5 or 1).
struct HandleLimit {
    int32_t a = 0;
    int32_t b = 0;
    float distance = 0.0f;
    float share = 0.0f;
};

// Handle order, which is also the order of the mesh system's constraints:
// one per pin (handle i is pin i), then the chain-root vertices, the chain
// samples and the painted-weight vertices.
struct RigRuntime {
    Rig rig;
    uint64_t key = 0;          // the rig's fingerprint, set by the cache
    bool ready = false;
    std::string error;
    MeshSystem meshSystem;
    std::vector<double> rootVertexRest;      // x, y per root-vertex handle
    std::vector<int32_t> rootVertexChains;   // the chain of each root-vertex handle
    std::vector<std::vector<Vec2>> restChains;  // per chain, its pins at rest, root first
    std::vector<ChainSample> samples;        // one per sample handle
    std::vector<Vec2> restRootDirections;    // per chain: unit direction of its first real segment
    std::vector<float> weights;              // painted weights, else empty
    std::vector<WeightBlend> weightBlends;   // one per weight handle
    std::vector<int32_t> handleChains;       // per handle; -1 for root-vertex and weight handles
    std::vector<HandleLimit> distanceLimits;
    std::vector<HandleLimit> closePairs;
    // Which pins move each handle, and (transposed) which handles each pin
    // moves: entries start[i] to start[i + 1] - 1 of the lists.
    std::vector<int32_t> handlePinStart;     // handles + 1
    std::vector<int32_t> handlePins;
    std::vector<int32_t> pinHandleStart;     // pins + 1
    std::vector<int32_t> pinHandles;
    std::vector<float> handlePinWeights;
    std::vector<float> pinHandleWeights;
    std::vector<int32_t> meshEdges;          // (lower, higher) pairs, ascending
    std::vector<float> edgeRestLengths;
    float medianEdgeLength = 0.0f;
    std::vector<uint8_t> vertexMobility;     // 0: held by a rigid vertex handle

    // The per-frame operations (posing, rest pose, bounds) are declared
    // here as const members as they are built.

    // Posing (deform/pose_frame.cpp); see deform/mesh_pose.h.
    // The rig's own vertices and pins.
    void RestPose(MeshPose& out) const;
    // The mesh posed by chain points (one list per chain, or none), root
    // poses (one per chain; shorter or empty is fine) and the physics mix
    // `amount` (used within 0..1). False with `out` untouched when not
    // ready; false with the rest pose when the result is not finite.
    bool Deform(const std::vector<std::vector<Vec2>>* chainPoints, const std::vector<RootPose>& rootPoses,
                double amount, MeshPose& out) const;
    // The pose at the window's current time: root poses from the drives
    // (one per chain or null, or none), chains simulated over the window,
    // waves laid over them, then Deform.
    bool PoseFrame(const Dynamics& dynamics, const MotionWindow& window, double amount, MeshPose& out,
                   const std::vector<const RootDrive*>* drives) const;
    // One target per handle, in handle order.
    void GatherTargets(const std::vector<Vec2>& pins, const std::vector<RootPose>& rootPoses,
                       std::vector<Vec2>& targets, const std::vector<double>* rootOnlyVertices) const;
    // The targets, with handles close over the mesh kept within their limits.
    void RelaxDistances(const std::vector<Vec2>& pins, const std::vector<RootPose>& rootPoses,
                        std::vector<Vec2>& targets, const std::vector<double>* rootOnlyVertices) const;
    // Per chain, the largest ratio of a segment's length to its rest length (at least 1).
    void MaxStretchRatio(const std::vector<Vec2>& pins, std::vector<double>& ratios) const;
    // Pulls mesh edges stretched far beyond their rest length back, in place;
    // held vertices never move.
    void LimitVertexPairs(std::vector<double>& vertices, double maxRatio) const;

    // Bounds (render/geometry.cpp): the pixel box of the rest vertices under
    // the layer-to-output affine, as render/geometry.h's TransformedBounds.
    IRect RestBounds(const Affine2& toOutput) const;
};

// Always a runtime; not ready with its error text when the rig fails
// validation ("no mesh" when it has no triangle) or the mesh system cannot
// be built. Throws only when memory runs out. The key is left 0.
std::shared_ptr<RigRuntime> BuildRigRuntime(const Rig& rig);

// The median of every triangle's three edge lengths (shared edges counted
// twice; the upper median for an even count); 10 without a triangle.
double MedianEdgeLength(const Rig& rig);

// The unit tangent at point `index`: the sum of the directions of the
// nearest segments before and after it that are longer than 0.001; at the
// start the hint (the outgoing direction when the hint is shorter than
// 1e-12, (0, 1) when there is none), at the end the incoming direction.
Vec2 PolylineTangent(const std::vector<Vec2>& polyline, const Vec2& tangentHint, int index);

// The cubic Hermite point at parameter t (not clamped) of segment
// `segment` (clamped to the polyline), with the tangents above scaled by the
// segment's length. One point gives that point, none (0, 0).
Vec2 HermiteOnPolyline(const std::vector<Vec2>& polyline, const Vec2& tangentHint, int segment, double t);

// out = polylines, each chain of a usable tip join continued through the
// shared tip into its partner, back to the partner's root.
void JoinPairedOutlines(const std::vector<std::vector<Vec2>>& polylines, const std::vector<ChainJoint>* joints,
                        std::vector<std::vector<Vec2>>& out);

} // namespace zub

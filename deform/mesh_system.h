// mesh_system.h: the as-rigid-as-possible mesh solver behind the rig's
// deformation.
//
//   zub::MeshSystem system;
//   std::string why;
//   if (!system.Build(rest, triangles, constraints, &why)) ...   // once per rig
//   system.Solve(targets.data(), out.data());                      // per frame
//
// Two quadratic steps per frame: the first keeps every triangle similar to
// its rest shape (rotation and uniform scale allowed) while soft constraints
// pull weighted vertex combinations towards their targets; the second fits
// each triangle rigidly to that result, scales it back to its rest size and
// solves for positions whose edges match the fitted triangles. All that does
// not depend on the targets (vertex order, both matrices and their banded
// Cholesky factors, the per-triangle fitting matrices) is done by Build.
// Solve only reads the system, so any number of threads may solve at once.
// Mesh parts that no weighted constraint touches stay at rest.
//
// It does not know about rigs, pins or chains (deform/rig_runtime.h does)
// and never checks targets: a non-finite target gives non-finite output.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zub {

// A symmetric positive definite matrix in skyline (envelope) storage: the
// lower triangle by rows, row i holding columns firstColumn[i] to i.
// Element (i, j), j <= i, is values[rowStart[i] + j]. Factor() overwrites it
// with its Cholesky factor L (A = L L^T), which has no fill outside the
// envelope.
struct SkylineMatrix {
    int32_t n = 0;
    std::vector<int32_t> firstColumn;
    std::vector<int64_t> rowStart;
    std::vector<double> values;

    // Order n with the given profile (firstColumns[i] <= i), all zeros.
    void Reset(int n, const std::vector<int>& firstColumns);
    // Adds to element (max(i, j), min(i, j)); outside the envelope: ignored.
    void Add(int i, int j, double value);
    // Cholesky in place. False when a pivot is not finite or not above
    // 1e-300 (the rows already done stay overwritten). True when empty.
    bool Factor();
    // With the factored matrix: b (n values) becomes the solution of L L^T x = b.
    void SolveInPlace(double* b) const;
    // Two right-hand sides in one pass, interleaved (x0, y0, x1, y1, ...):
    // the same bits as solving each alone.
    void SolvePairInPlace(double* xy) const;

    // Stored values the profile asks for (what Reset will allocate).
    static int64_t EnvelopeSize(const std::vector<int>& firstColumns);
};

// A soft pin: weights[0] v0 + weights[1] v1 + weights[2] v2 is pulled
// towards its target; a weight of 0 leaves its vertex out.
struct MeshConstraint {
    int32_t vertices[3] = {0, 0, 0};
    double weights[3] = {0.0, 0.0, 0.0};
    double stiffness = 1.0;
};

// Per triangle: x, y of the third vertex in the frame of the first edge,
// the first edge's rest length, then the 4 x 4 fitting matrix row by row.
inline constexpr int kTriangleFitValues = 19;
inline constexpr double kMeshRegularisation = 1e-8;
inline constexpr double kMeshConstraintScale = 10000.0;
// Cholesky pivots and fitting-matrix pivots below this fail.
inline constexpr double kMeshPivotFloor = 1e-300;
// The largest factor storage (values of both matrices) Build accepts: a
// mesh beyond it fails with "mesh system is too large" rather than by
// exhausting the host's memory.
inline constexpr int64_t kMeshSystemMaxValues = int64_t(1) << 27;  // 1 GiB of doubles

struct MeshSystem {
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    std::vector<Vec2> rest;
    std::vector<int32_t> triangles;
    std::vector<MeshConstraint> constraints;  // as given, repeated vertices merged
    std::vector<int32_t> order;               // solver position -> vertex
    std::vector<int32_t> inverseOrder;        // vertex -> solver position
    std::vector<uint8_t> keepRest;            // 1: the vertex's part holds no constraint
    std::vector<double> triangleFit;          // kTriangleFitValues per triangle
    double regularisation = kMeshRegularisation;
    double constraintScale = kMeshConstraintScale;
    SkylineMatrix a;                          // step one, order 2n, x and y interleaved
    SkylineMatrix b;                          // step two, order n, shared by x and y

    // False with one message in *error (when given): "empty mesh", "bad
    // triangle", "degenerate triangle", "bad constraint", "mesh system is
    // too large" or "mesh system is not solvable". The system is then
    // unusable. Throws only when memory runs out.
    bool Build(const std::vector<Vec2>& rest, const std::vector<int>& triangles,
               const std::vector<MeshConstraint>& constraints, std::string* error);

    // targets: one per constraint, in Build's order; out: one per vertex.
    // Only after a successful Build.
    void Solve(const Vec2* targets, Vec2* out) const;
};

// What Build derives from the connectivity alone, before any value: the
// reverse Cuthill-McKee order of the graph of triangle edges and of the
// edges between each constraint's weighted vertices, and the profiles of A
// and B in that order. For benchmarks that time it apart.
struct MeshOrdering {
    std::vector<int32_t> order;         // solver position -> vertex
    std::vector<int32_t> inverseOrder;  // vertex -> solver position
    std::vector<int> firstColumnsA;     // 2n entries
    std::vector<int> firstColumnsB;     // n entries
};
// Indices must lie in [0, n) (Build checks them first).
MeshOrdering OrderMesh(int32_t n, const std::vector<int32_t>& triangles,
                       const std::vector<MeshConstraint>& constraints);

// Build without the two factorisations: the matrices hold A and B
// themselves, for benchmarks and tests that compare against other solvers.
// maxValues is the storage budget of both matrices together.
bool AssembleMeshSystem(MeshSystem& system, const std::vector<Vec2>& rest, const std::vector<int>& triangles,
                        const std::vector<MeshConstraint>& constraints, std::string* error,
                        int64_t maxValues = kMeshSystemMaxValues);

} // namespace zub

// triangulation.h: the working triangle mesh of the mesh generator.
//
// Flat vectors indexed by 32-bit integers: points, vertex triples, one
// neighbour and one constraint flag per triangle side, a polygon number per
// triangle and one incident triangle per vertex. Side k of triangle t is the
// directed edge from its corner k to its corner (k + 1) mod 3.
//
// Insertions (SplitEdge, SplitTriangle) take a point already appended to
// `points` (with -1 appended to `incident`) and restore the Delaunay property
// around it by flips; constrained sides are split but never flipped. Every
// operation keeps the neighbour links symmetric and the incident entries
// valid. Vectors only grow: triangles are appended or rewritten in place.
//
// The operations report nothing. Input that breaks the invariants is
// tolerated: FindEdge and ShouldFlip answer false, Legalize drops entries,
// and a triangle or vertex index out of range makes an operation do nothing
// (the per-side and per-triangle vectors are assumed to agree in length, as
// AddTriangle keeps them).
#pragma once

#include "base/types.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zub {

struct Triangulation {
    std::vector<Vec2> points;
    std::vector<int32_t> triangles;    // three corners per triangle
    std::vector<int32_t> neighbours;   // across each side, or -1
    std::vector<uint8_t> constrained;  // 1: an outline side, never flipped
    std::vector<int32_t> polygon;      // outline polygon of each triangle
    std::vector<int32_t> incident;     // a triangle with the vertex as corner, or -1

    int32_t TriangleCount() const { return int32_t(triangles.size() / 3); }

    int32_t AddTriangle(int32_t a, int32_t b, int32_t c, int32_t polygonIndex);
    // The triangle and side that run from a to b; outputs written only on success.
    bool FindEdge(int32_t a, int32_t b, int32_t* triangle, int32_t* side) const;
    void SplitEdge(int32_t t, int32_t side, int32_t p);
    void SplitTriangle(int32_t t, int32_t p);
    bool ShouldFlip(int32_t t, int32_t side) const;
    void Flip(int32_t t, int32_t side);
    // Empties `stack` of (triangle, side) entries around vertex p.
    void Legalize(int32_t p, std::vector<std::pair<int32_t, int32_t>>& stack);

    // Reused by the insertions so that legalising allocates only while the
    // stack grows.
    std::vector<std::pair<int32_t, int32_t>> legalizeStack;
};

// At most this many flip tests in one Legalize call.
inline constexpr int64_t kMaxLegalizeTests = 1000000;

} // namespace zub

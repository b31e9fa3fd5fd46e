// outline.h: closed outline rings and the operations the mesh builder and the
// rig editor run on sets of them.
//
// A ring is a list of points closed implicitly from its last point back to its
// first; a ring set is a list of rings. Ring and point order matter: every
// result below depends on them, so the same input always gives the same bytes.
//
//   PrepareOutlines   validate drawn rings and make them ready for meshing
//                     (cleaned, jittered by at most 1e-5, outer rings
//                     counter-clockwise in a y-up frame, holes clockwise)
//   CheckOutlines     the same verdict without keeping the result
//   CheckRingCrossings, NestRings, GroupRings, CleanRing  the pieces
//   MeshBoundaryRings rings rebuilt from the boundary of a triangle mesh
//
// Everything is a pure function of its arguments: no state, no threads. Only
// PrepareOutlines (and CheckOutlines) report failures, as the full sentences
// the editor shows; the others answer false or leave things out.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zub {

using Ring = std::vector<Vec2>;
using RingSet = std::vector<Ring>;

// A ring set ready for meshing. All four lists have one entry per ring.
struct OutlineSet {
    RingSet rings;
    std::vector<double> areas;    // signed: positive at even depth, negative at odd
    std::vector<int32_t> depth;   // number of other rings that enclose the ring
    std::vector<int32_t> parent;  // nearest enclosing ring, or -1
};

// One polygon with holes: the holes are the rings directly inside `outer`.
struct RingGroup {
    int32_t outer = -1;
    std::vector<int32_t> holes;   // ascending
};

// Half the shoelace sum; 0 for fewer than three points.
double SignedArea(const Ring& ring);

// Drops every point within 1e-4 of the point kept before it, then trailing
// points that close onto the first.
void CleanRing(Ring& ring);

// Empties `out`, then fills it only on success. On failure *message (when
// given) gets the first problem found, checking ring by ring in input order.
bool PrepareOutlines(const RingSet& rings, OutlineSet& out, std::string* message = nullptr);

// The verdict of PrepareOutlines; nothing is kept.
bool CheckOutlines(const RingSet& rings, std::string* message = nullptr);

// True when the set has rings of at least three points, no zero-length edge,
// no spike (an edge turning straight back), and no two edges that cross or
// come within 1e-4 of each other (neighbouring edges of a ring excepted).
// False for any coordinate that is not finite.
bool CheckRingCrossings(const RingSet& rings);

// depth and parent get one entry per ring: the number of other rings that
// enclose it and the enclosing ring of smallest |area| (or -1). Decided by a
// ray from each ring's first point; a ring without points stays at 0 and -1.
// `areas` holds one signed area per ring.
void NestRings(const RingSet& rings, const std::vector<double>& areas, std::vector<int32_t>& depth,
               std::vector<int32_t>& parent);

// One group per ring of even depth (ring order); each ring of odd depth joins
// the group its parent opened, other rings join none.
std::vector<RingGroup> GroupRings(const RingSet& rings, std::vector<int32_t>* depth = nullptr,
                                  std::vector<int32_t>* parent = nullptr);

// The boundary loops (edges used by exactly one triangle) of a mesh given as
// float x, y pairs and int32 triples, in the direction of the triangles' own
// edges, ordered by their smallest vertex index and starting there. Loops of
// more than three points are simplified so that no dropped vertex lies
// farther than `tolerance` from the ring; walks that do not close and loops
// of fewer than three points are left out.
RingSet MeshBoundaryRings(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                          double tolerance);

} // namespace zub

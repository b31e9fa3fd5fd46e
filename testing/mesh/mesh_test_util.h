// Invariant checks for triangulations and built meshes, shared by the mesh
// tests. Each returns an empty string when everything holds, else a line
// naming the first problem found.
#pragma once

#include "mesh/outline.h"
#include "mesh/triangulation.h"

#include <string>
#include <vector>

namespace zub::testing {

// Sizes agree; corners in range and distinct; every neighbour link is
// symmetric (the neighbour holds the reversed side, names this triangle
// back and carries the same constraint flag); no directed side occurs twice
// and a side without neighbour has no triangle on its reverse; incident
// entries name a triangle with that corner; every triangle is positively
// oriented (strictly, in double).
std::string TriangulationProblem(const Triangulation& m);

// Every unconstrained interior side passes an independent in-circle test:
// the opposite vertex does not lie inside the triangle's circumcircle by
// more than a relative tolerance.
std::string DelaunayProblem(const Triangulation& m);

// Constrained sides lie on the given segments, and each segment is covered
// exactly, once, by constrained sides.
struct Segment {
    Vec2 a, b;
};
std::string ConstraintProblem(const Triangulation& m, const std::vector<Segment>& segments);

// The edges of every ring (the last point back to the first).
std::vector<Segment> RingSegments(const RingSet& rings);

// A built mesh (float x, y pairs, int32 triples): whole pairs and triples,
// indices in range, every triangle positively oriented in double from the
// float vertices, no directed edge twice, every vertex used.
std::string MeshProblem(const std::vector<float>& vertices, const std::vector<int32_t>& triangles);

// Sum of the triangles' areas, in double from the float vertices.
double MeshArea(const std::vector<float>& vertices, const std::vector<int32_t>& triangles);

// Every boundary edge of the mesh (used by one triangle) lies within
// `tolerance` of one ring segment, and the boundary's total length equals
// the rings' total perimeter within `tolerance` times the edge count.
std::string BoundaryProblem(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                            const RingSet& rings, double tolerance);

// Every interior edge of the mesh that is not on a ring segment is locally
// Delaunay (in-circle test in double, relative tolerance).
std::string MeshDelaunayProblem(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                                const RingSet& rings, double tolerance);

} // namespace zub::testing

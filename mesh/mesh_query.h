// mesh_query.h: point location and weight transfer on a rig's triangle mesh.
//
//   float b[3];
//   int32_t t = zub::LocatePointInMesh(rig.vertices, rig.triangles, x, y, b);
//   if (t >= 0) ... b[0] * A + b[1] * B + b[2] * C is the point
//
//   rig.weights = zub::TransferWeights(oldVertices, oldTriangles, oldWeights, rig.vertices);
//
// Meshes are the two lists of the rig: float x, y pairs and int32 vertex
// index triples; only whole pairs and triples count. Both calls are pure
// functions of their arguments (safe on any thread, nothing kept). They do
// not validate the mesh: a triangle naming a vertex that is not there is
// passed over, never read.
#pragma once

#include <cstdint>
#include <vector>

namespace zub {

// The triangle that holds (x, y): among the triangles whose box (grown by
// 1e-6) holds the point and whose smallest barycentric weight is at least
// -1e-9, the one where that weight is largest; the lowest index wins ties, so
// a point on a shared edge or vertex goes to the lower-numbered triangle.
// Triangles of doubled area below 1e-12 are never chosen. Returns -1 (and
// leaves `weights` untouched) when no triangle holds the point, the mesh is
// empty or the point is not a number; otherwise the weights of the
// triangle's first, second and third vertex, clamped to [0, 1] and
// normalised to sum 1 in float.
int32_t LocatePointInMesh(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                          double x, double y, float weights[3]);

// One weight per new vertex (floor(newVertices.size() / 2) entries): a new
// vertex inside an old triangle (or within 1e-4 of its barycentric range)
// takes the barycentric blend of that triangle's old weights clamped to
// [0, 1]; any other takes the weight of its nearest old vertex (lowest index
// on ties). Every weight is 1 when the old mesh has no vertex or the old
// weights are not exactly one per old vertex.
std::vector<float> TransferWeights(const std::vector<float>& oldVertices,
                                   const std::vector<int32_t>& oldTriangles,
                                   const std::vector<float>& oldWeights,
                                   const std::vector<float>& newVertices);

} // namespace zub

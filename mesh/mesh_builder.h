// mesh_builder.h: the rig mesh made from closed outline rings.
//
//   BuiltMesh mesh;
//   std::string message;
//   if (!BuildMeshFromOutlines(rings, settings, mesh, &message))
//       show(message);
//
// BuildMeshFromOutlines prepares rings drawn by hand (outline.h) and meshes
// them with GenerateMesh, which Auto Trace (auto_trace.h) also calls on the
// rings it traces. GenerateMesh derives a point spacing from the target
// triangle count and the outline's area and perimeter, ear-clips every
// polygon (ear_clipper.h), makes the result Delaunay by flips, cuts every
// outline edge at the spacing and fills the inside with a hexagonal lattice
// anchored at the coordinate origin, inserting each point with Delaunay
// legalisation (triangulation.h). When the triangle count misses the target
// by more than a quarter (or a fifth below), it runs once more with a
// corrected spacing. Outline edges are split but never flipped, so the mesh's
// boundary follows the rings; holes smaller than the spacing allows are
// filled.
//
// Pure functions: no state, no threads, no logging; the same input gives the
// same bytes.
#pragma once

#include "mesh/outline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zub {

// What one mesh build takes. Expansion is in the units of what is meshed
// (grid cells for Auto Trace); the outline mesher reads only the target and
// the point limit.
struct MeshSettings {
    int32_t targetTriangles = 100;
    double expansion = 3.0;
    int32_t alphaThreshold = 1;      // a cell is visible above it
    double detail = 0.5;             // Outline detail, 0 to 1
    int32_t maxOutlinePoints = 60000;
};

// Float x, y pairs in the coordinates of what was meshed and int32 index
// triples, every triangle positively oriented; both empty after a failure.
struct BuiltMesh {
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
};

// GenerateMesh's results.
inline constexpr int32_t kMeshBuilt = 0;
inline constexpr int32_t kMeshFailed = 1;          // message untouched
inline constexpr int32_t kMeshTooManyPoints = 2;   // message set

// Meshes a prepared ring set. On kMeshBuilt `mesh` holds the result; after
// a failure its content is unspecified and callers reset it.
int32_t GenerateMesh(const OutlineSet& outlines, const MeshSettings& settings, BuiltMesh& mesh,
                     std::string& message);

// Prepares and meshes rings drawn by hand (which are not changed). True with
// the message emptied, or false with an empty mesh and the message (when
// given) saying why.
bool BuildMeshFromOutlines(const RingSet& rings, const MeshSettings& settings, BuiltMesh& mesh,
                           std::string* message = nullptr);

} // namespace zub

// auto_trace.h: a rig mesh traced from a layer's alpha.
//
//   AlphaGrid grid{width, height, alpha};   // one byte per cell, rows top first
//   BuiltMesh mesh;
//   std::string message;
//   if (!TraceLayerMesh(grid, settings, mesh, &message))
//       show(message);
//
// The visible cells (alpha above the threshold) are grown by the Expansion
// distance through an exact Euclidean distance transform; marching squares
// extract the rings at that distance; each ring is simplified as far as
// Outline detail allows without a simplified edge coming within a small
// margin of a visible cell; the rings must still cover every visible cell,
// and GenerateMesh (mesh_builder.h) meshes them. When a stage fails the trace
// tries again with a finer simplification, four attempts in all.
//
// Everything is in cells of the grid: cell (x, y) covers the square from
// (x, y) to (x + 1, y + 1). The caller converts Expansion into cells and the
// vertices back into layer pixels. A pure function of its arguments: no
// state, no threads; the same input gives the same bytes.
#pragma once

#include "mesh/mesh_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zub {

struct AlphaGrid {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> alpha;  // width bytes per row, top row first
};

// Traces `grid` with the settings' Expansion (cells), alpha threshold (held
// to 0 .. 254) and Outline detail, then meshes with its target and point
// limit. True with the message emptied; false with an empty mesh and the
// message (when given) saying why.
bool TraceLayerMesh(const AlphaGrid& grid, const MeshSettings& settings, BuiltMesh& mesh,
                    std::string* message = nullptr);

// A sample value that is no source for the distance transforms.
inline constexpr float kNoSource = 1e20f;

// Replaces every sample of the width x height grid (row-major) by its
// squared distance, in samples, to the nearest sample whose value was 0, at
// most 1e20: columns first, then rows. Values and breakpoints are floats, so
// the distances are exact while they stay well inside float's integers.
// Does nothing when the grid holds fewer than width * height samples.
void DistanceTransform2D(std::vector<float>& grid, int32_t width, int32_t height);

// g(q) = min over p of (q - p)^2 + f(p), for q = 0 .. count - 1, by the lower
// envelope of parabolas. `parabolas` holds count entries, `breaks` count + 1.
void DistanceTransform1D(const float* f, int32_t count, float* g, int32_t* parabolas, float* breaks);

} // namespace zub

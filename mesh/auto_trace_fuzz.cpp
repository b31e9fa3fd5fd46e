// Auto Trace from small alpha grids with settings taken as they come (NaN,
// infinities, huge and negative values). A trace either builds a sound mesh
// that covers the centre of every visible cell, or fails with an empty mesh
// and the message that fits the input.
//
// Input: int8 width and height (each taken modulo 41), int32 Triangles,
// double Expansion, int32 alpha threshold, double Outline detail, int32
// maximum outline points, then the alpha bytes (as many as there are).
#include "mesh/auto_trace.h"
#include "mesh/mesh_fuzz_util.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Legal but slow, so left out here rather than limited in the product: a
// target of millions of triangles, and an Expansion whose distance field
// would be large (the product allows 1000 cells, four million samples even
// around one cell, seconds under the sanitizers).
constexpr int32_t kMaxTarget = 4000;
constexpr double kMaxFieldSamples = 200000.0;

// The field's size for this grid at most, with the Expansion as the trace
// takes it: none when negative or not a number, at most 1000 cells.
double FieldSamples(const zub::AlphaGrid& grid, double expansion)
{
    const double d = expansion < 0 || std::isnan(expansion) ? 0.75 : std::min(expansion, 1000.0) + 0.75;
    const double r = std::ceil(d) + 1;
    return (grid.width + 2 * r + 5) * (grid.height + 2 * r + 5);
}

// Every visible cell's centre lies in some triangle (a tiny tolerance for
// the float vertices).
bool CoversVisibleCells(const zub::AlphaGrid& grid, int32_t threshold, const zub::BuiltMesh& mesh)
{
    const int32_t w = grid.width, h = grid.height;
    std::vector<bool> covered(size_t(w) * size_t(h), false);
    const auto& v = mesh.vertices;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = v[2 * size_t(mesh.triangles[t + k])];
            y[k] = v[2 * size_t(mesh.triangles[t + k]) + 1];
        }
        const int32_t x0 = std::max(0, int32_t(std::floor(std::min({x[0], x[1], x[2]}))) - 1);
        const int32_t x1 = std::min(w - 1, int32_t(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int32_t y0 = std::max(0, int32_t(std::floor(std::min({y[0], y[1], y[2]}))) - 1);
        const int32_t y1 = std::min(h - 1, int32_t(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int32_t cy = y0; cy <= y1; ++cy)
            for (int32_t cx = x0; cx <= x1; ++cx) {
                const double px = cx + 0.5, py = cy + 0.5;
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const int n = (k + 1) % 3;
                    const double ex = x[n] - x[k], ey = y[n] - y[k];
                    inside = ex * (py - y[k]) - ey * (px - x[k]) >= -1e-6 * std::hypot(ex, ey);
                }
                if (inside)
                    covered[size_t(cy) * size_t(w) + size_t(cx)] = true;
            }
    }
    for (int32_t cy = 0; cy < h; ++cy)
        for (int32_t cx = 0; cx < w; ++cx)
            if (grid.alpha[size_t(cy) * size_t(w) + size_t(cx)] > threshold &&
                !covered[size_t(cy) * size_t(w) + size_t(cx)])
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using zub::FuzzRequire;
    zub::FuzzReader in(data, size);
    zub::AlphaGrid grid;
    grid.width = in.I8() % 41;
    grid.height = in.I8() % 41;
    zub::MeshSettings settings;
    settings.targetTriangles = in.I32();
    settings.expansion = in.F64();
    settings.alphaThreshold = in.I32();
    settings.detail = in.F64();
    settings.maxOutlinePoints = in.I32();
    grid.alpha = in.Rest();
    if (settings.targetTriangles > kMaxTarget || FieldSamples(grid, settings.expansion) > kMaxFieldSamples)
        return 0;

    zub::BuiltMesh mesh;
    mesh.vertices = {1.0f, 2.0f};  // a trace replaces whatever was there
    std::string message = "not set";
    const bool built = zub::TraceLayerMesh(grid, settings, mesh, &message);

    const bool image = grid.width >= 1 && grid.height >= 1 &&
                       grid.alpha.size() >= size_t(grid.width) * size_t(grid.height);
    const int32_t threshold = std::clamp(settings.alphaThreshold, 0, 254);
    bool visible = false;
    if (image)
        for (size_t i = 0; i < size_t(grid.width) * size_t(grid.height); ++i)
            visible = visible || grid.alpha[i] > threshold;

    if (built) {
        FuzzRequire(message.empty(), "success empties the message");
        zub::fuzzing::RequireGoodMesh(mesh);
        FuzzRequire(CoversVisibleCells(grid, threshold, mesh), "the mesh covers every visible cell");
        return 0;
    }
    FuzzRequire(mesh.vertices.empty() && mesh.triangles.empty(), "a failed trace leaves an empty mesh");
    if (!image) {
        FuzzRequire(message == "There is no image to trace.", "no image: its message");
        return 0;
    }
    if (!visible) {
        FuzzRequire(message == "The layer has no visible pixels on this frame.", "nothing visible: its message");
        return 0;
    }
    // A sound field always closes its rings, and the unsimplified rings of
    // the last attempt always mesh: the one failure left is the point limit.
    if (!zub::fuzzing::IsTooManyPoints(message, settings.maxOutlinePoints))
        std::fprintf(stderr, "message: %s\n", message.c_str());
    FuzzRequire(zub::fuzzing::IsTooManyPoints(message, settings.maxOutlinePoints), "only the point limit fails");
    return 0;
}

// Mesh building from outline rings as the rig editor asks for it: the most
// outline points it allows (60,000, a traced layer at full detail) with its
// largest target of 8,000 triangles, and a 5,000-point outline whose inside
// is filled by the lattice. Each run prepares the rings (crossing test,
// nesting) and builds the mesh.
#include "mesh/mesh_builder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using zub::BuiltMesh;
using zub::MeshSettings;
using zub::Ring;
using zub::RingSet;

// The corners of the cell boundary of a digital disc of radius r centred on
// (cx, cy): a staircase such as a trace of a round object gives, every point
// a corner. Counter-clockwise (y up); reversed for a hole.
Ring StaircaseDisc(double cx, double cy, int r, bool hole)
{
    // Column heights of the top half: cells (x, y) with (x + 0.5)^2 + (y + 0.5)^2 <= r^2.
    std::vector<int> top(2 * size_t(r));
    for (int i = 0; i < 2 * r; ++i) {
        const double x = i - r + 0.5;
        top[size_t(i)] = int(std::floor(std::sqrt(double(r) * r - x * x) + 0.5));
    }
    Ring steps;
    auto add = [&](double x, double y) { steps.push_back({cx + x, cy + y}); };
    // Bottom edge left to right, then the top edge right to left.
    for (int i = 0; i < 2 * r; ++i) {
        add(i - r, -top[size_t(i)]);
        add(i - r + 1, -top[size_t(i)]);
    }
    for (int i = 2 * r - 1; i >= 0; --i) {
        add(i - r + 1, top[size_t(i)]);
        add(i - r, top[size_t(i)]);
    }
    // Keep the corners only.
    Ring corners;
    const size_t n = steps.size();
    for (size_t k = 0; k < n; ++k) {
        const zub::Vec2 a = steps[(k + n - 1) % n], b = steps[k], c = steps[(k + 1) % n];
        if (b == a)
            continue;
        if (zub::Cross(b - a, c - b) != 0)
            corners.push_back(b);
    }
    if (hole)
        std::reverse(corners.begin(), corners.end());
    return corners;
}

// At most n outline points, close to n: a large staircase disc with a
// smaller one cut out.
RingSet Blob(int n)
{
    // A staircase disc of radius r has a little under 4.7 r corners.
    for (double scale = 1.0;; scale *= 0.995) {
        const int outer = int(scale * n * 0.8 / 4.6);
        const int inner = int(scale * n * 0.2 / 4.6);
        RingSet rings = {StaircaseDisc(0, 0, outer, false), StaircaseDisc(outer / 5, outer / 7, inner, true)};
        if (rings[0].size() + rings[1].size() <= size_t(n))
            return rings;
    }
}

void BuildBlob(benchmark::State& state, int points, int target)
{
    const RingSet rings = Blob(points);
    size_t count = 0;
    for (const Ring& r : rings)
        count += r.size();
    MeshSettings settings;
    settings.targetTriangles = target;
    settings.maxOutlinePoints = 60000;
    if (count > size_t(settings.maxOutlinePoints)) {
        state.SkipWithError("too many points");
        return;
    }
    size_t triangles = 0;
    for (auto _ : state) {
        BuiltMesh mesh;
        std::string message;
        if (!zub::BuildMeshFromOutlines(rings, settings, mesh, &message)) {
            state.SkipWithError(message.c_str());
            return;
        }
        triangles = mesh.triangles.size() / 3;
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
    state.counters["points"] = double(count);
    state.counters["triangles"] = double(triangles);
}

void BM_Outline60000Points(benchmark::State& state) { BuildBlob(state, 60000, 8000); }
void BM_Outline5000PointsLattice(benchmark::State& state) { BuildBlob(state, 5000, 8000); }

BENCHMARK(BM_Outline60000Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outline5000PointsLattice)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

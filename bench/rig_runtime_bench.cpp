// Rig preparation on generated rigs (a square grid mesh of about 1,000,
// 5,000 and 20,000 vertices with a fan of chains and a patch of painted
// weights), and a cache hit, the cost every render pays per frame.
#include "deform/rig_runtime.h"
#include "deform/rig_runtime_cache.h"
#include "mesh/mesh_query.h"
#include "rig/rig_format.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using zub::Rig;

// Builds a grid of side × side square cells 6 pixels wide, so side 31, 70 and 140 give 1,024,
// 5,041 and 19,881 vertices; vertices holds flat x, y pairs and each cell adds two triangles.
Rig MakeRig(int side)
{
    constexpr float kCell = 6.0f;
    Rig rig;
    const int row = side + 1;
    for (int r = 0; r <= side; ++r)
        for (int c = 0; c <= side; ++c) {
            rig.vertices.push_back(c * kCell);
            rig.vertices.push_back(r * kCell);
        }
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int v00 = r * row + c, v10 = v00 + 1, v01 = v00 + row, v11 = v01 + 1;
            rig.triangles.insert(rig.triangles.end(), {v00, v10, v11, v00, v11, v01});
        }
    // Eight chains of six pins hanging from the top edge, fanning out.
    const float size = side * kCell;
    for (int chain = 0; chain < 8; ++chain) {
        rig.chains.push_back({int32_t(rig.pins.size()), 6});
        const float x0 = size * (chain + 0.5f) / 8.0f;
        const float angle = (chain - 3.5f) * 0.02f;
        for (int k = 0; k < 6; ++k) {
            // Pins start 1 pixel down and step by 15% of the grid's size, so the sixth sits at 1 +
            // 0.75 × size, inside the mesh; angles of at most ±0.07 radians keep x near x0.
            const float along = 1.0f + k * size * 0.15f;
            const float x = x0 + along * std::sin(angle), y = along * std::cos(angle);
            float b[3];
            // Each pin keeps the triangle index the locator returns and the three values it writes
            // into b.
            const int32_t t = zub::LocatePointInMesh(rig.vertices, rig.triangles, x, y, b);
            rig.pins.push_back({x, y, t, b[0], b[1], b[2]});
        }
    }
    // One weight per vertex; every seventh vertex with y past 80% of the size gets 0.02.
    rig.weights.assign(rig.vertices.size() / 2, 1.0f);
    for (size_t v = 0; v < rig.weights.size(); v += 7)
        if (rig.vertices[2 * v + 1] > size * 0.8f)
            rig.weights[v] = 0.02f;
    return rig;
}

void BM_BuildRigRuntime(benchmark::State& state)
{
    // Built once outside the loop, so only BuildRigRuntime is timed.
    const Rig rig = MakeRig(int(state.range(0)));
    size_t handles = 0;
    for (auto _ : state) {
        auto runtime = zub::BuildRigRuntime(rig);
        if (!runtime->ready)
            state.SkipWithError(runtime->error.c_str());
        handles = runtime->handleChains.size();
        benchmark::DoNotOptimize(runtime.get());
    }
    state.counters["vertices"] = double(rig.vertices.size() / 2);
    state.counters["handles"] = double(handles);
}
BENCHMARK(BM_BuildRigRuntime)->Arg(31)->Arg(70)->Arg(140)->Unit(benchmark::kMillisecond);

void BM_CacheHitFromBytes(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = zub::EncodeRig(MakeRig(31));
    // Clearing, then acquiring once before the loop makes every timed acquire a hit on the same
    // bytes.
    zub::ClearRigRuntimeCache();
    zub::AcquireRigRuntimeFromBytes(bytes.data(), bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(zub::AcquireRigRuntimeFromBytes(bytes.data(), bytes.size()));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_CacheHitFromBytes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

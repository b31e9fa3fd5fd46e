// Meshes, images and helpers shared by the render tests.
#pragma once

#include "base/types.h"
#include "render/raster_setup.h"

#include <cstdint>
#include <vector>

namespace zub::testing {

// Deterministic on every platform (the standard distributions are not).
struct TestRandom {
    uint64_t state;
    explicit TestRandom(uint64_t seed) : state(seed) {}
    uint64_t Next();
    double Uniform(double lo, double hi);  // [lo, hi)
    int32_t Below(int32_t n);              // [0, n)
};

struct TestMesh {
    std::vector<float> rest;        // x, y per vertex
    std::vector<int32_t> triangles;
    std::vector<double> posed;      // x, y per vertex

    RasterMesh View() const { return {rest, triangles, posed}; }
};

// cols x rows cells of `cell` pixels from (x0, y0), two triangles per cell,
// posed at rest.
TestMesh GridMesh(int32_t cols, int32_t rows, float cell, float x0 = 0.0f, float y0 = 0.0f);

// Moves every posed vertex by a smooth displacement of at most `amplitude`.
void WarpGently(TestMesh& mesh, double amplitude, double phase = 0.0);

// `count` independent random triangles inside [lo, hi)^2 (rest and posed
// drawn separately), some of them tiny or degenerate.
TestMesh RandomTriangles(int32_t count, uint64_t seed, double lo, double hi);

// Runs the bodies in order on the calling thread.
ParallelFor SerialFor();

// A pixel buffer with an ImageRef over it; rows padded by a few bytes so that
// row steps are exercised.
struct TestImage {
    std::vector<unsigned char> bytes;
    ImageRef ref;
    TestImage(int32_t width, int32_t height, int32_t bits);
    // Channel k (A, R, G, B) of pixel (x, y), as its stored value.
    double Get(int32_t x, int32_t y, int k) const;
    void Set(int32_t x, int32_t y, int k, double value);
};

// Random A, R, G, B pixels; about one in eight has alpha 0.
void FillRandom(TestImage& image, uint64_t seed);

} // namespace zub::testing

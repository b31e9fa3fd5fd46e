/*
 * Supplies reproducible inputs for render tests: a SplitMix64 generator drives RandomTriangles and
 * FillRandom, so a seed fixes each mesh and image. GridMesh builds a mesh posed at rest, which
 * WarpGently displaces. TestImage owns a row-padded buffer that its ImageRef points into, read and
 * written one channel at a time.
 */
#include "testing/render/render_test_util.h"

#include <cmath>
#include <cstring>

namespace zub::testing {

uint64_t TestRandom::Next()
{
    // SplitMix64.
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double TestRandom::Uniform(double lo, double hi)
{
    // The top 53 bits times 1/2^53 lie in [0, 1), so hi is never returned.
    return lo + (hi - lo) * double(Next() >> 11) * (1.0 / 9007199254740992.0);
}

int32_t TestRandom::Below(int32_t n)
{
    // n must be positive.
    return int32_t(Next() % uint64_t(n));
}

TestMesh GridMesh(int32_t cols, int32_t rows, float cell, float x0, float y0)
{
    TestMesh m;
    for (int32_t j = 0; j <= rows; ++j) {
        for (int32_t i = 0; i <= cols; ++i) {
            m.rest.push_back(x0 + cell * float(i));
            m.rest.push_back(y0 + cell * float(j));
        }
    }
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < cols; ++i) {
            // Vertices run row by row, cols+1 per row; each cell splits along b-c. Example: cols 1
            // gives triangles (0,1,2) and (1,3,2).
            const int32_t a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
            m.triangles.insert(m.triangles.end(), {a, b, c, b, d, c});
        }
    }
    m.posed.assign(m.rest.begin(), m.rest.end());
    return m;
}

void WarpGently(TestMesh& mesh, double amplitude, double phase)
{
    for (size_t i = 0; i + 1 < mesh.posed.size(); i += 2) {
        // Displacement comes from rest, so repeated calls replace the warp rather than accumulate
        // it.
        const double x = mesh.rest[i], y = mesh.rest[i + 1];
        mesh.posed[i] = x + amplitude * std::sin(y * 0.013 + phase);
        mesh.posed[i + 1] = y + amplitude * std::cos(x * 0.011 + 0.7 * phase);
    }
}

TestMesh RandomTriangles(int32_t count, uint64_t seed, double lo, double hi)
{
    TestRandom r(seed);
    TestMesh m;
    for (int32_t t = 0; t < count; ++t) {
        const double cx = r.Uniform(lo, hi), cy = r.Uniform(lo, hi);
        // One draw in eight gives a near-degenerate triangle.
        const double size = r.Below(8) == 0 ? 1e-6 : r.Uniform(1.0, (hi - lo) * 0.4);
        for (int k = 0; k < 3; ++k) {
            m.triangles.push_back(int32_t(m.rest.size() / 2));
            const double px = cx + r.Uniform(-size, size), py = cy + r.Uniform(-size, size);
            m.posed.push_back(px);
            m.posed.push_back(py);
            // rest jitters the posed corner by up to 8 per axis, rounded to float.
            m.rest.push_back(float(px + r.Uniform(-8.0, 8.0)));
            m.rest.push_back(float(py + r.Uniform(-8.0, 8.0)));
        }
    }
    return m;
}

ParallelFor SerialFor()
{
    return [](int32_t n, const std::function<void(int32_t)>& body) {
        for (int32_t i = 0; i < n; ++i)
            body(i);
    };
}

TestImage::TestImage(int32_t width, int32_t height, int32_t bits)
{
    // Example: width 10 at 16 bits gives 80 bytes plus 12 of padding, 92.
    const int64_t rowBytes = int64_t(width) * 4 * (bits / 8) + 12;
    bytes.assign(size_t(rowBytes * height), 0);
    ref.pixels = bytes.data();
    ref.width = width;
    ref.height = height;
    ref.rowBytes = rowBytes;
    ref.bitsPerChannel = bits;
}

double TestImage::Get(int32_t x, int32_t y, int k) const
{
    const unsigned char* p = bytes.data() + int64_t(y) * ref.rowBytes;
    switch (ref.bitsPerChannel) {
    case 8: return p[x * 4 + k];
    case 16: {
        uint16_t v;
        std::memcpy(&v, p + (x * 4 + k) * 2, 2);
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, p + (x * 4 + k) * 4, 4);
        return v;
    }
    }
}

void TestImage::Set(int32_t x, int32_t y, int k, double value)
{
    unsigned char* p = bytes.data() + int64_t(y) * ref.rowBytes;
    switch (ref.bitsPerChannel) {
    // Conversion truncates fractions; FillRandom rounds integer depths first.
    case 8: p[x * 4 + k] = uint8_t(value); break;
    case 16: {
        const uint16_t v = uint16_t(value);
        std::memcpy(p + (x * 4 + k) * 2, &v, 2);
        break;
    }
    default: {
        const float v = float(value);
        std::memcpy(p + (x * 4 + k) * 4, &v, 4);
        break;
    }
    }
}

void FillRandom(TestImage& image, uint64_t seed)
{
    TestRandom r(seed);
    const double one = image.ref.bitsPerChannel == 8 ? 255.0 : image.ref.bitsPerChannel == 16 ? 32768.0 : 1.0;
    for (int32_t y = 0; y < image.ref.height; ++y) {
        for (int32_t x = 0; x < image.ref.width; ++x) {
            // Alpha draws its value even when cleared, so every pixel consumes the same number of
            // draws.
            const bool clear = r.Below(8) == 0;
            for (int k = 0; k < 4; ++k) {
                double v = r.Uniform(0.0, 1.0) * one;
                if (one > 1.0)
                    v = std::floor(v + 0.5);
                image.Set(x, y, k, k == 0 && clear ? 0.0 : v);
            }
        }
    }
}

} // namespace zub::testing

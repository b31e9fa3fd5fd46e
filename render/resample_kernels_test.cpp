#include "render/resample_kernels.h"

#include "render/zub_raster.h"
#include "testing/render/render_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace zub {
namespace {

using testing::FillRandom;
using testing::GridMesh;
using testing::RandomTriangles;
using testing::SerialFor;
using testing::TestImage;
using testing::TestMesh;
using testing::TestRandom;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct WarpCase {
    std::string name;
    TestMesh mesh;
    Affine2 toOutput;
    IRect output;
    int32_t srcWidth, srcHeight;
    int32_t dstWidth, dstHeight;  // 0: the output rectangle's size
    int32_t overlap = kMovingPartsInFront;
    void (*edit)(RasterSetup&) = nullptr;  // hand-made changes to the built setup
};

// Every posed vertex moved by the same offset: every triangle has the same
// priority.
TestMesh Shifted(TestMesh mesh, double dx, double dy)
{
    for (size_t i = 0; i + 1 < mesh.rest.size(); i += 2) {
        mesh.posed[i] = mesh.rest[i] + dx;
        mesh.posed[i + 1] = mesh.rest[i + 1] + dy;
    }
    return mesh;
}

// Thin wedges around (cx, cy), all overlapping one another near the middle.
TestMesh Slivers(int32_t count, double cx, double cy, double radius)
{
    TestMesh m;
    for (int32_t i = 0; i < count; ++i) {
        const double a = 6.283185307179586 * i / count, b = a + 0.004;
        const double pts[6] = {cx, cy, cx + radius * std::cos(a), cy + radius * std::sin(a),
                               cx + radius * std::cos(b), cy + radius * std::sin(b)};
        for (int k = 0; k < 3; ++k) {
            m.triangles.push_back(int32_t(m.rest.size() / 2));
            m.posed.push_back(pts[2 * k]);
            m.posed.push_back(pts[2 * k + 1]);
            m.rest.push_back(float(pts[2 * k] * 0.9 + 3.0));
            m.rest.push_back(float(pts[2 * k + 1] * 1.1 - 2.0));
        }
    }
    return m;
}

std::vector<WarpCase> WarpCases()
{
    std::vector<WarpCase> cases;
    cases.push_back({"identity", GridMesh(4, 3, 16.0f), {}, {0, 0, 64, 48}, 64, 48, 0, 0});

    TestMesh turned = GridMesh(7, 6, 13.0f, -4.0f, -3.0f);
    testing::WarpGently(turned, 5.0, 0.4);
    const double c = 1.3 * std::cos(0.5), s = 1.3 * std::sin(0.5);
    cases.push_back({"rotation with scale", turned, {c, -s, 40.0, s, c, -10.0}, {-3, -5, 94, 101}, 80, 70, 0, 0});

    // Folds: independent triangles over one another, sampled from a layer
    // with transparent holes.
    cases.push_back({"folds over holes", RandomTriangles(60, 7, -10.0, 90.0), {}, {-6, -4, 85, 83}, 75, 66, 0, 0,
                     kMovingPartsBehind});
    cases.push_back(
        {"equal priorities", Shifted(RandomTriangles(50, 8, 0.0, 70.0), 2.25, -1.5), {}, {0, 0, 72, 70}, 70, 70, 0, 0});
    cases.push_back({"bins crowded with slivers", Slivers(150, 40.3, 33.7, 38.0), {}, {0, 0, 80, 67}, 80, 67, 0, 0});
    // Edges through pixel centres: cells from x + 0.5, diagonals x + y = 17.
    cases.push_back({"centres on shared edges", GridMesh(5, 4, 16.0f, 0.5f, 0.5f), {},
                     {0, 0, 82, 66}, 82, 66, 0, 0});
    TestMesh narrow = GridMesh(3, 3, 16.0f);
    testing::WarpGently(narrow, 3.0);
    cases.push_back({"destination wider than the setup", narrow, {}, {0, 0, 45, 40}, 48, 48, 77, 53});
    cases.push_back({"destination narrower than the setup", narrow, {}, {0, 0, 45, 40}, 48, 48, 21, 29});
    TestMesh odd = GridMesh(4, 4, 11.0f);
    testing::WarpGently(odd, 4.0, 1.0);
    cases.push_back({"odd widths", odd, {}, {0, 0, 37, 45}, 44, 44, 0, 0});
    cases.push_back({"partial last vectors", odd, {}, {0, 0, 45, 19}, 44, 44, 0, 0});

    // Rest positions that are NaN, infinite, huge or beyond any int, and a
    // triangle whose weights are NaN.
    TestMesh grid = GridMesh(6, 5, 12.0f);
    testing::WarpGently(grid, 4.0, 2.0);
    cases.push_back({"NaN and huge texel positions", grid, {}, {0, 0, 72, 60}, 72, 60, 0, 0, kMovingPartsInFront,
                     [](RasterSetup& s) {
                         const float values[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f, -2.5e9f, 2.1e9f};
                         int32_t t = 0;
                         for (float v : values) {
                             s.tri[size_t(t) * kRasterTriangleFloats + kRecordU + 2] = v;
                             s.tri[size_t(t + 1) * kRasterTriangleFloats + kRecordV + 2] = v;
                             t += 6;
                         }
                         s.tri[size_t(50) * kRasterTriangleFloats + kRecordL1] = kNaN;
                         s.tri[size_t(52) * kRasterTriangleFloats + kRecordPriority] = kNaN;
                     }});

    // Weights that land within a few roundings of -ZUB_EPS: which pixels are
    // covered hangs on every float operation of the search and its order.
    cases.push_back({"weights at the edge of coverage", grid, {}, {0, 0, 72, 60}, 72, 60, 0, 0, kMovingPartsInFront,
                     [](RasterSetup& s) {
                         TestRandom r(23);
                         const size_t n = s.tri.size() / kRasterTriangleFloats;
                         for (size_t t = 0; t < n; t += 2) {
                             float* T = s.tri.data() + t * kRasterTriangleFloats;
                             const bool weightOne = t % 4 == 0;  // else weight 0 sits at the edge
                             const double slope = weightOne ? 1e-12 : 1e-9;
                             for (int k : {0, 1, 3, 4})
                                 T[k] = float(r.Uniform(-slope, slope));
                             if (weightOne) {
                                 T[2] = std::nextafter(-ZUB_EPS, 0.0f) - float(r.Below(24)) * 7.3e-12f;
                                 T[5] = 0.3f;
                             } else {
                                 T[2] = 0.6f;
                                 T[5] = 0.4f + ZUB_EPS + float(r.Uniform(-4.0, 4.0)) * 6e-8f;
                             }
                             T[kRecordPriority] = 100.0f + float(t);
                         }
                     }});
    return cases;
}

// A source of random pixels, opaque on the left half, with transparent
// ones on the right; at 32 bits also negative, infinite, NaN and above-one
// values, and -0.
TestImage Source(int32_t width, int32_t height, int32_t bits)
{
    TestImage image(width, height, bits);
    FillRandom(image, uint64_t(width) * 31 + uint64_t(bits));
    const double one = bits == 8 ? 255.0 : bits == 16 ? 32768.0 : 1.0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width / 2; ++x)
            image.Set(x, y, 0, one);
    if (bits == 32) {
        TestRandom r(5);
        const double odd[] = {-0.25, -0.0, 1.75, double(kInf), -double(kInf), double(kNaN), 1e-30};
        for (int i = 0; i < width * height / 6; ++i)
            image.Set(r.Below(width), r.Below(height), r.Below(4), odd[r.Below(7)]);
    }
    return image;
}

// The destination's pixels row after row. Rows either end in a few bytes
// of padding or start 16-byte aligned, where the vector bands stream their
// stores past the caches.
std::vector<unsigned char> Render(ResampleKernel kernel, const RasterSetup& s, const ImageRef& src, int32_t w,
                                  int32_t h, int32_t bits, bool aligned = false)
{
    const size_t pixels = size_t(w) * 4 * size_t(bits / 8);
    const size_t rowBytes = aligned ? (pixels + 15) / 16 * 16 : pixels + 12;
    std::vector<unsigned char> buffer(rowBytes * size_t(h) + 16, 0x5A);
    unsigned char* first = buffer.data() + (aligned ? (16 - reinterpret_cast<uintptr_t>(buffer.data()) % 16) % 16 : 0);
    RenderMeshCPUWith(kernel, s, src, {first, w, h, int64_t(rowBytes), bits}, SerialFor());
    std::vector<unsigned char> rows;
    for (int32_t y = 0; y < h; ++y)
        rows.insert(rows.end(), first + size_t(y) * rowBytes, first + size_t(y) * rowBytes + pixels);
    return rows;
}

// The first byte where two renders differ, as pixel and channel.
std::string FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int32_t w,
                            int32_t bits)
{
    const size_t channel = size_t(bits / 8), row = size_t(w) * 4 * channel;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "pixel " + std::to_string(i % row / channel / 4) + "," + std::to_string(i / row) + " channel " +
                   std::to_string(i % row / channel % 4);
    return "none";
}

std::vector<ResampleKernel> VectorKernels()
{
    std::vector<ResampleKernel> kernels;
    for (ResampleKernel k : {ResampleKernel::Sse2, ResampleKernel::Avx2})
        if (ResampleKernelAvailable(k))
            kernels.push_back(k);
    return kernels;
}

const char* Name(ResampleKernel k)
{
    return k == ResampleKernel::Sse2 ? "SSE2" : k == ResampleKernel::Avx2 ? "AVX2" : "scalar";
}

TEST(ResampleKernels, VectorBandsEqualTheScalarBand)
{
    // x86-64 always has SSE2; the AVX2 band runs where the processor has it
    // (under Wine too: Windows programs see the host's processor).
    ASSERT_TRUE(ResampleKernelAvailable(ResampleKernel::Sse2));
    if (!ResampleKernelAvailable(ResampleKernel::Avx2))
        std::printf("no AVX2 here: only the SSE2 band is compared\n");
    for (const WarpCase& c : WarpCases()) {
        RasterSetup s;
        ASSERT_TRUE(BuildRasterSetupFromMesh(c.mesh.View(), c.toOutput, 0, 0, c.output, c.overlap, s)) << c.name;
        if (c.edit)
            c.edit(s);
        const int32_t w = c.dstWidth ? c.dstWidth : s.width, h = c.dstHeight ? c.dstHeight : s.height;
        for (int32_t srcBits : {8, 16, 32}) {
            const TestImage src = Source(c.srcWidth, c.srcHeight, srcBits);
            for (int32_t dstBits : {8, 16, 32}) {
                const auto want = Render(ResampleKernel::Scalar, s, src.ref, w, h, dstBits);
                for (ResampleKernel k : VectorKernels())
                    for (bool aligned : {false, true}) {
                        const auto got = Render(k, s, src.ref, w, h, dstBits, aligned);
                        ASSERT_TRUE(got == want)
                            << c.name << ", " << Name(k) << (aligned ? " (aligned rows)" : "") << ", " << srcBits
                            << " to " << dstBits << " bits: first difference at " << FirstDifference(got, want, w, dstBits);
                    }
            }
        }
    }
}

TEST(ResampleKernels, NoSourceGivesTransparentBlackEverywhere)
{
    TestMesh mesh = GridMesh(3, 3, 16.0f);
    RasterSetup s;
    ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), {}, 0, 0, {0, 0, 48, 48}, kMovingPartsInFront, s));
    for (ResampleKernel k : VectorKernels())
        for (int32_t bits : {8, 16, 32}) {
            const auto want = Render(ResampleKernel::Scalar, s, ImageRef{}, 53, 50, bits);
            EXPECT_TRUE(Render(k, s, ImageRef{}, 53, 50, bits) == want) << Name(k) << " " << bits;
        }
}

TEST(ResampleKernels, OneTexelSourceHeldInItsOwnBytes)
{
    // A layer of one pixel with no padding after it: most pixels here take
    // no tap from it, and a vector of those must not read two texels from
    // its start.
    TestMesh mesh = GridMesh(3, 3, 16.0f);
    RasterSetup s;
    ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), {}, 0, 0, {0, 0, 48, 48}, kMovingPartsInFront, s));
    for (int32_t bits : {8, 16, 32}) {
        std::vector<unsigned char> texel(size_t(bits / 2), 0x7F);
        const ImageRef src{texel.data(), 1, 1, int64_t(texel.size()), bits};
        const auto want = Render(ResampleKernel::Scalar, s, src, 48, 48, bits);
        for (ResampleKernel k : VectorKernels())
            EXPECT_TRUE(Render(k, s, src, 48, 48, bits) == want) << Name(k) << " " << bits;
    }
}

// Over random meshes, every block a plan is made for: an owner is what the
// full search picks at each of the block's centres, and otherwise the
// search over the plan's shorter list picks what the full one picks, at
// the same rest position.
TEST(ResampleKernels, TilePlansPickWhatTheSearchPicks)
{
    // The warps above, a grid of triangles larger than tiles (first) and
    // more random meshes.
    std::vector<WarpCase> cases = WarpCases();
    TestMesh coarse = GridMesh(4, 4, 40.0f, -5.0f, -5.0f);
    testing::WarpGently(coarse, 6.0, 0.3);
    cases.insert(cases.begin(),
                 {"coarse grid", coarse, {1.1, 0.2, 3.0, -0.15, 0.95, 8.0}, {0, 0, 150, 130}, 0, 0, 0, 0});
    cases.push_back({"random", RandomTriangles(80, 3, -20.0, 170.0), {}, {0, 0, 150, 130}, 0, 0, 0, 0,
                     kMovingPartsBehind});
    cases.push_back({"random, equal priorities", Shifted(RandomTriangles(60, 4, -10.0, 150.0), 1.0, 1.0), {},
                     {0, 0, 150, 130}, 0, 0, 0, 0});
    TestRandom r(17);
    for (const WarpCase& c : cases) {
        int owners = 0, blocks = 0;
        RasterSetup s;
        ASSERT_TRUE(BuildRasterSetupFromMesh(c.mesh.View(), c.toOutput, 0, 0, c.output, c.overlap, s));
        if (c.edit)
            c.edit(s);
        const ResampleJob job = SetupJob(s);
        int32_t scratch[kPlanCapacity];
        for (int32_t ty = 0; ty < s.tilesY; ++ty)
            for (int32_t tx = 0; tx < s.tilesX; ++tx) {
                // The whole tile (cut at the setup's edge) and a random block in it.
                const int32_t x1 = std::min(tx * 16 + 15, s.width - 1), y1 = std::min(ty * 16 + 15, s.height - 1);
                for (int pass = 0; pass < 2; ++pass) {
                    int32_t bx0 = tx * 16, by0 = ty * 16, bx1 = x1, by1 = y1;
                    if (pass == 1) {
                        bx0 += r.Below(x1 - bx0 + 1);
                        by0 += r.Below(y1 - by0 + 1);
                        bx1 = bx0 + r.Below(x1 - bx0 + 1);
                        by1 = by0 + r.Below(y1 - by0 + 1);
                    }
                    const int32_t tile = ty * s.tilesX + tx;
                    const TilePlan plan = PlanTile(job, tile, bx0, bx1, by0, by1, scratch);
                    ++blocks;
                    owners += plan.owner >= 0;
                    for (int32_t y = by0; y <= by1; ++y)
                        for (int32_t x = bx0; x <= bx1; ++x) {
                            const float X = float(x) + 0.5f, Y = float(y) + 0.5f;
                            float u = 0, v = 0, pu = 0, pv = 0;
                            const int full = zub_pick(s.tri.data(), s.binList.data(), s.binStart[size_t(tile)],
                                                      s.binStart[size_t(tile) + 1], X, Y, &u, &v);
                            if (plan.owner >= 0) {
                                ASSERT_EQ(full, plan.owner) << c.name << ": owner of tile " << tx << "," << ty << " at " << x
                                                            << "," << y;
                                continue;
                            }
                            const int short_ = zub_pick(s.tri.data(), plan.list, 0, plan.count, X, Y, &pu, &pv);
                            ASSERT_EQ(full, short_) << c.name << ": tile " << tx << "," << ty << " at " << x << "," << y;
                            if (full >= 0) {
                                ASSERT_EQ(std::bit_cast<uint32_t>(u), std::bit_cast<uint32_t>(pu));
                                ASSERT_EQ(std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(pv));
                            }
                        }
                }
            }
        // Plans must prove something where triangles are larger than tiles,
        // or the vector bands gain nothing.
        if (&c == &cases[0]) {
            EXPECT_GT(owners, blocks / 5);
        }
    }
}

} // namespace
} // namespace zub

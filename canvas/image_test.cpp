/*
 * Tests the canvas image routines. PremultiplyImage is checked against exact rounding, and
 * DrawImage is checked in nearest and bilinear modes. DrawImageMesh is tested on refused input,
 * texture reproduction, shared edges, banding, threading, clipping and far positions. CopyRect is
 * tested on clamping and on refusal. RandomImage and GridMesh build random premultiplied images
 * and jittered grid meshes from seeded mt19937 generators, so every run draws the same data.
 */
#include "canvas/canvas.h"

#include "render/parallel_for.h"
#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A premultiplied image of random pixels; opaque ones when asked.
std::vector<uint32_t> RandomImage(std::mt19937& rng, int width, int height, bool opaque)
{
    std::vector<uint32_t> image(size_t(width) * size_t(height));
    for (uint32_t& p : image) {
        // Each channel is drawn from 0 to a, so no channel exceeds alpha and the pixel is a valid
        // premultiplied value.
        const uint32_t a = opaque ? 255u : std::uniform_int_distribution<uint32_t>(0, 255)(rng);
        auto channel = [&] { return std::uniform_int_distribution<uint32_t>(0, a)(rng); };
        p = a << 24 | channel() << 16 | channel() << 8 | channel();
    }
    return image;
}

// Bytes 8 to 11 of each 12-byte row pad past the two 4-byte pixels and are never read.
TEST(CanvasImages, PremultiplyImage)
{
    // Bytes A, R, G, B; rows 12 bytes apart for two pixels a row.
    const uint8_t bytes[] = {128, 255, 0, 64, 0, 255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                             255, 10, 20, 30, 1, 255, 128, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    std::vector<uint32_t> out;
    PremultiplyImage(bytes, 2, 2, 12, out);
    // Worked values. Pixel (128, 255, 0, 64) gives R 255 × 128 / 255 = 128 and B 64 × 128 / 255 ≈
    // 32.1, which rounds to 0x20. Alpha 0 gives 0. For alpha 1, G is 128 / 255 ≈ 0.502, which
    // rounds to 1, giving 0x01010100.
    EXPECT_EQ(out, (std::vector<uint32_t>{0x80800020, 0, 0xFF0A141E, 0x01010100}));

    // out is pre-filled to show that it is replaced: negative sizes clamp to 0 and yield an empty
    // vector.
    out.assign(5, 7);
    PremultiplyImage(bytes, -2, -3, 12, out);
    EXPECT_TRUE(out.empty());
    // A null source still yields zeroed pixels of the requested size.
    PremultiplyImage(nullptr, 2, 1, 8, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0}));

    // Every channel and alpha: c x a / 255 exactly rounded.
    std::vector<uint8_t> all;
    // Builds one row of 256 pixels for each alpha, so the pixel for alpha a and channel c sits at
    // index a × 256 + c.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c)
            all.insert(all.end(), {uint8_t(a), uint8_t(c), uint8_t(c), uint8_t(c)});
    PremultiplyImage(all.data(), 256, 256, 1024, out);
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            // The reference is the exact quotient rounded by lround.
            const uint32_t v = uint32_t(std::lround(c * a / 255.0));
            ASSERT_EQ(out[a * 256 + c], a << 24 | v << 16 | v << 8 | v) << a << " " << c;
        }
}

TEST(CanvasImages, DrawImageValues)
{
    std::mt19937 rng(3);
    const std::vector<uint32_t> image = RandomImage(rng, 7, 5, true);
    // An opaque image at scale 1 over opaque black, with nearest sampling, must come out as an
    // exact copy.
    Canvas copy = FilledCanvas(7, 5, 0xFF000000);
    copy.DrawImage(image.data(), 7, 5, 7, 1.0, 0, 0, true, 1.0);
    EXPECT_EQ(copy.ownPixels, image);

    const uint32_t white = 0xFFFFFFFF;
    Canvas half = FilledCanvas(2, 1, 0xFF000000);
    half.pixels[1] = 0;
    // Opacity 0.5 gives 128 of 256. Scaled white composes over opaque black to 0xFF7F7F7F and
    // stays 0x7F7F7F7F over the transparent pixel.
    half.DrawImage(&white, 1, 1, 1, 2.0, 0, 0, true, 0.5);
    EXPECT_EQ(half.pixels[0], 0xFF7F7F7Fu);
    EXPECT_EQ(half.pixels[1], 0x7F7F7F7Fu);

    // Bilinear at scale 2: pixel (0, 0) samples (-0.25, -0.25), where only
    // texel (0, 0) exists, weighted 192 of 256 each way.
    Canvas blurred = FilledCanvas(4, 4, 0);
    blurred.DrawImage(&white, 1, 1, 1, 2.0, 0, 0, false, 1.0);
    EXPECT_EQ(PixelAt(blurred, 0, 0), 0x8F8F8F8Fu);
    // Pixel (1, 1) samples (0.25, 0.25): texel (0, 0) is first, with the second weighted 64, so it
    // keeps 192 each way. 0.75 × 0.75 × 255 ≈ 143, which is 0x8F.
    EXPECT_EQ(PixelAt(blurred, 1, 1), 0x8F8F8F8Fu);
    // Column 2 lies past ceil(0 + 1 × 2) = 2, so it is never drawn, even though its bilinear
    // footprint still reaches texel 0.
    EXPECT_EQ(PixelAt(blurred, 2, 0), 0u);

    // Nothing for a null image, a size below 1, a scale of 0 or less, or
    // numbers that are not finite.
    struct Case {
        const uint32_t* pixels;
        int width;
        double scale, x, opacity;
    };
    // Opacity 0.001 × 256 rounds to 0, so nothing is drawn. With scale 1e-310 the column span is 0
    // to 1, but 1 / scale is infinite. At x 0 the source coordinate is infinite. At x 0.5 it is 0
    // × infinity, which is NaN.
    const Case none[] = {{nullptr, 1, 1, 0, 1},   {&white, 0, 1, 0, 1},     {&white, 1, 0, 0, 1},
                         {&white, 1, -2, 0, 1},   {&white, 1, kNaN, 0, 1},  {&white, 1, INFINITY, 0, 1},
                         {&white, 1, 1, kNaN, 1}, {&white, 1, 1, 0, kNaN}, {&white, 1, 1, 0, 0.001},
                         // so small that 1 / scale overflows: every source coordinate is infinite
                         {&white, 1, 1e-310, 0, 1},   {&white, 1, 1e-310, 0.5, 1}};
    for (const Case& c : none) {
        Canvas canvas = FilledCanvas(4, 4, 0);
        // Both sampling modes run on the same canvas, and each must leave it untouched.
        for (bool nearest : {true, false})
            canvas.DrawImage(c.pixels, c.width, 1, 1, c.scale, c.x, 0, nearest, c.opacity);
        for (uint32_t p : canvas.ownPixels)
            ASSERT_EQ(p, 0u) << c.width << " " << c.scale << " " << c.x << " " << c.opacity;
    }
}

TEST(CanvasImages, DrawImageProperties)
{
    std::mt19937 rng(11);
    // Nearest at scale 2 gives whole 2 x 2 blocks of the image.
    const std::vector<uint32_t> image = RandomImage(rng, 6, 4, false);
    Canvas blocks = FilledCanvas(16, 12, 0);
    // The 6 × 4 image at scale 2 from (2, 3) covers columns 2 to 13 and rows 3 to 10. Pixel i
    // samples floor((i − 2) / 2 + 0.25), which is (i − 2) / 2 in integer division.
    blocks.DrawImage(image.data(), 6, 4, 6, 2.0, 2, 3, true, 1.0);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 16; ++i) {
            const bool in = i >= 2 && i < 14 && j >= 3 && j < 11;
            ASSERT_EQ(PixelAt(blocks, i, j), in ? image[size_t((j - 3) / 2 * 6 + (i - 2) / 2)] : 0u) << i << ", " << j;
        }

    // Bilinear of a constant opaque image is that constant away from its
    // edges, at any scale and position.
    const std::vector<uint32_t> flat(20 * 20, 0xFF3C7AB4);
    for (int round = 0; round < 50; ++round) {
        const double scale = std::uniform_real_distribution<double>(0.3, 4.0)(rng);
        const double x = std::uniform_real_distribution<double>(-5, 5)(rng);
        const double y = std::uniform_real_distribution<double>(-5, 5)(rng);
        Canvas canvas = FilledCanvas(64, 64, 0);
        canvas.DrawImage(flat.data(), 20, 20, 20, scale, x, y, false, 1.0);
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                // A pixel whose four texels all lie inside the image.
                const double sx = (i + 0.5 - x) / scale - 0.5, sy = (j + 0.5 - y) / scale - 0.5;
                // For s in [0, 19), texels m and m + 1 both lie in 0 to 19. The 0.01 margin keeps
                // floating rounding from crossing that boundary.
                if (sx >= 0.01 && sx <= 18.99 && sy >= 0.01 && sy <= 18.99) {
                    ASSERT_EQ(PixelAt(canvas, i, j), 0xFF3C7AB4u) << scale << " " << i << ", " << j;
                }
            }
    }

    // Drawn in a clip, the image is the unclipped one cut to the clip.
    const std::vector<uint32_t> source = RandomImage(rng, 9, 7, false);
    for (bool nearest : {true, false}) {
        // clipped starts as a copy of whole before either draw.
        Canvas whole = FilledCanvas(30, 30, 0xFF102030), clipped = whole;
        whole.DrawImage(source.data(), 9, 7, 9, 2.7, 1.3, 2.6, nearest, 0.8);
        clipped.PushClip(5, 4, 9, 30);
        clipped.DrawImage(source.data(), 9, 7, 9, 2.7, 1.3, 2.6, nearest, 0.8);
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 30; ++i)
                ASSERT_EQ(PixelAt(clipped, i, j), i >= 5 && i < 14 && j >= 4 ? PixelAt(whole, i, j) : 0xFF102030u);
    }
}

// A mesh of a rectangle: a grid of vertices, inner ones jittered, each cell
// two triangles.
struct Mesh {
    // positions and uvs hold x, y pairs per vertex; indices holds triples of vertex numbers.
    std::vector<float> positions, uvs;
    std::vector<int32_t> indices;
};

// Builds (cells + 1)² vertices. Border vertices stay on the rectangle, so the triangles tile it
// exactly. The uvs equal the positions, so the texture maps one-to-one.
Mesh GridMesh(std::mt19937& rng, float x0, float y0, float x1, float y1, int cells)
{
    Mesh mesh;
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    const float cw = (x1 - x0) / cells, ch = (y1 - y0) / cells;
    for (int r = 0; r <= cells; ++r)
        for (int c = 0; c <= cells; ++c) {
            // The last column and row take x1 and y1 directly rather than x0 + cells × cw, so
            // float rounding cannot move the far edge.
            float x = c == cells ? x1 : x0 + c * cw, y = r == cells ? y1 : y0 + r * ch;
            if (c > 0 && c < cells)
                x += jitter(rng) * cw;
            if (r > 0 && r < cells)
                y += jitter(rng) * ch;
            mesh.positions.insert(mesh.positions.end(), {x, y});
            mesh.uvs.insert(mesh.uvs.end(), {x, y});
        }
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c) {
            // a and b are the cell's top corners, d and e its bottom ones. The triangles (a, b, e)
            // and (a, e, d) share the diagonal a to e.
            const int32_t a = r * (cells + 1) + c, b = a + 1, d = a + cells + 1, e = d + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
        }
    return mesh;
}

TEST(CanvasImageMesh, RefusedInputs)
{
    // Vertex 3, at (40, 40), is unused by the base triangle. It makes the vertex count 4 for the
    // index tests below.
    const std::vector<float> positions{1, 1, 30, 2, 5, 30, 40, 40};
    const std::vector<int32_t> triangle{0, 1, 2};
    // The texture is kMaxMeshTexture + 1 texels long. With pitch equal to the width, a one-row or
    // one-column texture at the limit fits in it.
    std::vector<uint32_t> texture(size_t(kMaxMeshTexture) + 1, 0xFFFFFFFF);
    auto draw = [&](int texWidth, int texHeight, const std::vector<float>& uvs, const std::vector<int32_t>& indices,
                    const std::vector<float>& at = {}) {
        Canvas canvas = FilledCanvas(48, 48, 0);
        canvas.DrawImageMesh(texture.data(), texWidth, texHeight, texWidth, at.empty() ? positions : at, uvs,
                             indices, 0, 48);
        int inked = 0;
        for (uint32_t p : canvas.ownPixels)
            inked += p != 0;
        return inked;
    };
    const std::vector<float> uvs{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    // Triangle (1, 1), (30, 2), (5, 30) has area ½ × |29 × 28 − 4 × 1| = 404, so well over 300
    // pixels are inked. A uv of 0.5 on a one-texel texture samples texel 0 with zero fraction.
    EXPECT_GT(draw(kMaxMeshTexture, 1, uvs, triangle), 300);
    EXPECT_GT(draw(1, kMaxMeshTexture, uvs, triangle), 300);
    EXPECT_EQ(draw(kMaxMeshTexture + 1, 1, uvs, triangle), 0);
    EXPECT_EQ(draw(1, kMaxMeshTexture + 1, uvs, triangle), 0);
    EXPECT_EQ(draw(1, 1, uvs, {0, 1}), 0);
    EXPECT_EQ(draw(1, 1, uvs, triangle, {0, 0, 10, 10, 20, 20}), 0);  // collinear
    EXPECT_EQ(draw(0, 1, uvs, triangle), 0);
    // An index equal to the vertex count, or past the uv list, skips only
    // its triangle; an incomplete last triple is ignored.
    const int one = draw(1, 1, uvs, triangle);
    // Index 4 equals the vertex count, so the first triple is skipped. The lone trailing 3 forms
    // no triple.
    EXPECT_EQ(draw(1, 1, uvs, {0, 1, 4, 0, 1, 2, 3}), one);
    // Only three uv pairs make the vertex count min(8, 6) / 2 = 3, so index 3 is out of range.
    EXPECT_EQ(draw(1, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {1, 2, 3, 0, 1, 2}), one);
    EXPECT_EQ(draw(1, 1, uvs, {-1, 1, 2, 0, 1, 2}), one);

    Canvas canvas = FilledCanvas(48, 48, 0);
    // In order: a null texture, an empty band (30 to 10), and a clip of zero width.
    canvas.DrawImageMesh(nullptr, 1, 1, 1, positions, uvs, triangle, 0, 48);
    canvas.DrawImageMesh(texture.data(), 1, 1, 1, positions, uvs, triangle, 30, 10);
    canvas.PushClip(0, 0, 0, 48);
    canvas.DrawImageMesh(texture.data(), 1, 1, 1, positions, uvs, triangle, 0, 48);
    for (uint32_t p : canvas.ownPixels)
        ASSERT_EQ(p, 0u);
}

TEST(CanvasImageMesh, UvsOnThePositionsReproduceTheTexture)
{
    std::mt19937 rng(5);
    const std::vector<uint32_t> texture = RandomImage(rng, 40, 30, false);
    const Mesh mesh = GridMesh(rng, 3.25f, 2.5f, 37.75f, 27.0f, 4);
    Canvas canvas = FilledCanvas(40, 30, 0);
    canvas.DrawImageMesh(texture.data(), 40, 30, 40, mesh.positions, mesh.uvs, mesh.indices, 0, 30);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i) {
            // Pixel centre i + 0.5 maps to u = i + 0.5, which is texel i with zero fraction after
            // the 0.5 shift. A pixel is covered when its centre lies in the half-open rectangle.
            const bool in = i + 0.5 >= 3.25 && i + 0.5 < 37.75 && j + 0.5 >= 2.5 && j + 0.5 < 27.0;
            ASSERT_EQ(PixelAt(canvas, i, j), in ? texture[size_t(j * 40 + i)] : 0u) << i << ", " << j;
        }
}

TEST(CanvasImageMesh, SharedEdgesLeaveNoGapAndNoDoubleDraw)
{
    // A translucent constant texture over transparent pixels shows a double
    // draw (it composes over itself) as plainly as a gap.
    std::mt19937 rng(8);
    // Half alpha, so a pixel drawn twice composes over itself and no longer equals the texel.
    const uint32_t texel = 0x80402010;
    const std::vector<uint32_t> texture(16 * 16, texel);
    for (int round = 0; round < 20; ++round) {
        std::uniform_real_distribution<float> at(0.0f, 20.0f);
        // Rectangles are at least 20 pixels each way and may run past the 64-pixel canvas.
        const float x0 = at(rng), y0 = at(rng), x1 = x0 + 20 + at(rng) * 2, y1 = y0 + 20 + at(rng) * 2;
        Mesh mesh = GridMesh(rng, x0, y0, x1, y1, 5);
        for (float& uv : mesh.uvs)
            uv = 8.0f;
        Canvas canvas = FilledCanvas(64, 64, 0);
        canvas.DrawImageMesh(texture.data(), 16, 16, 16, mesh.positions, mesh.uvs, mesh.indices, 0, 64);
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                const bool in = i + 0.5 >= x0 && i + 0.5 < x1 && j + 0.5 >= y0 && j + 0.5 < y1;
                ASSERT_EQ(PixelAt(canvas, i, j), in ? texel : 0u) << "round " << round << " " << i << ", " << j;
            }
    }
}

TEST(CanvasImageMesh, BandsAndClipsEqualOneCall)
{
    std::mt19937 rng(21);
    const std::vector<uint32_t> texture = RandomImage(rng, 50, 50, false);
    // One triangle over the whole canvas, and a rotated, scaled grid.
    Mesh mesh{{-10, -10, 250, -5, -5, 240}, {0, 0, 49, 3, 2, 49}, {0, 1, 2}};
    const Mesh grid = GridMesh(rng, 12, 9, 88, 93, 6);
    for (size_t k = 0; k < grid.positions.size(); k += 2) {
        mesh.positions.push_back(grid.positions[k]);
        mesh.positions.push_back(grid.positions[k + 1]);
        // The grid's uvs are an affine function of position, so its texture is rotated and scaled.
        mesh.uvs.push_back(grid.positions[k] * 0.31f + grid.positions[k + 1] * 0.2f);
        mesh.uvs.push_back(grid.positions[k + 1] * 0.45f - grid.positions[k] * 0.1f + 10);
    }
    for (int32_t index : grid.indices)
        mesh.indices.push_back(index + 3);

    auto draw = [&](Canvas& canvas, int begin, int end) {
        canvas.DrawImageMesh(texture.data(), 50, 50, 50, mesh.positions, mesh.uvs, mesh.indices, begin, end);
    };
    Canvas one = FilledCanvas(100, 100, 0xFF000000);
    draw(one, 0, 100);
    Canvas banded = FilledCanvas(100, 100, 0xFF000000);
    for (int b = 0; b < 4; ++b)
        draw(banded, 25 * b, 25 * b + 25);
    EXPECT_EQ(banded.ownPixels, one.ownPixels);

    Canvas threaded = FilledCanvas(100, 100, 0xFF000000);
    // The four bands touch disjoint rows, so drawing them as parallel tasks must match the single
    // call.
    ThreadParallelFor(4)(4, [&](int32_t b) { draw(threaded, 25 * b, 25 * b + 25); });
    EXPECT_EQ(threaded.ownPixels, one.ownPixels);

    // A clip on the left starts the fixed-point walk further along, by whole
    // steps: the pixels are the unclipped ones.
    Canvas clipped = FilledCanvas(100, 100, 0xFF000000);
    // With x, y, width, height, the clip is columns 37 to 76 and rows 11 to 80.
    clipped.PushClip(37, 11, 40, 70);
    draw(clipped, 0, 100);
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(PixelAt(clipped, i, j),
                      i >= 37 && i < 77 && j >= 11 && j < 81 ? PixelAt(one, i, j) : 0xFF000000u)
                << i << ", " << j;
    DumpCanvasPng(one, "canvas_image_mesh");
}

TEST(CanvasImageMesh, FarAndHugePositions)
{
    // The texture is 4200 × 4 and opaque, so any sampled pixel is exactly 0xFF112233.
    const std::vector<uint32_t> texture(4200 * 4, 0xFF112233);
    auto draw = [&](const std::vector<float>& positions, const std::vector<float>& uvs) {
        Canvas canvas = FilledCanvas(32, 32, 0);
        canvas.DrawImageMesh(texture.data(), 4200, 4, 4200, positions, uvs, {0, 1, 2}, 0, 32);
        return canvas;
    };
    // A left edge just inside -1e6 and a step of 4,000 texels a column: only column
    // 0 samples the texture, after a walk of a million steps from the edge.
    // u is about 4000 x + 5, v 1.5.
    const std::vector<float> far{-999999.5f, 0, 60, 0, 60, 40};
    const std::vector<float> farUv{-999999.5f * 4000 + 5, 1.5f, 60 * 4000 + 5, 1.5f, 60 * 4000 + 5, 1.5f};
    const Canvas edge = draw(far, farUv);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(PixelAt(edge, i, j), i == 0 ? 0xFF112233u : 0u) << i << ", " << j;

    // Not finite, too large to give a finite area, or rows whose left edge
    // lies beyond -1e6: nothing.
    const std::vector<float> uv{1, 1, 2, 1, 1, 2};
    // Infinity and NaN make the determinant non-finite. 3e38 squared overflows it to infinity. The
    // −1e30 and −1000001 triangles have left edges below −1e6 on every row they cover.
    for (const std::vector<float>& positions :
         {std::vector<float>{INFINITY, 0, 0, 0, 10, 10}, std::vector<float>{-1e30f, 5, 30, 0, 30, 30},
          std::vector<float>{0, 0, 3e38f, 0, 0, 3e38f}, std::vector<float>{NAN, 0, 10, 0, 0, 10},
          std::vector<float>{-1000001, 0, -1000001, 40, 30, 20}}) {
        const Canvas canvas = draw(positions, uv);
        for (uint32_t p : canvas.ownPixels)
            ASSERT_EQ(p, 0u) << positions[0];
    }
}

TEST(CanvasImages, CopyRect)
{
    std::mt19937 rng(4);
    Canvas source = FilledCanvas(20, 16, 0);
    const std::vector<uint32_t> image = RandomImage(rng, 20, 16, false);
    std::copy(image.begin(), image.end(), source.pixels);

    // A height of 15 against 16 makes the sizes differ, so nothing is copied.
    Canvas other = FilledCanvas(20, 15, 0);
    other.CopyRect(source, 0, 0, 20, 16);
    for (uint32_t p : other.ownPixels)
        ASSERT_EQ(p, 0u);

    Canvas target = FilledCanvas(20, 16, 0);
    // The clip is pushed only to show that CopyRect ignores it.
    target.PushClip(2, 2, 3, 3);
    // −5 clamps to 0, so the copy covers columns and rows 0 to 9.
    target.CopyRect(source, -5, -5, 10, 10);
    // x0 15 exceeds x1 12, so the rectangle is empty.
    target.CopyRect(source, 15, 12, 12, 14);  // empty
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(PixelAt(target, i, j), i < 10 && j < 10 ? PixelAt(source, i, j) : 0u) << i << ", " << j;

    // 1000 clamps to the canvas size, so the whole source is copied.
    target.CopyRect(source, 0, 0, 1000, 1000);
    EXPECT_EQ(target.ownPixels, source.ownPixels);
    // A copy onto itself returns early and leaves the pixels unchanged.
    target.CopyRect(target, 0, 0, 20, 16);
    EXPECT_EQ(target.ownPixels, source.ownPixels);
}

}  // namespace
}  // namespace zub

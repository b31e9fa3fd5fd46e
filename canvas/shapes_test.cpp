/*
 * Tests the canvas shape drawers: rectangles, rounded rectangles, anti-aliased and single-pixel
 * lines, circles, polygons and checkers. The first group draws hand-picked shapes and compares
 * pixels with exact expected values, mostly as alpha passed through CoverageAlpha. The second
 * group runs every drawer through the Fillers table, whose letter string per drawer decides both
 * how RandomShapes generates each argument and which arguments count as positions. It then checks
 * properties over many random shapes: clipping, premultiplied channels that stay within alpha,
 * whole-pixel shifts, FillRect against per-pixel blending, polygon orientation, and non-finite or
 * huge inputs.
 */
#include "canvas/canvas.h"

#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Every channel equals alpha, so when it is drawn onto transparent pixels the alpha byte alone
// records the coverage.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A transparent canvas on which opaque white leaves its coverage as alpha.
Canvas Blank(int size = 64)
{
    return FilledCanvas(size, size, 0);
}

uint32_t Alpha(const Canvas& canvas, int x, int y)
{
    // Takes the top byte. Drawing 0xFF000000 gives opaque black in these tests, so that byte is
    // alpha.
    return PixelAt(canvas, x, y) >> 24;
}

int InkedPixels(const Canvas& canvas)
{
    int n = 0;
    // Counts every pixel that differs from 0. On a Blank canvas this is the number of pixels
    // touched at all, however faintly.
    for (size_t k = 0; k < size_t(canvas.width) * size_t(canvas.height); ++k)
        n += canvas.pixels[k] != 0;
    return n;
}

TEST(CanvasShapes, FillRectCoverage)
{
    Canvas canvas = FilledCanvas(20, 20, 0xFF000000);
    // The rectangle spans x 10.5 to 12.5 on row 10 only. Pixels 10 and 12 are half covered, 11
    // fully, and 13 and row 11 not at all. The colour's low byte lands in bits 16 to 23 of the
    // stored pixel, and half of 0xFF over black gives 0x80.
    canvas.FillRect(10.5, 10, 2, 1, 0xFF0000FF);
    EXPECT_EQ(PixelAt(canvas, 10, 10), 0xFF800000u);
    EXPECT_EQ(PixelAt(canvas, 11, 10), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(canvas, 12, 10), 0xFF800000u);
    EXPECT_EQ(PixelAt(canvas, 13, 10), 0xFF000000u);
    EXPECT_EQ(PixelAt(canvas, 11, 11), 0xFF000000u);

    Canvas blank = Blank();
    // A zero width or a negative height must leave the canvas untouched.
    blank.FillRect(1, 1, 0, 5, kWhite);
    blank.FillRect(1, 1, 5, -1, kWhite);
    EXPECT_EQ(InkedPixels(blank), 0);
    blank.FillRect(2.25, 3.5, 0.5, 0.25, kWhite);  // inside one pixel: 1/8 of it
    EXPECT_EQ(Alpha(blank, 2, 3), CoverageAlpha(0.125));
    EXPECT_EQ(InkedPixels(blank), 1);
}

TEST(CanvasShapes, RoundedRectangles)
{
    // The radius is cut to half the smaller side; a negative or NaN radius
    // gives square corners, which on whole pixels is the plain rectangle.
    Canvas stadium = Blank(), capped = Blank();
    stadium.FillRoundRect(4, 4, 30, 10, 40, kWhite);
    capped.FillRoundRect(4, 4, 30, 10, 5, kWhite);
    // Radius 40 is cut to 5, half of height 10, so both stadiums match pixel for pixel.
    EXPECT_EQ(stadium.ownPixels, capped.ownPixels);
    // The corner circle has centre (9, 9) and radius 5. The nearest point of pixel (4, 4), at (5,
    // 5), lies about 5.66 away, so the pixel stays empty.
    EXPECT_EQ(Alpha(stadium, 4, 4), 0u);
    // Column 19 is the middle of the flat top edge, which runs from x 9 to 29, so the pixel is
    // fully covered.
    EXPECT_EQ(Alpha(stadium, 19, 4), 255u);

    Canvas rect = Blank();
    rect.FillRect(2, 3, 6, 4, kWhite);
    for (double radius : {-3.0, 0.0, kNaN}) {
        Canvas square = Blank();
        square.FillRoundRect(2, 3, 6, 4, radius, kWhite);
        EXPECT_EQ(square.ownPixels, rect.ownPixels) << radius;
    }

    // The stroke lies inside the rectangle, its outer edge on the rectangle's.
    Canvas stroke = Blank(30);
    // Width 2 with radius 0 on whole pixels gives opaque columns 0–1 and 18–19 and rows 0–1 and
    // 8–9, with an empty interior.
    stroke.StrokeRoundRect(0, 0, 20, 10, 0, 2, kWhite);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i) {
            const bool inRect = i < 20 && j < 10;
            const bool border = inRect && (i < 2 || i >= 18 || j < 2 || j >= 8);
            ASSERT_EQ(Alpha(stroke, i, j), border ? 255u : 0u) << i << ", " << j;
        }

    // A rounded stroke shares the filled shape's outer edge; its inner edge
    // lies 3 pixels in (x 8.5 and 42.5, y 9.25 and 33.25).
    Canvas filled = Blank(), outline = Blank();
    filled.FillRoundRect(5.5, 6.25, 40, 30, 8, kWhite);
    outline.StrokeRoundRect(5.5, 6.25, 40, 30, 8, 3, kWhite);
    // Row 21 and column 25 lie on the straight sides, clear of the radius-8 corners, so only the
    // edge pixels are partial. Pixels 8, 42, 9 and 33 are skipped here and checked below where
    // needed.
    for (int i = 0; i < 64; ++i) {
        if (i <= 7 || i >= 43) {
            EXPECT_EQ(Alpha(outline, i, 21), Alpha(filled, i, 21)) << i;
        } else if (i >= 9 && i <= 41) {
            EXPECT_EQ(Alpha(outline, i, 21), 0u) << i;
        }
        if (i <= 8 || i >= 34) {
            EXPECT_EQ(Alpha(outline, 25, i), Alpha(filled, 25, i)) << i;
        } else if (i >= 10 && i <= 32) {
            EXPECT_EQ(Alpha(outline, 25, i), 0u) << i;
        }
    }
    // Pixel 8 spans x 8 to 9 and the inner edge is at 8.5, so the stroke covers half of it.
    EXPECT_EQ(Alpha(outline, 8, 21), CoverageAlpha(0.5));
    // Row 9 spans y 9 to 10 and the stroke ends at 9.25, giving 0.25. Row 33 spans 33 to 34 and
    // the stroke starts at 33.25, giving 0.75.
    EXPECT_EQ(Alpha(outline, 25, 9), CoverageAlpha(0.25));
    EXPECT_EQ(Alpha(outline, 25, 33), CoverageAlpha(0.75));
}

TEST(CanvasShapes, DrawLine)
{
    // A NaN end point, and an infinite, zero, negative or NaN width, each draw nothing.
    for (auto [x1, width] : {std::pair{kNaN, 1.0}, std::pair{20.0, kInf}, std::pair{20.0, 0.0},
                             std::pair{20.0, -2.0}, std::pair{20.0, kNaN}}) {
        Canvas canvas = Blank();
        canvas.DrawLine(2, 5.5, x1, 5.5, width, kWhite);
        EXPECT_EQ(InkedPixels(canvas), 0) << x1 << " " << width;
    }

    // Thin: the width is an opacity; the line's own row only, on pixel centres.
    Canvas thin = Blank();
    // Pixels 2 to 7 have centres between the ends 2 and 8. Pixel 8's centre, 8.5, lies past the
    // end, so it stays empty.
    thin.DrawLine(2, 5.5, 8, 5.5, 0.5, kWhite);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Alpha(thin, i, 5), i >= 2 && i < 8 ? CoverageAlpha(0.5) : 0u) << i;
        EXPECT_EQ(Alpha(thin, i, 4) + Alpha(thin, i, 6), 0u);
    }
    // Steep thin lines work across rows: one pixel of each row, half on each
    // side between two columns.
    Canvas steep = Blank();
    // x = 10 is the border between columns 9 and 10, so each gets half. Row 9's centre, 9.5, lies
    // past the end at y 9.
    steep.DrawLine(10, 2, 10, 9, 1.0, kWhite);
    EXPECT_EQ(Alpha(steep, 9, 4), CoverageAlpha(0.5));
    EXPECT_EQ(Alpha(steep, 10, 4), CoverageAlpha(0.5));
    EXPECT_EQ(Alpha(steep, 10, 9), 0u);

    // Thick: a capsule; hw past an end point the coverage is one half.
    Canvas capsule = Blank();
    // The half width is 0.75. Traced as clamp(0.75 + 0.5 − d) with d measured from the pixel
    // centre to the capsule's axis: (15, 11) has d 1 and gives 0.25, (21, 10) has d 0.75 from the
    // end and gives 0.5, and (22, 10) has d 1.75 and gives nothing.
    capsule.DrawLine(10.75, 10.5, 20.75, 10.5, 1.5, kWhite);
    EXPECT_EQ(Alpha(capsule, 15, 10), 255u);
    EXPECT_EQ(Alpha(capsule, 21, 10), CoverageAlpha(0.5));
    EXPECT_EQ(Alpha(capsule, 15, 11), CoverageAlpha(0.25));
    EXPECT_EQ(Alpha(capsule, 15, 12), 0u);
    EXPECT_EQ(Alpha(capsule, 22, 10), 0u);

    // Equal ends: width 4 is a disc of radius 2, width 1 nothing.
    Canvas dot = Blank();
    dot.DrawLine(30, 30, 30, 30, 4, kWhite);
    for (int j = 24; j < 36; ++j)
        for (int i = 24; i < 36; ++i) {
            const double d = std::hypot(i + 0.5 - 30, j + 0.5 - 30);
            // This is radius 2 plus half a pixel, minus the distance from the pixel centre,
            // clamped to [0, 1]. For example, pixel (31, 30) has d ≈ 1.58 and coverage ≈ 0.92.
            const double c = std::fmin(1.0, std::fmax(0.0, 2.5 - d));
            ASSERT_EQ(Alpha(dot, i, j), c > 0 ? CoverageAlpha(c) : 0u) << i << ", " << j;
        }
    Canvas none = Blank();
    none.DrawLine(30, 30, 30, 30, 1, kWhite);
    EXPECT_EQ(InkedPixels(none), 0);
}

TEST(CanvasShapes, DrawPixelLine)
{
    Canvas canvas = Blank(8);
    // Both end pixels, 0 and 3, are drawn opaque, with the same channel swap as FillRect.
    canvas.DrawPixelLine(0, 0, 3, 0, 0xFF0000FF);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PixelAt(canvas, i, 0), i <= 3 ? 0xFFFF0000u : 0u) << i;

    // A span of 200000 pixels, an infinite end and a colour with zero alpha each leave the canvas
    // untouched.
    for (auto [x1, colour] : {std::pair{200000.0, kWhite}, std::pair{kInf, kWhite}, std::pair{5.0, 0x00FFFFFFu}}) {
        Canvas c = Blank(8);
        c.DrawPixelLine(0, 1, x1, 1, colour);
        EXPECT_EQ(InkedPixels(c), 0) << x1;
    }

    // Premultiplied with truncation; a pixel met twice is composed twice.
    Canvas twice = Blank(8);
    twice.DrawPixelLine(0.2, 2, 0.7, 2, 0x80FFFFFF);
    // 0x80808080 over transparent, then over itself with k = 127.
    EXPECT_EQ(PixelAt(twice, 0, 2), 0xBFBFBFBFu);
    // Both steps, at x 0.2 and 0.7, floor to pixel 0.
    EXPECT_EQ(InkedPixels(twice), 1);

    // Steps land on floor(position), not on the nearest centre.
    Canvas diagonal = Blank(8);
    // Each step moves x by 1 and y by 0.5. The positions (0.9, 0.9), (1.9, 1.4), (2.9, 1.9), (3.9,
    // 2.4) and (4.9, 2.9) floor to the five pixels listed below.
    diagonal.DrawPixelLine(0.9, 0.9, 4.9, 2.9, kWhite);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}, std::pair{4, 2}})
        EXPECT_EQ(Alpha(diagonal, i, j), 255u) << i << ", " << j;
    EXPECT_EQ(InkedPixels(diagonal), 5);
}

TEST(CanvasShapes, Circles)
{
    Canvas point = Blank();
    // Radius 0 centred in a pixel still gives that pixel half coverage, as the dot formula above
    // gives with r = 0 and d = 0.
    point.FillCircle(5.5, 5.5, 0, kWhite);
    EXPECT_EQ(Alpha(point, 5, 5), CoverageAlpha(0.5));
    EXPECT_EQ(InkedPixels(point), 1);

    Canvas ring = Blank(100);
    ring.StrokeCircle(50, 50, 10, 2, kWhite);
    for (int j = 35; j < 65; ++j)
        for (int i = 35; i < 65; ++i) {
            const double d = std::hypot(i + 0.5 - 50, j + 0.5 - 50);
            const uint32_t a = Alpha(ring, i, j);
            // The ring is centred on radius 10 with width 2. The coverage is 1.5 − |d − 10|
            // clamped, so d = 11 gives 0.5, and d within 0.5 of 10 is fully covered.
            if (d >= 9.5 && d <= 10.5)
                ASSERT_EQ(a, 255u) << i << ", " << j;
            else if (d <= 8.5 || d >= 11.5)
                ASSERT_EQ(a, 0u) << i << ", " << j;
            else
                ASSERT_EQ(a, CoverageAlpha(1.5 - std::fabs(d - 10))) << i << ", " << j;
        }
}

TEST(CanvasShapes, PolygonNonZero)
{
    Canvas two = Blank();
    // Two points enclose no area.
    two.FillPolygon({{1, 1}, {20, 20}}, kWhite);
    EXPECT_EQ(InkedPixels(two), 0);

    // A five-pointed star joined every second point overlaps itself; the
    // non-zero rule fills its centre pentagon too.
    std::vector<Vec2> star;
    for (int k = 0; k < 5; ++k) {
        // Starting at the top and stepping 4π/5 visits every second corner of a regular pentagon
        // of radius 25 around (32, 32).
        const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
        star.push_back({32 + 25 * std::cos(a), 32 + 25 * std::sin(a)});
    }
    Canvas canvas = Blank();
    canvas.FillPolygon(star, kWhite);
    EXPECT_EQ(Alpha(canvas, 32, 32), 255u);
    EXPECT_EQ(Alpha(canvas, 32, 14), 255u);  // in a point
    EXPECT_EQ(Alpha(canvas, 16, 16), 0u);   // between two points
    DumpCanvasPng(canvas, "canvas_star");

    // Coverage counts the 16 samples: a square over the left half of a pixel.
    Canvas half = Blank();
    half.FillPolygon({{3, 3}, {3.5, 3}, {3.5, 4}, {3, 4}}, kWhite);
    EXPECT_EQ(Alpha(half, 3, 3), CoverageAlpha(0.5));
    EXPECT_EQ(InkedPixels(half), 1);
}

TEST(CanvasShapes, Checker)
{
    // The parity test below picks a for even cell sums. Both colours come out with full alpha.
    const uint32_t a = 0x800000FF, b = 0xFF00FF00;  // a translucent red is drawn opaque
    Canvas canvas = Blank(6);
    canvas.FillChecker(0, 0, 4, 4, 2, a, b);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            uint32_t want = 0;
            if (i < 4 && j < 4)
                want = ((i / 2 + j / 2) % 2 == 0) ? 0xFFFF0000u : 0xFF00FF00u;
            ASSERT_EQ(PixelAt(canvas, i, j), want) << i << ", " << j;
        }
    // Cells left of or above the origin keep their parity: pixel (0, 0)
    // lies in cell (-1, -1).
    Canvas half = Blank(6);
    // Counting cells from 0.5 with floor((p − 0.5) / 2): pixel 1 falls in cell (0, −1), which is
    // odd, so b; pixel 3 falls in (1, −1), which is even, so a. Rounding toward zero would put
    // pixel 1 in cell (0, 0) instead.
    half.FillChecker(0.5, 0.5, 4, 4, 2, a, b);
    for (auto [i, j, want] : {std::tuple{0, 0, 0xFFFF0000u}, std::tuple{1, 0, 0xFF00FF00u},
                              std::tuple{0, 1, 0xFF00FF00u}, std::tuple{1, 1, 0xFFFF0000u},
                              std::tuple{2, 0, 0xFF00FF00u}, std::tuple{3, 0, 0xFFFF0000u}})
        EXPECT_EQ(PixelAt(half, i, j), want) << i << ", " << j;
    Canvas offset = Blank(6);
    // floor((0 + 3) / 2) = 1, so pixel (0, 0) is in cell (1, 1), which is even; pixel 1 is in cell
    // (2, 1), which is odd.
    offset.FillChecker(-3, -3, 9, 9, 2, a, b);  // pixel (0, 0) lies in cell (1, 1)
    EXPECT_EQ(PixelAt(offset, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(offset, 1, 0), 0xFF00FF00u);

    // A zero, negative or NaN cell size draws nothing.
    for (double cell : {0.0, -2.0, kNaN}) {
        Canvas none = Blank(6);
        none.FillChecker(0, 0, 4, 4, cell, a, b);
        EXPECT_EQ(InkedPixels(none), 0) << cell;
    }
}

// [SECTION] Properties over every filler, on random shapes whose numbers
// are whole sixteenths, so that shifted and reversed shapes compute the same
// coverages exactly.

struct Filler {
    const char* name;
    // One letter per argument: p position (x, y alternate), s size,
    // r corner radius, w line width or circle radius, c checker cell.
    std::string kinds;
    // Receives the arguments in the order of kinds.
    std::function<void(Canvas&, const std::vector<double>&, uint32_t)> draw;
};

const std::vector<Filler>& Fillers()
{
    // Built once. PolygonFillsTheSameEitherWayRound picks FillPolygon by its index 7, so the order
    // of entries matters.
    static const std::vector<Filler> fillers = {
        {"FillRect", "ppss", [](Canvas& c, const std::vector<double>& v, uint32_t k) { c.FillRect(v[0], v[1], v[2], v[3], k); }},
        {"FillRoundRect", "ppssr",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) { c.FillRoundRect(v[0], v[1], v[2], v[3], v[4], k); }},
        {"StrokeRoundRect", "ppssrw",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) {
             c.StrokeRoundRect(v[0], v[1], v[2], v[3], v[4], v[5], k);
         }},
        {"DrawLine", "ppppw",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) { c.DrawLine(v[0], v[1], v[2], v[3], v[4], k); }},
        {"DrawPixelLine", "pppp",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) { c.DrawPixelLine(v[0], v[1], v[2], v[3], k); }},
        {"FillCircle", "ppw", [](Canvas& c, const std::vector<double>& v, uint32_t k) { c.FillCircle(v[0], v[1], v[2], k); }},
        {"StrokeCircle", "ppww",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) { c.StrokeCircle(v[0], v[1], v[2], v[3], k); }},
        {"FillPolygon", "pppppppppp",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) {
             // Pairs the ten numbers into five vertices, with x first in each pair.
             std::vector<Vec2> points;
             for (size_t i = 0; i + 1 < v.size(); i += 2)
                 points.push_back({v[i], v[i + 1]});
             c.FillPolygon(points, k);
         }},
        {"FillChecker", "ppssc",
         [](Canvas& c, const std::vector<double>& v, uint32_t k) {
             c.FillChecker(v[0], v[1], v[2], v[3], v[4], k, 0x40302010);
         }},
    };
    return fillers;
}

struct RandomShapes {
    // A fixed seed, so every run draws the same shapes and any failure reproduces.
    std::mt19937 rng{20240611};

    double Sixteenths(int lo, int hi)
    {
        // Draws an integer from lo × 16 to hi × 16 and divides by 16, so every value is an exact
        // binary fraction. For example, 37 gives 2.3125.
        return std::uniform_int_distribution<int>(lo * 16, hi * 16)(rng) / 16.0;
    }

    std::vector<double> Args(const Filler& f)
    {
        std::vector<double> v;
        for (char k : f.kinds) {
            switch (k) {
            case 'p': v.push_back(Sixteenths(6, 42)); break;
            // Sizes reach down to −1 and radii to −2, so refused and clamped inputs appear among
            // the random shapes.
            case 's': v.push_back(Sixteenths(-1, 22)); break;
            case 'r': v.push_back(Sixteenths(-2, 12)); break;
            case 'w': v.push_back(Sixteenths(0, 5)); break;
            // Cells, and any other letter, range from −1 to 6, which includes zero and negative
            // cells.
            default: v.push_back(Sixteenths(-1, 6)); break;
            }
        }
        return v;
    }

    // Setting bit 28 keeps alpha at 0x10 or more, so no random colour is fully transparent.
    uint32_t Colour() { return std::uniform_int_distribution<uint32_t>()(rng) | 0x10000000u; }

    // A premultiplied background.
    Canvas Background(int size)
    {
        Canvas canvas = FilledCanvas(size, size, 0);
        for (size_t k = 0; k < size_t(size) * size_t(size); ++k) {
            // Each channel is drawn no larger than alpha, so the background already satisfies what
            // ChannelsStayWithinAlpha checks.
            const uint32_t a = std::uniform_int_distribution<uint32_t>(0, 255)(rng);
            auto channel = [&] { return std::uniform_int_distribution<uint32_t>(0, a)(rng); };
            canvas.pixels[k] = a << 24 | channel() << 16 | channel() << 8 | channel();
        }
        return canvas;
    }
};

constexpr int kRounds = 40;
constexpr int kSize = 64;

TEST(CanvasShapeProperties, ClippedEqualsUnclippedInsideAndNothingOutside)
{
    RandomShapes random;
    for (const Filler& f : Fillers())
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<double> args = random.Args(f);
            const uint32_t colour = random.Colour();
            const Canvas base = random.Background(kSize);
            Canvas whole = base, clipped = base;
            f.draw(whole, args, colour);
            // The clip can be fractional or of zero size.
            const double cx = random.Sixteenths(0, 40), cy = random.Sixteenths(0, 40);
            const double cw = random.Sixteenths(0, 30), ch = random.Sixteenths(0, 30);
            clipped.PushClip(cx, cy, cw, ch);
            // Read back after PushClip, so the pixel test uses the canvas's own whole-pixel form
            // of the clip.
            const IRect clip = clipped.CurrentClip();
            f.draw(clipped, args, colour);
            for (int j = 0; j < kSize; ++j)
                for (int i = 0; i < kSize; ++i) {
                    const bool in = i >= clip.left && i < clip.right && j >= clip.top && j < clip.bottom;
                    ASSERT_EQ(PixelAt(clipped, i, j), PixelAt(in ? whole : base, i, j))
                        << f.name << " round " << round << " pixel " << i << ", " << j;
                }
        }
}

TEST(CanvasShapeProperties, ChannelsStayWithinAlpha)
{
    RandomShapes random;
    for (const Filler& f : Fillers()) {
        Canvas canvas = random.Background(kSize);
        // Forty shapes are stacked on one background, so each composite starts from earlier
        // results.
        for (int round = 0; round < kRounds; ++round)
            f.draw(canvas, random.Args(f), random.Colour());
        for (size_t k = 0; k < size_t(kSize) * kSize; ++k) {
            const uint32_t p = canvas.pixels[k], a = p >> 24;
            ASSERT_TRUE((p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a)
                << f.name << " pixel " << k << " " << std::hex << p;
        }
    }
}

TEST(CanvasShapeProperties, WholePixelShiftShiftsThePixels)
{
    RandomShapes random;
    for (const Filler& f : Fillers()) {
        if (std::string(f.name) == "DrawPixelLine")
            continue;  // steps in single precision: a shift may round differently
        for (int round = 0; round < kRounds; ++round) {
            std::vector<double> args = random.Args(f);
            const uint32_t colour = random.Colour();
            // int() truncates toward zero, giving a whole shift from −5 to 5.
            const int dx = int(random.Sixteenths(-5, 5)), dy = int(random.Sixteenths(-5, 5));
            Canvas at = Blank(kSize), moved = Blank(kSize);
            f.draw(at, args, colour);
            // p counts only position slots, so they alternately get dx and dy. For FillPolygon,
            // all five x values move by dx and all five y values by dy.
            for (size_t k = 0, p = 0; k < f.kinds.size(); ++k)
                if (f.kinds[k] == 'p')
                    args[k] += (p++ % 2 == 0) ? dx : dy;
            f.draw(moved, args, colour);
            for (int j = 0; j < kSize; ++j)
                for (int i = 0; i < kSize; ++i) {
                    const int si = i - dx, sj = j - dy;
                    // Source pixels off the canvas are not compared.
                    if (si < 0 || sj < 0 || si >= kSize || sj >= kSize)
                        continue;
                    ASSERT_EQ(PixelAt(moved, i, j), PixelAt(at, si, sj))
                        << f.name << " round " << round << " pixel " << i << ", " << j;
                }
        }
    }
}

TEST(CanvasShapeProperties, FillRectFastPathEqualsTheBlend)
{
    RandomShapes random;
    for (int round = 0; round < 200; ++round) {
        const double x = random.Sixteenths(-4, 50), y = random.Sixteenths(-4, 50);
        const double w = random.Sixteenths(0, 30), h = random.Sixteenths(0, 30);
        // Every colour is forced opaque.
        const uint32_t colour = random.Colour() | 0xFF000000u;
        const Canvas base = random.Background(kSize);
        Canvas fast = base, slow = base;
        fast.FillRect(x, y, w, h, colour);
        // The blended path, one pixel at a time: the exact area covered.
        for (int j = 0; j < kSize; ++j)
            for (int i = 0; i < kSize; ++i) {
                // This is the exact overlap of the rectangle with pixel i. For example, x 2.25 and
                // w 1 give 0.75 for pixel 2 and 0.25 for pixel 3.
                const double fx = std::fmin(x + w, i + 1.0) - std::fmax(x, double(i));
                const double fy = std::fmin(y + h, j + 1.0) - std::fmax(y, double(j));
                if (fx > 0 && fy > 0)
                    slow.BlendPixel(i, j, colour, fx * fy);
            }
        ASSERT_EQ(fast.ownPixels, slow.ownPixels) << x << " " << y << " " << w << " " << h;
    }
}

TEST(CanvasShapeProperties, PolygonFillsTheSameEitherWayRound)
{
    RandomShapes random;
    const Filler& polygon = Fillers()[7];
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> args = random.Args(polygon);
        const uint32_t colour = random.Colour();
        Canvas forward = Blank(kSize), backward = Blank(kSize);
        polygon.draw(forward, args, colour);
        std::vector<double> reversed;
        // Walks the pairs from the last to the first while keeping x before y within each pair.
        // With ten numbers, i runs 10, 8, 6, 4, 2.
        for (size_t i = args.size(); i >= 2; i -= 2) {
            reversed.push_back(args[i - 2]);
            reversed.push_back(args[i - 1]);
        }
        polygon.draw(backward, reversed, colour);
        // Reversing a polygon flips the sign of its winding but not whether it is non-zero, so
        // both fills must match exactly.
        ASSERT_EQ(forward.ownPixels, backward.ownPixels) << "round " << round;
    }
}

TEST(CanvasShapeProperties, NonFiniteAndHugeNumbers)
{
    RandomShapes random;
    for (const Filler& f : Fillers())
        for (size_t slot = 0; slot < f.kinds.size(); ++slot)
            for (double bad : {kNaN, kInf, -kInf, 1e300, -1e300, 1e12, -1e12}) {
                std::vector<double> args = random.Args(f);
                // Each argument slot in turn gets each bad value, while the other slots stay
                // random.
                args[slot] = bad;
                const Canvas base = random.Background(32);
                Canvas canvas = base;
                f.draw(canvas, args, random.Colour());
                // A corner radius is clamped, not refused (NaN counts as 0);
                // every other number that is not finite draws nothing.
                if (!std::isfinite(bad) && f.kinds[slot] != 'r') {
                    ASSERT_EQ(canvas.ownPixels, base.ownPixels) << f.name << " argument " << slot << " = " << bad;
                }
                // Finite huge values may draw, but must still leave every channel within alpha.
                for (size_t k = 0; k < 32 * 32; ++k) {
                    const uint32_t p = canvas.pixels[k], a = p >> 24;
                    ASSERT_TRUE((p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a) << f.name;
                }
            }
    // Every position far away: off the canvas.
    for (const Filler& f : Fillers())
        for (double far : {1e300, -1e300, 3e9}) {
            std::vector<double> args = random.Args(f);
            for (size_t k = 0; k < f.kinds.size(); ++k)
                if (f.kinds[k] == 'p')
                    args[k] = far;
            Canvas canvas = Blank(32);
            f.draw(canvas, args, kWhite);
            EXPECT_EQ(InkedPixels(canvas), 0) << f.name << " at " << far;
        }
}

TEST(CanvasShapes, Gallery)
{
    Canvas canvas = FilledCanvas(160, 90, 0xFF201C1C);
    canvas.FillChecker(4, 4, 40, 40, 8, 0xFF505050, 0xFF303030);
    canvas.FillRoundRect(50, 6, 50, 30, 8, 0xFF2173FF);
    canvas.StrokeRoundRect(50, 42, 50, 30, 8, 2, 0xFFEEE8E8);
    canvas.FillCircle(125, 20, 12.5, 0xC0FF8C46);
    canvas.StrokeCircle(125, 55, 12, 3, 0xFF46FF8C);
    canvas.DrawLine(6, 60, 44, 85, 0.8, 0xFFFFFFFF);
    canvas.DrawLine(6, 80, 44, 50, 5, 0x9000D0FF);
    canvas.DrawPixelLine(110, 80, 155, 70, 0xFFFFFFFF);
    canvas.FillPolygon({{140, 5}, {155, 35}, {128, 15}, {152, 15}, {125, 35}}, 0xA0FFFFFF);
    // (75, 20) lies inside the filled rounded rectangle, which spans x 50 to 100 and y 6 to 36.
    EXPECT_NE(PixelAt(canvas, 75, 20), 0xFF201C1Cu);
    DumpCanvasPng(canvas, "canvas_shapes");
}

}  // namespace
}  // namespace zub

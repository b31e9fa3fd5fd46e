/*
 * Tests the text layer against its own parts. DecodeUtf8 is checked on a table of byte sequences.
 * Glyph placement is checked by rebuilding each glyph's expected pixels from Font::Glyph and
 * BuildTextGamma and comparing whole buffers, so any change in how the pen or baseline is rounded
 * shows up as a mismatch. DrawText is checked against MeasureText and against the clip, and
 * ElideText on fixed and on random texts. The sample test draws both fonts on a dark canvas, dumps
 * it as a PNG and only counts the changed pixels.
 */
#include "canvas/text.h"

#include "testing/canvas/canvas_test_util.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace zub {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

TEST(Utf8, Decode)
{
    struct Case {
        std::string bytes;
        std::vector<int32_t> cps;
    };
    // In "\xE2\xC3\xA9" the lead wants two continuation bytes and C3 is not one, so one "?" comes
    // out and decoding resumes at C3, which with A9 gives 0xE9. F8 is never a lead, and the four
    // bytes after it are stray continuations, so that case gives five "?".
    const Case cases[] = {
        {"", {}},
        {"A b", {'A', ' ', 'b'}},
        {"\xE2\x82\x41", {'?', 'A'}},  // a bad continuation: resume at it
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC0\x80", {0}},           // overlong forms pass
        {"\xED\xA0\x80", {0xD800}},  // so do surrogates
        {"\x80", {'?'}},
        {"\xFF\xFE", {'?', '?'}},
        {"a\xE2\x82", {'a', '?'}},  // cut short at the end: one "?"
        {"\xC2\xB7\xE2\x80\xA6", {0xB7, 0x2026}},
        {"\xF7\xBF\xBF\xBF", {0x1FFFFF}},
        {"\xF8\x88\x80\x80\x80", {'?', '?', '?', '?', '?'}},
        {"\xC3", {'?'}},
        {"\xE2\xC3\xA9", {'?', 0xE9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes), c.cps) << c.bytes;
}


// The canvas a glyph's bitmap gives at pixel left, quarter q, baseline row,
// drawn alone in white on transparent pixels.
Canvas ExpectedGlyph(int size, int32_t cp, double glyphSize, int left, int quarter, int row)
{
    Canvas canvas = FilledCanvas(size, size, 0);
    // Only font 0 is rebuilt, so the placement test must draw with font 0.
    const auto glyph = Font::Get(0).Glyph(cp, glyphSize, quarter);
    const uint8_t* gamma = BuildTextGamma();
    // This replays DrawText's inner loop through BlendPixel with the same gamma table, so equal
    // buffers mean both blend each covered pixel alike.
    for (int r = 0; r < glyph->height; ++r)
        for (int c = 0; c < glyph->width; ++c) {
            const uint8_t v = glyph->coverage[size_t(r * glyph->width + c)];
            if (v)
                canvas.BlendPixel(left + c + glyph->x0, row + r + glyph->y0, kWhite, gamma[v] / 255.0);
        }
    return canvas;
}

TEST(CanvasText, PlacesGlyphsOnWholeRowsAndQuarterColumns)
{
    struct Case {
        double x, baseline;
        int left, quarter, row;
    };
    // Worked through: x -0.3 floors to -1 and leaves 0.7, and 0.7 × 4 = 2.8 truncates to quarter
    // 2. 10.99 leaves 0.99 × 4 = 3.96, which is quarter 3. lround rounds halves away from zero, so
    // baseline 20.5 lands on row 21 and -2.5 on row -3.
    const Case cases[] = {
        {10.3, 20, 10, 1, 20}, {10.99, 20, 10, 3, 20}, {-0.3, 20, -1, 2, 20},
        {10.0, 20.5, 10, 0, 21}, {10.0, 20.49, 10, 0, 20}, {4.5, -2.5, 4, 2, -3},
    };
    for (const Case& c : cases) {
        Canvas canvas = FilledCanvas(32, 32, 0);
        const double advance = canvas.DrawText(0, c.x, c.baseline, "H", 14.0, kWhite);
        // A single code point has no kerning pair, so the advance is that glyph's Advance alone.
        EXPECT_NEAR(advance, Font::Get(0).Advance('H', 14.0), 1e-12);
        const Canvas want = ExpectedGlyph(32, 'H', 14.0, c.left, c.quarter, c.row);
        EXPECT_EQ(canvas.ownPixels, want.ownPixels) << c.x << " " << c.baseline;
    }
}

TEST(CanvasText, DrawReturnsTheMeasureAndKeepsToTheClip)
{
    const std::string text = "Global #2 \xC2\xB7 Adjust \xE2\x86\x92 \xE2\x80\x9C" "42\xE2\x80\x9D";
    for (int font : {0, 1}) {
        Canvas canvas = FilledCanvas(200, 30, 0);
        // From x = 0 the pen sums exactly as MeasureText does, so equality is exact; from 10.3,
        // subtracting x afterwards may round, hence the tolerance.
        EXPECT_EQ(canvas.DrawText(font, 0, 20, text, 11.5, kWhite), canvas.MeasureText(font, text, 11.5));
        EXPECT_NEAR(canvas.DrawText(font, 10.3, 20, text, 11.5, kWhite), canvas.MeasureText(font, text, 11.5), 1e-9);
        EXPECT_EQ(canvas.MeasureText(font, text, 11.5), Font::Get(font).MeasureText(text, 11.5));
    }

    Canvas empty = FilledCanvas(20, 20, 0);
    EXPECT_EQ(empty.DrawText(0, 5, 10, "", 12, kWhite), 0.0);
    EXPECT_EQ(empty.MeasureText(0, "", 12), 0.0);
    // A position that is not finite draws nothing and still measures.
    EXPECT_EQ(empty.DrawText(0, NAN, 10, "abc", 12, kWhite), empty.MeasureText(0, "abc", 12));
    EXPECT_EQ(empty.DrawText(0, 5, INFINITY, "abc", 12, kWhite), empty.MeasureText(0, "abc", 12));
    // 1e300 lies beyond the 1e9 reach DrawText checks, so like NaN and infinity it only measures.
    EXPECT_EQ(empty.DrawText(0, 1e300, 1e300, "abc", 12, kWhite), empty.MeasureText(0, "abc", 12));
    // None of the calls above may touch a pixel, the empty text included.
    for (uint32_t p : empty.ownPixels)
        ASSERT_EQ(p, 0u);

    // A clip cuts through a glyph: inside it the pixels are the whole
    // glyph's, outside nothing.
    Canvas whole = FilledCanvas(40, 40, 0), cut = whole;
    whole.DrawText(1, 4.25, 30, "W", 28, kWhite);
    // By the check below, the clip covers columns 12 to 20 and every row from 10 down.
    cut.PushClip(12, 10, 9, 40);
    cut.DrawText(1, 4.25, 30, "W", 28, kWhite);
    int inked = 0;
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i) {
            const bool in = i >= 12 && i < 21 && j >= 10;
            ASSERT_EQ(PixelAt(cut, i, j), in ? PixelAt(whole, i, j) : 0u) << i << ", " << j;
            inked += in && PixelAt(cut, i, j) != 0;
        }
    // This guards against passing only because the glyph misses the clip window.
    EXPECT_GT(inked, 20);
}

TEST(CanvasText, Elide)
{
    const Canvas canvas;
    const double size = 11.5;
    auto width = [&](const std::string& s) { return canvas.MeasureText(0, s, size); };
    const std::string e(kEllipsis);

    const std::string bad = "a\xFF" "b";
    // A text that fits comes back as the very bytes, \xFF included; only elided results are
    // re-encoded.
    EXPECT_EQ(canvas.ElideText(0, bad, size, 1000), bad);
    EXPECT_EQ(canvas.ElideText(0, "ABCD", size, width("ABCD")), "ABCD");
    // A width between the two candidates keeps only "A".
    const double between = (width("A" + e) + width("AB" + e)) / 2;
    EXPECT_EQ(canvas.ElideText(0, "ABCD", size, between), "A" + e);
    // The test is maxWidth >= width, so an exact width fits.
    EXPECT_EQ(canvas.ElideText(0, "ABCD", size, width("AB" + e)), "AB" + e);  // not wider fits
    // Below the ellipsis's own width the ellipsis still comes back, though it does not fit.
    EXPECT_EQ(canvas.ElideText(0, "ABCD", size, width(e) / 2), e);
    // NaN fails every comparison, so no candidate fits and the ellipsis alone returns.
    EXPECT_EQ(canvas.ElideText(0, "ABCD", size, NAN), e);
    // The empty text measures 0, which exceeds -1, and with no code points the loop is skipped,
    // leaving the ellipsis.
    EXPECT_EQ(canvas.ElideText(0, "", size, -1), e);
    EXPECT_EQ(canvas.ElideText(0, "", size, 0), "");
    // Bad bytes of an elided text come back as "?"; a four-byte code point
    // keeps its form.
    EXPECT_EQ(canvas.ElideText(0, "x\xFFyyyyyyyy", size, width("x?y" + e)), "x?y" + e);
    const std::string smile = "ab\xF0\x9F\x98\x80" "cdef";
    EXPECT_EQ(canvas.ElideText(0, smile, size, width("ab\xF0\x9F\x98\x80" + e)), "ab\xF0\x9F\x98\x80" + e);

    // Random texts and widths: the result fits, or is the ellipsis, and the
    // next longer prefix does not fit.
    std::mt19937 rng(17);
    const std::vector<std::string> pieces = {"a", "W", " ", "1", "\xC2\xB7", "\xE2\x80\xA6", "\xF0\x9F\x98\x80",
                                             "\xE2\x86\x92", "\xFF", "\xC3\xA9", "il"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = std::uniform_int_distribution<int>(0, 14)(rng);
        for (int k = 0; k < n; ++k)
            text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
        // The range includes negative widths, for which only the bare ellipsis can come back.
        const double max = std::uniform_real_distribution<double>(-5, 120)(rng);
        const int font = round % 2;
        const std::string out = canvas.ElideText(font, text, size, max);
        if (out == text)
            continue;
        ASSERT_GE(out.size(), e.size());
        ASSERT_EQ(out.substr(out.size() - e.size()), e);
        const std::vector<int32_t> kept = DecodeUtf8(out.substr(0, out.size() - e.size()));
        const std::vector<int32_t> all = DecodeUtf8(text);
        ASSERT_LT(kept.size(), all.size());
        for (size_t k = 0; k < kept.size(); ++k)
            ASSERT_EQ(kept[k], all[k]);
        // An empty prefix is the fallback ellipsis, which need not fit.
        if (!kept.empty()) {
            ASSERT_LE(canvas.MeasureText(font, out, size), max) << text << " " << max;
        }
        // The next longer prefix would not fit.
        if (kept.size() + 1 < all.size()) {
            const std::vector<int32_t> longer(all.begin(), all.begin() + std::ptrdiff_t(kept.size()) + 1);
            ASSERT_GT(canvas.MeasureText(font, EncodeUtf8(longer) + e, size), max) << text << " " << max;
        }
    }
}

TEST(CanvasText, Sample)
{
    Canvas canvas = FilledCanvas(420, 120, 0xFF221E1E);
    const std::string lines[] = {
        "Corvintallish 2 \xC2\xB7 3 chains \xC2\xB7 1 anchor \xC2\xB7 9 pins",
        "\xE2\x80\x9CQuotes\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\x94 \xE2\x80\xA2 "
        "\xE2\x86\x90 \xE2\x86\x91 \xE2\x86\x92 \xE2\x86\x93 \xE2\x87\xA7 \xE2\x8C\x98 \xE2\x8C\xA5 \xE2\x88\x92 "
        "\xC3\xA9\xC3\xBC\xC3\x9F \xC2\xA9",
    };
    double y = 24;
    for (int font : {0, 1})
        for (const std::string& line : lines) {
            canvas.DrawText(font, 10.25, y, line, 13, font ? 0xFFFFFFFF : 0xFFEEE8E8);
            y += 24;
        }
    DumpCanvasPng(canvas, "canvas_text");
    int inked = 0;
    for (uint32_t p : canvas.ownPixels)
        inked += p != 0xFF221E1Eu;
    // This is a lower bound on changed pixels that catches text drawing nothing.
    EXPECT_GT(inked, 3000);
}

}  // namespace
}  // namespace zub

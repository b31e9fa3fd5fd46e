/*
 * Checks the header's layout and drawing. It covers which status text and pill colour a status
 * gets at a width, when the text is elided or the pill and product word are dropped, where fixed
 * colours land in the drawn pixels, that scale 2 doubles scale 1, and which weight each header
 * text uses. Helpers build statuses by name and compute the narrowest width whose status area
 * holds a given text, so each narrow case sits exactly at a candidate's boundary. A gallery test
 * writes both scales to PNG files for viewing.
 */
#include "canvas/controls_header.h"

#include "canvas/text.h"
#include "testing/canvas/canvas_test_util.h"
#include "testing/canvas/controls_header_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zub {
namespace {

const std::string kDot = " \xC2\xB7 ";
const std::string kEllipsisText(kEllipsis);

// Moves the red byte to bits 16-23 and the blue byte to bits 0-7, keeps green and forces alpha:
// 0xFF2173FF becomes 0xFFFF7321. The pixel checks compare canvas pixels with colour constants this
// way.
uint32_t Pixel(uint32_t colour)  // an opaque colour 0xAABBGGRR as a canvas pixel
{
    return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// The width of a status text in weight 0 at 11.5 scale pixels; WidthFor and the elision check rely
// on the header measuring its status the same way.
double StatusWidth(const std::string& text, double s)
{
    return Canvas().MeasureText(0, text, 11.5 * s);
}

// The narrowest header whose status area holds the text.
int WidthFor(const std::string& text, double s)
{
    // Without the product word the status starts at 52 scale pixels and 26 more lie beyond the
    // text, so a text 100 wide at scale 1 needs 178 pixels. Above 240 scale pixels the widths of
    // the product word and digit plus 69 scale pixels take the place of the 52. Rounding up keeps
    // the text fitting rather than one pixel short.
    const double tw = StatusWidth(text, s);
    const int narrow = int(std::ceil(tw + 26 * s + 52 * s));
    if (narrow <= 240 * s)
        return narrow;
    const Canvas c;
    return int(std::ceil(tw + 26 * s + 69 * s + c.MeasureText(1, "Corvintallish", 13 * s) +
                         c.MeasureText(0, "2", 13 * s)));
}

// Triangles default to 40, so a rig with no chains still has a mesh; pass 0 for the no-mesh case.
HeaderStatus Rig(int chains, int anchors, int pins, int triangles = 40)
{
    return RigStatus(chains, anchors, pins, triangles);
}

// Rank counts from 0 and is shown one higher, so rank 1 reads "Global #2".
HeaderStatus Linked(HeaderStatus s, int rank, bool adjust)
{
    s.linked = true;
    s.globalRank = rank;
    s.adjust = adjust;
    return s;
}

// A Global Controls header's status: how many of the candidate layers follow it, and whether Mode
// is Adjust.
HeaderStatus Global(int followers, int candidates, bool adjust)
{
    HeaderStatus s{};
    s.isGlobal = true;
    s.followers = followers;
    s.candidates = candidates;
    s.adjust = adjust;
    return s;
}

// The four pill fills a case may expect, in the header's 0xAABBGGRR form, compared directly with
// HeaderContent::pillFill.
constexpr uint32_t kAlertFill = 0xFF28286E, kInfoFill = 0xFF70482E, kNeutralFill = 0xFF3C3434,
                   kAccentFill = 0xFF2173FF;

TEST(ControlsHeader, StatusTextChoice)
{
    const HeaderStatus rig = Rig(4, 1, 9);
    // Damage takes precedence over linking: rank 3 and Adjust are set, yet the expected text is
    // the damage alert.
    HeaderStatus damaged = Linked(Rig(0, 0, 0, 0), 3, true);
    damaged.damaged = true;
    const HeaderStatus linkedEmpty = Linked(Rig(0, 0, 0, 0), 0, false);
    const HeaderStatus linkedRig = Linked(Rig(4, 2, 12), 1, true);
    const std::string global2 = "Global #2" + kDot + "Adjust";
    struct Case {
        const char* what;
        HeaderStatus status;
        int width;  // device pixels at scale 1
        std::string text;
        uint32_t fill;
    };
    const int wide = 700;
    // Each narrow case uses WidthFor of its expected text, the narrowest width that holds it, so
    // the longer candidates must be rejected there. The chain count shown is chains minus anchors:
    // Rig(4, 1, 9) reads 3 chains.
    const Case cases[] = {
        {"empty rig", Rig(0, 0, 0, 0), wide, "No rig yet" + kDot + "click Edit Rig", kInfoFill},
        {"mesh without chains", Rig(0, 0, 0), wide, "Mesh ready" + kDot + "add pins in Edit Rig", kInfoFill},
        {"rig", rig, wide, "3 chains" + kDot + "1 anchor" + kDot + "9 pins", kNeutralFill},
        {"rig, anchors dropped", rig, WidthFor("3 chains" + kDot + "9 pins", 1), "3 chains" + kDot + "9 pins",
         kNeutralFill},
        {"one chain of two", Rig(1, 0, 2), wide, "1 chain" + kDot + "2 pins", kNeutralFill},
        {"one anchor only", Rig(1, 1, 1), wide, "0 chains" + kDot + "1 anchor" + kDot + "1 pins", kNeutralFill},
        {"two anchors", Rig(3, 2, 5), wide, "1 chain" + kDot + "2 anchors" + kDot + "5 pins", kNeutralFill},
        {"damaged and linked", damaged, wide, "Rig data damaged" + kDot + "Edit Rig to rebuild", kAlertFill},
        {"linked, no rig", linkedEmpty, wide, "Global #1" + kDot + "No rig yet" + kDot + "click Edit Rig",
         kAccentFill},
        {"linked, no rig, narrow", linkedEmpty, WidthFor("Global #1", 1), "Global #1", kAccentFill},
        {"linked rig", linkedRig, wide, global2 + kDot + "2 chains" + kDot + "2 anchors" + kDot + "12 pins",
         kAccentFill},
        // The base text keeps its anchors while it fits alone, so the next
        // candidate is the chain part.
        {"linked rig, between", linkedRig, WidthFor(global2 + kDot + "2 chains" + kDot + "12 pins", 1),
         global2 + kDot + "2 chains", kAccentFill},
        {"linked rig, chains", linkedRig, WidthFor(global2 + kDot + "2 chains", 1), global2 + kDot + "2 chains",
         kAccentFill},
        {"linked rig, mode", linkedRig, WidthFor(global2, 1), global2, kAccentFill},
        {"linked rig, rank", linkedRig, WidthFor("Global #2", 1), "Global #2", kAccentFill},
        {"global, none", Global(0, 0, true), wide,
         "Global Controls" + kDot + "Adjust" + kDot + "no Corvintallish layers yet", kInfoFill},
        {"global, none, narrow", Global(0, 0, true), WidthFor("no layers yet", 1), "no layers yet", kInfoFill},
        {"global, all of one", Global(1, 1, true), wide, "Global Controls" + kDot + "Adjust" + kDot + "1 layer follows",
         kAccentFill},
        {"global, all of three", Global(3, 3, false), wide,
         "Global Controls" + kDot + "Replace" + kDot + "3 layers follow", kAccentFill},
        {"global, all, narrow", Global(3, 3, false), WidthFor("Global" + kDot + "3 follow", 1),
         "Global" + kDot + "3 follow", kAccentFill},
        {"global, some", Global(2, 5, false), wide, "Global Controls" + kDot + "Replace" + kDot + "2 of 5 follow",
         kAccentFill},
        {"global, some, narrow", Global(2, 5, false), WidthFor("Replace" + kDot + "2 of 5 follow", 1),
         "Replace" + kDot + "2 of 5 follow", kAccentFill},
    };
    for (const Case& c : cases) {
        // Height 40 at scale 1; at each width the chosen text must be shown unelided, with a pill.
        const HeaderContent content = LayOutControlsHeader(c.width, 40, 1.0, c.status);
        EXPECT_EQ(content.text, c.text) << c.what << " at " << c.width;
        EXPECT_EQ(content.shown, c.text) << c.what;
        EXPECT_EQ(content.pillFill, c.fill) << c.what;
        EXPECT_TRUE(content.pill) << c.what;
    }

    // Narrower than the last candidate: elided; without 30 pixels of room,
    // no pill.
    const std::string last = "3 chains" + kDot + "9 pins";
    // Eight pixels under the last candidate's width nothing fits, so the last candidate is elided.
    // The shown text ends in the ellipsis (its last three bytes here) and must still measure
    // within avail.
    const HeaderContent elided = LayOutControlsHeader(WidthFor(last, 1) - 8, 40, 1.0, rig);
    EXPECT_EQ(elided.text, last);
    ASSERT_TRUE(elided.pill);
    EXPECT_NE(elided.shown, last);
    EXPECT_EQ(elided.shown.substr(elided.shown.size() - 3), kEllipsisText);
    EXPECT_LE(StatusWidth(elided.shown, 1), elided.avail);
    // At scale 1 without the product word, avail is the width less 78. So 108 leaves exactly 30,
    // which is not above 30, and has no pill, while 109 leaves 31 and has one. Widths 98, 40 and 0
    // leave avail at or below 30 as well.
    for (int width : {52 + 26 + 30, 52 + 26 + 20, 40, 0}) {
        const HeaderContent none = LayOutControlsHeader(width, 40, 1.0, rig);
        EXPECT_LE(none.avail, 30.0);
        EXPECT_FALSE(none.pill) << width;
        EXPECT_EQ(none.shown, "");
    }
    EXPECT_TRUE(LayOutControlsHeader(52 + 26 + 31, 40, 1.0, rig).pill);

    // The product word needs more than 240 scale pixels.
    for (double s : {1.0, 2.0, 3.0}) {
        // The threshold is inclusive: exactly 240 scale pixels drops the word and starts the
        // status at 52 scale pixels, and one pixel more keeps the word.
        EXPECT_FALSE(LayOutControlsHeader(int(240 * s), 40, s, rig).productWord) << s;
        EXPECT_EQ(LayOutControlsHeader(int(240 * s), 40, s, rig).statusX, 52 * s);
        EXPECT_TRUE(LayOutControlsHeader(int(240 * s) + 1, 40, s, rig).productWord) << s;
    }
    // The same choice at scale 2 from a doubled width.
    for (const Case& c : cases)
        EXPECT_EQ(LayOutControlsHeader(2 * c.width, 80, 2.0, c.status).text, c.text) << c.what;
}

// Probes fixed colours at points scaled from a 420 by 30 header: transparent corners, panel fill
// inside the left edge, a transparent row above another colour at 2 scale pixels, the badge
// colour, and the pill's right end at the width less 10 scale pixels.
TEST(ControlsHeader, PixelAnchors)
{
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        const int w = int(420 * s), h = int(30 * s);
        Canvas canvas;
        DrawControlsHeader(canvas, w, h, s, Rig(4, 1, 9));
        ASSERT_EQ(canvas.width, w);
        ASSERT_EQ(canvas.height, h);
        // The integer centre row: 15 at scale 1, 30 at scale 2.
        const int cy = h / 2;
        EXPECT_EQ(PixelAt(canvas, 0, 0), 0u);
        EXPECT_EQ(PixelAt(canvas, w - 1, h - 1), 0u);
        EXPECT_EQ(PixelAt(canvas, int(7 * s), cy), Pixel(0xFF221E1E));
        EXPECT_EQ(PixelAt(canvas, int(w / 2), int(1 * s)), 0u);
        EXPECT_EQ(PixelAt(canvas, int(w / 2), int(2 * s)), Pixel(0xFF4A4242));
        EXPECT_EQ(PixelAt(canvas, int(14 * s), cy - int(8 * s)), Pixel(0xFF2173FF));
        // The pill ends at W - 10 s, its colour up to there.
        EXPECT_EQ(PixelAt(canvas, w - int(10 * s) - 1, cy), Pixel(0xFF3C3434));
        EXPECT_EQ(PixelAt(canvas, w - int(10 * s), cy), Pixel(0xFF221E1E));
    }

    // Drawn again into a canvas of another size, and of the same size.
    Canvas canvas = FilledCanvas(10, 10, 0xFFFFFFFF);
    // The white fill, the other size and the pushed clip all precede the first draw. The corner
    // must still come out transparent, and a second draw at the same size must reproduce the first
    // draw's pixels exactly, so nothing carries over between calls.
    canvas.PushClip(0, 0, 1, 1);
    DrawControlsHeader(canvas, 300, 28, 1.0, Rig(0, 0, 0, 0));
    const Canvas first = canvas;
    DrawControlsHeader(canvas, 300, 28, 1.0, Rig(0, 0, 0, 0));
    EXPECT_EQ(canvas.ownPixels, first.ownPixels);
    EXPECT_EQ(PixelAt(canvas, 0, 0), 0u);
}

TEST(ControlsHeader, ScaleTwoDoublesTheLayout)
{
    Canvas one, two;
    const HeaderStatus status = Linked(Rig(5, 0, 30), 6, false);
    DrawControlsHeader(one, 400, 30, 1.0, status);
    DrawControlsHeader(two, 800, 60, 2.0, status);
    const HeaderContent a = LayOutControlsHeader(400, 30, 1.0, status);
    const HeaderContent b = LayOutControlsHeader(800, 60, 2.0, status);
    EXPECT_EQ(a.text, b.text);
    EXPECT_NEAR(b.statusX, 2 * a.statusX, 1e-9);
    // Every solid pixel of the panel, the badge and the pill outside text
    // lies where the doubled one lies: compare the flat areas.
    for (int y : {4, 8, 15, 22, 26})
        for (int x = 0; x < 400; x += 3) {
            const uint32_t p = PixelAt(one, x, y);
            if (p != Pixel(0xFF221E1E) && p != Pixel(0xFF2173FF) && p != 0)
                continue;  // an edge or a glyph
            // Two diagonal corners of the 2 by 2 block that the scale-1 pixel becomes.
            const uint32_t q = PixelAt(two, 2 * x, 2 * y), r = PixelAt(two, 2 * x + 1, 2 * y + 1);
            if (q == p && r == p)
                continue;
            // Only next to an edge of the scaled shape may a pixel differ.
            EXPECT_TRUE(PixelAt(one, std::max(0, x - 1), y) != p || PixelAt(one, std::min(399, x + 1), y) != p ||
                        PixelAt(one, x, y - 1) != p || PixelAt(one, x, y + 1) != p)
                << x << ", " << y;
        }
}

TEST(ControlsHeader, BadgeAndWordInSemiBoldDigitInMedium)
{
    const double s = 1.0;
    const int w = 400, h = 30;
    const double cy = h / 2.0;
    Canvas header;
    DrawControlsHeader(header, w, h, s, Rig(0, 0, 0, 0));
    // The word starts at 52 because 400 pixels is wide enough for it; nw places the digit 5 pixels
    // after the word's end.
    const double nw = header.MeasureText(1, "Corvintallish", 13);

    // Each text drawn alone over the panel or badge in either weight: the
    // header's pixels in the text's box match one weight only.
    auto region = [&](int font, double x, double baseline, const char* text, double size, uint32_t colour,
                      uint32_t under, int x0, int x1) {
        Canvas c = FilledCanvas(w, h, Pixel(under));
        c.DrawText(font, x, baseline, text, size, colour);
        bool same = true;
        for (int y = int(cy - 9); y < int(cy + 6); ++y)
            for (int i = x0; i < x1; ++i)
                same = same && PixelAt(c, i, y) == PixelAt(header, i, y);
        return same;
    };
    const double badgeW1 = header.MeasureText(1, "{WF}", 10.5), badgeW0 = header.MeasureText(0, "{WF}", 10.5);
    // The badge text is centred in a 32-pixel badge starting at 12, so its x depends on its width
    // in the weight being tried.
    EXPECT_TRUE(region(1, 12 + (32 - badgeW1) / 2, cy + 3.8, "{WF}", 10.5, 0xFFFFFFFF, 0xFF2173FF, 16, 40));
    EXPECT_FALSE(region(0, 12 + (32 - badgeW0) / 2, cy + 3.8, "{WF}", 10.5, 0xFFFFFFFF, 0xFF2173FF, 16, 40));
    EXPECT_TRUE(region(1, 52, cy + 4.6, "Corvintallish", 13, 0xFFEEE8E8, 0xFF221E1E, 52, int(52 + nw)));
    EXPECT_FALSE(region(0, 52, cy + 4.6, "Corvintallish", 13, 0xFFEEE8E8, 0xFF221E1E, 52, int(52 + nw)));
    EXPECT_TRUE(region(0, 57 + nw, cy + 4.6, "2", 13, 0xFF468CFF, 0xFF221E1E, int(57 + nw), int(64 + nw)));
    EXPECT_FALSE(region(1, 57 + nw, cy + 4.6, "2", 13, 0xFF468CFF, 0xFF221E1E, int(57 + nw), int(64 + nw)));
}

// Renders twelve statuses, at full and reduced widths, onto a grey sheet at scales 1 and 2 and
// writes each sheet as a PNG. It asserts nothing and exists so the result can be looked at.
TEST(ControlsHeader, Gallery)
{
    HeaderStatus damaged = Rig(0, 0, 0, 0);
    damaged.damaged = true;
    const std::vector<std::pair<HeaderStatus, int>> rows = {
        {Rig(0, 0, 0, 0), 420},
        {Rig(0, 0, 0), 420},
        {Rig(4, 1, 9), 420},
        {Rig(4, 1, 9), 250},
        {Rig(4, 1, 9), 200},
        {Rig(4, 1, 9), 110},
        {damaged, 420},
        {Linked(Rig(4, 2, 12), 1, true), 420},
        {Linked(Rig(0, 0, 0, 0), 0, false), 330},
        {Global(0, 0, true), 420},
        {Global(1, 1, true), 420},
        {Global(2, 5, false), 300},
    };
    for (double s : {1.0, 2.0}) {
        const int rowHeight = int(30 * s);
        Canvas sheet = FilledCanvas(int(430 * s), int(rows.size()) * rowHeight, 0xFF3A3A3A);
        for (size_t k = 0; k < rows.size(); ++k) {
            Canvas header;
            DrawControlsHeader(header, int(rows[k].second * s), rowHeight, s, rows[k].first);
            // Header k goes on row k at y = k times the row height.
            sheet.DrawImage(header.pixels, header.width, header.height, header.width, 1.0, 0, double(k) * rowHeight,
                            true, 1.0);
        }
        DumpCanvasPng(sheet, s == 1.0 ? "controls_header_1x" : "controls_header_2x");
    }
}

}  // namespace
}  // namespace zub

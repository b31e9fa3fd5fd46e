/*
 * Tests the editor's text and value-row drawing by comparing pixels. Wrapped text from
 * DrawWrappedText is checked against the expected lines drawn one at a time with Canvas::DrawText
 * at the same origin and line height. The line count implied by the returned y must also match
 * WrappedLineCount. Value rows drawn by Editor::DrawParamRow are sampled at known pixels for
 * track, fill, knob, caret and selection colours. Each helper builds a fresh canvas, so no case
 * sees another's pixels.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "canvas/text.h"
#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace zub {
namespace {

// Size, line height and colour are shared by the wrapped drawing and the line-by-line drawing, so
// the two can match pixel for pixel when their lines agree.
constexpr double kSize = 11.5;
constexpr double kLineHeight = 15.0;
constexpr uint32_t kColour = 0xffe0e0e0;

// The common background for both drawings being compared.
Canvas Blank()
{
    Canvas c;
    c.Resize(400, 120);
    c.Clear(0);
    return c;
}

// The paragraph drawn by DrawWrappedText, and the number of lines it reports.
Canvas Wrapped(const std::string& text, double width, int32_t maxLines, int32_t& lines)
{
    Canvas c = Blank();
    const double y = DrawWrappedText(c, 4, 20, width, text, kSize, kLineHeight, kColour, maxLines);
    // DrawWrappedText's y advances by kLineHeight per drawn line from the start y of 20, so the
    // count is recovered by rounding. For example, a return of 50 gives (50 - 20) / 15 + 0.5 =
    // 2.5, which truncates to 2.
    lines = int32_t((y - 20) / kLineHeight + 0.5);
    return c;
}

// The same lines drawn one by one.
Canvas Lines(const std::vector<std::string>& lines)
{
    Canvas c = Blank();
    for (size_t i = 0; i < lines.size(); ++i)
        c.DrawText(0, 4, 20 + kLineHeight * double(i), lines[i], kSize, kColour);
    return c;
}

double Width(const std::string& text) { return Canvas{}.MeasureText(0, text, kSize); }

TEST(EditorWrappedText, LinesAsDrawn)
{
    // Two words of "wave" fit a line, three do not.
    const double two = Width("wave wave") + 0.5;
    const std::string eight = "wave wave wave wave wave wave wave wave";
    // This is appended to the words of the last allowed line before eliding, so an expected cut
    // line ends in the ellipsis at the width.
    const std::string ellipsis = std::string(" ").append(kEllipsis);
    const std::string pair = "wave wave";
    const std::string wide = "Extraordinarily";
    struct Case {
        const char* name;
        std::string text;
        double width;
        int32_t maxLines;
        std::vector<std::string> lines;
    };
    // Runs of spaces collapse and trailing spaces add no line. A word wider than the width still
    // gets a line of its own. When the text needs more than maxLines, the last allowed line is
    // elided. Empty text, blank text and zero allowed lines draw nothing.
    const Case cases[] = {
        {"exactly_three", "wave wave wave wave wave", two, 3, {"wave wave", "wave wave", "wave"}},
        {"four_cut_to_three", eight, two, 3,
         {"wave wave", "wave wave", Canvas{}.ElideText(0, pair + ellipsis, kSize, two)}},
        {"double_spaces", "wave  wave   wave ", two, 3, {"wave wave", "wave"}},
        {"wide_first_word", "Extraordinarily wave", 20, 3, {"Extraordinarily", "wave"}},
        {"wide_word_last_allowed", "Extraordinarily wave", 20, 1,
         {Canvas{}.ElideText(0, wide + ellipsis, kSize, 20)}},
        {"empty", "", two, 3, {}},
        {"spaces_only", "   ", two, 3, {}},
        {"one_word", "wave", two, 3, {"wave"}},
        {"no_lines_allowed", eight, two, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t lines = 0;
        const Canvas drawn = Wrapped(c.text, c.width, c.maxLines, lines);
        EXPECT_EQ(lines, int32_t(c.lines.size()));
        EXPECT_EQ(WrappedLineCount(c.text, kSize, c.width, c.maxLines), lines);
        // Comparing the whole pixel buffers means any difference in position, spacing or glyphs
        // fails the case.
        EXPECT_EQ(drawn.ownPixels, Lines(c.lines).ownPixels);
    }
    // If eliding returned the text unchanged, four_cut_to_three would prove nothing about cutting.
    EXPECT_NE(Canvas{}.ElideText(0, pair + ellipsis, kSize, two), pair + ellipsis)
        << "the third line is cut to the width";
}

// Widths from 10 to 400 include ones narrower than most words, so counting and drawing must agree
// even when words overflow.
TEST(EditorWrappedText, CountMatchesDrawingOverTexts)
{
    const char* texts[] = {
        "Drag the layer in the view to swing it; Shift+drag turns it, double-click puts it back.",
        "The Forces preset Underwater: a long, slow undulation, as in the comp. Drag the layer too.",
        "a b c d e f g h i j k l m n o p q r s t u v w x y z",
        "Short hard shakes, like an impact or a camera hit.",
    };
    for (const char* text : texts)
        for (double width : {10.0, 60.0, 120.0, 188.0, 400.0})
            for (int32_t maxLines : {1, 2, 3, 10}) {
                int32_t lines = 0;
                Wrapped(text, width, maxLines, lines);
                EXPECT_EQ(WrappedLineCount(text, kSize, width, maxLines), lines) << text << " " << width;
                EXPECT_LE(lines, maxLines);
            }
}

// [Value rows]

constexpr uint32_t kTrackPixel = 0xFF3F3F43;  // 0xff433f3f
constexpr uint32_t kFillPixel = 0xFF267ED0;   // 0xffd07e26

// Draws a single row on a black 400 by 80 canvas, so each sample sees only that row.
Canvas Row(Editor& e, int32_t id, const UiRect& r, double position, bool compact, bool centred)
{
    Canvas c;
    c.Resize(400, 80);
    c.Clear(0xff000000);
    e.DrawParamRow(c, id, r, "Row", position, false, compact, centred);
    return c;
}

TEST(EditorValueRows, TheWeightRowShowsItsScaleAndNoFill)
{
    Editor e(testing::GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    // A 12 pixel track still has 8 segments of 1.5: neighbouring pixels differ.
    Canvas c = Row(e, kCtlWeight, {20, 10, 12, 38}, 1.0, false, false);
    // The sampled track row lies 27 below the top of a non-compact row.
    const int32_t yt = 10 + 27;
    EXPECT_NE(PixelAt(c, 20, yt), PixelAt(c, 21, yt));
    // Wide: blue at the start, orange at the end, and no fill bar anywhere.
    c = Row(e, kCtlWeight, {20, 10, 300, 38}, 0.25, false, false);
    EXPECT_LE(testing::Distance(PixelAt(c, 20, yt), 0xFF246EFF), 6);   // 0xffff6e24
    EXPECT_LE(testing::Distance(PixelAt(c, 318, yt), 0xFFFF8222), 6);  // 0xff2282ff
    EXPECT_LE(testing::Distance(PixelAt(c, 170, yt), 0xFFBE46D6), 6);  // 0xffd646be
    int32_t fill = 0;
    // Scans the whole 300 pixel track, x 20 to 319.
    for (int32_t x = 20; x < 320; ++x)
        fill += PixelAt(c, x, yt) == kFillPixel;
    EXPECT_EQ(fill, 0);
}

TEST(EditorValueRows, ACentredRowFillsFromTheMiddle)
{
    Editor e(testing::GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    const UiRect r{20, 10, 200, 30};
    const int32_t yt = 10 + 22 - 1;  // a track row, compact
    // At 0.5 the knob sits on the centre tick with no fill beside it.
    Canvas c = Row(e, kCtlPhysics + 7, r, 0.5, true, true);
    // The rect's middle is 20 + 200 / 2 = 120, where position 0.5 puts the knob.
    EXPECT_EQ(PixelAt(c, 120, 10 + 22), 0xFFE6E6ECu);  // the knob
    // The samples sit 10 pixels on either side of the centre and show which side the fill is on.
    EXPECT_EQ(PixelAt(c, 130, yt), kTrackPixel);
    EXPECT_EQ(PixelAt(c, 110, yt), kTrackPixel);
    // At 0.8 the fill runs from the centre to the knob, not before it.
    c = Row(e, kCtlPhysics + 7, r, 0.8, true, true);
    EXPECT_EQ(PixelAt(c, 130, yt), kFillPixel);
    EXPECT_EQ(PixelAt(c, 110, yt), kTrackPixel);
    // At 0.2 it runs from the knob to the centre.
    c = Row(e, kCtlPhysics + 7, r, 0.2, true, true);
    EXPECT_EQ(PixelAt(c, 110, yt), kFillPixel);
    EXPECT_EQ(PixelAt(c, 130, yt), kTrackPixel);
    // Positions outside 0..1 draw at the ends.
    c = Row(e, kCtlPhysics + 7, r, 7.0, true, true);
    // 7.0 clamps to the last pixel, 20 + 200 - 1 = 219, and NaN below lands on the first pixel, x
    // 20.
    EXPECT_EQ(PixelAt(c, 219, 10 + 22), 0xFFE6E6ECu);
    c = Row(e, kCtlPhysics + 7, r, NAN, true, true);
    EXPECT_EQ(PixelAt(c, 20, 10 + 22), 0xFFE6E6ECu);
}

TEST(EditorValueRows, TypingShowsTheSelectionThenTheCaret)
{
    Editor e(testing::GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    const int32_t id = kCtlPhysics + 2;
    e.BeginTyping(id);
    ASSERT_EQ(e.typedControl, id);
    ASSERT_TRUE(e.replaceOnType);
    // Index 2 matches the offset 2 in the control id.
    const UiRect r = e.physicsRowRects[2];
    const UiRect box = e.ValueBoxRect(id);
    Canvas c;
    c.Resize(e.clientWidth, e.clientHeight);
    // The caret is expected at the digits' right edge, and the scan looks 2 pixels either side of
    // it.
    const double edge = e.ValueTextRight(c, id);
    // Below the digits' baseline only the caret or the selection shows.
    auto below = [&] {
        c.Clear(0xff000000);
        e.DrawParamRow(c, id, r, "Damping", e.SliderPosition(id), true, true, false);
        uint32_t brightest = 0;
        for (int32_t x = int32_t(edge) - 2; x <= int32_t(edge) + 2; ++x)
            brightest = std::max(brightest, PixelAt(c, x, int32_t(box.y + 15)) & 0xff);
        int32_t selection = 0;
        for (int32_t x = int32_t(box.x); x < int32_t(box.x + box.width); ++x)
            selection += PixelAt(c, x, int32_t(box.y + 15)) == 0xFF2C5CACu;
        return std::pair{brightest, selection};
    };
    auto [caret, selection] = below();
    // Right after BeginTyping the whole value is selected and the caret stays dim.
    EXPECT_LT(caret, 0xB0u);
    EXPECT_GT(selection, 5);
    // Typing a digit clears replaceOnType, so the selection must vanish and the caret brighten.
    e.TypeIntoField(u'5');
    ASSERT_FALSE(e.replaceOnType);
    std::tie(caret, selection) = below();
    EXPECT_GE(caret, 0x90u);
    EXPECT_EQ(selection, 0);
}

} // namespace
} // namespace zub

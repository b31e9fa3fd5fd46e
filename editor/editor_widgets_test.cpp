#include "editor/editor.h"

#include "canvas/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace zub {
namespace {

constexpr double kSize = 11.5;
constexpr double kLineHeight = 15.0;
constexpr uint32_t kColour = 0xffe0e0e0;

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
        EXPECT_EQ(drawn.ownPixels, Lines(c.lines).ownPixels);
    }
    EXPECT_NE(Canvas{}.ElideText(0, pair + ellipsis, kSize, two), pair + ellipsis)
        << "the third line is cut to the width";
}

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

} // namespace
} // namespace zub

// The pieces the editor's chrome is drawn from. So far the word-wrapped
// paragraph and its line counter, which the layout uses to size the left
// panel: both wrap with the same rule, so the panel is exactly as high as
// the paragraph drawn into it.
#include "editor/editor.h"

#include "canvas/text.h"

#include <algorithm>
#include <string_view>

namespace zub {

namespace {

constexpr int kParagraphFont = 0;

// Words are the runs of bytes other than the space; a line takes words
// while it fits maxWidth, and a word too wide for any line stands alone on
// its own. emit(line, more) is called for every line, `more` telling
// whether text follows it.
template <typename Emit>
void WrapWords(std::string_view text, double size, double maxWidth, Emit&& emit)
{
    const Canvas measure;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const size_t end = std::min(text.find(' ', i), text.size());
        const std::string_view word = text.substr(i, end - i);
        i = end;
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && measure.MeasureText(kParagraphFont, candidate, size) > maxWidth) {
            if (!emit(line, true))
                return;
            line.assign(word);
        } else {
            line = std::move(candidate);
        }
    }
    if (!line.empty())
        emit(line, false);
}

} // namespace

double DrawWrappedText(Canvas& canvas, double x, double y, double maxWidth, const std::string& text, double size,
                       double lineHeight, uint32_t colour, int32_t maxLines)
{
    int32_t drawn = 0;
    WrapWords(text, size, maxWidth, [&](const std::string& line, bool more) {
        if (drawn >= maxLines)
            return false;
        // The last line allowed ends in " …" when text is left over.
        const std::string shown =
            more && drawn == maxLines - 1
                ? canvas.ElideText(kParagraphFont, line + " " + std::string(kEllipsis), size, maxWidth)
                : line;
        canvas.DrawText(kParagraphFont, x, y + drawn * lineHeight, shown, size, colour);
        ++drawn;
        return true;
    });
    return y + drawn * lineHeight;
}

int32_t WrappedLineCount(const std::string& text, double size, double maxWidth, int32_t maxLines)
{
    int32_t lines = 0;
    WrapWords(text, size, maxWidth, [&](const std::string&, bool) {
        if (lines >= maxLines)
            return false;
        ++lines;
        return true;
    });
    return lines;
}

// ---- Value rows ---------------------------------------------------------------

bool Editor::IsValueRowActive(int32_t id) const
{
    if (id != 0 && ((dragKind == kDragSlider && draggedSlider == id) || typedControl == id))
        return true;
    return dragKind == kDragNone && HitValueRow(pointer.x, pointer.y) == id;
}

} // namespace zub

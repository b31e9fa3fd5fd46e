// The pieces the editor's chrome is drawn from: the button, the word-wrapped
// paragraph and its line counter (the layout sizes the left panel with the
// counter; both wrap with the same rule, so the panel is exactly as high as
// the paragraph drawn into it) and the value rows' activity.
#include "editor/editor.h"

#include "canvas/text.h"

#include <algorithm>
#include <string_view>

namespace zub {

namespace {

constexpr int kParagraphFont = 0;
constexpr int kButtonFont = 1;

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

// ---- Buttons -------------------------------------------------------------------

bool IsViewButton(int32_t id)
{
    return id == kCmdAutoTrace || id == kCmdCloseChain || id == kCmdSmooth || id == kCmdReset ||
           id == kCmdJoinTips;
}

void Editor::DrawButton(Canvas& canvas, const EditorButton& b, bool hovered)
{
    const double s = uiScale;
    const double x = b.rect.x, y = b.rect.y, w = b.rect.width, h = b.rect.height;
    const bool view = IsViewButton(b.id);

    uint32_t fill = b.primary ? (hovered ? 0xfff2a44cu : 0xffd07e26u)
                    : b.active ? 0xff965c2au
                    : hovered  ? 0xff534e4eu
                               : 0xff433f3fu;
    if (view)
        fill = hovered && b.enabled ? 0xf8443e3eu : 0xf02c2828u;
    else if (!b.enabled)
        fill = 0xff383434u;
    if (hovered && pressedControl == b.id)
        fill = LerpColor(fill, 0xff000000, 0.18);

    if (view) {
        canvas.FillRoundRect(x - s, y + 2.0 * s, w + 2.0 * s, h + s, h / 2.0 + s, 0x5a000000);
        canvas.FillRoundRect(x, y, w, h, h / 2.0, fill);
        canvas.StrokeRoundRect(x + 0.5, y + 0.5, w - 1.0, h - 1.0, h / 2.0, s,
                               hovered && b.enabled ? 0x46ffffffu : 0x26ffffffu);
    } else {
        canvas.FillRoundRect(x, y, w, h, 3.5 * s, fill);
        if (b.enabled && !b.primary)
            canvas.FillRect(x + 3.5 * s, y, w - 7.0 * s, std::max(s, 1.0), b.active ? 0x22ffffffu : 0x10ffffffu);
    }
    if (b.active && !b.primary)
        canvas.StrokeRoundRect(x, y, w, h, view ? h / 2.0 : 3.5 * s, s, 0x96f2a44c);

    const uint32_t label = !b.enabled                        ? 0xff756e6eu
                           : view || b.active || b.primary   ? 0xffffffffu
                                                             : 0xffe5e2e2u;
    const int32_t kind = IconForCommand(b.id, b.active);
    const double slot = kind != 0 ? (view ? 22.0 : 19.0) * s : 0.0;
    const double f = (view ? 13.0 : 12.5) * s;
    const std::string text = canvas.ElideText(kButtonFont, b.label, f, w - 12.0 * s - slot);
    const double tw = canvas.MeasureText(kButtonFont, text, f);
    const double tx = x + slot + (w - tw - slot) / 2.0;
    if (kind != 0) {
        const uint32_t icon = view && b.enabled                       ? 0xff40baffu
                              : !b.enabled                            ? 0xff756e6eu
                              : kind == 6 && !b.active && !view       ? 0xff6e78ecu
                                                                      : label;
        DrawIcon(canvas, kind, tx - slot / 2.0 - 2.0 * s, y + h / 2.0, (view ? 16.0 : 14.0) * s, icon);
    }
    canvas.DrawText(kButtonFont, tx, y + h / 2.0 + 0.36 * f, text, f, label);
}

// ---- Value rows ---------------------------------------------------------------

bool Editor::IsValueRowActive(int32_t id) const
{
    if (id != 0 && ((dragKind == kDragSlider && draggedSlider == id) || typedControl == id))
        return true;
    return dragKind == kDragNone && HitValueRow(pointer.x, pointer.y) == id;
}

} // namespace zub

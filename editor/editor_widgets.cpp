// The pieces the editor's chrome is drawn from: the button, the value row
// (label, value or typing box, slider), the chip group, the section header,
// and the word-wrapped paragraph with its line counter (the layout sizes the
// left panel with the counter; both wrap with the same rule, so the panel is
// exactly as high as the paragraph drawn into it).
#include "editor/editor.h"

#include "canvas/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zub {

namespace {

constexpr int kParagraphFont = 0;
constexpr int kButtonFont = 1;
constexpr int kMedium = 0;
constexpr int kSemiBold = 1;
// Colours pack alpha in the top byte, then red, green and blue. All of these are opaque.
constexpr uint32_t kAccent = 0xfff2a44c;
constexpr uint32_t kAccentFill = 0xffd07e26;
constexpr uint32_t kTrack = 0xff433f3f;
constexpr uint32_t kPrimaryText = 0xffe5e2e2;
constexpr uint32_t kSecondaryText = 0xffa29c9c;
constexpr uint32_t kDimText = 0xff756e6e;
constexpr uint32_t kWhite = 0xffffffff;

// Chip colours of the presets, by preset index.
constexpr uint32_t kPresetColours[6] = {0xffd2c8c8, 0xffbe8cec, 0xff6ebae8, 0xfff0b06e, 0xffccbcb2, 0xff5a96f0};

// Words are the runs of bytes other than the space; a line takes words
// while it fits maxWidth, and a word too wide for any line stands alone on
// its own. emit(line, more) is called for every line, `more` telling
// whether text follows it.
template <typename Emit>
void WrapWords(std::string_view text, double size, double maxWidth, Emit&& emit)
{
    // A default Canvas serves only for measuring, so both wrapped-text functions split the text
    // with the same widths without needing a target.
    const Canvas measure;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        // Each space is skipped on its own, so runs of spaces collapse, and lines are rebuilt with
        // single spaces. Text made only of spaces emits nothing.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // find returns npos when no space follows, and min turns that into the end of the text.
        const size_t end = std::min(text.find(' ', i), text.size());
        const std::string_view word = text.substr(i, end - i);
        i = end;
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // An empty line takes the next word whatever its width, which is how a word too wide for
        // any line gets a line of its own.
        if (!line.empty() && measure.MeasureText(kParagraphFont, candidate, size) > maxWidth) {
            // When emit returns false the wrap stops, so a capped caller never measures the rest
            // of the text.
            if (!emit(line, true))
                return;
            line.assign(word);
        } else {
            line = std::move(candidate);
        }
    }
    // The last line goes out with more set to false. Its result is ignored because nothing
    // follows.
    if (!line.empty())
        emit(line, false);
}

} // namespace

// Returns y + drawn * lineHeight, the y below the last line drawn, so callers can stack what comes
// next. With maxLines at 0 or less nothing is drawn and y comes back unchanged.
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
    // Uses the same WrapWords and the same cap as DrawWrappedText, so for equal text, size, width
    // and maxLines this count equals the number of lines drawn.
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
    // These commands get the shadowed pill style in DrawButton instead of the flat rounded
    // rectangle.
    return id == kCmdAutoTrace || id == kCmdCloseChain || id == kCmdSmooth || id == kCmdReset ||
           id == kCmdJoinTips;
}

void Editor::DrawButton(Canvas& canvas, const EditorButton& b, bool hovered)
{
    const double s = uiScale;
    const double x = b.rect.x, y = b.rect.y, w = b.rect.width, h = b.rect.height;
    const bool view = IsViewButton(b.id);

    // Fill precedence is primary, then active, then hovered, then plain. The view style and then
    // the disabled shade override that choice, and a press darkens whichever fill won by 18%.
    uint32_t fill = b.primary ? (hovered ? 0xfff2a44cu : 0xffd07e26u)
                    : b.active ? 0xff965c2au
                    : hovered  ? 0xff534e4eu
                               : 0xff433f3fu;
    if (view)
        fill = hovered && b.enabled ? 0xf8443e3eu : 0xf02c2828u;
    else if (!b.enabled)
        fill = 0xff383434u;
    // The press shade needs both the press and the hover, so dragging off a pressed button
    // restores its normal fill.
    if (hovered && pressedControl == b.id)
        fill = LerpColor(fill, 0xff000000, 0.18);

    if (view) {
        // The shadow pill reaches one unit past each side and sits 2 units lower, ending 3 units
        // below the button. It is drawn first so the button covers it.
        canvas.FillRoundRect(x - s, y + 2.0 * s, w + 2.0 * s, h + s, h / 2.0 + s, 0x5a000000);
        canvas.FillRoundRect(x, y, w, h, h / 2.0, fill);
        canvas.StrokeRoundRect(x + 0.5, y + 0.5, w - 1.0, h - 1.0, h / 2.0, s,
                               hovered && b.enabled ? 0x46ffffffu : 0x26ffffffu);
    } else {
        canvas.FillRoundRect(x, y, w, h, 3.5 * s, fill);
        // A thin highlight along the top edge, inset by the corner radius and at least one pixel
        // high, marks enabled buttons that are not primary.
        if (b.enabled && !b.primary)
            canvas.FillRect(x + 3.5 * s, y, w - 7.0 * s, std::max(s, 1.0), b.active ? 0x22ffffffu : 0x10ffffffu);
    }
    if (b.active && !b.primary)
        canvas.StrokeRoundRect(x, y, w, h, view ? h / 2.0 : 3.5 * s, s, 0x96f2a44c);

    const uint32_t label = !b.enabled                        ? 0xff756e6eu
                           : view || b.active || b.primary   ? 0xffffffffu
                                                             : 0xffe5e2e2u;
    const int32_t kind = IconForCommand(b.id, b.active);
    // The icon slot shifts the label to the right. tx centres the label in the width left after
    // the slot. For example, w 100, slot 19 and tw 40 give tx = x + 19 + 41 / 2 = x + 39.5.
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
        // The icon is centred half a slot, plus 2 units, to the left of the label's start.
        DrawIcon(canvas, kind, tx - slot / 2.0 - 2.0 * s, y + h / 2.0, (view ? 16.0 : 14.0) * s, icon);
    }
    canvas.DrawText(kButtonFont, tx, y + h / 2.0 + 0.36 * f, text, f, label);
}

// ---- Value rows ---------------------------------------------------------------

bool Editor::IsValueRowActive(int32_t id) const
{
    // A row stays active while its slider is dragged or its value is typed, wherever the pointer
    // is. Otherwise it is active only when nothing is dragged and the pointer is over it. id 0
    // skips the first test.
    if (id != 0 && ((dragKind == kDragSlider && draggedSlider == id) || typedControl == id))
        return true;
    return dragKind == kDragNone && HitValueRow(pointer.x, pointer.y) == id;
}

bool Editor::PointerOnValue(int32_t id) const
{
    // The value text counts as hovered only while no drag is running.
    return dragKind == kDragNone && HitValueText(id, pointer.x, pointer.y);
}

void Editor::DrawParamRow(Canvas& canvas, int32_t id, const UiRect& r, const std::string& label, double position,
                          bool active, bool compact, bool centred)
{
    const double s = uiScale;
    const double line = std::max(s, 1.0);
    const double yl = r.y + (compact ? 12.0 : 13.0) * s;
    canvas.DrawText(kMedium, r.x, yl, label, 12.0 * s, kPrimaryText);

    if (id != 0 && id == typedControl) {
        const UiRect B = ValueBoxRect(id);
        canvas.FillRoundRect(B.x, B.y, B.width, B.height, 4.0 * s, 0xff1a1616);
        canvas.StrokeRoundRect(B.x, B.y, B.width, B.height, 4.0 * s, 1.2 * s, kAccent);
        const std::string unit = UnitSuffix(id);
        // e is the right edge that the typed text ends at. The text is right-aligned to it, and
        // the unit is drawn just past it.
        const double e = ValueTextRight(canvas, id);
        if (!unit.empty())
            canvas.DrawText(kSemiBold, e + 3.0 * s, B.y + 14.5 * s, unit, 12.0 * s, kDimText);
        // The clip keeps long typed text inside the box, cut at 70 by 20 scaled units.
        canvas.PushClip(B.x + 2.0 * s, B.y, 70.0 * s, 20.0 * s);
        const double tw = canvas.MeasureText(kSemiBold, typedText, 12.0 * s);
        // In replace mode the whole text is highlighted and no caret is drawn. Otherwise the caret
        // is drawn instead.
        if (replaceOnType && !typedText.empty())
            canvas.FillRect(e - tw - s, B.y + 3.0 * s, tw + 2.0 * s, 14.0 * s, 0xffac5c2c);
        canvas.DrawText(kSemiBold, e - tw, B.y + 14.5 * s, typedText, 12.0 * s, kWhite);
        if (!replaceOnType) {
            // The caret is clamped to 0..size so that the substring below stays within the text.
            const size_t c = size_t(std::clamp<int64_t>(caret, 0, int64_t(typedText.size())));
            // The caret's x is the width of the text before it, measured from the text's left edge
            // e - tw.
            const double before = canvas.MeasureText(kSemiBold, std::string_view(typedText).substr(0, c), 12.0 * s);
            canvas.FillRect(e - tw + before, B.y + 4.0 * s, std::max(1.2 * s, 1.0), 12.0 * s, kWhite);
        }
        canvas.PopClip();
    } else {
        const std::string v = ControlValueText(id);
        const double vw = canvas.MeasureText(kSemiBold, v, 12.0 * s);
        const bool onValue = PointerOnValue(id);
        // The value is right-aligned to the row and turns the accent colour when the row is active
        // or the value is hovered. A hovered value is also underlined.
        canvas.DrawText(kSemiBold, r.x + r.width - vw, yl, v, 12.0 * s, active || onValue ? kAccent : kSecondaryText);
        if (onValue)
            canvas.FillRect(r.x + r.width - vw, yl + 3.0 * s, vw, line, 0xc8f2a44c);
    }

    const double yt = r.y + (compact ? 22.0 : 27.0) * s;
    canvas.FillRoundRect(r.x, yt - 2.0 * s, r.width, 4.0 * s, 2.0 * s, kTrack);
    // NaN reads as the track's start.
    const double p = position > 0.0 ? std::min(position, 1.0) : 0.0;
    if (id == kCtlWeight) {
        // The weight row shows its scale, not a fill.
        const int32_t n = std::max(8, int32_t(std::min(std::ceil(r.width / (3.0 * s)), 4096.0)));
        for (int32_t j = 0; j < n; ++j) {
            const double x0 = r.x + r.width * j / n;
            const double x1 = r.x + r.width * (j + 1) / n;
            canvas.FillRect(x0, yt - 2.5 * s, x1 - x0 + 0.5, 5.0 * s, RampColour(std::min(1.0, (j + 0.5) / n)));
        }
    } else if (centred) {
        // The centred fill runs between the middle and p. For example, p 0.2 on a 200-wide row
        // starts at x + 40 and is 60 wide. It is never narrower than 2 scaled units.
        canvas.FillRoundRect(r.x + r.width * std::min(p, 0.5), yt - 2.0 * s, std::max(std::abs(p - 0.5) * r.width, 2.0 * s),
                             4.0 * s, 2.0 * s, kAccentFill);
        canvas.FillRect(r.x + r.width / 2.0 - 0.5 * s, yt - 4.5 * s, line, 9.0 * s, kSecondaryText);
    } else {
        // The plain fill starts at the left and is never narrower than 4 scaled units, so even 0
        // shows a stub.
        canvas.FillRoundRect(r.x, yt - 2.0 * s, std::max(r.width * p, 4.0 * s), 4.0 * s, 2.0 * s, kAccentFill);
    }
    // The knob sits at p along the track, whiter while the row is active.
    canvas.FillCircle(r.x + p * r.width, yt, (compact ? 6.0 : 7.0) * s, active ? kWhite : 0xffece6e6);
}

// ---- Chips and section headers --------------------------------------------------

void Editor::DrawChipGroup(Canvas& canvas, const UiRect& g, int32_t baseId, int32_t first, int32_t count,
                           int32_t selected, bool palette)
{
    const double s = uiScale;
    canvas.FillRoundRect(g.x - 4.0 * s, g.y - 4.0 * s, g.width + 8.0 * s, g.height + 8.0 * s, 5.0 * s, 0xff262424);
    // The running dot shows only while live and the test motion is not the drag motion.
    const bool running = live && testMotion != kMotionDrag;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = first + i;
        const int32_t id = baseId + k;
        const EditorButton* chip = nullptr;
        // Chips are looked up in buttons by id, and the last match wins. An id with no button is
        // skipped, so count may cover chips that have no rectangle.
        for (const EditorButton& b : buttons)
            if (b.id == id)
                chip = &b;
        if (!chip)
            continue;
        const UiRect& c = chip->rect;
        const bool sel = selected == k;
        const bool hov = hoveredControl == id;
        if (sel) {
            canvas.FillRoundRect(c.x, c.y + s, c.width, c.height - 2.0 * s, 3.0 * s, 0xff7c522e);
            canvas.FillRoundRect(c.x, c.y + 7.0 * s, 3.0 * s, c.height - 14.0 * s, 1.5 * s, kAccent);
        } else if (hov) {
            canvas.FillRoundRect(c.x, c.y + s, c.width, c.height - 2.0 * s, 4.0 * s, 0xff3e3a3a);
        }
        // Chips under 140 scaled units wide use smaller icon and text offsets and sizes.
        const bool narrow = c.width < 140.0 * s;
        const double ix = c.x + (narrow ? 16.0 : 22.0) * s;
        const double iy = c.y + c.height / 2.0;
        const double iz = (narrow ? 15.0 : 17.0) * s;
        if (palette) {
            // Palette indices outside the six presets draw no icon, only the label.
            if (k >= 0 && k < 6) {
                const uint32_t colour = kPresetColours[k];
                // A chip that is neither selected nor hovered keeps its preset colour but with
                // alpha 0xc8.
                DrawPresetIcon(canvas, k, ix, iy, iz, sel || hov ? colour : (colour & 0xffffffu) | 0xc8000000u);
            }
        } else {
            DrawTestMotionIcon(canvas, k, ix, iy, iz, sel ? kWhite : kSecondaryText);
        }
        const double tx = c.x + (narrow ? 30.0 : 42.0) * s;
        const double size = (narrow ? 12.0 : 12.5) * s;
        // The label is elided to the space between tx and 4 units short of the chip's right edge.
        const std::string label = canvas.ElideText(kSemiBold, chip->label, size, c.x + c.width - tx - 4.0 * s);
        canvas.DrawText(kSemiBold, tx, c.y + c.height / 2.0 + 4.5 * s, label, size, sel ? kWhite : kPrimaryText);
        if (!palette && sel && running)
            canvas.FillCircle(c.x + c.width - 14.0 * s, c.y + c.height / 2.0, 3.5 * s, 0xff3080ff);
    }
}

void Editor::DrawSectionHeader(Canvas& canvas, double x, double width, double y, const std::string& title,
                               const std::string& rightLabel, uint32_t rightColour)
{
    const double s = uiScale;
    // DrawText's result is used as the title's width when placing the rule after it.
    const double a = canvas.DrawText(kSemiBold, x, y, title, 10.5 * s, kDimText);
    double f = 0.0;
    if (!rightLabel.empty()) {
        const double rw = canvas.MeasureText(kSemiBold, rightLabel, 10.5 * s);
        canvas.DrawText(kSemiBold, x + width - rw, y, rightLabel, 10.5 * s, rightColour);
        f = 8.0 * s + rw;
    }
    // The rule runs from 8 units past the title to 8 units before the right label. For example, x
    // 0, width 200, a 50 and rw 40 give a span of 144 - 58 = 86. It is skipped when the two labels
    // meet.
    const double span = (x + width - f) - (x + a + 8.0 * s);
    if (span > 0.0)
        canvas.FillRect(x + a + 8.0 * s, y - 3.5 * s, span, std::max(s, 1.0), 0xff433e3e);
}

} // namespace zub

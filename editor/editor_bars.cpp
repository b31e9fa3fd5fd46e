// The bars of the editor window and the mode title of its view.
//
// DrawPanels paints all of the chrome in one pass: the top bar (badge,
// product word, layer name, key hints), the two side panels
// (editor_panels.cpp), the bottom bar (Fit, the status line, OK and Cancel
// or the discard question). It reads the editor and changes nothing; the
// paint pipeline calls it whenever PanelHash changes, so whatever it shows
// must be among the hash's inputs.
#include "editor/editor.h"

#include "common/presets.h"

#include <algorithm>
#include <string>

namespace zub {

namespace {

// Picks the mode title, subtitle and hint line from the editor's flags, and lays out both bars
// with fixed offsets multiplied by uiScale. ModeTitle and KeyHints each walk a chain of flags in
// priority order, so when several flags are set the first matching branch wins; the two chains
// differ in that Paint Weights has a title but no hint line. StatusWarns picks the status colour.
// FitText drops any text whose elided form still overflows. DrawPanels paints in layers: bars,
// side panels, bottom-bar buttons and status, then the discard buttons last.
constexpr uint32_t kToolTitle = 0xfff6ac48;
constexpr uint32_t kLiveTitle = 0xff2173ff;
constexpr uint32_t kSetupTitle = 0xffdad6d6;
constexpr uint32_t kBarFill = 0xff252323;
constexpr uint32_t kBarRule = 0xff181616;
constexpr uint32_t kPill = 0xff433f3f;
constexpr uint32_t kBadge = 0xff2173ff;
constexpr uint32_t kPrimaryText = 0xffe5e2e2;
constexpr uint32_t kSecondaryText = 0xffa29c9c;
constexpr uint32_t kWarningText = 0xff78c4ff;
// Font selectors passed to every Canvas text call in this file.
constexpr int kMedium = 0;
constexpr int kSemiBold = 1;

// Shown in place of StatusText whenever discardOpen is set; discardOpen alone also makes
// StatusWarns true, so the question is always drawn in the warning colour.
const char* const kDiscardQuestion = "You have unsaved changes (rig or physics). Discard them?";

// " · Hair"; nothing for Custom.
std::string PresetSuffix(int32_t preset)
{
    // Negative indices and indices at or past kDynamicsPresetCount fall back to row 0, which gives
    // no suffix, just as Custom does; e.g. presetIndex 9 gives an empty string and never reads
    // past the table.
    const int32_t row = preset >= 0 && preset < kDynamicsPresetCount ? preset : 0;
    return row == 0 ? std::string() : std::string(" \xC2\xB7 ") + kDynamicsPresets[row].name;
}

// The text elided to maxWidth; nothing at all when not even the ellipsis
// fits, so a very narrow window shows no stray "…" over its neighbours.
std::string FitText(const Canvas& canvas, int font, const std::string& text, double size, double maxWidth)
{
    // ElideText can still return something wider than maxWidth when even the ellipsis does not
    // fit, so the result is measured again; with maxWidth clamped to 0 by a caller, any non-empty
    // result is cleared.
    std::string shown = canvas.ElideText(font, text, size, maxWidth);
    if (canvas.MeasureText(font, shown, size) > maxWidth)
        shown.clear();
    return shown;
}

} // namespace

// Branches run in priority order: mesh tools, Paint Weights, chain tools, test motion, live,
// setup. For example, editMesh with paintWeights still reads EDIT MESH. Both out-parameters may be
// null, and only the title is returned.
std::string Editor::ModeTitle(std::string* subtitle, uint32_t* colour) const
{
    std::string title, sub;
    uint32_t c = kToolTitle;
    if (editMesh && creatingMesh) {
        title = "CREATE MESH";
        sub = "Click around the object, or Auto Trace";
    } else if (editMesh) {
        title = "EDIT MESH";
        sub = "Drag a point, click an outline to add one";
    } else if (paintWeights) {
        title = "PAINT WEIGHTS";
        sub = "Drag to hold parts still \xC2\xB7 right-drag: moves again";
    } else if (chainMode == kChainToolEdit) {
        // An anchor is a chain with exactly one pin; the bounds check makes an out-of-range
        // activeChain fall back to the CHAIN wording instead of indexing past chains.
        const bool anchor =
            activeChain >= 0 && activeChain < int32_t(chains.size()) && chains[size_t(activeChain)].pins.size() == 1;
        // Numbers shown are one-based: activeChain 0 shows as 1, and 7 as 8; widening to int64_t
        // keeps the +1 from overflowing at the int32_t maximum.
        title = (anchor ? "EDIT ANCHOR " : "EDIT CHAIN ") + std::to_string(int64_t(activeChain) + 1);
        sub = "Drag a pin, click to add one at the tip";
    } else if (chainMode == kChainToolCreate) {
        title = "CREATE CHAIN";
        sub = "Click from the root to the tip";
    } else if (live && testMotion != kMotionDrag) {
        title = "TEST";
        sub = TestMotionName(testMotion) + PresetSuffix(presetIndex);
        c = kLiveTitle;
    } else if (live) {
        title = "LIVE";
        sub = "Drag the layer" + PresetSuffix(presetIndex);
        c = kLiveTitle;
    } else {
        title = "SETUP";
        c = kSetupTitle;
        // The subtitle names the first thing missing: chains, then pins on the mesh, then
        // triangles; it is empty only when chains exist, no pin is off the mesh and the mesh has
        // triangles.
        sub = chains.empty()              ? "Create a chain to start"
              : CountPinsOffMesh() > 0    ? "Pins off the mesh"
              : triangles.empty()         ? "No mesh"
                                          : "";
    }
    if (subtitle)
        *subtitle = sub;
    if (colour)
        *colour = c;
    return title;
}

std::string Editor::KeyHints() const
{
    // Paint Weights has no line of its own: the rows below it decide.
    if (editMesh && creatingMesh)
        return "Click: add point   First point / Enter: close the mesh   Backspace: remove a point   Esc: cancel   "
               "Wheel: zoom";
    if (editMesh)
        return "Drag point: move   Click outline: add point   Right-click: remove point   Enter / E: done   "
               "Wheel: zoom";
    if (chainMode == kChainToolCreate)
        return "Click: add pin   Last pin / Enter: finish   Ctrl+click: another chain   Right-click: delete pin   "
               "Esc: cancel";
    if (chainMode == kChainToolEdit)
        return "Drag pin: move   Click: add at the tip   Shift+click line: insert   Right-click: delete pin   "
               "Enter: done";
    // Wind and Underwater are tested before the general test-motion row, so they must stay above
    // it or they would get the "take over" line.
    if (live && (testMotion == kMotionWind || testMotion == kMotionUnderwater))
        return "Test motion running   Drag: move the layer through it   R: put back   T / Esc: stop   Wheel: zoom";
    if (live && testMotion != kMotionDrag)
        return "Test motion running   Drag: take over   T / Esc: stop   Wheel: zoom";
    if (live)
        return "Drag: move the layer   Shift+drag: turn   Click: select   R: put back   N: create chain   "
               "Wheel: zoom";
    return "Click: select   N: create chain   E: edit selection   Delete: delete selection   Wheel: zoom   "
           "Space/middle drag: pan";
}

// A message warns only while statusSeconds is positive, so an expired message falls back to the
// secondary colour; pins off the mesh warn even when no message is counting down.
bool Editor::StatusWarns() const
{
    return discardOpen || CountPinsOffMesh() > 0 || (!statusText.empty() && statusSeconds > 0.0);
}

void Editor::DrawPanels(Canvas& canvas)
{
    const double s = uiScale;
    const double W = clientWidth;
    // c is the top bar's vertical centre; every top-bar item is placed relative to it.
    const double c = topBarRect.height / 2.0;

    // Top bar.
    canvas.FillRect(topBarRect.x, topBarRect.y, topBarRect.width, topBarRect.height, kBarFill);
    // The rule sits on the top bar's last row and spans the whole client width; at scale 1 with a
    // 46-pixel bar, that is row 45.
    canvas.FillRect(0.0, topBarRect.height - 1.0, W, 1.0, kBarRule);
    canvas.FillRoundRect(16.0 * s, c - 11.0 * s, 34.0 * s, 22.0 * s, 5.0 * s, kBadge);
    const std::string badge = "{WF}";
    const double badgeWidth = canvas.MeasureText(kSemiBold, badge, 11.5 * s);
    canvas.DrawText(kSemiBold, 16.0 * s + (34.0 * s - badgeWidth) / 2.0, c + 4.2 * s, badge, 11.5 * s, 0xffffffff);
    // DrawText returns the drawn advance, which places the next item: the second word starts 8
    // scaled pixels after the first, and the pill starts 14 after the second.
    const double a = canvas.DrawText(kSemiBold, 60.0 * s, c + 5.5 * s, "Corvintallish", 15.0 * s, kPrimaryText);
    const double b = canvas.DrawText(kMedium, 60.0 * s + a + 8.0 * s, c + 5.5 * s, "Rig Editor", 15.0 * s,
                                     kSecondaryText);
    if (!input.layerName.empty()) {
        // The name is elided to 22% of the window width, but never below an unscaled 40 pixels;
        // e.g. at W = 1280 the cap is 281.6.
        const std::string name = canvas.ElideText(kMedium, input.layerName, 12.5 * s, std::max(0.22 * W, 40.0));
        const double tw = canvas.MeasureText(kMedium, name, 12.5 * s);
        const double p = 60.0 * s + a + 8.0 * s + b + 14.0 * s;
        // The pill is the text width plus 8 scaled pixels of padding on each side, with a radius
        // of half its height.
        canvas.FillRoundRect(p, c - 11.0 * s, tw + 16.0 * s, 22.0 * s, 11.0 * s, kPill);
        canvas.DrawText(kMedium, p + 8.0 * s, c + 4.5 * s, name, 12.5 * s, kPrimaryText);
    }
    // Hints get at most half the window less 20 scaled pixels and are right-aligned 16 pixels from
    // the edge; at W = 40 and scale 1 the limit is max(0, 0) = 0, so nothing is drawn.
    const std::string hints = FitText(canvas, kMedium, KeyHints(), 11.5 * s, std::max(W / 2.0 - 20.0 * s, 0.0));
    if (!hints.empty())
        canvas.DrawText(kMedium, W - 16.0 * s - canvas.MeasureText(kMedium, hints, 11.5 * s), c + 4.0 * s, hints,
                        11.5 * s, kSecondaryText);

    DrawPhysicsPanel(canvas);
    DrawRigPanel(canvas);

    // Bottom bar.
    const UiRect& bar = bottomBarRect;
    canvas.FillRect(bar.x, bar.y, bar.width, bar.height, kBarFill);
    canvas.FillRect(0.0, bar.y, W, 1.0, kBarRule);
    // Fit is drawn in every state; OK and Cancel are skipped while the question is open, because
    // Discard and Keep editing are drawn in their place after the status text.
    for (const EditorButton& button : buttons)
        if (button.id == kCmdFitView || (!discardOpen && (button.id == kCmdOk || button.id == kCmdCancel)))
            DrawButton(canvas, button, hoveredControl == button.id);
    // The status text starts at x 130 and gets the window width less 382 scaled pixels; at W = 300
    // this is max(-82, 0) = 0, so FitText returns nothing.
    const std::string status =
        FitText(canvas, kMedium, discardOpen ? std::string(kDiscardQuestion) : StatusText(), 12.5 * s,
                std::max(W - 382.0 * s, 0.0));
    canvas.DrawText(kMedium, 130.0 * s, bar.y + bar.height / 2.0 + 4.5 * s, status, 12.5 * s,
                    StatusWarns() ? kWarningText : kSecondaryText);
    if (discardOpen)
        for (const EditorButton& button : buttons)
            if (button.id == kCmdDiscard || button.id == kCmdKeepEditing)
                DrawButton(canvas, button, hoveredControl == button.id);
}

} // namespace zub

// The status line: one sentence in the bottom bar that explains whatever
// matters most at the moment. A message an action left wins, then what
// blocks OK, the open value field, the value control or button under the
// pointer, and last what the current mode expects. StatusText changes
// nothing; the panels hash its text, so a new text repaints them.
#include "editor/editor.h"

#include "common/presets.h"

#include <cmath>

namespace zub {

namespace {

// Test motion texts by motion id; HoveredControlText reads an entry only for ids at kMotionSlide
// or above, so the empty first entry is never shown.
const char* const kTestChipTexts[] = {
    "",
    "Slide: the layer slides to the side and back.",
    ("Wind: the Forces preset Wind, waves running down the chains (as in the comp with Forces Preset: Wind); drag "
     "the layer too."),
    "Underwater: the Forces preset Underwater, a long slow undulation (as in the comp); drag the layer through it.",
    "Shake: short hard shakes, like an impact or a camera hit.",
};

// Decimal text for the counts and one-based numbers in the messages.
std::string Number(int64_t n) { return std::to_string(n); }

// The disabled button with this id under the point, if any.
bool OverDisabled(const Editor& e, int32_t id)
{
    // Every button with the id is checked, so any disabled match under the pointer counts.
    for (const EditorButton& b : e.buttons)
        if (b.id == id && !b.enabled && b.rect.Contains(e.pointer.x, e.pointer.y))
            return true;
    return false;
}

// Bounds check before indexing chains; it also turns away -1, which stands for no chain.
bool ValidChain(const Editor& e, int32_t c) { return c >= 0 && c < int32_t(e.chains.size()); }

// What the value control under the pointer (or being dragged) explains;
// empty to go on with the next group.
std::string ValueControlText(const Editor& e)
{
    // When no drag is on, the row under the pointer decides. During a slider drag the dragged
    // slider decides, so its text stays even off the row; any other drag leaves id 0 and an empty
    // result.
    const bool noDrag = e.dragKind == kDragNone;
    int32_t id = 0;
    if (noDrag)
        id = e.HitValueRow(e.pointer.x, e.pointer.y);
    else if (e.dragKind == kDragSlider)
        id = e.draggedSlider;
    switch (id) {
    case 0: return {};
    case kCtlWeight:
        return "Weight: what a stroke paints. 0% holds the points still (they go only as the layer and its root "
               "nulls carry them), 100% lets them swing fully.";
    case kCtlBrushSize: return "Brush size: the brush's width in layer pixels ([ and ] change it while you paint).";
    case kCtlStrength:
        return "Strength: how far one stroke goes toward the Weight (100%: all the way; lower builds up stroke by "
               "stroke).";
    // These three explain only their value text, and only when no drag is on; elsewhere on the row
    // the empty text passes on to the next group.
    case kCtlTriangles:
    case kCtlExpansion:
    case kCtlOutlineDetail:
        return noDrag && e.HitValueText(id, e.pointer.x, e.pointer.y) ? "Click to type a value." : "";
    default: break;
    }
    // Physics sliders take one id each from kCtlPhysics up; the tooltip comes from the parameter
    // table, and the typing hint is added only when no drag is on.
    if (id >= kCtlPhysics && id < kCtlPhysics + kDynamicsParamCount)
        return std::string(kDynamicsParams[id - kCtlPhysics].tooltip) +
               (noDrag ? " Drag, or click the value to type one." : "");
    return {};
}

// What the enabled control under the pointer explains; empty for a
// control that leaves the line to the mode.
std::string HoveredControlText(const Editor& e)
{
    // hoveredControl packs a command and an index. Chips and list rows are matched on the decoded
    // command, single buttons on the whole id.
    const int32_t m = e.hoveredControl;
    const CommandRef ref = DecodeCommand(m);
    const int32_t i = ref.index;
    const bool noDrag = e.dragKind == kDragNone;
    // Chip 0 is Custom, which has no entry with a description in the preset table.
    if (ref.command == kCmdPresetChip && i == 0)
        return "Custom: your own values, as the sliders have them. OK applies them to Effect Controls.";
    if (ref.command == kCmdPresetChip)
        return std::string(kDynamicsPresets[i].name) + ": " + kDynamicsPresets[i].description +
               ". Sets the sliders below (on OK, Effect Controls too).";
    if (ref.command == kCmdTestChip && i >= kMotionSlide)
        return kTestChipTexts[i];
    // Pin counts are shown only when the button can act, e.g. 4 pins become DividedPinCount's
    // total; otherwise the code goes on to the disabled-button check below.
    if (m == kCmdDivideChain) {
        if (const int32_t c = e.CanDivideChain(); c >= 0) {
            const int64_t n = int64_t(e.chains[size_t(c)].pins.size());
            return "Divide Chain " + Number(c + 1) + ": a new pin in the middle of every bone (" + Number(n) +
                   " pins become " + Number(e.DividedPinCount(c)) +
                   "), so it bends more smoothly. Press again to divide further.";
        }
    }
    // A joined chain offers Separate Tips, otherwise the tip FindTipMeet finds offers Join Tips;
    // the numbers are one-based with the lower first, so t 2 and u 0 read Chain 1 and Chain 3.
    if (m == kCmdJoinTips) {
        if (const int32_t t = e.JoinTarget(); t >= 0) {
            const int32_t partner = e.JoinedPartner(t);
            const int32_t u = partner >= 0 ? partner : e.FindTipMeet(t);
            if (u >= 0) {
                const std::string pair =
                    "Chain " + Number(std::min(t, u) + 1) + " and Chain " + Number(std::max(t, u) + 1);
                return partner >= 0 ? "Separate Tips: " + pair + " swing from their own roots again, each tip free."
                                    : "Join Tips: " + pair +
                                          " swing as one chain held at both roots, like a rope or a garland held "
                                          "at both ends.";
            }
        }
    }
    // Over a disabled Divide Chain, CheckDivideChain supplies the reason it cannot act.
    if (noDrag && OverDisabled(e, kCmdDivideChain))
        return e.CheckDivideChain();
    if (m == kCmdPaintWeights)
        return e.paintWeights ? "Done painting weights (Enter)."
                              : "Paint Weights (W): paint where the layer should move less with the physics, as "
                                "Spine paints weights.";
    if (m == kCmdCreateChain)
        return e.chainMode == kChainToolCreate ? "Finish the chain being placed."
                                               : "Create Chain: click on the layer from the root toward the tip.";
    if (noDrag && OverDisabled(e, kCmdPaintWeights))
        return "Paint Weights needs a mesh: Create Mesh draws one or traces the layer (Auto Trace).";
    if (m == kCmdDelete)
        return "Delete what is selected (Ctrl+Z brings it back).";
    if (m == kCmdEdit)
        return e.editMesh || e.chainMode != kChainToolNone ? "Done editing." : "Edit what is selected.";
    if (ref.command == kCmdSelectMesh)
        return "Mesh " + Number(i + 1) + ": click to select it (it lights up in the view); Edit Mesh or its x below.";
    if (ref.command == kCmdSelectChain)
        return "Click to select the chain; Edit Chain then edits its pins.";
    // The fold and unfold headers are one contiguous id range, from kCmdGroupLayer to
    // kCmdGroupMeshes.
    if (m >= kCmdGroupLayer && m <= kCmdGroupMeshes)
        return "Click to fold or unfold.";
    // A one-pin chain is called an Anchor here, as in the idle and Create Chain texts.
    if (ref.command == kCmdChainEye && ValidChain(e, i))
        return std::string(e.IsChainVisible(i) ? "Hide " : "Show ") +
               (e.chains[size_t(i)].pins.size() == 1 ? "Anchor " : "Chain ") + Number(i + 1) +
               " in the view (hidden, it still works and moves with the physics).";
    if (ref.command == kCmdMeshEye)
        return std::string(e.IsMeshVisible(i) ? "Hide " : "Show ") + "Mesh " + Number(i + 1) +
               "'s wireframe in the view (the layer itself stays).";
    if (m == kCmdMeshesEye)
        return "Show or hide all the meshes' wireframes in the view (M).";
    if (m == kCmdChainsEye)
        return "Show or hide all the chains in the view.";
    // Empty lets StatusText go on to the text for the current mode.
    return {};
}

std::string PaintWeightsText(const Editor& e)
{
    // Reset and Smooth explain themselves while hovered. During a stroke the line reports the
    // brush in use; otherwise it shows the key summary.
    const int32_t m = e.hoveredControl;
    if (m == kCmdReset)
        return e.HasPaintedWeights() ? "Reset: every point moves fully again (Ctrl+Z brings the weights back)."
                                     : "Reset: no weights are painted.";
    if (m == kCmdSmooth)
        return "Smooth: softens the painted weights over the whole mesh, so held and moving parts blend (press again "
               "for more).";
    if (e.dragKind == kDragStroke) {
        if (e.brushKind == kBrushSmooth)
            return "Smoothing the weights under the brush.";
        // Restore paints 100%; other brushes show weightValue as a rounded percent, e.g. 0.374
        // gives 37, and only exactly 0 or 100 gets a note in brackets.
        const int64_t w = e.brushKind == kBrushRestore ? 100 : int64_t(std::round(100.0 * e.weightValue));
        return "Painting " + Number(w) + "%" +
               (w == 0     ? " (held still)"
                : w == 100 ? " (moves fully)"
                           : "") +
               ", " + Number(int64_t(std::round(100.0 * e.brushStrength))) + "% strength. Esc undoes the stroke.";
    }
    return "Drag paints the Weight (0%: held still) \xC2\xB7 right-drag: moves again \xC2\xB7 Shift+drag: smooth "
           "\xC2\xB7 [ ] brush size \xC2\xB7 Enter: done";
}

std::string EditMeshText(const Editor& e)
{
    // While an outline point is dragged after an error, the error stays on the line.
    if (e.dragKind == kDragOutlinePoint && !e.dragError.empty())
        return e.dragError + " The point stays where the mesh still works.";
    // When editing existing meshes, a coverage report outranks the summary, which counts points
    // over every outline.
    if (!e.creatingMesh) {
        if (e.coverage > 0.0)
            return e.CoverageMessage();
        if (e.meshes.empty())
            return "No mesh: Create Mesh draws one or traces the layer (Auto Trace).";
        int64_t points = 0;
        for (const Ring& ring : e.outlines)
            points += int64_t(ring.size());
        const int64_t k = int64_t(e.meshes.size());
        return "Edit Mesh \xC2\xB7 " + Number(k) + (k == 1 ? " mesh, " : " meshes, ") + Number(points) +
               " points: drag a point, click an outline to add one, right-click to remove one. Enter: done.";
    }
    if (e.hoveredControl == kCmdAutoTrace)
        return "Auto Trace: the mesh traced around the layer's visible pixels (in place of the meshes there are).";
    // After the first point, the count and how to close the mesh; before it, the text on how to
    // start.
    if (const int64_t q = int64_t(e.newMeshPoints.size()); q >= 1)
        return Number(q) + (q == 1 ? " point" : " points") +
               ": keep clicking around the object; click the first point (or press Enter) to close the mesh. "
               "Backspace removes the last point, Esc cancels.";
    return "Create Mesh: click around the object to place its points, or Auto Trace the layer. Esc cancels.";
}

std::string CreateChainText(const Editor& e)
{
    // activeChain can be invalid before the first pin; n is then 0, and the Close Chain and
    // last-pin texts need n above 0.
    const int32_t c = e.activeChain;
    const bool valid = ValidChain(e, c);
    const int64_t n = valid ? int64_t(e.chains[size_t(c)].pins.size()) : 0;
    if (e.hoveredControl == kCmdCloseChain && n > 0)
        return n == 1 ? "Close Chain: keep this one pin as an anchor (it holds the layer still there)."
                      : "Close Chain: finish the chain, as a click on its last pin does; then drag the layer to try "
                        "it.";
    const PinRef h = e.hoveredPin;
    // Hovering the last pin of the chain being placed says a click finishes it, or for a single
    // pin keeps it as an anchor.
    if (valid && h.chain == c && n > 0 && h.pin == n - 1)
        return n == 1 ? "Click this pin again to keep it as an anchor (it holds the layer still there)."
                      : "Click this pin again to finish the chain.";
    // CanJoinToTip decides whether the hovered pin is a tip the new chain may end on.
    if (e.CanJoinToTip(h.chain, h.pin))
        return "Click: Chain " + Number(c + 1) + " ends here, on Chain " + Number(h.chain + 1) +
               "'s tip, joined to it (the two swing as one chain held at both roots).";
    if (valid) {
        const std::string name = "Chain " + Number(c + 1) + " \xC2\xB7 ";
        // While Shift is held, the snapping rule replaces the pin count.
        if (e.modifiers.shift)
            return name + "Shift: the next pin snaps to 15\xC2\xB0 steps, or straight on along the chain.";
        return name + Number(n) + (n == 1 ? " pin" : " pins") +
               ": keep clicking toward the tip (Shift: straight); click the last pin again (or Enter, or Close Chain "
               "below) to finish. Ctrl+click starts another chain, Esc cancels.";
    }
    return "Create Chain: click on the layer to place the root (it stays fixed to the layer), then toward the tip. "
           "Esc cancels.";
}

std::string IdleText(const Editor& e)
{
    // Live test motions come before the selection; Wind and Underwater name their preset, and the
    // other motions apart from Drag share one text.
    if (e.live && e.testMotion == kMotionWind)
        return "Wind (Forces preset): waves run down the chains as in the comp. Drag the layer to see it in the wind.";
    if (e.live && e.testMotion == kMotionUnderwater)
        return "Underwater (Forces preset): a long, slow undulation as in the comp. Drag the layer through it.";
    if (e.live && e.testMotion != kMotionDrag)
        return "Test motion: the layer moves in this window only. In the comp, your own animation drives the physics.";
    // A selected chain comes before a selected mesh, which comes before the hints that depend on
    // chains existing.
    if (const int32_t k = e.selectedChain; ValidChain(e, k))
        return std::string(e.chains[size_t(k)].pins.size() == 1 ? "Anchor " : "Chain ") + Number(k + 1) +
               " selected: Edit Chain (E) edits its pins, Delete Chain removes it. Drag the layer to try the physics.";
    if (e.selectedMesh >= 0)
        return "Mesh " + Number(e.selectedMesh + 1) +
               " selected: Edit Mesh (E) edits its outline, Delete Mesh removes it.";
    if (e.chains.empty())
        return "Create Chain (on the right, or N): click on the layer from the root toward the tip.";
    // With chains but nothing selected, the drag hint appears only while the preview runs.
    if (e.live)
        return "Drag the layer: the chains swing with the physics on the left. Shift+drag turns it, double-click or R "
               "puts it back; a click selects.";
    return "Click a chain or a mesh to select it; Create Chain adds a chain.";
}

} // namespace

// Answers in a fixed order: a message left by an action, then a trace error while no triangles
// exist, then pins off the mesh, then an open typed field, then the control under the pointer,
// then the mode. The first text that is not empty wins, so a message hides everything below it
// until it is cleared.
std::string Editor::StatusText() const
{
    // Messages and problems.
    if (!statusText.empty())
        return statusText;
    // traceError counts only while there are no triangles; once a mesh exists, it is passed over.
    if (!traceError.empty() && triangles.empty())
        return traceError;
    // Pins off the mesh come before any hover text, e.g. 2 gives "2 pins are off the mesh".
    if (const int32_t n = CountPinsOffMesh(); n >= 1)
        return Number(n) + (n == 1 ? " pin is" : " pins are") + " off the mesh (red): drag onto the layer or delete.";
    if (typedControl != 0)
        return "Type a value: Enter sets it (Tab: on to the next one), Esc leaves it as it was.";

    // The control under the pointer.
    if (std::string text = ValueControlText(*this); !text.empty())
        return text;
    if (std::string text = HoveredControlText(*this); !text.empty())
        return text;

    // The mode.
    if (paintWeights)
        return PaintWeightsText(*this);
    if (editMesh)
        return EditMeshText(*this);
    if (chainMode == kChainToolCreate)
        return CreateChainText(*this);
    // Edit Chain needs a valid activeChain; without one, the idle text is shown instead.
    if (chainMode == kChainToolEdit && ValidChain(*this, activeChain))
        return "Edit Chain " + Number(activeChain + 1) +
               ": drag a pin (Shift: snaps straight), click on the layer to add one at the tip, Shift+click the line "
               "to insert, right-click (or Delete) to remove. Enter: done.";
    return IdleText(*this);
}

} // namespace zub

/*
 * Checks the single status line the editor shows, which StatusText() picks by a ranked list of
 * rules. Each case in the table starts a fresh editor over the same grid scene, changes tools,
 * state or the pointer, and expects exactly one string back. The groups run from the strongest
 * rule down: errors and off-mesh pins, typing, value controls, the hovered button, then the Paint
 * Weights, Edit Mesh, Create Chain and Edit Chain tools, and last the idle hints. A second test
 * shows that a timed message from SetStatus hides every rule until statusText is cleared.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace zub {
namespace {

using testing::EditorDriver;
using testing::GridInput;

// Searches from the back, so if two laid-out buttons share an id, the later one in the list wins.
// It returns null when no button has the id; Hover and several cases dereference the result
// unchecked, so they may only name buttons the current layout shows.
const EditorButton* Find(const Editor& e, int32_t id)
{
    for (auto it = e.buttons.rbegin(); it != e.buttons.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

// The pointer over the middle of a laid-out control or rectangle.
void PointAt(Editor& e, const UiRect& r) { e.pointer = {r.x + r.width / 2, r.y + r.height / 2}; }

// Sets both the pointer and hoveredControl, as a real hover would; some cases below set only one
// of the two to test that route alone.
void Hover(Editor& e, int32_t id)
{
    PointAt(e, Find(e, id)->rect);
    e.hoveredControl = id;
}

// A 100 x 100 grid mesh; chain 1 of three pins down the left, anchor 2, and
// chains 3 and 4 whose tips meet at (80, 50).
EditorInput Scene()
{
    // Chain indices 0 to 3 show in the texts as Chain 1, Anchor 2 (a single pin), Chain 3 and
    // Chain 4, so the next chain created is Chain 5. The meeting tips of chains 3 and 4 raise the
    // opening hint that AMessageHidesEverythingUntilItEnds checks.
    return GridInput(4, {{{10, 10}, {10, 40}, {10, 70}}, {{50, 90}}, {{30, 50}, {80, 50}}, {{90, 10}, {80, 50}}});
}

// The cases are grouped by rule, strongest first, so each setup turns on its own rule while every
// weaker rule that Scene() alone would trigger (such as the idle hint) stays below it.
TEST(EditorStatus, RulesInOrder)
{
    using Setup = std::function<void(Editor&)>;
    // name labels failures through SCOPED_TRACE, setup changes a freshly opened editor, and text
    // is the exact string StatusText() must return.
    struct Case {
        const char* name;
        Setup setup;
        std::string text;
    };
    // The separator placed between the parts of the multi-part hints; the expected strings are
    // built around it so that they match byte for byte.
    const std::string dot = "\xC2\xB7";
    const Case cases[] = {
        // Messages and problems.
        {"trace_error_without_mesh",
         [](Editor& e) {
             // The trace error is shown word for word, ahead of anything the emptied mesh would
             // say.
             e.traceError = "The layer has no visible pixels on this frame.";
             e.triangles.clear();
         },
         "The layer has no visible pixels on this frame."},
        {"one_pin_off",
         [](Editor& e) {
             // (500, 500) lies far outside the 100 x 100 mesh, so this pin counts as off it; with
             // one pin the text uses the singular.
             e.chains[0].pins.push_back({500, 500});
         },
         "1 pin is off the mesh (red): drag onto the layer or delete."},
        {"three_pins_off",
         [](Editor& e) {
             // Three distinct points, 500 to 502 on x, so all three count; the text switches to
             // the plural.
             for (int32_t k = 0; k < 3; ++k)
                 e.chains[0].pins.push_back({500.0 + k, 500});
         },
         "3 pins are off the mesh (red): drag onto the layer or delete."},
        {"typing_ignores_hover",
         [](Editor& e) {
             // Typing into a physics value outranks the hovered Paint Weights button, so the
             // typing hint wins.
             e.BeginTyping(kCtlPhysics);
             Hover(e, kCmdPaintWeights);
         },
         "Type a value: Enter sets it (Tab: on to the next one), Esc leaves it as it was."},

        // Value controls.
        {"weight",
         [](Editor& e) {
             // Turning Paint Weights on gives toolSliderRects[0] to the Weight slider; with it off
             // the same rect belongs to the triangles control (see triangles_value_text).
             e.SetPaintWeights(true);
             PointAt(e, e.toolSliderRects[0]);
         },
         "Weight: what a stroke paints. 0% holds the points still (they go only as the layer and its root nulls carry "
         "them), 100% lets them swing fully."},
        {"brush_size",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // Slider 1 is the brush size while Paint Weights is on.
             PointAt(e, e.toolSliderRects[1]);
         },
         "Brush size: the brush's width in layer pixels ([ and ] change it while you paint)."},
        {"strength_dragged",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // While a slider is dragged its text stays up even with the pointer at (-50, -50),
             // off every control: the dragged control decides, not the pointer.
             e.dragKind = kDragSlider;
             e.draggedSlider = kCtlStrength;
             e.pointer = {-50, -50};
         },
         "Strength: how far one stroke goes toward the Weight (100%: all the way; lower builds up stroke by stroke)."},
        {"physics_row_hovered", [](Editor& e) { PointAt(e, e.physicsRowRects[3]); },
         "Mass: heavier chains swing slower and longer. Drag, or click the value to type one."},
        {"physics_row_dragged",
         [](Editor& e) {
             // The drag names its control by id (kCtlPhysics + 2 gives Damping), while the hover
             // case above uses a row rect (physicsRowRects[3] gives Mass); the two are indexed
             // separately.
             e.dragKind = kDragSlider;
             e.draggedSlider = kCtlPhysics + 2;
             // The pointer sits away from the row, and the dragged row's text still shows.
             e.pointer = {900, 300};
         },
         "Damping: how quickly the swing calms down."},
        {"triangles_value_text",
         [](Editor& e) {
             // With Paint Weights off this rect is the triangles slider; 20 px in from its right
             // edge and 5 px down lands on its value text.
             const UiRect r = e.toolSliderRects[0];
             e.pointer = {r.x + r.width - 20, r.y + 5};
         },
         "Click to type a value."},
        {"triangles_track_goes_on",
         [](Editor& e) {
             // Turned off so the idle text checked is the one for a still editor.
             e.live = false;
             const UiRect r = e.toolSliderRects[0];
             // 20 px in and 27 px down lands on the track, which has no text here; the status
             // falls through to the idle hint, the same one nothing_else gives.
             e.pointer = {r.x + 20, r.y + 27};
         },
         "Click a chain or a mesh to select it; Create Chain adds a chain."},

        // The hovered control.
        {"custom_chip",
         [](Editor& e) {
             // Changing a physics value makes the values custom, so the first preset chip reads as
             // Custom.
             e.SetDynamicsValue(7, 3);
             // The first chip is Custom or the current preset; kCmdPresetChip + 1 is the Cloth
             // chip of the next case.
             Hover(e, kCmdPresetChip);
         },
         "Custom: your own values, as the sliders have them. OK applies them to Effect Controls."},
        {"cloth_chip", [](Editor& e) { Hover(e, kCmdPresetChip + 1); },
         "Cloth: Soft and heavy: drapes, folds, settles without bouncing. Sets the sliders below (on OK, Effect "
         "Controls too)."},
        {"wind_chip", [](Editor& e) { Hover(e, kCmdTestChip + kMotionWind); },
         "Wind: the Forces preset Wind, waves running down the chains (as in the comp with Forces Preset: Wind); drag "
         "the layer too."},
        {"divide_chain",
         [](Editor& e) {
             // Chain 1 has 3 pins and so 2 bones; one new pin per bone gives 3 + 2 = 5.
             e.SelectChain(0);
             Hover(e, kCmdDivideChain);
         },
         "Divide Chain 1: a new pin in the middle of every bone (3 pins become 5), so it bends more smoothly. Press "
         "again to divide further."},
        {"divide_chain_with_a_short_bone",
         [](Editor& e) {
             // This makes the second bone 2 px long, from (10, 68) to (10, 70); the expected count
             // is then 4, so only the long bone gets a new pin.
             e.chains[0].pins[1] = {10, 68};
             e.SelectChain(0);
             Hover(e, kCmdDivideChain);
         },
         "Divide Chain 1: a new pin in the middle of every bone (3 pins become 4), so it bends more smoothly. Press "
         "again to divide further."},
        {"divide_chain_disabled",
         [](Editor& e) {
             // Anchor 2 has one pin and no bone. Only the pointer is moved: the disabled button
             // still gives its reason from where it is pointed at.
             e.SelectChain(1);
             PointAt(e, Find(e, kCmdDivideChain)->rect);
         },
         "Divide Chain: an anchor is a single pin, there is no bone to divide."},
        {"join_tips",
         [](Editor& e) {
             // Index 3 is Chain 4, whose tip meets Chain 3's, so Join Tips offers to join the
             // pair.
             e.SelectChain(3);
             Hover(e, kCmdJoinTips);
         },
         "Join Tips: Chain 3 and Chain 4 swing as one chain held at both roots, like a rope or a garland held at both "
         "ends."},
        {"separate_tips",
         [](Editor& e) {
             // Joining chain index 2 (Chain 3) to its partner first turns the same button into
             // Separate Tips.
             e.ToggleJoinTips(2);
             e.SelectChain(2);
             Hover(e, kCmdJoinTips);
         },
         "Separate Tips: Chain 3 and Chain 4 swing from their own roots again, each tip free."},
        {"paint_weights_off", [](Editor& e) { Hover(e, kCmdPaintWeights); },
         "Paint Weights (W): paint where the layer should move less with the physics, as Spine paints weights."},
        {"paint_weights_on",
         [](Editor& e) {
             e.SetPaintWeights(true);
             Hover(e, kCmdPaintWeights);
         },
         "Done painting weights (Enter)."},
        {"create_chain_button", [](Editor& e) { Hover(e, kCmdCreateChain); },
         "Create Chain: click on the layer from the root toward the tip."},
        {"create_chain_button_in_the_tool",
         [](Editor& e) {
             // Inside the create-chain tool, the Create Chain button finishes the chain instead of
             // starting one.
             e.BeginCreateChain();
             Hover(e, kCmdCreateChain);
         },
         "Finish the chain being placed."},
        {"paint_weights_disabled",
         [](Editor& e) {
             // Both the mesh and the chains are emptied.
             e.triangles.clear();
             e.chains.clear();
             // Layout runs again after the clears, so Find looks up the buttons as laid out for
             // the emptied editor.
             e.Layout();
             PointAt(e, Find(e, kCmdPaintWeights)->rect);
         },
         "Paint Weights needs a mesh: Create Mesh draws one or traces the layer (Auto Trace)."},
        {"delete",
         [](Editor& e) {
             e.SelectChain(0);
             Hover(e, kCmdDelete);
         },
         "Delete what is selected (Ctrl+Z brings it back)."},
        {"edit_idle",
         [](Editor& e) {
             e.SelectChain(0);
             Hover(e, kCmdEdit);
         },
         "Edit what is selected."},
        {"edit_in_the_tool",
         [](Editor& e) {
             e.SelectChain(0);
             // Inside the edit tool, Edit reads as Done editing.
             e.BeginEditChain();
             Hover(e, kCmdEdit);
         },
         "Done editing."},
        {"mesh_row", [](Editor& e) { Hover(e, kCmdSelectMesh); },
         "Mesh 1: click to select it (it lights up in the view); Edit Mesh or its x below."},
        {"chain_row", [](Editor& e) { Hover(e, kCmdSelectChain + 2); },
         "Click to select the chain; Edit Chain then edits its pins."},
        {"fold", [](Editor& e) { Hover(e, kCmdGroupChains); }, "Click to fold or unfold."},
        {"anchor_eye", [](Editor& e) { Hover(e, kCmdChainEye + 1); },
         "Hide Anchor 2 in the view (hidden, it still works and moves with the physics)."},
        {"hidden_chain_eye",
         [](Editor& e) {
             // A hidden chain's eye offers Show instead of Hide.
             e.SetChainVisible(0, false);
             Hover(e, kCmdChainEye);
         },
         "Show Chain 1 in the view (hidden, it still works and moves with the physics)."},
        {"mesh_eye", [](Editor& e) { Hover(e, kCmdMeshEye); },
         "Hide Mesh 1's wireframe in the view (the layer itself stays)."},
        {"meshes_eye", [](Editor& e) { Hover(e, kCmdMeshesEye); },
         "Show or hide all the meshes' wireframes in the view (M)."},
        {"chains_eye", [](Editor& e) { Hover(e, kCmdChainsEye); }, "Show or hide all the chains in the view."},
        {"a_delete_cross_leaves_the_mode",
         [](Editor& e) {
             // The expected text is the idle hint of nothing_else, so this delete cross gives no
             // status of its own.
             Hover(e, kCmdDeleteChain + 1);
             e.live = false;
         },
         "Click a chain or a mesh to select it; Create Chain adds a chain."},

        // Paint Weights.
        {"reset_nothing_painted",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // Only hoveredControl is set; the Reset text depends on whether any weight is
             // painted.
             e.hoveredControl = kCmdReset;
         },
         "Reset: no weights are painted."},
        {"reset_painted",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // One point at 0.5 is enough to count as painted.
             e.weights[0] = 0.5f;
             e.hoveredControl = kCmdReset;
         },
         "Reset: every point moves fully again (Ctrl+Z brings the weights back)."},
        {"smooth",
         [](Editor& e) {
             e.SetPaintWeights(true);
             e.hoveredControl = kCmdSmooth;
         },
         "Smooth: softens the painted weights over the whole mesh, so held and moving parts blend (press again for "
         "more)."},
        {"painting_held",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // Weight 0 and strength 0.5 read as 0% (held still) and 50% strength.
             e.weightValue = 0;
             e.brushStrength = 0.5;
             e.dragKind = kDragStroke;
         },
         "Painting 0% (held still), 50% strength. Esc undoes the stroke."},
        {"painting_moves_again",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // The restore brush paints 100% whatever weightValue holds.
             e.brushKind = kBrushRestore;
             // 0.254 reads as 25%.
             e.brushStrength = 0.254;
             e.dragKind = kDragStroke;
         },
         "Painting 100% (moves fully), 25% strength. Esc undoes the stroke."},
        {"painting_between",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // 37.5% reads as 38%.
             e.weightValue = 0.375;
             e.brushStrength = 1;
             e.dragKind = kDragStroke;
         },
         "Painting 38%, 100% strength. Esc undoes the stroke."},
        {"smoothing",
         [](Editor& e) {
             e.SetPaintWeights(true);
             // The smooth brush names no weight and no strength.
             e.brushKind = kBrushSmooth;
             e.dragKind = kDragStroke;
         },
         "Smoothing the weights under the brush."},
        {"paint_idle", [](Editor& e) { e.SetPaintWeights(true); },
         "Drag paints the Weight (0%: held still) " + dot + " right-drag: moves again " + dot + " Shift+drag: smooth " +
             dot + " [ ] brush size " + dot + " Enter: done"},

        // Edit Mesh.
        {"outline_drag_error",
         [](Editor& e) {
             e.SetEditMesh(true);
             e.dragKind = kDragOutlinePoint;
             // The drag error is shown with a fixed sentence after it about where the point stays.
             e.dragError = "Meshes may not overlap or go inside one another.";
         },
         "Meshes may not overlap or go inside one another. The point stays where the mesh still works."},
        {"edit_mesh_counts", [](Editor& e) { e.SetEditMesh(true); },
         "Edit Mesh " + dot +
             " 1 mesh, 4 points: drag a point, click an outline to add one, right-click to remove one. "
             "Enter: done."},
        {"auto_trace",
         [](Editor& e) {
             e.BeginCreateMesh();
             // Set without moving the pointer, as in the Reset cases.
             e.hoveredControl = kCmdAutoTrace;
         },
         "Auto Trace: the mesh traced around the layer's visible pixels (in place of the meshes there are)."},
        {"one_placed_point",
         [](Editor& e) {
             e.BeginCreateMesh();
             // With points placed, the count-based hint replaces the Create Mesh hint of the next
             // case.
             e.newMeshPoints = {{200, 200}};
         },
         "1 point: keep clicking around the object; click the first point (or press Enter) to close the mesh. "
         "Backspace removes the last point, Esc cancels."},
        {"create_mesh", [](Editor& e) { e.BeginCreateMesh(); },
         "Create Mesh: click around the object to place its points, or Auto Trace the layer. Esc cancels."},

        // Create Chain.
        {"close_chain_anchor",
         [](Editor& e) {
             e.BeginCreateChain();
             // Only the root is placed, so Close Chain offers to keep it as an anchor; the next
             // case adds a second pin and gets the finish text.
             e.AddPin(40, 40, true);
             Hover(e, kCmdCloseChain);
         },
         "Close Chain: keep this one pin as an anchor (it holds the layer still there)."},
        {"close_chain",
         [](Editor& e) {
             e.BeginCreateChain();
             e.AddPin(40, 40, true);
             e.AddPin(40, 60, false);
             Hover(e, kCmdCloseChain);
         },
         "Close Chain: finish the chain, as a click on its last pin does; then drag the layer to try it."},
        {"last_pin_hovered",
         [](Editor& e) {
             e.BeginCreateChain();
             e.AddPin(40, 40, true);
             e.AddPin(40, 60, false);
             // Pin 1 is the last of the two placed, so clicking it finishes the chain.
             e.hoveredPin = {e.activeChain, 1};
         },
         "Click this pin again to finish the chain."},
        {"other_tip_hovered",
         [](Editor& e) {
             e.BeginCreateChain();
             e.AddPin(60, 20, true);
             // Pin 2 of chain 0 is Chain 1's tip at (10, 70), so the click would end the new Chain
             // 5 there, joined to it.
             e.hoveredPin = {0, 2};
         },
         "Click: Chain 5 ends here, on Chain 1's tip, joined to it (the two swing as one chain held at both roots)."},
        {"placing_with_shift",
         [](Editor& e) {
             e.BeginCreateChain();
             e.AddPin(60, 20, true);
             // Shift changes the placing hint to the snapping rule.
             e.modifiers.shift = true;
         },
         "Chain 5 " + dot + " Shift: the next pin snaps to 15\xC2\xB0 steps, or straight on along the chain."},
        {"placing",
         [](Editor& e) {
             e.BeginCreateChain();
             e.AddPin(60, 20, true);
         },
         "Chain 5 " + dot +
             " 1 pin: keep clicking toward the tip (Shift: straight); click the last pin again (or "
             "Enter, or Close Chain below) to finish. Ctrl+click starts another chain, Esc cancels."},
        {"create_chain_empty", [](Editor& e) { e.BeginCreateChain(); },
         "Create Chain: click on the layer to place the root (it stays fixed to the layer), then toward the tip. Esc "
         "cancels."},

        // Edit Chain.
        {"edit_chain",
         [](Editor& e) {
             e.SelectChain(0);
             e.BeginEditChain();
         },
         "Edit Chain 1: drag a pin (Shift: snaps straight), click on the layer to add one at the tip, Shift+click the "
         "line to insert, right-click (or Delete) to remove. Enter: done."},

        // Idle.
        {"wind_running",
         [](Editor& e) {
             // A running test motion names its Forces preset; shake, below, gets the generic
             // test-motion text.
             e.live = true;
             e.testMotion = kMotionWind;
         },
         "Wind (Forces preset): waves run down the chains as in the comp. Drag the layer to see it in the wind."},
        {"underwater_running",
         [](Editor& e) {
             e.live = true;
             e.testMotion = kMotionUnderwater;
         },
         "Underwater (Forces preset): a long, slow undulation as in the comp. Drag the layer through it."},
        {"shake_running",
         [](Editor& e) {
             e.live = true;
             e.testMotion = kMotionShake;
         },
         "Test motion: the layer moves in this window only. In the comp, your own animation drives the physics."},
        {"anchor_selected", [](Editor& e) { e.SelectChain(1); },
         "Anchor 2 selected: Edit Chain (E) edits its pins, Delete Chain removes it. Drag the layer to try the "
         "physics."},
        {"mesh_selected", [](Editor& e) { e.SelectMesh(0); },
         "Mesh 1 selected: Edit Mesh (E) edits its outline, Delete Mesh removes it."},
        {"no_chains", [](Editor& e) { e.chains.clear(); },
         "Create Chain (on the right, or N): click on the layer from the root toward the tip."},
        {"live", [](Editor& e) { e.live = true; },
         "Drag the layer: the chains swing with the physics on the left. Shift+drag turns it, double-click or R puts "
         "it back; a click selects."},
        {"nothing_else", [](Editor& e) { e.live = false; },
         "Click a chain or a mesh to select it; Create Chain adds a chain."},
    };
    // Every case gets its own driver, so no change from one case reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(Scene());
        Editor& e = d.editor;
        // Off the view, so nothing counts as pointed at unless the setup moves the pointer.
        e.pointer = {-10, -10};
        c.setup(e);
        // Setup calls may leave a timed message, and the opening tips hint is one too; either
        // would hide every rule (see the next test), so it is cleared before reading.
        e.statusText.clear();  // the messages the set-up left
        EXPECT_EQ(e.StatusText(), c.text);
    }
}

// A timed message outranks every rule and, once cleared, the strongest rule shows again.
TEST(EditorStatus, AMessageHidesEverythingUntilItEnds)
{
    EditorDriver d(Scene());
    Editor& e = d.editor;
    // The opening hint about the meeting tips is such a message.
    EXPECT_EQ(e.StatusText(), "Chain 3's and Chain 4's tips meet: select either and click Join Tips (on the view) to "
                              "swing them as one chain held at both roots.");
    // Two rules are turned on under the messages: an off-mesh pin and typing.
    e.chains[0].pins.push_back({500, 500});
    e.BeginTyping(kCtlPhysics);
    // A 2.5-second message replaces the opening hint.
    e.SetStatus("Saved.", 2.5);
    EXPECT_EQ(e.StatusText(), "Saved.");
    e.statusText.clear();
    // Once the message is gone, the off-mesh pin rule outranks typing.
    EXPECT_EQ(e.StatusText(), "1 pin is off the mesh (red): drag onto the layer or delete.");
}

} // namespace
} // namespace zub

/*
 * Drives the editor's pointer handling end to end through an EditorDriver that sends presses,
 * moves, releases, wheel notches and keys, then checks the editor's public state: chains and pins,
 * mesh outlines, pan and zoom, controls, the cursor and the undo stack. Small helpers convert
 * layer points to window pixels through the driver and compare points within a distance tolerance.
 * Outcome and ExpectOneRecordedEdit capture the rig's bytes plus the physics values, to prove that
 * a drag was recorded as exactly one undoable step. Table-driven tests build a fresh driver for
 * each case, so no state carries from one case to the next. The random-session tests replay seeded
 * event streams and check invariants after every event.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "canvas/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace zub {
namespace {

using testing::DiscImage;
using testing::EditorDriver;
using testing::GridInput;
using testing::MakeInput;
using testing::MakeRig;
using testing::RandomSession;
using testing::RectRing;
using testing::RigRecipe;
using testing::SessionEvent;
using testing::TestImage;

// Modifier sets for the tests: the first field is Ctrl and the second Shift, as the names and the
// later use of mods.ctrl show.
constexpr KeyModifiers kCtrl{true, false, false};
constexpr KeyModifiers kShift{false, true, false};
constexpr KeyModifiers kCtrlShift{true, true, false};

// A 200 x 200 grid mesh (cells of 25) with no chains; the view fits it at
// zoom 3.2.
EditorInput Grid() { return GridInput(8); }

// Midpoint of a rect, used to press a control at its centre.
Vec2 Centre(const UiRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Searches from the end of the list, so when several buttons share an id the last one listed is
// returned; returns null when no button has the id.
const EditorButton* Find(const Editor& e, int32_t id)
{
    for (auto it = e.buttons.rbegin(); it != e.buttons.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

::testing::AssertionResult Near(Vec2 a, Vec2 b, double tolerance = 1e-9)
{
    // Euclidean distance, inclusive of the tolerance, so a point exactly at the tolerance still
    // passes.
    if (std::hypot(a.x - b.x, a.y - b.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

// [Chains]

TEST(EditorPointer, CreateChainByClicks)
{
    // In Create Chain each click on the layer adds a pin and one undo step, so three distinct
    // points give three pins in click order.
    EditorDriver d(Grid());
    Editor& e = d.editor;
    ASSERT_TRUE(d.ClickControl(kCmdCreateChain));
    d.ClickLayer({50, 50});
    d.ClickLayer({50, 100});
    d.ClickLayer({50, 150});
    ASSERT_EQ(e.chains.size(), 1u);
    EXPECT_EQ(e.chains[0].pins, (std::vector<Vec2>{{50, 50}, {50, 100}, {50, 150}}));
    EXPECT_EQ(e.undoStack.size(), 3u) << "one step a pin";

    // Pressing and releasing the last pin finishes the chain.
    d.ClickLayer({51, 151});
    // (51, 151) is one pixel off the last pin, near enough to count as pressing it. The tool
    // finishes instead of adding a fourth pin, and the new chain, index 0, is selected.
    EXPECT_EQ(e.chainMode, kChainToolNone);
    EXPECT_EQ(e.statusText, "Chain 1 made: drag the layer to try it.");
    EXPECT_EQ(e.selectedChain, 0);

    // One pin, clicked again: an anchor.
    d.ClickControl(kCmdCreateChain);
    // A second click on the only pin finishes the chain as a one-pin anchor; the status numbers it
    // 2 because it is the second chain.
    d.ClickLayer({150, 50});
    d.ClickLayer({150, 50});
    EXPECT_EQ(e.statusText, "Anchor 2 placed.");
    EXPECT_EQ(e.chains[1].pins.size(), 1u);
}

TEST(EditorPointer, PinDragThresholdAndOneStep)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    d.ClickControl(kCmdCreateChain);
    d.ClickLayer({50, 50});
    d.ClickLayer({50, 100});
    // steps is read after two pins, so the later checks count only what the release and the drag
    // add.
    const size_t steps = e.undoStack.size();
    const Vec2 tip = d.Window({50, 100});

    // Exactly 2 window pixels is not a drag: the release finishes the chain.
    d.Press(tip);
    // A move of exactly 2 pixels leaves dragMoved false: the threshold is strict, and only more
    // than 2 counts as a drag.
    d.Move({tip.x + 2, tip.y});
    EXPECT_FALSE(e.dragMoved);
    d.Release({tip.x + 2, tip.y});
    EXPECT_EQ(e.chainMode, kChainToolNone);
    EXPECT_EQ(e.chains[0].pins[1], (Vec2{50, 100}));
    // A click that finishes the tool leaves the pin where it was and adds no undo step.
    EXPECT_EQ(e.undoStack.size(), steps);

    // In Edit Chain, more than 2 pixels drags the pin: one step, however far.
    d.ClickControl(kCmdEdit);
    ASSERT_EQ(e.chainMode, kChainToolEdit);
    // Ten move events over (40, 20) window pixels must merge into a single undo step, and the pin
    // ends exactly under the last pointer position converted back to layer pixels.
    d.Drag(tip, {tip.x + 40, tip.y + 20}, 10);
    EXPECT_TRUE(Near(e.chains[0].pins[1], e.ScreenToLayer({tip.x + 40, tip.y + 20})));
    EXPECT_EQ(e.undoStack.size(), steps + 1);
    EXPECT_EQ(e.chainMode, kChainToolEdit) << "a drag never finishes the tool";

    // A click on the tip in Edit Chain only picks it.
    const Vec2 moved = d.Window(e.chains[0].pins[1]);
    // The tip's window position is read again because the drag moved it.
    d.Click(moved);
    EXPECT_EQ(e.chainMode, kChainToolEdit);
    EXPECT_EQ(e.draggedPin, (PinRef{0, 1}));

    // Never dragged off the mesh: the pin waits at its last place on it.
    d.Drag(moved, d.Window({-80, 100}), 10);
    EXPECT_TRUE(e.IsOnMesh(e.chains[0].pins[1].x, e.chains[0].pins[1].y));
}

TEST(EditorPointer, CtrlClickStartsAnotherChain)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    d.ClickControl(kCmdCreateChain);
    d.ClickLayer({50, 50});
    d.ClickLayer({50, 100});
    // Ctrl on the third click finishes chain 1 with two pins and starts chain 2 at (120, 50).
    // Chain 2 becomes active, the tool stays in Create, and the status shows for 2.5 seconds.
    d.ClickLayer({120, 50}, kButtonLeft, kCtrl);
    EXPECT_EQ(e.statusText, "Chain 1 finished; a new one starts here.");
    EXPECT_EQ(e.statusSeconds, 2.5);
    ASSERT_EQ(e.chains.size(), 2u);
    EXPECT_EQ(e.activeChain, 1);
    EXPECT_EQ(e.chainMode, kChainToolCreate);
}

TEST(EditorPointer, ShiftSnapsNewPins)
{
    struct Case {
        const char* name;
        Vec2 click;
        KeyModifiers mods;
        Vec2 placed;
    };
    // The chain runs from (100, 40) to (100, 80): straight on is down.
    const double r = std::hypot(8.0, 60.0);
    // a15 is 15 degrees in radians. The click (140, 120) is (40, 40) from the last pin, 45 degrees
    // off straight down, so it snaps to the nearest 15-degree step, 3 × a15 from the x axis, at
    // the same length; here that lands back on (140, 120).
    const double a15 = std::numbers::pi / 12;
    const Case cases[] = {
        {"within_10_degrees_goes_straight_on", {108, 140}, kShift, {100, 80 + r}},
        {"else_the_nearest_15_degrees",
         {140, 120},
         kShift,
         {100 + std::hypot(40.0, 40.0) * std::cos(3 * a15), 80 + std::hypot(40.0, 40.0) * std::sin(3 * a15)}},
        {"without_shift_at_the_click", {108, 140}, {}, {108, 140}},
        {"ctrl_shift_starts_a_chain_unsnapped", {108, 140}, kCtrlShift, {108, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(Grid());
        Editor& e = d.editor;
        d.ClickControl(kCmdCreateChain);
        d.ClickLayer({100, 40});
        d.ClickLayer({100, 80});
        // The click is given in layer pixels and converted to window pixels. The check reads the
        // active chain, which a Ctrl click switches to the new one.
        d.Click(d.Window(c.click), kButtonLeft, c.mods);
        const std::vector<Vec2>& pins = e.chains[size_t(e.activeChain)].pins;
        EXPECT_TRUE(Near(pins.back(), c.placed, 1e-6));
        // Only a Ctrl click starts a second chain; every other case keeps one chain.
        EXPECT_EQ(e.chains.size(), c.mods.ctrl ? 2u : 1u);
    }
}

TEST(EditorPointer, ShiftClickOnABoneInserts)
{
    // One three-pin chain runs down x = 100. Its first bone, from (100, 20) to (100, 120), is 100
    // long, so a percentage along it equals the layer pixels from y = 20.
    EditorInput input = GridInput(8, {{{100, 20}, {100, 120}, {100, 180}}});
    struct Case {
        const char* name;
        Vec2 click;     // layer pixels
        int32_t count;  // pins of chain 1 afterwards
        int32_t at;     // where the clicked point went
    };
    // (102, 70) is halfway along and (101, 26) is 6 % along, both on the bone. (101, 23) is 3 %
    // along, inside the 5 % end zone, so a pin is added at the tip as index 3 instead.
    const Case cases[] = {
        {"middle_of_the_bone", {102, 70}, 4, 1},
        {"at_six_percent", {101, 26}, 4, 1},
        // Within 5 % of a pin end it is not the bone: a pin at the tip.
        {"near_a_pin_end", {101, 23}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(input);
        Editor& e = d.editor;
        d.ClickLayer({100, 120});  // selects the chain
        ASSERT_EQ(e.selectedChain, 0);
        d.ClickControl(kCmdEdit);
        // steps is read after entering Edit, so only the Shift click's single step is counted.
        const size_t steps = e.undoStack.size();
        d.ClickLayer(c.click, kButtonLeft, kShift);
        ASSERT_EQ(int32_t(e.chains[0].pins.size()), c.count);
        EXPECT_EQ(e.undoStack.size(), steps + 1);
        if (c.at == 1) {  // inserted at the click, not moved onto the line
            EXPECT_TRUE(Near(e.chains[0].pins[1], c.click, 1e-9));
        }
    }
}

TEST(EditorPointer, PinsStayOnTheMesh)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    d.ClickControl(kCmdCreateChain);
    // (210, 100) is 10 pixels right of the 200-wide mesh, so no pin and no chain is made, and the
    // status explains why for 2.5 seconds.
    d.ClickLayer({210, 100});
    EXPECT_TRUE(e.chains.empty());
    EXPECT_EQ(e.statusText, "Pins go on the layer's visible pixels (inside the mesh).");
    EXPECT_EQ(e.statusSeconds, 2.5);

    // An empty test image gives no mesh at all. That case has its own message, distinct from a
    // click off an existing mesh.
    EditorDriver none(MakeInput(TestImage{}));
    none.editor.BeginCreateChain();
    none.Click(Centre(none.editor.viewRect));
    EXPECT_EQ(none.editor.statusText, "There is no mesh: the layer has no visible pixels on this frame.");
}

TEST(EditorPointer, RightPressRemovesAPin)
{
    EditorDriver d(GridInput(8, {{{50, 50}, {50, 100}, {50, 150}}}));
    Editor& e = d.editor;
    // The first click selects the chain so that Edit applies to it. A right press 2 pixels from
    // the middle pin then removes that pin and keeps the two ends.
    d.ClickLayer({50, 50});
    d.ClickControl(kCmdEdit);
    d.ClickLayer({52, 98}, kButtonRight);
    EXPECT_EQ(e.chains[0].pins, (std::vector<Vec2>{{50, 50}, {50, 150}}));
}

// [Hit radii]

TEST(EditorPointer, HitRadiiAreInclusive)
{
    // The driver's second argument is the scale s; at s = 2 a pin's 10 s radius is 20 window
    // pixels. Each radius below is tested at its edge and 0.01 past it, which shows every bound is
    // inclusive.
    EditorDriver d(GridInput(8, {{{50, 50}, {50, 150}}}), 2.0);
    Editor& e = d.editor;
    const Vec2 pin = d.Window({50, 50});
    int32_t c = -1, p = -1;
    EXPECT_TRUE(e.HitPin(pin.x + 20, pin.y, c, p)) << "10 s at s 2";
    EXPECT_FALSE(e.HitPin(pin.x + 20.01, pin.y, c, p));
    const Vec2 middle = d.Window({50, 100});
    // Bones take 14 window pixels at s = 2, that is 7 s.
    EXPECT_TRUE(e.HitBone(middle.x + 14, middle.y, c, p));
    EXPECT_FALSE(e.HitBone(middle.x + 14.01, middle.y, c, p));

    // Outline points and edges of the grid's square outline.
    const Vec2 corner = d.Window({200, 0});
    // Outline points take 16 pixels (8 s) and edges 12 pixels (6 s); (200, 0) is the square's
    // top-right corner.
    EXPECT_TRUE(e.HitOutlinePoint(corner.x + 16, corner.y, c, p));
    EXPECT_FALSE(e.HitOutlinePoint(corner.x + 16.01, corner.y, c, p));
    const Vec2 side = d.Window({200, 100});
    Vec2 at;
    // at receives the hit point on the edge, back on (200, 100), because the offset is
    // perpendicular to the side.
    EXPECT_TRUE(e.HitOutlineEdge(side.x + 12, side.y, c, p, at));
    EXPECT_TRUE(Near(at, {200, 100}, 1e-9));
    EXPECT_FALSE(e.HitOutlineEdge(side.x + 12.01, side.y, c, p, at));
    const Vec2 nearCorner = d.Window({200, 3});  // 1.5 % along the side
    // (200, 3) is 3 of the side's 200 pixels, 1.5 % from the corner. A press one pixel off it is
    // inside the edge radius yet is not an edge hit this close to the end.
    EXPECT_FALSE(e.HitOutlineEdge(nearCorner.x + 1, nearCorner.y, c, p, at));

    // Hidden chains and the outlines of hidden meshes are not hit.
    e.SetChainVisible(0, false);
    // Once chain 0 is hidden, even a press exactly on its pin misses; hiding mesh 0 does the same
    // for the corner.
    EXPECT_FALSE(e.HitPin(pin.x, pin.y, c, p));
    e.SetMeshVisible(0, false);
    EXPECT_FALSE(e.HitOutlinePoint(corner.x, corner.y, c, p));
}

// [Edit Mesh]

TEST(EditorPointer, EditMeshByPointer)
{
    RigRecipe recipe;
    recipe.rings = {RectRing(0, 0, 200, 200)};
    // A square ring drawn over a blank test image makes the mesh from the outline alone.
    EditorDriver d(MakeInput(TestImage{}, MakeRig(recipe)));
    Editor& e = d.editor;
    d.ClickLayer({100, 100});
    EXPECT_EQ(e.selectedMesh, 0) << "a click inside selects the mesh";
    d.ClickControl(kCmdEdit);
    ASSERT_TRUE(e.editMesh);

    // A point within 8 s wins over an edge within 6 s: the corner moves.
    const size_t steps = e.undoStack.size();
    const Vec2 corner = d.Window({200, 200});
    // The press is 2 and 5 pixels from the corner, inside both the point's radius and the edge's,
    // and the point wins. The moved corner may keep the press's offset or drop it, so both
    // positions are accepted.
    d.Drag({corner.x - 2, corner.y - 5}, {corner.x + 30, corner.y + 30}, 6);
    EXPECT_EQ(e.outlines[0].size(), 4u);
    EXPECT_TRUE(Near(e.outlines[0][2], e.ScreenToLayer({corner.x + 30 - 2, corner.y + 30 - 5}), 1e-9) ||
                Near(e.outlines[0][2], e.ScreenToLayer({corner.x + 30, corner.y + 30}), 1e-9));
    EXPECT_EQ(e.undoStack.size(), steps + 1);

    // An edge press inserts a point and drags it, as one step.
    const Vec2 side = d.Window({100, 0});
    // A press 3 pixels below the middle of the top edge is far from the corners, so a new point is
    // inserted there and dragged up 40 pixels. The ring goes from 4 to 5 points, still one step.
    d.Drag({side.x, side.y + 3}, {side.x, side.y - 40}, 6);
    EXPECT_EQ(e.outlines[0].size(), 5u);
    EXPECT_EQ(e.undoStack.size(), steps + 2);
    // Ctrl+Z removes the insertion and its drag together, which shows they share one step.
    d.Key(kKeyZ, kCtrl);
    EXPECT_EQ(e.outlines[0].size(), 4u);

    // Right press on a point removes it.
    d.Press(d.Window(e.outlines[0][0]), kButtonRight);
    d.Release(d.Window(e.outlines[0][0]), kButtonRight);
    EXPECT_EQ(e.outlines.size(), 1u);
    EXPECT_EQ(e.outlines[0].size(), 3u);
}

TEST(EditorPointer, PlacingANewMesh)
{
    // The press of a double click (clicks 2) anywhere, or a click within 9 s
    // of the first point, closes the ring once three points are placed;
    // before that it places a point.
    for (int32_t placed : {2, 3}) {
        // Each combination runs on a fresh 200 x 200 layer at s = 1.5.
        for (bool twice : {false, true}) {
            SCOPED_TRACE(::testing::Message() << placed << (twice ? " double click" : " near the first"));
            EditorInput input = MakeInput(TestImage{});
            input.layerWidth = input.layerHeight = 200;
            EditorDriver d(input, 1.5);
            Editor& e = d.editor;
            d.ClickControl(kCmdCreateMesh);
            const Vec2 ring[] = {{0, 0}, {100, 0}, {100, 100}};
            for (int32_t k = 0; k < placed; ++k)
                d.ClickLayer(ring[k]);
            const Vec2 first = d.Window({0, 0});
            // The close radius is 9 × 1.5 = 13.5 window pixels, so 13.499 below the first point is
            // just inside it; the double-click case presses at (20, 80), far from it.
            const Vec2 at = twice ? d.Window({20, 80}) : Vec2{first.x, first.y + 9 * 1.5 - 0.001};
            // The last argument is the click count, 2 for the press of a double click.
            d.Press(at, kButtonLeft, {}, twice ? 2 : 1);
            d.Release(at);
            // With three points placed the press closes the ring into a mesh. With two it only
            // adds a third point, and the tool stays open.
            if (placed == 3) {
                EXPECT_FALSE(e.creatingMesh);
                EXPECT_EQ(e.meshes.size(), 1u);
            } else {
                EXPECT_TRUE(e.creatingMesh);
                EXPECT_EQ(e.newMeshPoints.size(), 3u);
            }
        }
    }
    // Just past 9 s it is one more point.
    EditorInput input = MakeInput(TestImage{});
    input.layerWidth = input.layerHeight = 200;
    EditorDriver d(input);
    d.ClickControl(kCmdCreateMesh);
    for (const Vec2 p : {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 100}})
        d.ClickLayer(p);
    const Vec2 first = d.Window({0, 0});
    // 9.01 window pixels right of the first point is just past the close radius, so the ring stays
    // open and gains a fourth point.
    d.Click({first.x + 9.01, first.y});
    EXPECT_EQ(d.editor.newMeshPoints.size(), 4u);
}

// [Navigation]

TEST(EditorPointer, PanInEveryMode)
{
    using Step = std::function<void(Editor&)>;
    // Each setup runs on a fresh editor before the drag; panning must behave the same in all five
    // modes.
    const std::pair<const char*, Step> modes[] = {
        {"idle", [](Editor&) {}},
        {"create_chain", [](Editor& e) { e.BeginCreateChain(); }},
        {"edit_mesh", [](Editor& e) { e.SetEditMesh(true); }},
        {"placing", [](Editor& e) { e.BeginCreateMesh(); }},
        {"paint_weights", [](Editor& e) { e.SetPaintWeights(true); }},
    };
    for (const auto& [name, setup] : modes)
        for (bool space : {false, true}) {
            SCOPED_TRACE(::testing::Message() << name << (space ? " space" : " middle"));
            EditorDriver d(Grid());
            Editor& e = d.editor;
            setup(e);
            // The rig's bytes are captured to prove that the pan edits nothing, whatever tool is
            // active.
            const std::vector<uint8_t> bytes = d.Bytes();
            const double panX = e.panX, panY = e.panY;
            const Vec2 from = d.Window({100, 100});
            if (space)
                d.KeyDown(kKeySpace);
            // A pan is either a left drag with Space held or a middle drag. Five moves totalling
            // (37, -11) shift the pan by exactly that, one to one in window pixels.
            d.Drag(from, {from.x + 37, from.y - 11}, 5, space ? kButtonLeft : kButtonMiddle);
            if (space)
                d.KeyUp(kKeySpace);
            EXPECT_EQ(e.panX, panX + 37);
            EXPECT_EQ(e.panY, panY - 11);
            EXPECT_EQ(d.Bytes(), bytes) << "panning edits nothing";
            EXPECT_EQ(e.dragKind, kDragNone);
            // In placing mode the press must not have added a mesh point.
            EXPECT_TRUE(e.newMeshPoints.empty());
        }
}

TEST(EditorPointer, Wheel)
{
    // Forty copies of one two-pin chain give the hierarchy enough rows for its scroll to move.
    std::vector<std::vector<Vec2>> chains(40, {{20, 20}, {20, 60}});
    EditorDriver d(GridInput(8, chains));
    Editor& e = d.editor;
    const Vec2 at{400, 300};
    const Vec2 held = e.ScreenToLayer(at);
    const double zoom = e.zoom;
    // Two notches multiply the zoom by 1.18 twice, about 1.39, and the layer point under the
    // pointer stays under it.
    d.Wheel(at, 2);
    EXPECT_DOUBLE_EQ(e.zoom, zoom * 1.18 * 1.18);
    EXPECT_TRUE(Near(e.LayerToScreen(held), at, 1e-9));
    // A hundred notches in stop the zoom at 64, and two hundred out stop it at 0.02.
    d.Wheel(at, 100);
    EXPECT_EQ(e.zoom, 64.0);
    d.Wheel(at, -200);
    EXPECT_EQ(e.zoom, 0.02);

    // The hierarchy scrolls 30 s a notch, clamped.
    d.Wheel(Centre(e.hierarchyRect), -1);
    EXPECT_EQ(e.hierarchyScroll, 30.0);
    d.Wheel(Centre(e.hierarchyRect), 5);
    EXPECT_EQ(e.hierarchyScroll, 0.0);

    // The left panel only while its content overflows.
    d.Wheel(Centre(e.leftPanelRect), -1);
    // At the default view size the left panel's content fits, so the wheel does nothing there.
    EXPECT_EQ(e.panelScroll, 0.0);
    // A view 500 tall at scale 1 makes the content overflow. One notch then scrolls 40, and a
    // hundred notches stop at the content height minus the panel height.
    e.SetViewSize(1280, 500, 1.0);
    d.Wheel(Centre(e.leftPanelRect), -1);
    EXPECT_EQ(e.panelScroll, 40.0);
    d.Wheel(Centre(e.leftPanelRect), -100);
    EXPECT_EQ(e.panelScroll, e.panelContentHeight - e.leftPanelRect.height);
}

// [Controls]

TEST(EditorPointer, AClickRunsOnlyOnTheSameControl)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    // A command runs only when a left press and its release land on the same control; each
    // mismatched pair below leaves the editor open.
    const Vec2 ok = Centre(Find(e, kCmdOk)->rect);
    d.Press(ok);
    d.Release({ok.x, ok.y - 100});
    EXPECT_EQ(e.closeResult, kStillOpen);
    d.Press({ok.x, ok.y - 100});
    d.Release(ok);
    EXPECT_EQ(e.closeResult, kStillOpen);
    d.Press(ok, kButtonRight);
    d.Release(ok, kButtonRight);
    EXPECT_EQ(e.closeResult, kStillOpen) << "only the left button runs a command";
    d.Click(ok);
    EXPECT_EQ(e.closeResult, kClosedOk);
}

TEST(EditorPointer, TheDiscardBoxTakesOnlyItsButtons)
{
    EditorDriver d(GridInput(8, {{{50, 50}, {50, 100}}}));
    Editor& e = d.editor;
    // Deleting the only chain is an unsaved change, so Cancel opens the discard box instead of
    // closing.
    d.ClickControl(kCmdDeleteChain);
    ASSERT_TRUE(e.chains.empty());
    d.ClickControl(kCmdCancel);
    ASSERT_TRUE(e.discardOpen);
    // While the box is open, other controls and the view ignore clicks; only the box's own buttons
    // act.
    d.ClickControl(kCmdCreateChain);
    EXPECT_EQ(e.chainMode, kChainToolNone);
    d.ClickLayer({100, 100});
    EXPECT_TRUE(e.discardOpen);
    d.ClickControl(kCmdKeepEditing);
    EXPECT_FALSE(e.discardOpen);
    d.ClickControl(kCmdCancel);
    // A second Cancel reopens the box, and Discard then closes with the cancel result.
    d.ClickControl(kCmdDiscard);
    EXPECT_EQ(e.closeResult, kClosedCancel);
}

TEST(EditorPointer, ValueBoxClicks)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    const int32_t id = kCtlPhysics + 7;  // Gravity X
    // A value several characters long gives caret positions to test.
    e.dynamics.gravityX = -12.5;
    const UiRect box = e.ValueBoxRect(id);
    // 20 pixels in from the box's right edge lands on the value text, which opens typing with the
    // value written as -12.5.
    d.Click({box.x + box.width - 20, box.y + 10});
    ASSERT_EQ(e.typedControl, id) << "a click on the value text opens the field";
    EXPECT_EQ(e.typedText, "-12.5");

    // One click: the caret goes to the nearest boundary.
    Canvas measure;
    // The text layout is rebuilt with a separate Canvas and the same font arguments. The value is
    // right-aligned at ValueTextRight, so its start is that edge minus the full width, and
    // afterTwo is the boundary after "-1".
    const double right = e.ValueTextRight(measure, id);
    const double start = right - measure.MeasureText(1, "-12.5", 12);
    const double afterTwo = start + measure.MeasureText(1, "-1", 12);
    // 0.4 pixels past that boundary is nearest to it, so the caret goes to 2 and the next typing
    // inserts instead of replacing.
    d.Click({afterTwo + 0.4, box.y + 10});
    EXPECT_EQ(e.caret, 2);
    EXPECT_FALSE(e.replaceOnType);
    // 30 pixels left of the text clamps to the start, caret 0.
    d.Click({start - 30, box.y + 10});
    EXPECT_EQ(e.caret, 0);

    // A second press of a double click selects all.
    d.DoubleClick({afterTwo, box.y + 10});
    EXPECT_TRUE(e.replaceOnType);
    EXPECT_EQ(e.caret, 5);

    // A press elsewhere commits.
    d.Type("3");
    d.Click({600, 400});
    EXPECT_EQ(e.typedControl, 0);
    EXPECT_EQ(e.dynamics.gravityX, 3.0);
}

TEST(EditorPointer, SliderDragByPointer)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    const UiRect row = e.physicsRowRects[0];  // Inertia
    // A drag from 30 % to 10 % of the row sets inertia to 10 as one undo step, and the drag is
    // over after the release.
    d.Drag({row.x + 0.3 * row.width, row.y + 25}, {row.x + 0.1 * row.width, row.y + 25}, 10);
    EXPECT_EQ(e.dynamics.inertia, 10.0);
    EXPECT_EQ(e.undoStack.size(), 1u);
    EXPECT_EQ(e.dragKind, kDragNone);
    // Released anywhere, the drag still ends there.
    d.Press({row.x + 0.5 * row.width, row.y + 25});
    d.Move({row.x + 2 * row.width, row.y + 300});
    d.Release({row.x + 2 * row.width, row.y + 300});
    EXPECT_EQ(e.dynamics.inertia, 100.0);
    EXPECT_EQ(e.undoStack.size(), 2u);
}

TEST(EditorPointer, DisabledControlsExplainThemselves)
{
    struct Case {
        const char* name;
        std::function<void(Editor&)> setup;
        std::function<Vec2(Editor&)> where;
        const char* text;
        double seconds;
    };
    // Each case disables a control, then checks the text and display time of its explanation.
    const Case cases[] = {
        {"auto_trace_without_pixels", [](Editor& e) { e.BeginCreateMesh(); },
         [](Editor& e) { return Centre(Find(e, kCmdAutoTrace)->rect); },
         "Auto Trace needs the layer's pixels, which could not be read on this frame: draw the mesh by hand.", 4},
        {"smooth_with_nothing_painted", [](Editor& e) { e.SetPaintWeights(true); },
         [](Editor& e) { return Centre(Find(e, kCmdSmooth)->rect); },
         "Nothing is painted yet: drag on the mesh to paint weights first.", 3},
        {"reset_with_nothing_painted", [](Editor& e) { e.SetPaintWeights(true); },
         [](Editor& e) { return Centre(Find(e, kCmdReset)->rect); },
         "Nothing is painted yet: drag on the mesh to paint weights first.", 3},
        {"expansion_of_a_hand_mesh", [](Editor& e) { e.handEdited = true; },
         [](Editor& e) { return Centre(e.toolSliderRects[1]); },
         "Expansion and Outline detail shape a traced mesh: Create Mesh's Auto Trace goes back to one.", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(Grid());
        Editor& e = d.editor;
        c.setup(e);
        // The status is cleared after setup, so any text afterwards comes from the press on the
        // disabled control.
        e.statusText.clear();
        const std::vector<uint8_t> bytes = d.Bytes();
        // A right press and release is enough for the disabled buttons, since they explain
        // themselves to any button.
        d.Press(c.where(e), kButtonRight);  // any button
        d.Release(c.where(e), kButtonRight);
        // The Expansion slider row ignores the right button, so the status stays empty until a
        // left click, which explains without changing the value.
        if (std::string(c.name) == "expansion_of_a_hand_mesh") {
            EXPECT_EQ(e.statusText, "");  // the value rows take the left button only
            d.Click(c.where(e));
        }
        EXPECT_EQ(e.statusText, c.text);
        EXPECT_EQ(e.statusSeconds, c.seconds);
        // Nothing is edited and no drag starts.
        EXPECT_EQ(d.Bytes(), bytes);
        EXPECT_EQ(e.dragKind, kDragNone);
    }
}

// [Idle]

TEST(EditorPointer, IdlePresses)
{
    EditorDriver d(Grid());
    Editor& e = d.editor;
    // With no chains, a click on the layer in idle asks for a chain first, for 3.5 seconds.
    d.ClickLayer({100, 100});
    EXPECT_EQ(e.statusText,
              "Create a chain first (Create Chain on the right), then drag the layer to try the physics.");
    EXPECT_EQ(e.statusSeconds, 3.5);
    EXPECT_FALSE(e.viewPressPending) << "the release ends the pending press";

    // A press pending until the pointer goes more than 3 pixels away.
    const Vec2 at = d.Window({100, 100});
    // Exactly 3 pixels keeps the press pending and 3.01 ends it, so the bound is inclusive.
    d.Press(at);
    d.Move({at.x + 3, at.y});
    EXPECT_TRUE(e.viewPressPending);
    d.Move({at.x + 3.01, at.y});
    EXPECT_FALSE(e.viewPressPending);
    d.Release({at.x + 3.01, at.y});
}

TEST(EditorPointer, IdlePressesWithThePreview)
{
    // Two vertical chains at x = 50 and x = 150; with chains present, live must already be on.
    EditorDriver d(GridInput(8, {{{50, 40}, {50, 160}}, {{150, 40}, {150, 160}}}));
    Editor& e = d.editor;
    ASSERT_TRUE(e.live);

    // A press then a release picks the chain under the pointer.
    d.ClickLayer({151, 100});
    EXPECT_EQ(e.selectedChain, 1);

    // More than 3 pixels drags the layer; the release leaves it there.
    d.DragLayer({100, 100}, {130, 110}, 6);
    // After the release the layer stays offset by (30, 10) layer pixels, and the chain selection
    // is untouched.
    EXPECT_EQ(e.dragKind, kDragNone);
    EXPECT_NEAR(e.layerDrag.x, 30, 1e-9);
    EXPECT_NEAR(e.layerDrag.y, 10, 1e-9);
    EXPECT_EQ(e.selectedChain, 1) << "a drag picks nothing";

    // A right press puts it back, easing.
    d.Press(d.Window({100, 100}), kButtonRight);
    d.Release(d.Window({100, 100}), kButtonRight);
    EXPECT_TRUE(e.easingBack);
    // After 0.6 seconds of time the ease has brought layerDrag back to its default place.
    d.Advance(0.6);
    EXPECT_EQ(e.layerDrag, LayerPlace{});

    // So does a double click.
    d.DragLayer({100, 100}, {80, 100}, 6);
    d.DoubleClick(d.Window({100, 100}));
    EXPECT_TRUE(e.easingBack);
}

// [Second buttons and lost releases]

// What OK hands back: the rig's bytes and the nine physics values.
struct Outcome {
    // The serialized rig as the driver returns it.
    std::vector<uint8_t> rig;
    std::vector<double> physics;

    // Defaulted equality compares both vectors element by element.
    bool operator==(const Outcome&) const = default;
};

// Reads the current rig bytes and the nine Dynamics fields in a fixed order; it is called before
// and after an edit to compare whole states.
Outcome OutcomeOf(const EditorDriver& d)
{
    const Dynamics& v = d.editor.dynamics;
    return {d.Bytes(),
            {v.inertia, v.strength, v.damping, v.mass, v.stretch, v.tipFalloff, v.maxBend, v.gravityX, v.gravityY}};
}

// The drag's edit is kept as one undo step: Undo gives back `before`, Redo
// the edit, and Cancel asks first.
void ExpectOneRecordedEdit(EditorDriver& d, const Outcome& before, size_t steps)
{
    Editor& e = d.editor;
    // steps is the stack size before the drag, and the caller must have ended the drag already.
    // The method leaves the discard box open, so the driver is not used after it.
    const Outcome after = OutcomeOf(d);
    EXPECT_FALSE(after == before) << "the drag edited nothing";
    EXPECT_EQ(e.undoStack.size(), steps + 1);
    EXPECT_TRUE(e.HasUnsavedChanges());
    d.Key(kKeyZ, kCtrl);
    EXPECT_TRUE(OutcomeOf(d) == before) << "Undo gives back the rig before the drag";
    d.Key(kKeyY, kCtrl);
    EXPECT_TRUE(OutcomeOf(d) == after) << "Redo gives back the drag";
    // Cancel comes last because the box it opens blocks further clicks.
    ASSERT_TRUE(d.ClickControl(kCmdCancel));
    EXPECT_TRUE(e.discardOpen) << "Cancel asks first";
    EXPECT_EQ(e.closeResult, kStillOpen);
}

// One two-pin chain down x = 50, from y = 50 to y = 150.
EditorInput OneChain() { return GridInput(8, {{{50, 50}, {50, 150}}}); }

EditorInput DrawnSquare()
{
    // A square ring over the whole 200 x 200 area, drawn over a blank image.
    RigRecipe recipe;
    recipe.rings = {RectRing(0, 0, 200, 200)};
    return MakeInput(TestImage{}, MakeRig(recipe));
}

// A drag that edits, begun with `first` at `from` and moved to `via`.
struct EditDrag {
    const char* name;
    EditorInput input;
    std::function<void(EditorDriver&)> setup;
    // from and via take the driver because window positions depend on its view and layout, which
    // setup may change.
    std::function<Vec2(EditorDriver&)> from;
    std::function<Vec2(EditorDriver&)> via;
    // The button that begins the drag; left unless a case names another.
    int32_t first = kButtonLeft;
};

std::vector<EditDrag> EditDrags()
{
    // layer turns a fixed layer point into a function that converts it to window pixels only when
    // called, after setup has run.
    auto layer = [](Vec2 p) { return [p](EditorDriver& d) { return d.Window(p); }; };
    // The W key starts painting weights for the stroke cases.
    auto paintWeights = [](EditorDriver& d) { d.Key(kKeyW); };
    auto physicsRow = [](EditorDriver& d) {
        const UiRect r = d.editor.physicsRowRects[0];
        return Vec2{r.x + 0.3 * r.width, r.y + 25};
    };
    return {
        {"stroke", Grid(), paintWeights, layer({40, 100}), layer({100, 100})},
        {"restoring_stroke", Grid(),
         [](EditorDriver& d) {
             // A left stroke across the layer comes first; the drag under test then begins with
             // the right button.
             d.Key(kKeyW);
             d.DragLayer({20, 100}, {180, 100});
         },
         layer({40, 100}), layer({100, 100}), kButtonRight},
        {"pin", OneChain(),
         [](EditorDriver& d) {
             d.Do([](Editor& e) {
                 e.SelectChain(0);
                 e.BeginEditChain();
             });
         },
         layer({50, 150}), layer({90, 150})},
        {"outline_point", DrawnSquare(), [](EditorDriver& d) { d.Do([](Editor& e) { e.SetEditMesh(true); }); },
         layer({200, 0}), layer({215, 20})},
        // Into the view, where a right press would paint and a middle one pan.
        {"slider", Grid(), paintWeights, physicsRow, layer({100, 100})},
    };
}

// A second button pressed during a drag is ignored, and so is its release:
// the drag goes on to its own release, and its edit is one step that
// Cancel asks about and Undo and Redo take back and forth.
TEST(EditorPointer, ASecondButtonNeverSplitsADrag)
{
    // Every edit drag is tried with each of the two other buttons as the second press.
    for (const EditDrag& c : EditDrags())
        for (int32_t second : {kButtonLeft, kButtonRight, kButtonMiddle}) {
            if (second == c.first)
                continue;
            SCOPED_TRACE(::testing::Message() << c.name << ", then button " << second);
            EditorDriver d(c.input);
            Editor& e = d.editor;
            c.setup(d);
            const Outcome before = OutcomeOf(d);
            const size_t steps = e.undoStack.size();
            // The pan is recorded to prove that the second press, a middle one included, starts no
            // pan.
            const Vec2 pan{e.panX, e.panY};
            const Vec2 via = c.via(d);
            const Vec2 to = via + Vec2{15, 15};
            d.Move(c.from(d));
            d.Press(c.from(d), c.first);
            d.Move(via);
            // The move to via turns the press into a drag; its kind is kept to check that the
            // second button changes nothing.
            const int32_t kind = e.dragKind;
            ASSERT_NE(kind, kDragNone);
            d.Press(via, second);
            EXPECT_EQ(e.dragKind, kind);
            d.Move(to);
            d.Release(to, second);
            EXPECT_EQ(e.dragKind, kind);
            // Only the release of the first button ends the drag.
            d.Release(to, c.first);
            EXPECT_EQ(e.dragKind, kDragNone);
            EXPECT_EQ((Vec2{e.panX, e.panY}), pan) << "no pan began";
            ExpectOneRecordedEdit(d, before, steps);
        }
}

// Leaving the window, losing the capture, a mode key and the close box end
// a stroke as its release would; so does a press of its own button whose
// release never came, which begins a new stroke (here off the mesh).
TEST(EditorPointer, WhatTakesThePointerAwayCommitsTheStroke)
{
    const std::pair<const char*, std::function<void(EditorDriver&)>> cases[] = {
        {"leaving", [](EditorDriver& d) { d.Leave(); }},
        {"capture_lost", [](EditorDriver& d) { d.LoseCapture(); }},
        {"mode_key", [](EditorDriver& d) { d.Key(kKeyN); }},
        {"close_box",
         [](EditorDriver& d) {
             d.Do([](Editor& e) { e.RequestClose(); });
             EXPECT_TRUE(d.editor.discardOpen);
             d.Key(kKeyEsc);
         }},
        {"lost_release", [](EditorDriver& d) { d.Press(d.Window({-20, 100})); }},
    };
    for (const auto& [name, interrupt] : cases) {
        SCOPED_TRACE(name);
        EditorDriver d(Grid());
        Editor& e = d.editor;
        // W starts painting; the stroke from (40, 100) to (160, 100) runs across the mesh.
        d.Key(kKeyW);
        const Outcome before = OutcomeOf(d);
        d.Press(d.Window({40, 100}));
        d.Move(d.Window({160, 100}));
        EXPECT_TRUE(e.HasUnsavedChanges()) << "a stroke under way is a change already";
        interrupt(d);
        // A set weightSrc is how the test sees that the interruption committed the stroke.
        ASSERT_NE(e.weightSrc, nullptr) << "committed";
        const Outcome interrupted = OutcomeOf(d);
        // Back across the mesh to a place off it: the stroke does not go on.
        d.Move(d.Window({-20, 130}));
        EXPECT_TRUE(OutcomeOf(d) == interrupted);
        d.Release(d.Window({-20, 130}));
        EXPECT_EQ(e.dragKind, kDragNone);
        // The undo stack is empty before the stroke, so its single step makes the size 1. In the
        // lost_release case the new stroke, pressed off the mesh, adds no further step.
        ExpectOneRecordedEdit(d, before, 0);
    }
}

// The other drags end the same way: Esc ends a slider drag as its release
// and closes nothing; a leave applies a Triangles drag's new count.
TEST(EditorPointer, WhatTakesThePointerAwayEndsOtherDrags)
{
    // A point at a fraction of the Inertia row's width, 25 pixels down, on its track.
    auto physicsRow = [](EditorDriver& d, double at) {
        const UiRect r = d.editor.physicsRowRects[0];
        return Vec2{r.x + at * r.width, r.y + 25};
    };
    // A point at a fraction of the first tool slider's width, at mid-height.
    auto triangles = [](EditorDriver& d, double at) {
        const UiRect r = d.editor.toolSliderRects[0];
        return Vec2{r.x + at * r.width, r.y + 0.5 * r.height};
    };
    auto noSetup = [](EditorDriver&) {};
    struct Case {
        const char* name;
        EditorInput input;
        std::function<void(EditorDriver&)> setup;
        std::function<Vec2(EditorDriver&)> from;
        std::function<Vec2(EditorDriver&)> via;
        std::function<void(EditorDriver&)> interrupt;
    };
    const Case cases[] = {
        {"slider_esc", Grid(), noSetup, [&](EditorDriver& d) { return physicsRow(d, 0.3); },
         [&](EditorDriver& d) { return physicsRow(d, 0.1); }, [](EditorDriver& d) { d.Key(kKeyEsc); }},
        {"triangles_leaving", MakeInput(DiscImage()), noSetup, [&](EditorDriver& d) { return triangles(d, 0.2); },
         [&](EditorDriver& d) { return triangles(d, 0.6); }, [](EditorDriver& d) { d.Leave(); }},
        {"pin_capture_lost", OneChain(),
         [](EditorDriver& d) {
             d.Do([](Editor& e) {
                 e.SelectChain(0);
                 e.BeginEditChain();
             });
         },
         [](EditorDriver& d) { return d.Window({50, 150}); }, [](EditorDriver& d) { return d.Window({90, 150}); },
         [](EditorDriver& d) { d.LoseCapture(); }},
        {"outline_point_mode_key", DrawnSquare(), [](EditorDriver& d) { d.Do([](Editor& e) { e.SetEditMesh(true); }); },
         [](EditorDriver& d) { return d.Window({200, 0}); }, [](EditorDriver& d) { return d.Window({215, 20}); },
         [](EditorDriver& d) { d.Key(kKeyE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(c.input);
        Editor& e = d.editor;
        c.setup(d);
        const Outcome before = OutcomeOf(d);
        const size_t steps = e.undoStack.size();
        d.Move(c.from(d));
        // Unlike the table above, every case here begins with the left button.
        d.Press(c.from(d));
        d.Move(c.via(d));
        ASSERT_NE(e.dragKind, kDragNone);
        c.interrupt(d);
        // The interruption alone ends the drag, and neither Esc nor the mode key closes the editor
        // or asks to close it.
        EXPECT_EQ(e.dragKind, kDragNone);
        EXPECT_FALSE(e.discardOpen);
        EXPECT_EQ(e.closeResult, kStillOpen);
        const Outcome interrupted = OutcomeOf(d);
        // A move 25 and 20 pixels past via would change the value if the drag were still live.
        const Vec2 on = c.via(d) + Vec2{25, 20};
        d.Move(on);
        EXPECT_TRUE(OutcomeOf(d) == interrupted) << "the drag does not go on";
        d.Release(on);
        ExpectOneRecordedEdit(d, before, steps);
    }

    // Ctrl+Z in a slider drag ends it and undoes it: moving on changes
    // nothing, and Redo brings the value back.
    EditorDriver d(Grid());
    Editor& e = d.editor;
    // A separate editor for the last case: Ctrl+Z during a slider drag.
    const double inertia = e.dynamics.inertia;
    d.Press(physicsRow(d, 0.3));
    d.Move(physicsRow(d, 0.1));
    const double dragged = e.dynamics.inertia;
    ASSERT_NE(dragged, inertia);
    // Ctrl+Z mid-drag ends the drag and restores the starting inertia, so the later move and
    // release at 90 % change nothing.
    d.Key(kKeyZ, kCtrl);
    EXPECT_EQ(e.dragKind, kDragNone);
    EXPECT_EQ(e.dynamics.inertia, inertia);
    d.Move(physicsRow(d, 0.9));
    d.Release(physicsRow(d, 0.9));
    EXPECT_EQ(e.dynamics.inertia, inertia);
    // Redo brings back the dragged value, so the drag was recorded as a step before it was undone.
    d.Key(kKeyY, kCtrl);
    EXPECT_EQ(e.dynamics.inertia, dragged);
}

// A pan takes no second button, in any tool; the preview's layer drag,
// which edits nothing, gives way: the right button puts the layer back,
// the middle one pans.
TEST(EditorPointer, PanAndLayerDragWithASecondButton)
{
    {
        // In painting mode a middle pan ignores a left press and release made during it; the pan
        // keeps following the pointer and totals 30.
        EditorDriver d(Grid());
        Editor& e = d.editor;
        d.Key(kKeyW);
        const std::vector<uint8_t> bytes = d.Bytes();
        const double panX = e.panX;
        const Vec2 a = d.Window({100, 100});
        d.Press(a, kButtonMiddle);
        d.Move(a + Vec2{10, 0});
        d.Press(a + Vec2{10, 0});
        d.Move(a + Vec2{20, 0});
        d.Release(a + Vec2{20, 0});
        d.Move(a + Vec2{30, 0});
        EXPECT_EQ(e.dragKind, kDragPan);
        EXPECT_EQ(e.panX, panX + 30);
        d.Release(a + Vec2{30, 0}, kButtonMiddle);
        EXPECT_EQ(e.dragKind, kDragNone);
        EXPECT_EQ(d.Bytes(), bytes);
        // Panning leaves the undo stack empty.
        EXPECT_TRUE(e.undoStack.empty());
    }
    // One chain turns the preview on, so a left drag in idle moves the layer.
    EditorDriver d(GridInput(8, {{{50, 40}, {50, 160}}}));
    Editor& e = d.editor;
    ASSERT_TRUE(e.live);
    const Vec2 a = d.Window({100, 100});
    d.Press(a);
    d.Move(a + Vec2{30, 0});
    ASSERT_EQ(e.dragKind, kDragLayer);
    // A right press during the layer drag ends it at once and eases the layer back; both releases
    // after it are ignored.
    d.Press(a + Vec2{30, 0}, kButtonRight);
    EXPECT_EQ(e.dragKind, kDragNone);
    EXPECT_TRUE(e.easingBack) << "put back";
    d.Release(a + Vec2{30, 0}, kButtonRight);
    d.Release(a + Vec2{30, 0});

    d.Press(a);
    d.Move(a + Vec2{30, 0});
    ASSERT_EQ(e.dragKind, kDragLayer);
    const LayerPlace dropped = e.layerDrag;
    const double panX = e.panX;
    // A middle press during a layer drag turns it into a pan from that point. The 20 further
    // pixels pan the view, and the layer keeps its dropped offset.
    d.Press(a + Vec2{30, 0}, kButtonMiddle);
    d.Move(a + Vec2{50, 0});
    EXPECT_EQ(e.dragKind, kDragPan);
    EXPECT_EQ(e.panX, panX + 20);
    EXPECT_EQ(e.layerDrag, dropped) << "the layer stays where it was dropped";
    d.Release(a + Vec2{50, 0}, kButtonMiddle);
    EXPECT_EQ(e.dragKind, kDragNone);
}

// [Hover]

TEST(EditorPointer, CursorRules)
{
    using Step = std::function<void(EditorDriver&)>;
    struct Case {
        const char* name;
        Step setup;
        int32_t cursor;
    };
    // Moves the pointer over a layer point, converted to window pixels.
    auto at = [](EditorDriver& d, Vec2 layer) { d.Move(d.Window(layer)); };
    const Case cases[] = {
        {"floating_button",
         [](EditorDriver& d) {
             d.editor.SetPaintWeights(true);
             // A painted and committed weight enables Smooth; Layout then runs so that the
             // button's rect is current.
             d.editor.weights[0] = 0.5f;
             d.editor.CommitWeights();
             d.editor.Layout();
             d.Move(Centre(Find(d.editor, kCmdSmooth)->rect));
         },
         kCursorHand},
        {"disabled_floating_button",
         [](EditorDriver& d) {
             // Without painted weights Smooth is disabled, and the cursor stays the painting
             // cross.
             d.editor.SetPaintWeights(true);
             d.Move(Centre(Find(d.editor, kCmdSmooth)->rect));
         },
         kCursorCross},
        {"pan_drag",
         [](EditorDriver& d) {
             d.Press({600, 400}, kButtonMiddle);
             d.Move({620, 400}, {});
         },
         kCursorPan},
        {"space_over_the_view",
         [](EditorDriver& d) {
             d.Move({600, 400});
             d.KeyDown(kKeySpace);
         },
         kCursorPan},
        {"stroke",
         [&](EditorDriver& d) {
             d.editor.SetPaintWeights(true);
             d.Press(d.Window({60, 60}));
             at(d, {70, 60});
         },
         kCursorCross},
        {"pin_drag",
         [&](EditorDriver& d) {
             d.editor.BeginCreateChain();
             const Vec2 at = d.Window({60, 60});
             d.Press(at);
             // A 1-pixel move with a pin pressed in Create Chain shows the move cursor, though it
             // is under the 2-pixel drag threshold.
             d.Move({at.x + 1, at.y});
         },
         kCursorMove},
        {"painting_over_the_view",
         [&](EditorDriver& d) {
             d.editor.SetPaintWeights(true), at(d, {60, 60});
         },
         kCursorCross},
        {"idle_over_the_view",
         [&](EditorDriver& d) {
             at(d, {60, 60});
         },
         kCursorArrow},
        {"idle_over_the_view_live",
         [&](EditorDriver& d) {
             // live is set directly because the grid has no chains.
             d.editor.live = true;
             at(d, {60, 60});
         },
         kCursorMove},
        {"slider_drag",
         [](EditorDriver& d) {
             const UiRect r = d.editor.physicsRowRects[1];
             d.Press({r.x + 10, r.y + 25});
             d.Move({r.x + 20, r.y + 25});
         },
         kCursorHand},
        {"edit_mesh_point",
         [&](EditorDriver& d) {
             d.editor.SetEditMesh(true);
             // (200, 200) is the square outline's corner, so a point lies under the pointer.
             at(d, {200, 200});
         },
         kCursorHand},
        {"edit_mesh_elsewhere",
         [&](EditorDriver& d) {
             d.editor.SetEditMesh(true);
             at(d, {100, 100});
         },
         kCursorCross},
        {"chain_tool_over_a_pin",
         [&](EditorDriver& d) {
             d.editor.BeginCreateChain();
             d.ClickLayer({60, 60});
             at(d, {61, 61});
         },
         kCursorHand},
        {"chain_tool_on_the_mesh",
         [&](EditorDriver& d) {
             d.editor.BeginCreateChain();
             at(d, {100, 100});
         },
         kCursorCross},
        {"chain_tool_off_the_mesh",
         [&](EditorDriver& d) {
             d.editor.BeginCreateChain();
             // (210, 100) is off the mesh, where no pin can go.
             at(d, {210, 100});
         },
         kCursorNo},
        {"a_button", [](EditorDriver& d) { d.Move(Centre(Find(d.editor, kCmdFitView)->rect)); }, kCursorHand},
        {"nothing",
         [](EditorDriver& d) {
             d.Move({600, 780});
         },
         kCursorArrow},
        {"value_text",
         [](EditorDriver& d) {
             const UiRect r = d.editor.physicsRowRects[2];
             // The right end of the row's top strip holds the value text; the track 25 pixels down
             // is the slider.
             d.Move({r.x + r.width - 10, r.y + 5});
         },
         kCursorText},
        {"value_track",
         [](EditorDriver& d) {
             const UiRect r = d.editor.physicsRowRects[2];
             d.Move({r.x + 10, r.y + 25});
         },
         kCursorHand},
        {"the_open_box",
         [](EditorDriver& d) {
             d.editor.BeginTyping(kCtlPhysics + 2);
             // In the box and the row, left of the value text.
             const UiRect r = d.editor.physicsRowRects[2];
             // 68 pixels in from the right is inside the open typing box but left of the value
             // text; the next case uses the same point without the box and gets the hand.
             d.Move({r.x + r.width - 68, r.y + 5});
         },
         kCursorText},
        {"left_of_the_value_text",
         [](EditorDriver& d) {
             const UiRect r = d.editor.physicsRowRects[2];
             d.Move({r.x + r.width - 68, r.y + 5});
         },
         kCursorHand},
        {"discard_box_over_the_view",
         [&](EditorDriver& d) {
             // With the discard box open the view shows the plain arrow, even in Create Chain.
             d.editor.discardOpen = true;
             d.editor.BeginCreateChain();
             at(d, {100, 100});
         },
         kCursorArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(Grid());
        // Each case runs on a fresh grid editor, and only the final cursor is checked.
        c.setup(d);
        EXPECT_EQ(d.editor.cursorKind, c.cursor);
    }
}

// [Random sessions]

// The ids of the chains with a pin off the mesh.
std::set<int32_t> ChainsOffTheMesh(const Editor& e)
{
    // Ids are collected in a set, so a chain with several pins off the mesh is listed once.
    std::set<int32_t> off;
    for (const EditorChain& c : e.chains)
        for (const Vec2& p : c.pins)
            if (!e.IsOnMesh(p.x, p.y))
                off.insert(c.id);
    return off;
}

::testing::AssertionResult JoinsHold(const Editor& e)
{
    // A joinedTo of 0 means no join. A join holds when the partner exists, is a different chain,
    // points back, and both chains have at least two pins.
    for (const EditorChain& c : e.chains) {
        if (c.joinedTo == 0)
            continue;
        const auto partner =
            std::find_if(e.chains.begin(), e.chains.end(), [&](const EditorChain& k) { return k.id == c.joinedTo; });
        if (partner == e.chains.end() || partner->joinedTo != c.id || partner->id == c.id || c.pins.size() < 2 ||
            partner->pins.size() < 2)
            return ::testing::AssertionFailure() << "chain " << c.id << " joined to " << c.joinedTo;
    }
    return ::testing::AssertionSuccess();
}

TEST(EditorPointer, RandomSessions)
{
    // Seeds alternate between a grid with three chains, two of them ending at (100, 100), and a
    // disc image.
    const EditorInput inputs[] = {
        GridInput(8, {{{40, 40}, {40, 90}, {40, 140}}, {{160, 40}, {100, 100}}, {{160, 160}, {100, 100}}}),
        MakeInput(DiscImage()),
    };
    // Counts the sessions unwound all the way back to the opening rig.
    int32_t undoneToOpening = 0;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        EditorDriver d(inputs[seed % 2]);
        Editor& e = d.editor;
        const std::vector<uint8_t> opening = d.Bytes();
        // capped marks a session whose undo stack reached kMaxUndoSteps; such sessions are not
        // unwound at the end.
        bool capped = false;
        auto off = ChainsOffTheMesh(e);
        auto points = e.points;
        auto triangles = e.triangles;
        std::string last;
        // 200 seeded events; after each one the callback compares the editor with its state after
        // the previous event.
        RandomSession(d, seed, 200, [&](const SessionEvent& event) {
            const auto nowOff = ChainsOffTheMesh(e);
            const bool meshChanged = e.points != points || e.triangles != triangles;
            // Events named as history keys can bring back older states, pins off the mesh
            // included, so they are exempt from the check below.
            const bool history =
                event.what == "key 5 ctrl" || event.what == "key 5 ctrl shift" || event.what == "key 6 ctrl";
            // Pins are never placed or dragged off the mesh: a chain gets a pin
            // off it only when the mesh changes under it (or history returns).
            if (!meshChanged && !history) {
                for (int32_t id : nowOff)
                    EXPECT_TRUE(off.contains(id)) << "chain " << id << " went off the mesh at event " << event.index
                                                  << ": " << event.what << " after " << last;
            }
            EXPECT_TRUE(JoinsHold(e)) << event.what;
            // Every edit of the rig is recorded: no change reported means the opening rig.
            if (!e.HasUnsavedChanges()) {
                EXPECT_EQ(d.Bytes(), opening) << "unrecorded edit at event " << event.index << ": " << event.what
                                              << " after " << last;
            }
            // Once set during any event, the flag stays set for the rest of the session.
            capped |= e.undoStack.size() >= kMaxUndoSteps;
            // The snapshots roll forward, so each event is judged only against the one before it.
            off = nowOff;
            points = e.points;
            triangles = e.triangles;
            last = event.what;
        });
        // After a failure the remaining seeds are skipped.
        if (HasFailure())
            return;
        if (!capped) {
            // Undoing every step must give back the opening bytes exactly.
            while (!e.undoStack.empty())
                e.Undo();
            EXPECT_EQ(d.Bytes(), opening);
            ++undoneToOpening;
        }
    }
    // At least 25 of the 50 sessions must stay below the limit and so be unwound.
    EXPECT_GE(undoneToOpening, 25) << "most sessions stay below the undo limit";
}

TEST(EditorPointer, RandomSessionsRepeatFromTheirSeed)
{
    // The same seed and input run twice. The event names, the final byte count and the undo depth
    // must all match, so a session repeats from its seed alone.
    std::vector<std::string> first, second;
    for (std::vector<std::string>* log : {&first, &second}) {
        EditorDriver d(GridInput(8, {{{40, 40}, {40, 90}}}));
        // Each callback appends the event's name to the log of the current run.
        RandomSession(d, 77, 120, [&](const SessionEvent& event) { log->push_back(event.what); });
        log->push_back(std::to_string(d.Bytes().size()) + " " + std::to_string(d.editor.undoStack.size()));
    }
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace zub

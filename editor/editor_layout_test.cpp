/*
 * Checks what SetViewSize and Layout produce: the view, side panels, hierarchy list, tool sliders
 * and the button list with each control's rect, label and enabled, active and primary flags, for
 * given client sizes, scales and editor states. Find and TopControlAt search the button list from
 * its end, so a later control covering an earlier one wins, as it does under the pointer. Later
 * tests cover hierarchy row ids and their decoding, and the mapping between layer and screen under
 * fitting, resizing and zooming. Tests that build an Editor directly call SetViewSize before
 * reading any layout.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zub {
namespace {

using testing::EditorDriver;
using testing::GridInput;
using testing::MakeImage;
using testing::MakeInput;
using testing::TestImage;

// Rectangles agree to rounding.
::testing::AssertionResult SameRect(const UiRect& a, const UiRect& b)
{
    // All four components must agree within 1e-9; a single outlier fails the whole comparison.
    if (std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.width - b.width) < 1e-9 &&
        std::fabs(a.height - b.height) < 1e-9)
        return ::testing::AssertionSuccess();
    // The failure message prints both rectangles so the differing component is visible in the test
    // log.
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.width << ", " << a.height
                                         << ") is not (" << b.x << ", " << b.y << ", " << b.width << ", " << b.height
                                         << ")";
}

// The last laid-out control with this id, as the pointer would find it.
const EditorButton* Find(const Editor& e, int32_t id)
{
    // Searching from the end returns the control laid out last, e.g. a dialog button added after
    // the OK it covers.
    for (auto it = e.buttons.rbegin(); it != e.buttons.rend(); ++it)
        if (it->id == id)
            return &*it;
    // A null result lets tests assert that a control is not shown at all.
    return nullptr;
}

// The control the pointer would hit at a point: the last one holding it.
int32_t TopControlAt(const Editor& e, double x, double y)
{
    // Same back-to-front order as Find; 0 when no control holds the point, an id that decodes to
    // no command.
    for (auto it = e.buttons.rbegin(); it != e.buttons.rend(); ++it)
        if (it->rect.Contains(x, y))
            return it->id;
    return 0;
}

// [Frame]

TEST(EditorLayout, GeometryBySizeAndScale)
{
    // One row per client size and scale, with the geometry expected from SetViewSize.
    struct Case {
        int32_t w, h;
        double s;
        UiRect view;
        double rightX;
        UiRect hierarchy;
        // toolsTop is where the tool section starts; okX, cancelX and barY place the bottom-bar
        // buttons.
        double toolsTop, okX, cancelX, barY;
    };
    // At 1280x800, s 1: the view ends at 216 + 764 = 980 where the right panel starts, and the
    // list sits 14 in at 994 with width 1280 - 14 - 994 = 272.
    const Case cases[] = {
        {1280, 800, 1.0, {216, 46, 764, 696}, 980, {994, 82, 272, 334}, 424, 1162, 1048, 755},
        // Side panels at 24% and 34% of the width, their edges on whole
        // pixels (307.2 and 435.2 wide); the list held to two rows.
        {1280, 800, 2.0, {307, 92, 538, 592}, 845, {873, 164, 379, 104}, 284, 1044, 816, 710},
        // Narrow: the panels take 24% and 34% of the width.
        {600, 400, 1.0, {144, 46, 252, 296}, 396, {410, 82, 176, 52}, 142, 482, 368, 355},
    };
    for (const Case& c : cases) {
        Editor e(GridInput(4));
        e.SetViewSize(c.w, c.h, c.s);
        // Labels every failure with the case's size and scale.
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " s " << c.s);
        EXPECT_TRUE(SameRect(e.viewRect, c.view));
        EXPECT_DOUBLE_EQ(e.rightPanelRect.x, c.rightX);
        EXPECT_TRUE(SameRect(e.hierarchyRect, c.hierarchy));
        EXPECT_DOUBLE_EQ(e.toolsTop, c.toolsTop);
        // Slider k sits at toolsTop + (144 + 46 k) s; for the first case slider 2 is at 424 + 236
        // = 660.
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(e.toolSliderRects[size_t(k)].y, c.toolsTop + (144 + 46 * k) * c.s);
        EXPECT_DOUBLE_EQ(Find(e, kCmdOk)->rect.x, c.okX);
        EXPECT_DOUBLE_EQ(Find(e, kCmdCancel)->rect.x, c.cancelX);
        EXPECT_DOUBLE_EQ(Find(e, kCmdOk)->rect.y, c.barY);
        // The Fit button stays at the left margin, 14 s, in every case.
        EXPECT_DOUBLE_EQ(Find(e, kCmdFitView)->rect.x, 14 * c.s);
    }
}

TEST(EditorLayout, EdgeCases)
{
    // A client lower than the two bars: panels and view of height 0.
    Editor low(GridInput(4));
    // 90 pixels is less than the top and bottom bars together, so the heights clamp at 0 instead
    // of going negative.
    low.SetViewSize(1280, 90, 1.0);
    EXPECT_EQ(low.viewRect.height, 0.0);
    EXPECT_EQ(low.leftPanelRect.height, 0.0);
    EXPECT_EQ(low.rightPanelRect.height, 0.0);

    // The list keeps 2 to 18 rows whatever the panel height.
    Editor tall(GridInput(4));
    tall.SetViewSize(1280, 3000, 1.0);
    // 468 is 18 rows of 26, the cap reached here however tall the panel is.
    EXPECT_EQ(tall.hierarchyRect.height, 468.0);

    // SetViewSize holds its arguments.
    Editor tiny(GridInput(4));
    // Width and height are raised to at least 1 and the scale is capped at 4, so 10 becomes 4.
    tiny.SetViewSize(0, 0, 10.0);
    EXPECT_EQ(tiny.clientWidth, 1);
    EXPECT_EQ(tiny.clientHeight, 1);
    EXPECT_EQ(tiny.uiScale, 4.0);

    // No chains: OK is enabled.
    EditorDriver d(GridInput(4));
    EXPECT_TRUE(Find(d.editor, kCmdOk)->enabled);

    // The discard question: OK's point hits Discard, Cancel's Keep editing.
    d.editor.discardOpen = true;
    d.editor.Layout();
    const UiRect ok = Find(d.editor, kCmdOk)->rect;
    const UiRect cancel = Find(d.editor, kCmdCancel)->rect;
    // Probing 2 pixels inside each rect keeps the point clear of its edges.
    EXPECT_EQ(TopControlAt(d.editor, ok.x + 2, ok.y + 2), kCmdDiscard);
    EXPECT_EQ(TopControlAt(d.editor, cancel.x + 2, cancel.y + 2), kCmdKeepEditing);
    // Keep editing, not Discard, carries the primary style.
    EXPECT_TRUE(Find(d.editor, kCmdKeepEditing)->primary);
}

TEST(EditorLayout, OkWaitsForPinsOnTheMesh)
{
    // One chain with two pins on the 4-cell grid mesh, both on the mesh, so OK starts enabled.
    Editor e(GridInput(4, {{{10, 10}, {60, 60}}}));
    e.SetViewSize(1280, 800, 1.0);
    EXPECT_TRUE(Find(e, kCmdOk)->enabled);
    // (500, 500) lies outside the grid mesh, which spans 0 to 100 in layer pixels.
    e.chains[0].pins.push_back({500, 500});
    // Editing chains directly needs a Layout before the OK flag reflects it.
    e.Layout();
    EXPECT_FALSE(Find(e, kCmdOk)->enabled);
}

// [Left panel]

TEST(EditorLayout, PhysicsPanelScrollsAndRegainsTheScrollBar)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    // Row width is the 216-wide left panel less 14 on each side.
    const double full = 216 - 28;
    EXPECT_EQ(e.physicsRowRects[0].width, full);
    // The content height matches the wrapped description under the chips.
    const int32_t lines = WrappedLineCount(TestMotionDescription(e.lastTestMotion), 11.5, full, 3);
    // Content height runs from the panel top to 2 below descriptionY plus 15 per wrapped line.
    EXPECT_DOUBLE_EQ(e.panelContentHeight, e.descriptionY + 2 + 15 * lines - e.leftPanelRect.y);
    EXPECT_DOUBLE_EQ(e.physicsRowRects[0].y, e.physicsHeaderY + 10);

    // Overflowing: rows lose 4 s in the same layout, and the scroll is clamped.
    e.panelScroll = 1e6;
    e.SetViewSize(1280, 500, 1.0);
    // At 500 tall the content overflows, so the largest scroll is content height minus panel
    // height.
    const double maxScroll = e.panelContentHeight - e.leftPanelRect.height;
    EXPECT_GT(maxScroll, 0.0);
    EXPECT_EQ(e.panelScroll, maxScroll);
    // Overflow takes 4 from every row in the same pass that detects it, with no second layout
    // needed.
    EXPECT_EQ(e.physicsRowRects[0].width, full - 4);
    // Checks every Test motion button, not only the last one Find would return.
    for (const EditorButton& b : e.buttons)
        if (b.id == kCmdTestMotion) {
            EXPECT_EQ(b.rect.width, full - 4);
        }

    // A negative scroll clamps to 0.
    e.panelScroll = -30;
    e.Layout();
    EXPECT_EQ(e.panelScroll, 0.0);

    // Room again: the width comes back at once.
    e.SetViewSize(1280, 900, 1.0);
    EXPECT_EQ(e.physicsRowRects[0].width, full);
    EXPECT_EQ(e.panelScroll, 0.0);
}

TEST(EditorLayout, PresetAndTestChips)
{
    Dynamics hair;
    // Dynamics values that the editor recognises as the Hair preset, so chip 2 shows as active.
    hair.inertia = 85, hair.strength = 15, hair.damping = 16, hair.mass = 0.8, hair.stretch = 0;
    hair.tipFalloff = 45, hair.maxBend = 80, hair.gravityX = 0, hair.gravityY = 8;
    EditorDriver d(MakeInput(TestImage{}, {}, hair, 2));
    const Editor& e = d.editor;
    EXPECT_EQ(Find(e, kCmdPresetChip + 0), nullptr) << "no Custom copy yet";
    EXPECT_TRUE(Find(e, kCmdPresetChip + 2)->active);
    EXPECT_EQ(Find(e, kCmdPresetChip + 2)->label, "Hair");
    // Chips sit two to a row, 30 apart: chip 3 is directly below chip 1 and chip 4 shares chip 2's
    // column.
    EXPECT_EQ(Find(e, kCmdPresetChip + 3)->rect.y, Find(e, kCmdPresetChip + 1)->rect.y + 30);
    EXPECT_EQ(Find(e, kCmdPresetChip + 2)->rect.x, Find(e, kCmdPresetChip + 4)->rect.x);
    EXPECT_EQ(Find(e, kCmdTestMotion)->label, "Test motion");
    EXPECT_TRUE(Find(e, kCmdTestChip + kMotionSlide)->active);
    EXPECT_EQ(Find(e, kCmdTestChip + 0), nullptr) << "Drag has no chip";
    // id / 10 groups ids by tens, so this matches every chip in either chip family; no other
    // control may claim the physics panel.
    for (const EditorButton& b : e.buttons)
        EXPECT_EQ(b.inPhysicsPanel,
                  b.id == kCmdTestMotion || b.id / 10 == kCmdTestChip / 10 || b.id / 10 == kCmdPresetChip / 10)
            << b.id;

    // Built with 0 in place of 2, the Custom chip is added and takes a place on chip 5's row.
    Editor custom(MakeInput(TestImage{}, {}, hair, 0));
    custom.SetViewSize(1280, 800, 1.0);
    ASSERT_NE(Find(custom, kCmdPresetChip + 0), nullptr);
    EXPECT_EQ(Find(custom, kCmdPresetChip + 0)->rect.y, Find(custom, kCmdPresetChip + 5)->rect.y);
}

// [Hierarchy]

TEST(EditorLayout, HierarchyRows)
{
    Editor e(GridInput(4, {{{10, 10}, {60, 60}}}));
    e.SetViewSize(1280, 800, 1.0);
    const std::vector<HierarchyRow> rows = e.HierarchyRows();
    // Fields in order: select id, delete id, eye id, indent level, kind, index, and a flag set on
    // Layer and group rows only.
    const std::vector<HierarchyRow> expected = {
        {kCmdGroupLayer, 0, 0, 0, kRowLayer, -1, 1},
        {kCmdGroupChains, 0, kCmdChainsEye, 1, kRowGroup, 0, 1},
        {kCmdSelectChain, kCmdDeleteChain, kCmdChainEye, 2, kRowChain, 0, 0},
        {kCmdGroupMeshes, 0, kCmdMeshesEye, 1, kRowGroup, 1, 1},
        {kCmdSelectMesh, kCmdDeleteMesh, kCmdMeshEye, 2, kRowMesh, 0, 0},
    };
    EXPECT_EQ(rows, expected);
    // Eye, row button and cross of the chain row, in that order.
    const double y = e.hierarchyRect.y + 2 * 26;
    EXPECT_TRUE(SameRect(Find(e, kCmdChainEye)->rect, UiRect{994, y, 24, 26}));
    // The row button runs from the eye's right edge at 1018 to 30 short of the list's right edge
    // at 994 + 272 = 1266.
    EXPECT_TRUE(SameRect(Find(e, kCmdSelectChain)->rect, UiRect{1018, y, 1266 - 30 - 1018, 26}));
    // The cross is 24x20, 28 in from the right edge and inset 3 vertically inside the 26-high row.
    EXPECT_TRUE(SameRect(Find(e, kCmdDeleteChain)->rect, UiRect{1266 - 28, y + 3, 24, 20}));
    EXPECT_EQ(Find(e, kCmdDeleteChain)->label, "\xE2\x9C\x95");
    EXPECT_TRUE(SameRect(Find(e, kCmdGroupLayer)->rect, UiRect{994, 82, 272, 26}));

    // No chains: a placeholder row without controls and no group eye.
    Editor empty(GridInput(4));
    empty.SetViewSize(1280, 800, 1.0);
    const std::vector<HierarchyRow> few = empty.HierarchyRows();
    // Layer, Chains group, placeholder, Meshes group and the grid's one mesh row.
    ASSERT_EQ(few.size(), 5u);
    EXPECT_EQ(few[1].eyeId, 0);
    EXPECT_EQ(few[2], (HierarchyRow{0, 0, 0, 2, kRowPlaceholder, 0, 0}));
    size_t hierarchyControls = 0;
    for (const EditorButton& b : empty.buttons)
        hierarchyControls += b.id >= kCmdSelectChain && b.id <= 101999;
    EXPECT_EQ(hierarchyControls, 7u) << "Layer, two groups, the Meshes eye, the mesh row's eye, button and cross";

    // Folding the Layer row leaves one row.
    empty.groupOpen[0] = false;
    EXPECT_EQ(empty.HierarchyRows().size(), 1u);
}

TEST(EditorLayout, HierarchyScrollIsClampedAndRowsOutsideTheListHaveNoControls)
{
    // 30 chains give far more rows than the 334-high list holds.
    std::vector<std::vector<Vec2>> chains(30, {{10, 10}, {60, 60}});
    Editor e(GridInput(4, chains));
    e.SetViewSize(1280, 800, 1.0);
    const double rows = double(e.HierarchyRows().size());
    e.hierarchyScroll = 1e9;
    e.Layout();
    // The largest scroll shows the last row at the list bottom: rows x 26 less the list height.
    EXPECT_EQ(e.hierarchyScroll, rows * 26 - e.hierarchyRect.height);
    e.hierarchyScroll = -5;
    e.Layout();
    EXPECT_EQ(e.hierarchyScroll, 0.0);
    // Every hierarchy control overlaps the list vertically; rows scrolled out get no buttons at
    // all.
    for (const EditorButton& b : e.buttons)
        if (b.id >= kCmdSelectChain && b.id <= 101999) {
            EXPECT_LT(b.rect.y, e.hierarchyRect.y + e.hierarchyRect.height);
            EXPECT_GT(b.rect.y + 26, e.hierarchyRect.y);
        }
    // At scroll 0 about 334 / 26 = 12.8 rows show, reaching chain 10, so chain 9 has a button and
    // chain 29 none.
    EXPECT_NE(Find(e, kCmdSelectChain + 9), nullptr);
    EXPECT_EQ(Find(e, kCmdSelectChain + 29), nullptr);
}

TEST(EditorLayout, EveryRowIdDecodesToItsOwnRow)
{
    Editor e(GridInput(2));
    // Resizing without a rebuild is enough, since HierarchyRows only needs the counts.
    e.chains.resize(1001);
    e.meshes.resize(10001);
    const std::vector<HierarchyRow> rows = e.HierarchyRows();
    size_t checked = 0;
    for (const HierarchyRow& row : rows) {
        if (row.kind != kRowChain && row.kind != kRowMesh)
            continue;
        const bool chain = row.kind == kRowChain;
        // Only the first 1000 chains and 10000 meshes get ids; later rows are listed with all ids
        // 0.
        if (row.index >= (chain ? 1000 : 10000)) {
            EXPECT_EQ(row, (HierarchyRow{0, 0, 0, 2, row.kind, row.index, 0})) << "drawn, never clickable";
            continue;
        }
        // Each id must decode back to its own command and row index.
        const CommandRef select = DecodeCommand(row.selectId);
        const CommandRef remove = DecodeCommand(row.deleteId);
        const CommandRef eye = DecodeCommand(row.eyeId);
        ASSERT_EQ(select, (CommandRef{chain ? kCmdSelectChain : kCmdSelectMesh, row.index}));
        ASSERT_EQ(remove, (CommandRef{chain ? kCmdDeleteChain : kCmdDeleteMesh, row.index}));
        ASSERT_EQ(eye, (CommandRef{chain ? kCmdChainEye : kCmdMeshEye, row.index}));
        ++checked;
    }
    EXPECT_EQ(checked, 1000u + 10000u);

    // The overlaps the dispatch order decides, and ids of no command.
    struct Case {
        int32_t id;
        CommandRef ref;
    };
    // E.g. 1999 is SelectChain 999 while 2000 is already DeleteChain 0; 60000 goes to DeleteMesh
    // ahead of DeleteChain, yet 90005 falls through to DeleteChain 88005; ids just past the chip
    // ranges decode to nothing.
    const Case cases[] = {
        {1, {kCmdOk, 0}},
        {24, {kCmdJoinTips, 0}},
        {1999, {kCmdSelectChain, 999}},
        {2000, {kCmdDeleteChain, 0}},
        {49999, {kCmdDeleteChain, 47999}},
        {60000, {kCmdDeleteMesh, 0}},
        {90002, {kCmdGroupMeshes, 0}},
        {90003, {kCmdChainsEye, 0}},
        {90005, {kCmdDeleteChain, 88005}},
        {101999, {kCmdDeleteChain, 99999}},
        {300004, {kCmdTestChip, 4}},
        {310005, {kCmdPresetChip, 5}},
        {0, {}},
        {25, {}},
        {102000, {}},
        {300005, {}},
        {310006, {}},
        {kCtlPhysics, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCommand(c.id), c.ref) << c.id;
}

// [Tool buttons]

TEST(EditorLayout, ToolButtonsByMode)
{
    // The second chain has a single pin, an anchor.
    Editor e(GridInput(4, {{{10, 10}, {60, 60}}, {{80, 80}}}));
    e.SetViewSize(1280, 800, 1.0);
    // The first tool row's Edit label, or "none" when no Edit button is laid out.
    auto row1 = [&] { return Find(e, kCmdEdit) ? Find(e, kCmdEdit)->label : std::string("none"); };
    EXPECT_EQ(row1(), "none");
    // Divide is always shown, but it is disabled while nothing is selected.
    EXPECT_TRUE(Find(e, kCmdDivideChain) && !Find(e, kCmdDivideChain)->enabled);

    e.SelectChain(0);
    EXPECT_EQ(row1(), "Edit Chain");
    EXPECT_FALSE(Find(e, kCmdEdit)->active);
    EXPECT_TRUE(Find(e, kCmdDivideChain)->enabled);
    EXPECT_EQ(Find(e, kCmdDelete)->label, "Delete Chain");

    e.SelectChain(1);  // an anchor cannot be divided
    EXPECT_FALSE(Find(e, kCmdDivideChain)->enabled);

    e.SelectMesh(0);
    EXPECT_EQ(row1(), "Edit Mesh");
    // Entering mesh editing marks Edit as active.
    e.SetEditMesh(true);
    EXPECT_TRUE(Find(e, kCmdEdit)->active);
    // Deselecting the mesh disables Delete.
    e.SelectMesh(-1);
    EXPECT_FALSE(Find(e, kCmdDelete)->enabled) << "Delete Mesh wants a selected mesh";
    // Creating a mesh drops the Edit row and marks Create Mesh active.
    e.BeginCreateMesh();
    EXPECT_EQ(row1(), "none");
    EXPECT_TRUE(Find(e, kCmdCreateMesh)->active);
    ASSERT_NE(Find(e, kCmdAutoTrace), nullptr);
    EXPECT_FALSE(Find(e, kCmdAutoTrace)->enabled) << "no pixels were read";
    e.LeaveMode();

    e.BeginCreateChain();
    EXPECT_TRUE(Find(e, kCmdCreateChain)->active);
    EXPECT_EQ(Find(e, kCmdCloseChain), nullptr) << "shown once the chain has a pin";
    // The first pin brings up the Close button.
    e.AddPin(40, 40, true);
    ASSERT_NE(Find(e, kCmdCloseChain), nullptr);
    const UiRect close = Find(e, kCmdCloseChain)->rect;
    // Close is 156x36, centred in the view at 216 + 304 = 520 and 56 above the view bottom at 686.
    EXPECT_TRUE(SameRect(close, UiRect{216 + (764 - 156) / 2.0, 46 + 696 - 56, 156, 36}));
    e.LeaveMode();

    e.SetPaintWeights(true);
    EXPECT_TRUE(Find(e, kCmdPaintWeights)->active);
    // Smooth and Reset are 124 wide with a gap of 10, the pair 258 wide.
    EXPECT_EQ(Find(e, kCmdSmooth)->rect.x + 124 + 10, Find(e, kCmdReset)->rect.x);
    // Half the pair, 129, left of the view centre 598 puts Smooth at 469.
    EXPECT_DOUBLE_EQ(Find(e, kCmdSmooth)->rect.x + 129, 216 + 764 / 2.0);
    EXPECT_FALSE(Find(e, kCmdSmooth)->enabled);
    EXPECT_FALSE(Find(e, kCmdReset)->enabled);
}

TEST(EditorLayout, JoinTipsButton)
{
    // Two chains whose tips meet at (80, 50).
    Editor e(GridInput(4, {{{10, 50}, {80, 50}}, {{90, 10}, {80, 50}}}));
    e.SetViewSize(1280, 800, 1.0);
    EXPECT_EQ(Find(e, kCmdJoinTips), nullptr);
    e.SelectChain(0);
    ASSERT_NE(Find(e, kCmdJoinTips), nullptr);
    EXPECT_EQ(Find(e, kCmdJoinTips)->label, "Join Tips");
    EXPECT_FALSE(Find(e, kCmdJoinTips)->active);
    // Toggling changes no layout on its own; Layout refreshes the label and active flag.
    e.ToggleJoinTips(0);
    e.Layout();
    EXPECT_EQ(Find(e, kCmdJoinTips)->label, "Separate Tips");
    EXPECT_TRUE(Find(e, kCmdJoinTips)->active);
    EXPECT_EQ(Find(e, kCmdJoinTips)->rect.width, 164.0);
}

TEST(EditorLayout, PaintWeightsNeedsAMesh)
{
    // No mesh in the input, so painting weights has nothing to paint on.
    Editor e(MakeInput(TestImage{}));
    e.SetViewSize(1280, 800, 1.0);
    EXPECT_FALSE(Find(e, kCmdPaintWeights)->enabled);
    // A weight slider belongs to paint mode, so outside it there is no value box.
    EXPECT_EQ(e.ValueBoxRect(kCtlWeight), UiRect{}) << "a slider of the other mode has no box";
    const UiRect r = e.toolSliderRects[0];
    EXPECT_TRUE(SameRect(e.ValueBoxRect(kCtlTriangles), UiRect{r.x + r.width - 70, r.y + 13 - 14.5, 74, 20}));
    const UiRect p = e.physicsRowRects[3];
    // Physics rows use 12 below the row top instead of 13.
    EXPECT_TRUE(SameRect(e.ValueBoxRect(kCtlPhysics + 3), UiRect{p.x + p.width - 70, p.y + 12 - 14.5, 74, 20}));
    // An id that is no slider gives an empty rect.
    EXPECT_EQ(e.ValueBoxRect(kCmdOk), UiRect{});
}

// [View mapping]

TEST(EditorLayout, FitView)
{
    struct Case {
        const char* name;
        EditorInput input;
        double x0, y0, x1, y1;  // the box that must be framed
    };
    // With neither image nor mesh, the layer size sets the box.
    EditorInput none = MakeInput(TestImage{});
    none.layerWidth = 300;
    none.layerHeight = 200;
    // 400x300 at scale 0.5 from (-50, -20) ends at (150, 130).
    EditorInput placed = MakeInput(MakeImage(400, 300, {{200, 150, 100}}));
    placed.pixelScale = 0.5;
    placed.imageOriginX = -50;
    placed.imageOriginY = -20;
    const Case cases[] = {
        {"no_image_no_mesh", none, 0, 0, 300, 200},
        {"no_image_at_all", MakeInput(TestImage{}), 0, 0, 1, 1},
        {"mesh_alone", GridInput(4), 0, 0, 100, 100},
        {"image_placed_and_scaled", placed, -50, -20, 150, 130},
    };
    for (double s : {1.0, 2.0})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " s " << s);
            Editor e(c.input);
            e.SetViewSize(1280, 800, s);
            const UiRect v = e.viewRect;
            // The fitted box keeps a margin of 28 s on the constraining side.
            const double m = 28 * s;
            const double zoom =
                std::clamp(std::min((v.width - 2 * m) / (c.x1 - c.x0), (v.height - 2 * m) / (c.y1 - c.y0)), 0.02, 64.0);
            EXPECT_DOUBLE_EQ(e.zoom, zoom);
            const Vec2 a = e.LayerToScreen({c.x0, c.y0});
            const Vec2 b = e.LayerToScreen({c.x1, c.y1});
            // The box's centre maps to the view's centre.
            EXPECT_NEAR((a.x + b.x) / 2, v.x + v.width / 2, 1e-9);
            EXPECT_NEAR((a.y + b.y) / 2, v.y + v.height / 2, 1e-9);
            if (zoom < 64) {  // the constraining side keeps exactly the margin
                EXPECT_NEAR(std::min(a.x - v.x, a.y - v.y), m, 1e-9);
            }
        }
}

TEST(EditorLayout, ResizeKeepsTheLayerAtTheViewCentre)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    const double zoom = e.zoom;
    const Vec2 centreBefore =
        e.ScreenToLayer({e.viewRect.x + e.viewRect.width / 2, e.viewRect.y + e.viewRect.height / 2});
    e.SetViewSize(1600, 1000, 1.0);
    const Vec2 centreAfter =
        e.ScreenToLayer({e.viewRect.x + e.viewRect.width / 2, e.viewRect.y + e.viewRect.height / 2});
    // Resizing leaves zoom unchanged and only re-pans.
    EXPECT_EQ(e.zoom, zoom);
    EXPECT_NEAR(centreAfter.x, centreBefore.x, 1e-9);
    EXPECT_NEAR(centreAfter.y, centreBefore.y, 1e-9);
}

TEST(EditorLayout, ZoomKeepsThePointUnderThePointer)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    // A fixed seed keeps the 200 random zooms reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 1280), factor(0.2, 5);
    for (int32_t i = 0; i < 200; ++i) {
        // Scaling y by 0.6 keeps it within 0 to 768.
        const double x = coord(rng), y = coord(rng) * 0.6, f = factor(rng);
        const Vec2 before = e.ScreenToLayer({x, y});
        const double z = std::clamp(e.zoom * f, 0.02, 64.0);
        e.ZoomAt(x, y, f);
        EXPECT_EQ(e.zoom, z);
        const Vec2 after = e.LayerToScreen(before);
        // The tolerance grows with the coordinate and the pan, whose rounding both enter the
        // mapping.
        EXPECT_NEAR(after.x, x, 1e-9 * std::max(1.0, std::fabs(x)) + 1e-9 * std::fabs(e.panX));
        EXPECT_NEAR(after.y, y, 1e-9 * std::max(1.0, std::fabs(y)) + 1e-9 * std::fabs(e.panY));
    }
    // 40 steps of 1.5 exceed 64, so zoom ends at the cap; 80 halvings likewise end at 0.02.
    for (int32_t i = 0; i < 40; ++i)
        e.ZoomAt(600, 400, 1.5);
    EXPECT_EQ(e.zoom, 64.0);
    for (int32_t i = 0; i < 80; ++i)
        e.ZoomAt(600, 400, 0.5);
    EXPECT_EQ(e.zoom, 0.02);
    // A NaN factor leaves the zoom unchanged.
    e.ZoomAt(600, 400, std::nan(""));
    EXPECT_EQ(e.zoom, 0.02);

    // A target zoom is met exactly, where zoom * (1 / zoom) may not be.
    for (double z : {0.09, 0.18, 49.0}) {
        e.ZoomTo(600, 400, z);
        e.ZoomTo(600, 400, 1.0);
        EXPECT_EQ(e.zoom, 1.0);
    }
}

} // namespace
} // namespace zub

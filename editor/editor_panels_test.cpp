/*
 * Checks the editor's panel texts and painting. It compares hierarchy row labels and details, the
 * physics header label and colour, and the help line in each tool state against fixed strings. It
 * samples pixels from painted canvases to check eyes, dimmed rows, the scroll thumb, the
 * running-test chip mark and veiled sliders. It then checks paint invariants over a scripted undo
 * session and twenty seeded random sessions. Helpers build the inputs, size the view, find a row's
 * top and find the text ink in a box.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace zub {
namespace {

using testing::Blended;
using testing::CheckPaintInvariants;
using testing::Distance;
using testing::DiscImage;
using testing::EditorDriver;
using testing::GridInput;
using testing::MakeInput;
using testing::MakeRig;
using testing::PaintAll;
using testing::RectRing;
using testing::RigRecipe;

// Painted pixels are compared against these; kPanelPixel and kListPixel also serve as the
// backgrounds passed to Ink and the eye checks.
constexpr uint32_t kPanelPixel = 0xFF2E2E31;   // 0xff312e2e
constexpr uint32_t kListPixel = 0xFF242426;    // 0xff262424
constexpr uint32_t kAccentPixel = 0xFF4CA4F2;  // 0xfff2a44c
constexpr uint32_t kDimPixel = 0xFF6E6E75;     // 0xff756e6e
constexpr uint32_t kTrackPixel = 0xFF3F3F43;   // 0xff433f3f

// The colour of the text in a box: the pixel farthest from the background.
uint32_t Ink(const Canvas& c, double x0, double y0, double x1, double y1, uint32_t background)
{
    // Starting from the background means a box where nothing differs returns the background
    // itself, and so does an empty box where x1 <= x0 or y1 <= y0.
    uint32_t best = background;
    // Corners are truncated toward zero and the far edges are exclusive; a pixel must be strictly
    // farther to replace the best, so the first one met in row-major order wins a tie.
    for (int32_t y = int32_t(y0); y < int32_t(y1); ++y)
        for (int32_t x = int32_t(x0); x < int32_t(x1); ++x)
            if (Distance(PixelAt(c, x, y), background) > Distance(best, background))
                best = PixelAt(c, x, y);
    return best;
}

// The two rectangles cover x 120..280 and 300..380, so they do not overlap and the tests can
// expect two meshes.
EditorInput TwoMeshes(const std::vector<std::vector<Vec2>>& chains = {})
{
    RigRecipe recipe;
    // The second ring's corner (300, 200) lies inside the first's y range but right of its x
    // range.
    recipe.rings = {RectRing(120, 70, 280, 230), RectRing(300, 200, 380, 280)};
    recipe.chains = chains;
    return MakeInput(DiscImage(), MakeRig(recipe));
}

Editor& Sized(Editor& e, int32_t height = 800)
{
    // A UI scale of 1.0 keeps every pixel offset used by the tests in plain window pixels.
    e.SetViewSize(1280, height, 1.0);
    e.TakeRedraw();
    return e;
}

// The row top of the first hierarchy row of this kind and index.
double RowTop(const Editor& e, int32_t kind, int32_t index)
{
    // The position j in this list, not the row's index field, sets the offset.
    const std::vector<HierarchyRow> rows = e.HierarchyRows();
    for (size_t j = 0; j < rows.size(); ++j)
        if (rows[j].kind == kind && rows[j].index == index)
            return e.hierarchyRect.y + 26.0 * double(j) - e.hierarchyScroll;
    // The failure is recorded without aborting, and 0 is returned so the caller's pixel reads
    // still run.
    ADD_FAILURE() << "no row " << kind << " " << index;
    return 0;
}

// [Texts]

TEST(EditorPanels, PhysicsHeaderLabel)
{
    struct Case {
        int32_t preset;
        const char* label;
        uint32_t colour;
    };
    // Presets 6 and -1 read like 0, so an index without a named preset falls back to CUSTOM and
    // its colour.
    for (const Case c : {Case{0, "CUSTOM", 0xfff2a44c}, Case{2, "HAIR", 0xff756e6e}, Case{3, "WET HAIR", 0xff756e6e},
                         Case{6, "CUSTOM", 0xfff2a44c}, Case{-1, "CUSTOM", 0xfff2a44c}}) {
        Editor e(GridInput(4));
        e.presetIndex = c.preset;
        // Starting at 0 makes a call that never writes the colour fail the colour check.
        uint32_t colour = 0;
        EXPECT_EQ(e.PhysicsHeaderLabel(&colour), c.label) << c.preset;
        EXPECT_EQ(colour, c.colour) << c.preset;
    }
}

TEST(EditorPanels, HierarchyTexts)
{
    // Chain 1 of five pins joined to chain 2, an anchor, one mesh.
    EditorInput input = GridInput(8, {{{20, 20}, {40, 40}, {60, 60}, {80, 80}, {100, 100}},
                                      {{180, 20}, {100, 100}},
                                      {{150, 150}}},
                                  {{0, 1}});
    // The same two-byte sequence is the separator in the detail strings, so the label must come
    // through byte for byte.
    input.layerName = "Hero \xC2\xB7 final";
    Editor e(input);
    // The join {0, 1} in the input must pair chains 0 and 1, or the "joined to" details below
    // cannot hold.
    ASSERT_EQ(e.JoinedPartner(0), 1);
    struct Case {
        HierarchyRow row;
        const char* label;
        const char* detail;
    };
    // A one-pin chain is labelled an anchor and reads "holds still"; the last case shows an
    // out-of-range index still gets a label, from index + 1, but an empty detail.
    const Case cases[] = {
        {{kCmdGroupLayer, 0, 0, 0, kRowLayer, -1, 1}, "Hero \xC2\xB7 final", ""},
        {{kCmdGroupChains, 0, kCmdChainsEye, 1, kRowGroup, 0, 1}, "Chains", "3"},
        {{kCmdGroupMeshes, 0, kCmdMeshesEye, 1, kRowGroup, 1, 1}, "Meshes", "1"},
        {{kCmdSelectChain, kCmdDeleteChain, kCmdChainEye, 2, kRowChain, 0, 0}, "Chain 1", "5 pins \xC2\xB7 joined to 2"},
        {{kCmdSelectChain + 1, 0, 0, 2, kRowChain, 1, 0}, "Chain 2", "2 pins \xC2\xB7 joined to 1"},
        {{kCmdSelectChain + 2, 0, 0, 2, kRowChain, 2, 0}, "Anchor 3", "holds still"},
        {{kCmdSelectMesh, 0, 0, 2, kRowMesh, 0, 0}, "Mesh 1", "128 triangles"},
        {{0, 0, 0, 2, kRowPlaceholder, 0, 0}, "No chains yet", ""},
        {{0, 0, 0, 2, kRowPlaceholder, 1, 0}, "No mesh", ""},
        {{0, 0, 0, 2, kRowChain, 9, 0}, "Chain 10", ""},  // out of range: nothing to read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.HierarchyRowLabel(c.row), c.label);
        EXPECT_EQ(e.HierarchyRowDetail(c.row), c.detail) << c.label;
    }
    // A joined-to id that names no chain appends nothing.
    e.chains[1].id = 999;
    EXPECT_EQ(e.HierarchyRowDetail(cases[3].row), "5 pins");
    // An empty layer name reads "Layer".
    EditorInput bare = GridInput(4);
    bare.layerName.clear();
    Editor unnamed(bare);
    EXPECT_EQ(unnamed.HierarchyRowLabel(cases[0].row), "Layer");
    // With no chains the group counts 0, has no eye and a placeholder follows.
    const std::vector<HierarchyRow> rows = unnamed.HierarchyRows();
    // Guards the indexing of rows[1] and rows[2] below.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(unnamed.HierarchyRowDetail(rows[1]), "0");
    EXPECT_EQ(rows[1].eyeId, 0);
    EXPECT_EQ(unnamed.HierarchyRowLabel(rows[2]), "No chains yet");
}

TEST(EditorPanels, HelpLine)
{
    struct Case {
        const char* name;
        std::function<void(Editor&)> state;
        const char* help;
    };
    // Each empty help expects no line while a chain or mesh is selected, or while a chain or the
    // mesh is being edited.
    const Case cases[] = {
        {"idle", [](Editor&) {}, "Select a chain or a mesh (here or in the view) to edit or delete it."},
        {"chain selected", [](Editor& e) { e.SelectChain(0); }, ""},
        {"mesh selected", [](Editor& e) { e.SelectMesh(0); }, ""},
        {"create chain", [](Editor& e) { e.BeginCreateChain(); },
         "Placing a new chain: click its last pin again or press Close Chain to finish."},
        {"edit chain", [](Editor& e) { e.SelectChain(0); e.BeginEditChain(); }, ""},
        {"create mesh", [](Editor& e) { e.BeginCreateMesh(); },
         "Creating a mesh: click around the object, or press Auto Trace below the view."},
        {"edit mesh", [](Editor& e) { e.SetEditMesh(true); }, ""},
        {"weights", [](Editor& e) { e.SetPaintWeights(true); },
         "Painting weights: blue holds the layer still, orange moves fully."},
    };
    for (const Case& c : cases) {
        Editor e(GridInput(8, {{{20, 20}, {40, 40}}}));
        Sized(e);
        // Clearing both selections first leaves the lambda alone to decide what is selected.
        e.selectedChain = -1;
        e.selectedMesh = -1;
        c.state(e);
        // The help is read after Layout, so each state's layout is settled before the text is
        // compared.
        e.Layout();
        EXPECT_EQ(e.RigPanelHelp(), c.help) << c.name;
    }
}

// [Hierarchy look]

TEST(EditorPanels, EyesAndDimmedRows)
{
    Editor e(TwoMeshes());
    Sized(e);
    ASSERT_EQ(e.meshes.size(), 2u);
    const UiRect& L = e.hierarchyRect;
    // The eye's pupil sits on the cell's centre; a closed eye has none.
    auto eyeCentre = [&](const Canvas& c, double rowTop) {
        // The cell's centre is 11.5 pixels into the row and 13 down, half the 26-pixel row height.
        return PixelAt(c, int32_t(L.x + 11.5), int32_t(rowTop + 13.0));
    };
    auto labelInk = [&](const Canvas& c, double rowTop) {
        // The label box starts 89 pixels into the row and is 40 wide, measured against the list
        // background.
        return Ink(c, L.x + 28 + 28 + 33, rowTop + 5, L.x + 28 + 28 + 33 + 40, rowTop + 22, kListPixel);
    };
    // Group index 1 is the Meshes group, as in HierarchyTexts.
    const double group = RowTop(e, kRowGroup, 1);
    const double mesh1 = RowTop(e, kRowMesh, 0);
    Canvas c = PaintAll(e);
    EXPECT_EQ(eyeCentre(c, group), 0xFFC4C4CAu);
    EXPECT_LE(Distance(labelInk(c, mesh1), 0xFFE2E2E5), 40);

    // Some hidden: the group's open eye in the secondary colour.
    e.SetMeshVisible(0, false);
    c = PaintAll(e);
    EXPECT_EQ(eyeCentre(c, group), 0xFF9C9CA2u);
    // Once mesh 0 is hidden its eye's centre shows only the list background.
    EXPECT_EQ(eyeCentre(c, mesh1), kListPixel);  // closed
    EXPECT_LE(Distance(labelInk(c, mesh1), kDimPixel), 12);

    // All hidden: the group's eye is closed too.
    e.SetMeshVisible(1, false);
    c = PaintAll(e);
    EXPECT_EQ(eyeCentre(c, group), kListPixel);

    // A hovered eye cell is lit.
    e.hoveredControl = kCmdMeshesEye;
    c = PaintAll(e);
    // The lit cell is sampled near its top-left corner, away from the eye drawing.
    EXPECT_EQ(PixelAt(c, int32_t(L.x + 2), int32_t(group + 3)), 0xFF3A3A3Eu);
}

// [Left panel]

TEST(EditorPanels, PhysicsHeaderColours)
{
    // Preset 0 reads CUSTOM in the accent, preset 2 a named preset in the dim colour, as
    // PhysicsHeaderLabel reports.
    for (const auto& [preset, ink] : {std::pair{0, kAccentPixel}, std::pair{2, kDimPixel}}) {
        Editor e(GridInput(4));
        Sized(e);
        e.presetIndex = preset;
        e.Layout();
        const Canvas c = PaintAll(e);
        const UiRect& P = e.leftPanelRect;
        // The header's right label ends at the rows' right edge: the panel's x, plus 14 pixels of
        // margin, plus the row width.
        const double right = P.x + 14 + e.physicsRowRects[0].width;
        EXPECT_LE(Distance(Ink(c, right - 30, e.physicsHeaderY - 9, right, e.physicsHeaderY + 1, kPanelPixel), ink), 40)
            << preset;
    }
}

TEST(EditorPanels, ScrollThumbOnlyWhenTheContentOverflows)
{
    for (const int32_t height : {560, 1100}) {
        Editor e(GridInput(4));
        Sized(e, height);
        const UiRect& P = e.leftPanelRect;
        // The 0.5 margin matches the test OnWheel uses before it scrolls the left panel.
        const bool overflow = e.panelContentHeight > P.height + 0.5;
        // Only the 560-high view must overflow; 1100 must leave room for all the content.
        EXPECT_EQ(overflow, height == 560);
        const Canvas c = PaintAll(e);
        // The sample sits 5 pixels in from the panel's right edge; without overflow it must be the
        // bare panel colour.
        EXPECT_EQ(PixelAt(c, int32_t(P.x + P.width - 5), int32_t(P.y + 20)),
                  overflow ? Blended({0xff312e2e, 0x2effffff}) : kPanelPixel)
            << height;
    }
}

// The left panel with a test motion running, or only chosen.
struct TestPanel {
    Canvas canvas;
    UiRect windChip;
    double descriptionY = 0;
    UiRect panel;
};

TestPanel PaintTestMotion(bool running, int32_t motion)
{
    Editor e(GridInput(4));
    Sized(e);
    e.live = running;
    // When running, the chosen motion is live and the last one is Slide; when only chosen, the
    // live field holds Drag and the motion goes into lastTestMotion.
    e.testMotion = running ? motion : kMotionDrag;
    e.lastTestMotion = running ? kMotionSlide : motion;
    e.Layout();
    TestPanel t{PaintAll(e), {}, e.descriptionY, e.leftPanelRect};
    // If no button has the Wind chip's id, windChip stays zero-sized, which the ASSERT_GT in the
    // test catches.
    for (const EditorButton& b : e.buttons)
        if (b.id == kCmdTestChip + kMotionWind)
            t.windChip = b.rect;
    return t;
}

TEST(EditorPanels, ARunningTestMarksItsChip)
{
    const TestPanel running = PaintTestMotion(true, kMotionWind);
    const TestPanel chosen = PaintTestMotion(false, kMotionWind);
    const TestPanel slide = PaintTestMotion(false, kMotionSlide);
    const UiRect& chip = running.windChip;
    ASSERT_GT(chip.width, 0);
    // The mark is sampled 14 pixels in from the chip's right edge, at half its height.
    const int32_t dx = int32_t(chip.x + chip.width - 14), dy = int32_t(chip.y + chip.height / 2);
    EXPECT_EQ(PixelAt(running.canvas, dx, dy), 0xFFFF8030u);
    EXPECT_NE(PixelAt(chosen.canvas, dx, dy), 0xFFFF8030u);
    // The description follows the running motion as it follows the chosen one.
    auto sameDescription = [&](const TestPanel& x, const TestPanel& y) {
        // The band runs from 14 above descriptionY to 40 below it, and x's rectangle is used for
        // both canvases.
        for (int32_t yy = int32_t(x.descriptionY - 14); yy < int32_t(x.descriptionY + 40); ++yy)
            for (int32_t xx = int32_t(x.panel.x); xx < int32_t(x.panel.x + x.panel.width - 8); ++xx)
                if (PixelAt(x.canvas, xx, yy) != PixelAt(y.canvas, xx, yy))
                    return false;
        return true;
    };
    EXPECT_TRUE(sameDescription(running, chosen));
    // A different chosen motion must change the band, so the equality above is not trivially true.
    EXPECT_FALSE(sameDescription(running, slide));
}

// [Right panel tools]

TEST(EditorPanels, AHandEditedMeshVeilsItsSliders)
{
    for (const bool edited : {false, true}) {
        Editor e(TwoMeshes());
        Sized(e);
        e.handEdited = edited;
        e.Layout();
        const Canvas c = PaintAll(e);
        const UiRect& S1 = e.toolSliderRects[0];
        // The header's right label: EDITED in the accent, TRACED dim.
        const double right = e.rightPanelRect.x + 14 + e.rightPanelRect.width - 28;
        EXPECT_LE(Distance(Ink(c, right - 40, S1.y - 23, right, S1.y - 13, kPanelPixel),
                           edited ? kAccentPixel : kDimPixel),
                  40)
            << edited;
        for (size_t k = 0; k < 3; ++k) {
            const UiRect& S = e.toolSliderRects[k];
            // Each track is sampled 90% along its slider, one pixel above 27 below its top.
            const uint32_t track = PixelAt(c, int32_t(S.x + 0.9 * S.width), int32_t(S.y + 27 - 1));
            // The first slider is never veiled; once the mesh is hand-edited, sliders 1 and 2 are,
            // matching the Expansion and Outline detail refusal in OnMouseDown.
            const bool veiled = edited && k > 0;
            EXPECT_EQ(track, veiled ? Blended({0xff433f3f, 0xa5312e2e}) : kTrackPixel) << edited << " " << k;
        }
    }
}

// [Panel hash]

TEST(EditorPanels, UndoingAJoinUpdatesTheHierarchy)
{
    // Both chains end at (100, 100), so their tips can be joined.
    const EditorInput input = GridInput(8, {{{20, 20}, {100, 100}}, {{180, 20}, {100, 100}}});
    auto session = [](EditorDriver& d) {
        d.Do([](Editor& e) { e.SelectChain(0); });
        d.Do([](Editor& e) { ASSERT_TRUE(e.ToggleJoinTips(0)); });
        // Deselecting before the undo shows the hierarchy updates even with no chain selected.
        d.Do([](Editor& e) { e.SelectChain(-1); });
        d.Do([](Editor& e) { e.Undo(); });
        d.Do([](Editor& e) {
            EXPECT_EQ(e.JoinedPartner(0), -1);
            // After the undo, chain 1's detail must drop its "joined to" suffix.
            EXPECT_EQ(e.HierarchyRowDetail({kCmdSelectChain, kCmdDeleteChain, kCmdChainEye, 2, kRowChain, 0, 0}),
                      "2 pins");
        });
    };
    // An empty string means every invariant held across the session.
    EXPECT_EQ(CheckPaintInvariants(input, session, "undo_join", 1.0, 960, 640), "");
}

// [Invariants over random sessions]

TEST(EditorPanels, InvariantsOverRandomSessions)
{
    // Adds a three-pin vertical chain inside the first mesh and a one-pin anchor.
    const EditorInput input = TwoMeshes({{{200, 90}, {200, 150}, {200, 210}}, {{150, 100}}});
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        auto session = [seed](EditorDriver& d) { testing::RandomSession(d, seed, 30); };
        // Each seed runs a 30-step session, and the seed is in the name and the failure message so
        // a failing one can be rerun.
        EXPECT_EQ(CheckPaintInvariants(input, session, "random_" + std::to_string(seed), 1.0, 1040, 700, true), "")
            << seed;
    }
}

} // namespace
} // namespace zub

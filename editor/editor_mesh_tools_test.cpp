/*
 * Exercises the editor's mesh tools: closing a new mesh from a ring or from clicks, dragging,
 * inserting, removing and nudging outline points, trying whole outline edits, picking a mesh by
 * click, and Auto Trace and Retrace. Each test builds an Editor from an EditorInput made by the
 * testing helpers. The input is either hand-drawn rings with an empty image or a test image that
 * the editor traces when it opens. The test then calls public members and checks meshes, outlines,
 * outline ids, statusText with its seconds, and the undo stack. Refused actions are checked to
 * leave points, outlines and the undo stack as they were.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zub {
namespace {

using testing::MakeImage;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;

// Meshes drawn by hand, no image, and the given chains.
EditorInput HandInput(const RingSet& rings, const std::vector<std::vector<Vec2>>& chains = {})
{
    // The rings and chains go into a recipe that MakeRig turns into the stored rig; the empty
    // TestImage leaves the editor no pixels, so these editors cannot trace.
    RigRecipe recipe;
    recipe.rings = rings;
    recipe.chains = chains;
    return MakeInput(TestImage{}, MakeRig(recipe));
}

// Four meshes in two rows; mesh 2 (numbered from 1) has a hole.
RingSet FourMeshes()
{
    // The fifth ring lies inside the second square and becomes its hole, so the editor opens with
    // four meshes on five outlines; mesh 2's outer is outline 1 and its hole outline 4.
    return {RectRing(0, 0, 40, 40), RectRing(100, 0, 140, 40), RectRing(0, 100, 40, 140),
            RectRing(100, 100, 140, 140), RectRing(105, 5, 135, 35)};
}

// [Create Mesh]

TEST(EditorMeshTools, ClosingANewMesh)
{
    // `meshes` is the mesh count expected after CloseNewMesh, whether it accepts or refuses the
    // ring.
    struct Case {
        const char* name;
        std::vector<Vec2> ring;
        std::vector<std::vector<Vec2>> chains;
        const char* message;  // nullptr: refused with `refusal`
        size_t meshes;
        const char* refusal;
    };
    // Worked cases: (90,-10)-(150,150) covers the squares at x 100..140 in both rows, so 4 - 2 + 1
    // = 3 meshes; (110,10)-(130,30) sits inside the hole (105,5)-(135,35) and adds a fifth mesh;
    // (5,5)-(20,20) lies within mesh 1; (30,30)-(70,70) cuts mesh 1's edge at 40.
    const Case cases[] = {
        {"encloses_meshes_2_and_4",
         RectRing(90, -10, 150, 150),
         {},
         "New mesh made in place of Mesh 2 and Mesh 4 (it encloses them). Edit Mesh adjusts its points.",
         3,
         nullptr},
        {"encloses_mesh_1",
         RectRing(-10, -10, 50, 50),
         {},
         "New mesh made in place of Mesh 1 (it encloses it). Edit Mesh adjusts its points.",
         4,
         nullptr},
        {"island_in_a_hole", RectRing(110, 10, 130, 30), {}, "Mesh 5 made. Edit Mesh adjusts its points.", 5, nullptr},
        {"beside_the_others_with_a_chain_on_it",
         RectRing(200, 0, 260, 60),
         {{{210, 10}, {250, 50}}},
         "Mesh 5 made. Drag the layer to try it; Edit Mesh adjusts its points.",
         5,
         nullptr},
        {"chain_off_every_mesh",
         RectRing(200, 0, 260, 60),
         {{{300, 10}, {350, 50}}},
         "Mesh 5 made. Pins off the mesh are red: Edit Chain to move them onto it.",
         5,
         nullptr},
        {"inside_a_mesh",
         RectRing(5, 5, 20, 20),
         {},
         nullptr,
         4,
         "A new mesh can't go inside another mesh: draw it outside, or around the meshes it should replace."},
        {"two_points", {{200, 0}, {260, 60}}, {}, nullptr, 4, "A mesh needs at least three points."},
        {"crossing",
         RectRing(30, 30, 70, 70),
         {},
         nullptr,
         4,
         "The outline crosses itself (or another outline). Move the last points, Backspace removes one, Esc "
         "cancels."},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags each failure with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        // The chains are added after opening: pins off the mesh would not validate.
        Editor e(HandInput(FourMeshes()));
        for (const std::vector<Vec2>& pins : c.chains)
            e.chains.push_back(EditorChain{pins, -1, e.nextId++, 0});
        // Outlines 0 and 2 are the outers of meshes 1 and 3, which no case replaces; their ids are
        // taken before closing to check they survive.
        const std::vector<int32_t> keptIds = {e.outlineIds[0], e.outlineIds[2]};
        // Beginning Create Mesh also switches Edit Mesh on, as the next two checks show.
        e.BeginCreateMesh();
        EXPECT_TRUE(e.editMesh);
        EXPECT_TRUE(e.creatingMesh);
        // The ring is set whole instead of clicked, so CloseNewMesh validates it in one go.
        e.newMeshPoints = c.ring;
        // A copy of the vertex positions, to show that a refusal leaves the mesh untouched.
        const std::vector<float> points = e.points;
        e.CloseNewMesh();
        ASSERT_EQ(e.meshes.size(), c.meshes);
        // On refusal the editor stays in Create Mesh with the ring kept, so the user can fix the
        // last points; nothing goes on the undo stack.
        if (!c.message) {
            EXPECT_EQ(e.statusText, c.refusal);
            EXPECT_TRUE(e.creatingMesh);
            EXPECT_EQ(e.newMeshPoints, c.ring);
            EXPECT_EQ(e.points, points);
            EXPECT_TRUE(e.undoStack.empty());
            continue;
        }
        // On success the editor leaves both modes, records exactly one undo step and selects the
        // new mesh, whose outer outline is the ring as given.
        EXPECT_EQ(e.statusText, c.message);
        EXPECT_EQ(e.statusSeconds, 5.0);
        EXPECT_FALSE(e.creatingMesh);
        EXPECT_FALSE(e.editMesh);
        EXPECT_EQ(e.undoStack.size(), 1u);
        ASSERT_GE(e.selectedMesh, 0);
        EXPECT_EQ(e.outlines[size_t(e.meshes[size_t(e.selectedMesh)].outer)], c.ring);
        if (c.meshes == 3) {
            // Meshes 2 and 4 left with the hole; 1 and 3 kept their ids.
            EXPECT_EQ(e.outlines.size(), 3u);
            EXPECT_EQ(e.outlineIds[0], keptIds[0]);
            EXPECT_EQ(e.outlineIds[1], keptIds[1]);
        }
    }
}

TEST(EditorMeshTools, PlacingPointsWithClicks)
{
    Editor e(HandInput({RectRing(0, 0, 40, 40)}));
    // With zoom 2 each layer unit spans two window pixels, so the closing distance is measured in
    // window pixels: a layer offset of 4.6 is 9.2 px and 4.4 is 8.8 px, so the threshold lies
    // between them.
    e.zoom = 2.0;
    e.panX = 10.0;
    e.panY = 20.0;
    e.BeginCreateMesh();
    // Clicks arrive in window coordinates, so each layer point goes through LayerToScreen first.
    auto place = [&](Vec2 layer, int32_t clicks = 1) {
        const Vec2 w = e.LayerToScreen(layer);
        e.PlaceMeshPoint(w.x, w.y, clicks);
    };
    place({100, 100});
    place({101, 101});  // near the first, but fewer than three points: placed
    place({150, 100});
    EXPECT_EQ(e.newMeshPoints.size(), 3u);
    EXPECT_EQ(e.newMeshPoints[2], (Vec2{150, 100}));
    // Returns true because a point was removed, here (150, 100), leaving (100,100), (101,101).
    EXPECT_TRUE(e.RemoveLastMeshPoint());
    place({150, 140});
    place({100, 104.6});  // 9.2 window pixels from the first: another point
    EXPECT_EQ(e.newMeshPoints.size(), 4u);
    EXPECT_TRUE(e.RemoveLastMeshPoint());
    place({100, 104.4});  // 8.8 window pixels: closes the ring
    EXPECT_FALSE(e.creatingMesh);
    EXPECT_EQ(e.meshes.size(), 2u);

    e.BeginCreateMesh();
    place({200, 0});
    place({240, 0});
    place({240, 40});
    // A click count of 2 closes the three points already placed; the outline check below shows
    // (300, 300) is not added.
    place({300, 300}, 2);  // a double click closes without adding its point
    EXPECT_EQ(e.meshes.size(), 3u);
    EXPECT_EQ(e.outlines.back().size(), 3u);

    e.BeginCreateMesh();
    place({300, 0});
    // Cancelling drops the placed points and ends Create Mesh but leaves Edit Mesh on; with
    // nothing placed RemoveLastMeshPoint then returns false.
    e.CancelNewMesh();
    EXPECT_FALSE(e.creatingMesh);
    EXPECT_TRUE(e.newMeshPoints.empty());
    EXPECT_TRUE(e.editMesh);
    EXPECT_FALSE(e.RemoveLastMeshPoint());
}

TEST(EditorMeshTools, EditMeshOnAndOff)
{
    Editor e(HandInput({RectRing(0, 0, 40, 40)}, {{{10, 10}, {30, 30}}}));
    e.BeginCreateChain();
    // Turning Edit Mesh on ends chain creation and clears the chain selection.
    e.SetEditMesh(true);
    EXPECT_EQ(e.chainMode, kChainToolNone);
    EXPECT_EQ(e.selectedChain, -1);
    EXPECT_EQ(e.statusText, "Edit Mesh: drag a point, click an outline to add one, right-click to remove one.");
    // Creation state, points and a drag error are set by hand to check that turning Edit Mesh off
    // clears all of them.
    e.creatingMesh = true;
    e.newMeshPoints = {{1, 2}};
    e.dragError = "x";
    e.SetEditMesh(false);
    EXPECT_FALSE(e.editMesh);
    EXPECT_FALSE(e.creatingMesh);
    EXPECT_TRUE(e.newMeshPoints.empty());
    EXPECT_EQ(e.dragError, "");

    // An editor with no rig and an unreadable image opens with no mesh, which changes the help
    // text.
    Editor bare(MakeInput(TestImage{}));
    bare.SetEditMesh(true);
    EXPECT_EQ(bare.statusText,
              "Edit Mesh: there is no mesh yet. Create Mesh draws one or traces the layer (Auto Trace).");
    bare.BeginCreateMesh();
    EXPECT_EQ(bare.statusText, "Create Mesh: click around the object; click the first point (or press Enter) to "
                               "close it. Esc cancels.");
}

// [Edit Mesh]

// A square with a hole, and a triangle beside it.
RingSet SquareHoleTriangle()
{
    // Outline 0 is the square, outline 1 its hole and outline 2 the triangle: two meshes.
    return {RectRing(0, 0, 100, 100), RectRing(40, 40, 60, 60), {{150, 0}, {190, 0}, {170, 30}}};
}

TEST(EditorMeshTools, DraggingAnOutlinePoint)
{
    Editor e(HandInput(SquareHoleTriangle()));
    e.SetEditMesh(true);
    // The pointer starts on the triangle's vertex (190, 0), point 1 of outline 2.
    e.pointer = {190, 0};
    e.BeginOutlineDrag(2, 1);
    EXPECT_EQ(e.dragKind, kDragOutlinePoint);
    e.MoveOutlineDrag(191.5, 0);  // within 2 window pixels: not moved yet
    EXPECT_FALSE(e.dragMoved);
    // No undo step until the drag has really moved.
    EXPECT_TRUE(e.undoStack.empty());
    e.MoveOutlineDrag(200, 10);
    EXPECT_TRUE(e.dragMoved);
    EXPECT_EQ(e.outlines[2][1], (Vec2{200, 10}));
    EXPECT_EQ(e.dragError, "");

    // Across the square: refused on every such move, the point stays.
    for (const Vec2 to : {Vec2{90, 10}, Vec2{95, 20}}) {
        e.MoveOutlineDrag(to.x, to.y);
        EXPECT_EQ(e.outlines[2][1], (Vec2{200, 10}));
        EXPECT_EQ(e.dragError, "The outline crosses itself (or another outline).");
    }
    e.MoveOutlineDrag(210, 20);
    EXPECT_EQ(e.outlines[2][1], (Vec2{210, 20}));
    EXPECT_EQ(e.dragError, "");
    // However many moves follow, the drag records a single undo step.
    EXPECT_EQ(e.undoStack.size(), 1u);

    // Esc puts the point back and keeps the step.
    e.CancelOutlineDrag();
    EXPECT_EQ(e.outlines[2][1], (Vec2{190, 0}));
    EXPECT_EQ(e.dragKind, kDragNone);
    EXPECT_EQ(e.undoStack.size(), 1u);
    EXPECT_FALSE(e.HasUnsavedChanges());
}

TEST(EditorMeshTools, DraggingAFirstPointIntoAnotherMeshChangesNesting)
{
    Editor e(HandInput(SquareHoleTriangle()));
    e.SetEditMesh(true);
    e.pointer = {150, 0};
    e.BeginOutlineDrag(2, 0);
    // A move that keeps the triangle outside the square is accepted.
    e.MoveOutlineDrag(120, 0);
    ASSERT_EQ(e.outlines[2][0], (Vec2{120, 0}));
    e.MoveOutlineDrag(50, 50);  // into the hole: the triangle would become an island
    // The refusal names nesting, not a crossing, and the point stays at its last accepted place.
    EXPECT_EQ(e.dragError, "Meshes may not overlap or go inside one another.");
    EXPECT_EQ(e.outlines[2][0], (Vec2{120, 0}));
}

TEST(EditorMeshTools, InsertingAPointAndDraggingItIsOneStep)
{
    Editor e(HandInput(SquareHoleTriangle()));
    e.SetEditMesh(true);
    e.pointer = {50, 0};
    // The point goes on edge 0 of the square and becomes index 1; insertion also starts a drag on
    // it, so the move below shares its undo step and one Undo removes both.
    ASSERT_TRUE(e.InsertOutlinePoint(0, 0, {50, 0}));
    EXPECT_EQ(e.outlines[0].size(), 5u);
    EXPECT_EQ(e.activeOutlinePoint, (OutlinePointRef{0, 1}));
    EXPECT_EQ(e.dragKind, kDragOutlinePoint);
    e.MoveOutlineDrag(50, -20);
    EXPECT_EQ(e.outlines[0][1], (Vec2{50, -20}));
    EXPECT_EQ(e.undoStack.size(), 1u);
    e.Undo();
    EXPECT_EQ(e.outlines[0].size(), 4u);
}

TEST(EditorMeshTools, RemovingOutlinePoints)
{
    // The hole sits where the square keeps it when its corner (100, 0) goes.
    Editor e(HandInput({RectRing(0, 0, 100, 100), RectRing(10, 60, 30, 80), {{150, 0}, {190, 0}, {170, 30}}}));
    const std::vector<int32_t> ids = e.outlineIds;
    // The outline count is unchanged, so every outline keeps its id.
    e.RemoveMeshPoint(0, 1);
    EXPECT_EQ(e.outlines[0].size(), 3u);
    EXPECT_EQ(e.outlineIds, ids);

    // The hole down to three points, then gone as a whole.
    e.RemoveMeshPoint(1, 0);
    ASSERT_EQ(e.outlines[1].size(), 3u);
    // Removing a point from a three-point hole deletes the whole hole outline and its id; each of
    // the three removals is one undo step.
    e.RemoveMeshPoint(1, 0);
    ASSERT_EQ(e.outlines.size(), 2u);
    EXPECT_EQ(e.outlineIds, (std::vector<int32_t>{ids[0], ids[2]}));
    EXPECT_EQ(e.undoStack.size(), 3u);

    // Outline 1 is now the triangle, an outer outline with three points: refused with a 4-second
    // message and no step.
    e.RemoveMeshPoint(1, 0);
    EXPECT_EQ(e.statusText, "A mesh needs at least three points: delete the whole mesh with its x in the hierarchy.");
    EXPECT_EQ(e.statusSeconds, 4.0);
    EXPECT_EQ(e.outlines[1].size(), 3u);
    EXPECT_EQ(e.undoStack.size(), 3u);
    // An outline index or point index out of range is ignored without a message check or a step.
    e.RemoveMeshPoint(5, 0);
    e.RemoveMeshPoint(0, 9);
    EXPECT_EQ(e.undoStack.size(), 3u);
}

TEST(EditorMeshTools, NudgingAndTryingEdits)
{
    Editor e(HandInput(SquareHoleTriangle()));
    e.SetEditMesh(true);
    // With zoom 4 a nudge is in window pixels: (10, -2) moves the point by (2.5, -0.5), so (170,
    // 30) becomes (172.5, 29.5).
    e.zoom = 4.0;
    e.activeOutlinePoint = {2, 2};
    e.NudgeOutlinePoint(10, -2);
    EXPECT_EQ(e.outlines[2][2], (Vec2{172.5, 29.5}));
    EXPECT_EQ(e.activeOutlinePoint, (OutlinePointRef{2, 2}));
    EXPECT_EQ(e.undoStack.size(), 1u);

    // The same nesting, but crossing the square: the builder refuses.
    RingSet crossing = e.outlines;
    crossing[2][1] = {90, 10};
    // TryOutlineEdit tests a whole candidate outline set and returns false without applying it or
    // adding a step.
    EXPECT_FALSE(e.TryOutlineEdit(crossing));
    EXPECT_EQ(e.statusText, "The outline crosses itself (or another outline).");
    EXPECT_EQ(e.statusSeconds, 4.0);
    EXPECT_EQ(e.undoStack.size(), 1u);

    RingSet nested = e.outlines;
    nested[2] = RectRing(45, 45, 55, 55);  // an island in the hole
    EXPECT_FALSE(e.TryOutlineEdit(nested));
    EXPECT_EQ(e.statusText, "Meshes may not overlap or go inside one another.");
    // Nesting refusals show for 3 seconds, crossing ones for 4.
    EXPECT_EQ(e.statusSeconds, 3.0);
    EXPECT_EQ(e.undoStack.size(), 1u);
}

TEST(EditorMeshTools, ClickingInsideSelectsTheDeepestVisibleMesh)
{
    // The three nested rings make two meshes: mesh 0 is the square with its hole, mesh 1 the
    // island in the hole.
    Editor e(HandInput({RectRing(0, 0, 100, 100), RectRing(20, 20, 80, 80), RectRing(40, 40, 60, 60)}));
    ASSERT_EQ(e.meshes.size(), 2u);
    struct Case {
        Vec2 at;
        int32_t mesh;
    };
    // (30,30) falls in the hole and (150,50) outside everything, so neither selects; every click
    // also clears the active outline point.
    for (const Case& c : {Case{{10, 10}, 0}, Case{{30, 30}, -1}, Case{{50, 50}, 1}, Case{{150, 50}, -1}}) {
        e.activeOutlinePoint = {0, 0};
        e.SelectMeshAt(c.at);
        EXPECT_EQ(e.selectedMesh, c.mesh) << c.at.x;
        EXPECT_EQ(e.activeOutlinePoint, OutlinePointRef{});
    }
    e.SetMeshVisible(1, false);
    // With the island hidden, (50,50) selects nothing, because that point lies in mesh 0's hole.
    e.SelectMeshAt({50, 50});
    EXPECT_EQ(e.selectedMesh, -1);
}

// [Auto Trace and retrace]

TEST(EditorMeshTools, AutoTraceMessages)
{
    // Islands traced with Triangles 3000: three meshes, thousands of triangles.
    Editor e(MakeInput(testing::IslandsImage()));
    ASSERT_EQ(e.meshes.size(), 3u);
    // Mesh 1 is hidden first to show that the retrace's fresh outline ids make every mesh visible
    // again.
    e.SetMeshVisible(1, false);
    e.targetTriangles = 3000;
    e.BeginCreateMesh();
    e.AutoTrace();
    EXPECT_FALSE(e.creatingMesh);
    EXPECT_FALSE(e.editMesh);
    EXPECT_EQ(e.VisibleMeshMask(), (std::vector<uint8_t>{1, 1, 1}));  // fresh ids: every mesh shows
    // The triangle list holds three vertex indices per triangle.
    const int64_t triangleCount = int64_t(e.triangles.size() / 3);
    ASSERT_GE(triangleCount, 1000);
    // The mesh already existed, so the message says "traced again"; FormatThousands formats the
    // count.
    EXPECT_EQ(e.statusText, "Mesh traced again from this frame (3 meshes, " + FormatThousands(triangleCount) +
                                " triangles).");
    EXPECT_EQ(e.statusSeconds, 4.0);
    EXPECT_EQ(e.undoStack.size(), 1u);

    // From no mesh, with a chain on the disc.
    Editor disc(MakeInput(testing::DiscImage()));
    // With the only mesh deleted the message reads "traced from", and a chain lying on the disc
    // adds the hint to drag the layer.
    disc.DeleteMesh(0);
    disc.chains.push_back(EditorChain{{{200, 100}, {200, 150}, {200, 200}}, -1, disc.nextId++, 0});
    disc.AutoTrace();
    EXPECT_EQ(disc.statusText.rfind("Mesh traced from this frame (1 mesh, ", 0), 0u);
    EXPECT_NE(disc.statusText.find(" triangles). Drag the layer to try it."), std::string::npos);

    // Moving the last pin off the disc changes the ending to the red-pins hint.
    disc.chains[0].pins[2] = {390, 290};
    disc.AutoTrace();
    EXPECT_NE(disc.statusText.find(" triangles). Pins off the mesh are red: Edit Chain to move them onto it."),
              std::string::npos);
}

TEST(EditorMeshTools, AutoTraceWithoutPixelsOrVisiblePixels)
{
    Editor e(HandInput({RectRing(0, 0, 40, 40)}));
    const std::vector<float> points = e.points;
    // With no readable pixels the trace is refused for 5 seconds and points stay as they were.
    e.AutoTrace();
    EXPECT_EQ(e.statusText, "The layer's pixels could not be read on this frame: draw the mesh by hand (or open "
                            "the editor on a frame where the layer is visible).");
    EXPECT_EQ(e.statusSeconds, 5.0);
    EXPECT_EQ(e.points, points);
    EXPECT_TRUE(e.undoStack.empty());

    Editor blank(MakeInput(MakeImage(60, 60, {{30, 30, 20}})));
    const std::vector<int32_t> ids = blank.outlineIds;
    // The image reads, but its alpha grid is zeroed, so no cell counts as visible; outline ids and
    // the undo stack are unchanged.
    blank.alphaGrid.alpha.assign(blank.alphaGrid.alpha.size(), 0);
    blank.AutoTrace();
    EXPECT_EQ(blank.statusText, "The layer has no visible pixels on this frame.");
    EXPECT_EQ(blank.outlineIds, ids);
    EXPECT_TRUE(blank.undoStack.empty());
}

TEST(EditorMeshTools, RetraceAppliesOnlyNewValues)
{
    Editor e(MakeInput(testing::IslandsImage()));
    e.SetMeshVisible(2, false);
    // The editor opened with a trace at 100 triangles, expansion 3 and detail 0.5, so repeating
    // those values changes nothing and records no step.
    e.Retrace(100, 3.0, 0.5);
    EXPECT_TRUE(e.undoStack.empty());
    e.Retrace(100, 3.0, -1.0);  // a negative detail keeps the current one
    EXPECT_TRUE(e.undoStack.empty());
    e.Retrace(50, 3.0, 0.5);    // Triangles 100 or less is 100
    EXPECT_TRUE(e.undoStack.empty());

    // New values are applied together as one undo step.
    e.Retrace(400, 6.0, 0.3);
    EXPECT_EQ(e.undoStack.size(), 1u);
    EXPECT_EQ(e.targetTriangles, 400);
    EXPECT_EQ(e.expansion, 6.0);
    EXPECT_EQ(e.outlineDetail, 0.3);
    EXPECT_FALSE(e.IsMeshVisible(2));  // as many outlines as before: ids kept
    e.Retrace(400, 99.0, 0.3);
    // The expansion is held to its maximum of 40.
    EXPECT_EQ(e.expansion, 40.0);

    // A hand mesh takes only Triangles.
    Editor hand(HandInput({RectRing(0, 0, 100, 100)}));
    // For a hand-drawn mesh, Retrace ignores expansion and detail; with Triangles unchanged at 100
    // there is no step.
    hand.Retrace(100, 20.0, 0.9);
    EXPECT_TRUE(hand.undoStack.empty());
    const size_t before = hand.triangles.size();
    // Only Triangles applies: expansion stays 3.0 and the mesh grows to more than four times as
    // many triangle indices.
    hand.Retrace(1000, 20.0, 0.9);
    EXPECT_EQ(hand.undoStack.size(), 1u);
    EXPECT_EQ(hand.targetTriangles, 1000);
    EXPECT_EQ(hand.expansion, 3.0);
    EXPECT_GT(hand.triangles.size(), before * 4);
}

TEST(EditorMeshTools, RetraceReportsPinsLeftOffTheMesh)
{
    // A pin just inside the trace grown by 3, outside the disc itself.
    Editor e(MakeInput(testing::DiscImage()));
    e.chains.push_back(EditorChain{{{200, 150}, {301.5, 150}}, -1, e.nextId++, 0});
    ASSERT_TRUE(e.IsOnMesh(301.5, 150));
    // An expansion of 0 shrinks the mesh to the disc, leaving the pin at (301.5, 150) off it,
    // which the message reports for 4 seconds.
    e.Retrace(100, 0.0, 0.5);
    EXPECT_EQ(e.statusText, "Some pins are now off the mesh (red): drag them back onto the layer.");
    EXPECT_EQ(e.statusSeconds, 4.0);
}

} // namespace
} // namespace zub

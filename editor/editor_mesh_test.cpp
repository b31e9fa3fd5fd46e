/*
 * Tests how the editor derives mesh data once a mesh is set: sorted unique edges, boundary flags
 * and points, packed adjacency, grouping of points and triangles into meshes by outline nesting,
 * and coverage of visible pixels. Most tests build an Editor on an empty image with Bare and
 * install vertices, triangles and optional hand rings with SetMesh. They then compare the derived
 * fields against expectations the test computes on its own. Other tests drive SetOutlines,
 * TraceMesh and mesh visibility, and check that refused input leaves points, revision and error
 * text untouched, and that outline ids survive while the outline count stays the same.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zub {
namespace {

using testing::CircleRing;
using testing::GridMesh;
using testing::MakeImage;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;
using testing::TestMesh;

// An editor on no image whose working mesh is set directly.
Editor Bare()
{
    // Tracing on this editor fails with the unreadable-pixels error, as the tracing test checks.
    return Editor(MakeInput(TestImage{}));
}

// Writes the mesh fields directly and leaves every other field to RebuildTopology. An empty ring
// set marks the mesh as traced (handEdited false), and the rebuild then draws outlines from the
// mesh boundary, as the revision test shows.
void SetMesh(Editor& e, const TestMesh& m, const RingSet& hand = {})
{
    e.points = m.vertices;
    e.triangles = m.triangles;
    e.handEdited = !hand.empty();
    e.outlines = hand;
    e.RebuildTopology();
}

// [Topology]

TEST(EditorTopology, EdgesBoundaryAndAdjacencyOnRandomMeshes)
{
    // The fixed seed keeps the twelve random meshes the same from run to run.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A grid with random triangles left out: holes, islands, loose points.
        const TestMesh grid = GridMesh(6, 5, 10.0);
        TestMesh m{grid.vertices, {}};
        // Triangles take three indices each. A triangle is kept when rng() % 4 is nonzero, so
        // roughly three in four survive.
        for (size_t t = 0; t < grid.triangles.size(); t += 3)
            if (rng() % 4 != 0)
                m.triangles.insert(m.triangles.end(), grid.triangles.begin() + long(t),
                                   grid.triangles.begin() + long(t) + 3);
        Editor e = Bare();
        SetMesh(e, m);

        // The reference result keys each undirected edge by (low, high) index and counts the
        // triangles that use it. A count of 1 makes it a boundary edge.
        std::map<std::pair<int32_t, int32_t>, int> uses;
        for (size_t t = 0; t < m.triangles.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                // The (k + 1) % 3 wraps around, so the third edge joins the last corner back to
                // the first.
                const int32_t a = m.triangles[t + size_t(k)], b = m.triangles[t + size_t(k + 1) % 3];
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        // The editor stores two ints per unique edge, so the list is twice the map size, with one
        // boundary flag per edge.
        ASSERT_EQ(e.edges.size(), uses.size() * 2);
        ASSERT_EQ(e.edgeIsBoundary.size(), uses.size());
        std::vector<int32_t> boundaryEnds;
        size_t i = 0;
        for (const auto& [edge, count] : uses) {  // map order is ascending
            // The editor must list edges sorted by (low, high) with the low index first, which is
            // the map's iteration order.
            EXPECT_EQ(e.edges[i * 2], edge.first);
            EXPECT_EQ(e.edges[i * 2 + 1], edge.second);
            EXPECT_EQ(e.edgeIsBoundary[i], count == 1 ? 1 : 0);
            if (count == 1)
                boundaryEnds.insert(boundaryEnds.end(), {edge.first, edge.second});
            ++i;
        }
        // boundaryPoints must hold the ends of the boundary edges, sorted and free of duplicates.
        std::sort(boundaryEnds.begin(), boundaryEnds.end());
        boundaryEnds.erase(std::unique(boundaryEnds.begin(), boundaryEnds.end()), boundaryEnds.end());
        EXPECT_EQ(e.boundaryPoints, boundaryEnds);

        // Adjacency: symmetric, one entry per edge end, neighbours in edge order.
        const size_t n = e.points.size() / 2;
        // adjacencyStart is a prefix table with one extra slot, so point p's neighbours are
        // adjacency[start[p], start[p + 1]).
        ASSERT_EQ(e.adjacencyStart.size(), n + 1);
        // Each edge adds one entry at each of its ends, so adjacency has as many entries as edges
        // has ints.
        ASSERT_EQ(e.adjacency.size(), e.edges.size());
        for (size_t p = 0; p < n; ++p) {
            std::vector<int32_t> expected;
            // Walking the edges in their stored order gives the neighbour order the editor must
            // reproduce.
            for (size_t k = 0; k < e.edges.size(); k += 2) {
                if (e.edges[k] == int32_t(p))
                    expected.push_back(e.edges[k + 1]);
                if (e.edges[k + 1] == int32_t(p))
                    expected.push_back(e.edges[k]);
            }
            const std::vector<int32_t> got(e.adjacency.begin() + e.adjacencyStart[p],
                                           e.adjacency.begin() + e.adjacencyStart[p + 1]);
            EXPECT_EQ(got, expected);
        }
        // points holds x, y pairs, so there is one weight per pair.
        EXPECT_EQ(e.weights.size(), n);
    }
}

TEST(EditorTopology, RebuildRaisesTheRevisionAndTracesOutlinesOfATracedMesh)
{
    Editor e = Bare();
    const int32_t before = e.meshRevision;
    SetMesh(e, GridMesh(2, 2, 10.0));
    // A single rebuild raises the revision by exactly one.
    EXPECT_EQ(e.meshRevision, before + 1);
    // A 2 x 2 grid of 10-unit cells has nine points and eight triangles. With no hand rings, its
    // one outline is traced from the boundary.
    ASSERT_EQ(e.outlines.size(), 1u);
    EXPECT_EQ(e.outlines[0].size(), 4u);  // the boundary simplified to the square
    ASSERT_EQ(e.meshes.size(), 1u);
    EXPECT_EQ(e.meshes[0].triangleCount, 8);
    // All nine points belong to mesh 0.
    EXPECT_EQ(e.pointMesh, std::vector<int32_t>(9, 0));
}

TEST(EditorTopology, TrianglesNamingMissingPointsAreSkipped)
{
    Editor e = Bare();
    TestMesh m = GridMesh(1, 1, 10.0);
    // A 1 x 1 grid has points 0..3 and five edges. Both added triangles name a point outside that
    // range (40 and -1), and the test requires the count to stay at 5 edges, or 10 ints.
    m.triangles.insert(m.triangles.end(), {0, 3, 40, -1, 1, 2});
    SetMesh(e, m);
    EXPECT_EQ(e.edges.size(), 10u);
    // The last adjacency offset must equal the edge ints, so the skipped triangles add no
    // neighbours either.
    EXPECT_EQ(e.adjacencyStart.back(), 10);
}

// [Grouping]

TEST(EditorGrouping, PointsGoToTheMeshOfTheirComponent)
{
    struct Case {
        const char* name;
        TestMesh mesh;
        RingSet rings;
        // The mesh index expected for each point, or -1 when the point belongs to none.
        std::vector<int32_t> pointMesh;     // per point
        std::vector<int32_t> triangleCounts;  // per mesh
    };
    // Two unit squares of two triangles each, 20 apart, plus a loose point.
    TestMesh two = GridMesh(1, 1, 10.0);
    // The second square is shifted 20 units right.
    const TestMesh right = GridMesh(1, 1, 10.0, {20, 0});
    // Its indices move up by 4 because its vertices are appended after the first square's four.
    for (int32_t t : right.triangles)
        two.triangles.push_back(t + 4);
    two.vertices.insert(two.vertices.end(), right.vertices.begin(), right.vertices.end());
    // A loose point at (50, 50) becomes index 8.
    two.vertices.insert(two.vertices.end(), {50.0f, 50.0f});
    // Keeps all nine points but no triangles.
    TestMesh pointsOnly = two;
    pointsOnly.triangles.clear();
    // An island inside the hole of a ring: both outer outlines hold the
    // island's centroid, the deeper one wins.
    TestMesh island = GridMesh(1, 1, 4.0, {8, 8});
    // In island_in_a_hole, the rings have depths 0, 1 and 2. The island spans 8..12, so it sits
    // inside the deepest ring and its mesh (mesh 1) gets both triangles. With two rings and no
    // triangles, every point maps to -1; with one ring, all nine points, the loose one too, map to
    // 0.
    const Case cases[] = {
        {"two_meshes", two, {RectRing(-1, -1, 11, 11), RectRing(19, -1, 31, 11)}, {0, 0, 0, 0, 1, 1, 1, 1, -1},
         {2, 2}},
        {"centroid_outside_every_outline", two, {RectRing(-1, -1, 11, 11)}, {0, 0, 0, 0, -1, -1, -1, -1, -1},
         {2}},
        {"one_group_no_triangles", pointsOnly, {RectRing(-1, -1, 11, 11)}, std::vector<int32_t>(9, 0), {0}},
        {"two_groups_no_triangles", pointsOnly, {RectRing(-1, -1, 11, 11), RectRing(19, -1, 31, 11)},
         std::vector<int32_t>(9, -1), {0, 0}},
        {"island_in_a_hole", island, {RectRing(0, 0, 20, 20), RectRing(5, 5, 15, 15), RectRing(7, 7, 13, 13)},
         {1, 1, 1, 1}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e = Bare();
        // A stale selection shows that the rebuild resets selectedMesh to -1.
        e.selectedMesh = 5;
        SetMesh(e, c.mesh, c.rings);
        EXPECT_EQ(e.pointMesh, c.pointMesh);
        ASSERT_EQ(e.meshes.size(), c.triangleCounts.size());
        for (size_t m = 0; m < e.meshes.size(); ++m)
            EXPECT_EQ(e.meshes[m].triangleCount, c.triangleCounts[m]);
        EXPECT_EQ(e.selectedMesh, -1);
    }
}

TEST(EditorGrouping, MeshesListTheirHolesAndOutlineIndices)
{
    Editor e = Bare();
    SetMesh(e, GridMesh(1, 1, 1.0), {RectRing(0, 0, 20, 20), RectRing(40, 0, 60, 20), RectRing(5, 5, 15, 15)});
    ASSERT_EQ(e.meshes.size(), 2u);
    // Mesh 0 owns outer ring 0 and its hole 2, and mesh 1 owns ring 1. Out-of-range mesh indices
    // give empty lists.
    EXPECT_EQ(e.MeshOutlineIndices(0), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(e.MeshOutlineIndices(1), (std::vector<int32_t>{1}));
    EXPECT_TRUE(e.MeshOutlineIndices(2).empty());
    EXPECT_TRUE(e.MeshOutlineIndices(-1).empty());
    // Depth counts the rings enclosing a ring, and parent is the nearest enclosing ring or -1.
    EXPECT_EQ(e.outlineDepth, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(e.outlineParent, (std::vector<int32_t>{-1, -1, 0}));
}

// [Outlines]

TEST(EditorOutlines, PointInOutlineIsEvenOdd)
{
    const Ring square = RectRing(0, 0, 10, 10);
    // The edges (10, 10) → (5, 5) → (0, 10) cut a V down to the centre, so (5, 8) lies in the cut
    // and outside the ring.
    const Ring notch = {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};
    struct Case {
        const char* name;
        const Ring* ring;
        Vec2 p;
        bool inside;
    };
    const Ring empty;
    // An empty ring has no edges, so no point is inside it.
    const Case cases[] = {
        {"inside", &square, {5, 5}, true},       {"outside", &square, {15, 5}, false},
        {"left_of", &square, {-1, 5}, false},    {"in_the_notch", &notch, {5, 8}, false},
        {"beside_the_notch", &notch, {2, 6}, true}, {"empty_ring", &empty, {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::PointInOutline(*c.ring, c.p), c.inside) << c.name;
}

TEST(EditorOutlines, OutlinesUnchangedComparesCountAndNesting)
{
    Editor e = Bare();
    SetMesh(e, GridMesh(1, 1, 1.0), {RectRing(0, 0, 20, 20), RectRing(40, 0, 60, 20)});
    // Growing both rings keeps the count and leaves them unnested, so this counts as unchanged.
    // Dropping a ring, or enclosing one ring in the other, does not.
    EXPECT_TRUE(e.OutlinesUnchanged({RectRing(0, 0, 25, 25), RectRing(40, 0, 60, 30)}));
    EXPECT_FALSE(e.OutlinesUnchanged({RectRing(0, 0, 25, 25)}));
    EXPECT_FALSE(e.OutlinesUnchanged({RectRing(-10, -10, 80, 80), RectRing(40, 0, 60, 20)}));  // now nested
}

TEST(EditorOutlines, SetOutlinesKeepsIdsWhileTheCountStays)
{
    Editor e = Bare();
    const RingSet two = {RectRing(0, 0, 40, 40), RectRing(60, 0, 100, 40)};
    ASSERT_TRUE(e.SetOutlines(two, 50));
    EXPECT_TRUE(e.handEdited);
    // The test requires a stored target of 100, not the 50 passed in.
    EXPECT_EQ(e.targetTriangles, 100);
    EXPECT_EQ(e.outlines, two);
    const std::vector<int32_t> ids = e.outlineIds;
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    // Hides mesh 1, which is tracked by outline id.
    e.SetMeshVisible(1, false);
    EXPECT_EQ(e.VisibleMeshMask(), (std::vector<uint8_t>{1, 0}));
    // The count stays at two, so the ids stay and mesh 1 stays hidden.
    ASSERT_TRUE(e.SetOutlines({RectRing(0, 0, 45, 40), RectRing(60, 0, 100, 45)}, 200));
    EXPECT_EQ(e.outlineIds, ids);
    EXPECT_FALSE(e.IsMeshVisible(1));

    // A new count renews every id, so the hidden mesh shows again.
    ASSERT_TRUE(e.SetOutlines({RectRing(0, 0, 45, 40), RectRing(60, 0, 100, 45), RectRing(0, 60, 30, 90)}, 200));
    ASSERT_EQ(e.outlineIds.size(), 3u);
    // Fresh ids are all greater than the earlier ones.
    EXPECT_GT(e.outlineIds[0], ids[1]);
    EXPECT_EQ(e.VisibleMeshMask(), (std::vector<uint8_t>{1, 1, 1}));

    // Ids given with the rings are taken.
    ASSERT_TRUE(e.SetOutlines(two, 100, nullptr, &ids));
    EXPECT_EQ(e.outlineIds, ids);
}

TEST(EditorOutlines, RefusedOutlinesChangeNothing)
{
    // The disc image gives the editor a traced mesh to compare against.
    Editor e(MakeInput(testing::DiscImage()));
    e.traceError = "kept";
    const std::vector<float> points = e.points;
    const int32_t revision = e.meshRevision;
    std::string error;
    // The two squares overlap, so their outlines cross and the set is refused.
    EXPECT_FALSE(e.SetOutlines({RectRing(0, 0, 10, 10), RectRing(5, 5, 20, 20)}, 100, &error));
    EXPECT_EQ(error, "The outline crosses itself (or another outline).");
    EXPECT_EQ(e.points, points);
    EXPECT_EQ(e.meshRevision, revision);
    EXPECT_FALSE(e.handEdited);
    EXPECT_EQ(e.traceError, "kept");
    // A success clears both the returned error and traceError.
    EXPECT_TRUE(e.SetOutlines({RectRing(0, 0, 10, 10)}, 100, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(e.traceError, "");
}

// [Tracing]

TEST(EditorTracing, TraceMapsGridCellsToLayerPixels)
{
    EditorInput input = MakeInput(MakeImage(100, 80, {{50, 40, 30}}));
    // Layer coordinates are the origin plus pixelScale times the image pixel.
    input.pixelScale = 2.0;
    input.imageOriginX = 10.0;
    input.imageOriginY = -20.0;
    Editor e(input);
    ASSERT_FALSE(e.triangles.empty());
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (size_t i = 0; i < e.points.size(); i += 2) {
        x0 = std::min(x0, e.points[i]);
        x1 = std::max(x1, e.points[i]);
        y0 = std::min(y0, e.points[i + 1]);
        y1 = std::max(y1, e.points[i + 1]);
    }
    // The disc spans 20..80 x 10..70 image pixels, centred on (50, 40),
    // and the trace lies a few layer pixels outside it.
    EXPECT_NEAR((x0 + x1) / 2, 10 + 2 * 50, 0.1);
    EXPECT_NEAR((y0 + y1) / 2, -20 + 2 * 40, 0.1);
    // A 60-pixel span times scale 2 is 120, plus an expansion of 4.5 on each side gives 129,
    // within 3.
    EXPECT_NEAR(x1 - x0, 2 * 60 + 2 * 4.5, 3.0);
    EXPECT_NEAR(y1 - y0, 2 * 60 + 2 * 4.5, 3.0);

    // A retrace with other settings takes them; a failure changes nothing.
    std::string error = "stale";
    ASSERT_TRUE(e.TraceMesh(400, 6.0, 0.2, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(e.targetTriangles, 400);
    EXPECT_EQ(e.expansion, 6.0);
    EXPECT_EQ(e.outlineDetail, 0.2);
    const std::vector<float> points = e.points;
    // Zeroing every alpha leaves the frame with no visible pixels, so the retrace must fail.
    e.alphaGrid.alpha.assign(e.alphaGrid.alpha.size(), 0);
    EXPECT_FALSE(e.TraceMesh(100, 3.0, 0.5, &error));
    EXPECT_EQ(error, "The layer has no visible pixels on this frame.");
    EXPECT_EQ(e.points, points);
    // A failed trace keeps the earlier settings and points.
    EXPECT_EQ(e.targetTriangles, 400);

    Editor bare = Bare();
    EXPECT_FALSE(bare.TraceMesh(100, 3.0, 0.5, &error));
    EXPECT_EQ(error, "The layer's pixels could not be read on this frame.");
}

// [Coverage]

TEST(EditorCoverage, ShareOfVisibleCellsOutsideAHandMesh)
{
    // A strip of 1000 x 1 cells; the hand mesh covers x from `from` to 1000.
    struct Case {
        const char* name;
        double from;
        // Only the first three cells get this alpha. The rest stay visible, so the 15- and
        // 250-cell cases count all their missed cells.
        uint8_t missedAlpha;  // alpha of the cells left of `from`
        bool hand;
        double coverage;
        const char* message;
    };
    const Case cases[] = {
        {"three_cells_missed", 3.0, 255, true, 0.003, "1%"},
        {"none_missed", 0.0, 255, true, 0.0, nullptr},
        {"alpha_1_is_invisible", 3.0, 1, true, 0.0, nullptr},
        {"alpha_2_is_visible", 3.0, 2, true, 0.003, "1%"},
        {"traced_mesh_has_no_coverage", 500.0, 255, false, 0.0, nullptr},
        {"a_quarter_missed", 250.0, 255, true, 0.25, "25%"},
        {"one_and_a_half_percent", 15.0, 255, true, 0.015, "2%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every one of the 1000 cells is visible here, so three missed cells give 3 / 1000 =
        // 0.003.
        TestImage image = MakeImage(1000, 1, {{500, 0.5, 1000}});
        // Byte 0 of each four-byte pixel is written as that cell's alpha.
        for (int x = 0; x < 3; ++x)
            image.pixels[size_t(x) * 4] = c.missedAlpha;
        Editor e(MakeInput(image, MakeRig(RigRecipe{})));
        const float f = float(c.from);
        SetMesh(e, {{f, 0, 1000, 0, 1000, 1, f, 1}, {0, 1, 2, 0, 2, 3}},
                c.hand ? RingSet{RectRing(c.from, 0, 1000, 1)} : RingSet{});
        EXPECT_NEAR(e.coverage, c.coverage, 1e-12);
        if (!c.message) {
            EXPECT_TRUE(e.coverageOverlay.empty());
            continue;
        }
        // The message must start with the percentage. A share of 0.3% shows as 1%, and 1.5% shows
        // as 2%.
        EXPECT_EQ(e.CoverageMessage().rfind(c.message, 0), 0u) << e.CoverageMessage();
        ASSERT_EQ(e.coverageOverlay.size(), 1000u);
        // A missed cell carries a nonzero overlay value, while a covered cell is 0.
        EXPECT_EQ(e.coverageOverlay[0], 0xAAAA2121u);
        EXPECT_EQ(e.coverageOverlay[999], 0u);
    }
}

TEST(EditorCoverage, DegenerateAndFarTrianglesCoverNothing)
{
    Editor e(MakeInput(MakeImage(20, 20, {{10, 10, 30}}), MakeRig(RigRecipe{})));
    const float huge = 1e30f;
    // Triangle 0 is collinear. Triangles (3, 4, 5) and (3, 5, 6) form a square 1e30 units across
    // that covers every cell.
    SetMesh(e, {{0, 0, 20, 20, 10, 10, -huge, -huge, huge, -huge, huge, huge, -huge, huge}, {0, 1, 2, 3, 4, 5, 3, 5, 6}},
            {RectRing(0, 0, 20, 20)});
    // The collinear triangle covers nothing; the two huge ones cover every
    // cell without an out-of-range conversion.
    EXPECT_EQ(e.coverage, 0.0);
    // With only the collinear triangle, every visible cell is missed, so coverage is 1.
    SetMesh(e, {{0, 0, 20, 20, 10, 10}, {0, 1, 2}}, {RectRing(0, 0, 20, 20)});
    EXPECT_EQ(e.coverage, 1.0);
    EXPECT_EQ(e.CoverageMessage(),
              "100% of the layer's visible pixels lie outside the outline (red): they will not show. Drag points "
              "out to take them in.");
}

// [Visibility]

TEST(EditorVisibility, SignatureAndMaskFollowHiddenMeshes)
{
    Editor e = Bare();
    // The signature of an editor with no meshes is pinned to a fixed value.
    EXPECT_EQ(e.VisibilitySignature(), 0x445918642857068full);
    SetMesh(e, GridMesh(1, 1, 1.0), {RectRing(0, 0, 20, 20), RectRing(40, 0, 60, 20), RectRing(5, 5, 15, 15)});
    const uint64_t shown = e.VisibilitySignature();
    // Ring 2 is a hole of mesh 0, so hiding mesh 0 must clear this reference, while the hover on
    // mesh 1 stays.
    e.activeOutlinePoint = {2, 1};   // a hole of mesh 0
    e.hoveredOutlinePoint = {1, 0};  // mesh 1
    e.SetMeshVisible(0, false);
    EXPECT_FALSE(e.IsMeshVisible(0));
    EXPECT_TRUE(e.IsMeshVisible(1));
    // Mesh index 2 is out of range and reads as not visible.
    EXPECT_FALSE(e.IsMeshVisible(2));
    EXPECT_EQ(e.VisibleMeshMask(), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(e.activeOutlinePoint, OutlinePointRef{});
    EXPECT_EQ(e.hoveredOutlinePoint, (OutlinePointRef{1, 0}));
    EXPECT_NE(e.VisibilitySignature(), shown);
    e.SetMeshVisible(0, true);
    // Showing the mesh again restores the earlier signature and empties hiddenMeshIds.
    EXPECT_EQ(e.VisibilitySignature(), shown);
    EXPECT_TRUE(e.hiddenMeshIds.empty());
}

} // namespace
} // namespace zub

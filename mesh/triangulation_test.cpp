/*
 * Tests for Triangulation on meshes built by hand: points are appended the way the insertions
 * require, triangles are added, and LinkAll derives the neighbour links and outline flags. Each
 * test then runs FindEdge, the splits, the flip test, Flip or Legalize. The results go to the
 * shared checks for structure, the Delaunay property and constraints, and each test expects those
 * checks to report no problem. Lines are comparisons between integer indices or exact expected
 * values.
 */
#include "mesh/triangulation.h"

#include "testing/mesh/mesh_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace zub {
namespace {

using testing::ConstraintProblem;
using testing::DelaunayProblem;
using testing::Segment;
using testing::TriangulationProblem;

// Meets the insertions' precondition: the point is appended with incident -1, and its new index is
// returned for SplitEdge or SplitTriangle.
int32_t AddPoint(Triangulation& m, Vec2 p)
{
    m.points.push_back(p);
    m.incident.push_back(-1);
    return int32_t(m.points.size() - 1);
}

// Links the neighbours of every side from scratch and flags the sides
// without one as constrained (the outline).
void LinkAll(Triangulation& m)
{
    // For side a->b of each triangle, scans every triangle for the reverse side b->a; if several
    // match, the last one wins. This costs time quadratic in the triangle count, which is fine for
    // these small meshes.
    for (int32_t t = 0; t < m.TriangleCount(); ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t a = m.triangles[3 * t + k], b = m.triangles[3 * t + (k + 1) % 3];
            m.neighbours[3 * t + k] = -1;
            for (int32_t u = 0; u < m.TriangleCount(); ++u)
                for (int32_t j = 0; j < 3; ++j)
                    if (m.triangles[3 * u + j] == b && m.triangles[3 * u + (j + 1) % 3] == a)
                        m.neighbours[3 * t + k] = u;
            // A side with no reverse lies on the outline, so a freshly linked mesh has constrained
            // boundary sides and unconstrained interior sides.
            m.constrained[3 * t + k] = m.neighbours[3 * t + k] < 0;
        }
}

// The quadrilateral 0, 1, 2, 3 (counter-clockwise) cut along 0-2.
Triangulation CutQuad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3)
{
    Triangulation m;
    for (Vec2 p : {p0, p1, p2, p3})
        AddPoint(m, p);
    // Triangle 0 is (0, 1, 2) and triangle 1 is (0, 2, 3), so the diagonal is side 2 (2->0) of
    // triangle 0 and side 0 (0->2) of triangle 1.
    m.AddTriangle(0, 1, 2, 0);
    m.AddTriangle(0, 2, 3, 0);
    LinkAll(m);
    return m;
}

// Square 0 (0,0), 1 (10,0), 2 (10,10), 3 (0,10) cut along 0-2.
Triangulation UnitSquare(double size = 10) { return CutQuad({0, 0}, {size, 0}, {size, size}, {0, size}); }

// A thin quad cut along 0-2: vertex 3 lies deep inside the circle of (0, 1, 2).
Triangulation ThinQuad() { return CutQuad({0, 0}, {10, -1}, {20, 0}, {10, 1}); }

// Signed area: counter-clockwise triangles add, folded ones subtract, so a wrong flip lowers the
// sum below the square's area.
double TotalArea(const Triangulation& m)
{
    double sum = 0;
    for (int32_t t = 0; t < m.TriangleCount(); ++t) {
        const Vec2 a = m.points[m.triangles[3 * t]], b = m.points[m.triangles[3 * t + 1]],
                   c = m.points[m.triangles[3 * t + 2]];
        sum += 0.5 * Cross(b - a, c - a);
    }
    return sum;
}

const std::vector<Segment> kSquareOutline = {
    {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}};

TEST(TriangulationTest, AddTriangleAndFindEdge)
{
    Triangulation m = UnitSquare();
    EXPECT_EQ(TriangulationProblem(m), "");
    // For shared corners 0 and 2, the expectation holds the later triangle, 1.
    EXPECT_EQ(m.incident, (std::vector<int32_t>{1, 0, 1, 1}));
    int32_t t = -7, s = -7;
    ASSERT_TRUE(m.FindEdge(0, 2, &t, &s));
    EXPECT_EQ(t, 1);  // (0, 2, 3), side 0
    EXPECT_EQ(s, 0);
    ASSERT_TRUE(m.FindEdge(2, 0, &t, &s));
    EXPECT_EQ(t, 0);  // (0, 1, 2), side 2
    EXPECT_EQ(s, 2);
    // 1-3 is the other diagonal, which is not an edge.
    EXPECT_FALSE(m.FindEdge(1, 3, &t, &s));
    EXPECT_FALSE(m.FindEdge(-1, 3, &t, &s));
    EXPECT_FALSE(m.FindEdge(99, 3, &t, &s));
    AddPoint(m, {20, 20});
    EXPECT_FALSE(m.FindEdge(4, 0, &t, &s));  // incident -1
    EXPECT_EQ(t, 0);                         // outputs untouched on failure
    EXPECT_EQ(s, 2);
}

// Vertices 1 to 5 lie at 0, 45, ..., 180 degrees on a half circle of radius 10, so vertex 0 sits
// on the boundary. Starting the search from each fan triangle makes FindEdge walk both ways round
// vertex 0 until it meets a side with no neighbour.
TEST(TriangulationTest, FindEdgeWalksTheFanBothWays)
{
    // A fan of four triangles round vertex 0 on the boundary, from 1 to 5.
    Triangulation m;
    AddPoint(m, {0, 0});
    for (int k = 0; k <= 4; ++k) {
        const double a = std::numbers::pi * k / 4;
        AddPoint(m, {10 * std::cos(a), 10 * std::sin(a)});
    }
    for (int32_t k = 1; k <= 4; ++k)
        m.AddTriangle(0, k, k + 1, 0);
    LinkAll(m);
    ASSERT_EQ(TriangulationProblem(m), "");
    for (int32_t start = 0; start < 4; ++start) {
        m.incident[0] = start;
        for (int32_t k = 1; k <= 4; ++k) {
            int32_t t = -1, s = -1;
            ASSERT_TRUE(m.FindEdge(0, k, &t, &s)) << "start " << start << " edge 0->" << k;
            EXPECT_EQ(t, k - 1);
            EXPECT_EQ(s, 0);
        }
        int32_t t, s;
        // Vertex 5 appears only as corner 2 of triangle 3, whose side 2 runs 5->0.
        EXPECT_FALSE(m.FindEdge(0, 5, &t, &s));  // 5->0 exists, 0->5 does not
    }
}

TEST(TriangulationTest, SplitEdgeOnBoundaryAndInterior)
{
    Triangulation m = UnitSquare();
    int32_t t, s;
    ASSERT_TRUE(m.FindEdge(0, 1, &t, &s));
    // A boundary side has one triangle, so the count goes from 2 to 3; the interior diagonal below
    // splits both of its triangles, giving 4.
    m.SplitEdge(t, s, AddPoint(m, {5, 0}));
    EXPECT_EQ(m.TriangleCount(), 3);
    EXPECT_EQ(TriangulationProblem(m), "");
    EXPECT_EQ(ConstraintProblem(m, kSquareOutline), "");  // both halves stay constrained

    Triangulation interior = UnitSquare();
    ASSERT_TRUE(interior.FindEdge(0, 2, &t, &s));
    interior.SplitEdge(t, s, AddPoint(interior, {5, 5}));
    EXPECT_EQ(interior.TriangleCount(), 4);
    EXPECT_EQ(TriangulationProblem(interior), "");
    EXPECT_EQ(ConstraintProblem(interior, kSquareOutline), "");
    EXPECT_DOUBLE_EQ(TotalArea(interior), 100);
}

TEST(TriangulationTest, CocircularPointsDoNotFlip)
{
    Triangulation m = UnitSquare();
    // All four corners lie on the circle centred at (5, 5), so the test must be strict for the
    // diagonal to stay.
    EXPECT_FALSE(m.ShouldFlip(0, 2));  // side 2->0 of (0, 1, 2)
    EXPECT_FALSE(m.ShouldFlip(1, 0));  // side 0->2 of (0, 2, 3)
    // Boundary sides: constrained, and without a neighbour anyway.
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_FALSE(m.ShouldFlip(0, k));
}

TEST(TriangulationTest, FlipNeedsInCircleConvexAndUnconstrained)
{
    // The circle through 0, 1 and 2 has its centre at (10, 49.5) and a radius of about 50.5.
    // Vertex 3 at (10, 1) is 48.5 from that centre, well inside.
    Triangulation m = ThinQuad();
    EXPECT_TRUE(m.ShouldFlip(0, 2));
    m.Flip(0, 2);
    EXPECT_EQ(TriangulationProblem(m), "");
    EXPECT_EQ(DelaunayProblem(m), "");
    // Flip rewrites both triangles in place, turning diagonal 0-2 into 1-3.
    EXPECT_EQ((std::vector<int32_t>(m.triangles.begin(), m.triangles.begin() + 6)),
              (std::vector<int32_t>{1, 2, 3, 3, 0, 1}));

    // Vertex 3 inside the circle of (0, 1, 2) but on the same side of 0-1:
    // the quad folds over, and a flip would give a negative triangle.
    Triangulation dart;
    AddPoint(dart, {0, 0});
    AddPoint(dart, {10, 0});
    AddPoint(dart, {5, 5});
    AddPoint(dart, {9, 2});
    // Triangle (1, 0, 3) is clockwise, with a cross product of -20, and lies over triangle 0. The
    // circle of (0, 1, 2) has centre (5, 0) and radius 5, and (9, 2) is about 4.5 from the centre.
    dart.AddTriangle(0, 1, 2, 0);
    dart.AddTriangle(1, 0, 3, 0);
    LinkAll(dart);
    ASSERT_EQ(dart.neighbours[0], 1);
    EXPECT_FALSE(dart.ShouldFlip(0, 0));
    // (5, -2) is 2 from the centre, still inside, but now across side 0-1.
    dart.points[3] = {5, -2};  // the same circle test, now convex
    EXPECT_TRUE(dart.ShouldFlip(0, 0));

    // A constrained diagonal stays.
    Triangulation held = ThinQuad();
    // Entries 2 and 3 are the two halves of the diagonal: side 2 of triangle 0 and side 0 of
    // triangle 1.
    held.constrained[2] = held.constrained[3] = 1;
    EXPECT_FALSE(held.ShouldFlip(0, 2));
}

TEST(TriangulationTest, SplitTriangleKeepsPolygonNumbers)
{
    Triangulation m = UnitSquare();
    m.polygon = {3, 3};
    // (7, 3) lies inside (0, 1, 2) because x > y there. The three pieces replace triangle 0 and
    // inherit its polygon number.
    m.SplitTriangle(0, AddPoint(m, {7, 3}));
    EXPECT_EQ(m.TriangleCount(), 4);
    EXPECT_EQ(m.polygon, (std::vector<int32_t>{3, 3, 3, 3}));
    EXPECT_EQ(TriangulationProblem(m), "");
    EXPECT_EQ(DelaunayProblem(m), "");
}

TEST(TriangulationTest, BadIndicesAreTolerated)
{
    Triangulation m = UnitSquare();
    const Triangulation before = m;
    // Each call below has one bad argument: triangle 5, side 3, triangle -1, unappended point 42,
    // a side with no neighbour, and triangle 9. The stack mixes a boundary side, triangle 7 and
    // side 5.
    m.SplitEdge(5, 0, 0);
    m.SplitEdge(0, 3, 0);
    m.SplitTriangle(-1, 0);
    m.SplitTriangle(0, 42);  // point not appended
    m.Flip(0, 0);            // no neighbour
    EXPECT_FALSE(m.ShouldFlip(9, 0));
    std::vector<std::pair<int32_t, int32_t>> stack = {{0, 0}, {7, 1}, {1, 5}};
    m.Legalize(3, stack);
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(m.triangles, before.triangles);
    EXPECT_EQ(m.neighbours, before.neighbours);
}

// Inserts random points one by one (located by a scan; on a side when within
// a hair of it) and checks the result after each batch.
TEST(TriangulationTest, RandomInsertionsStayValidAndDelaunay)
{
    // A fixed seed keeps the point sequence, and so any failure, reproducible.
    std::mt19937_64 rng(3);
    // The top 53 bits are scaled to a double in [0, 1).
    auto uniform = [&] { return double(rng() >> 11) * 0x1.0p-53; };
    for (int trial = 0; trial < 5; ++trial) {
        Triangulation m = UnitSquare(100);
        const std::vector<Segment> outline = {
            {{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}, {{100, 100}, {0, 100}}, {{0, 100}, {0, 0}}};
        for (int i = 0; i < 300; ++i) {
            Vec2 p{100 * uniform(), 100 * uniform()};
            if (i % 25 == 0)
                p.y = 0;  // on the outline
            // When i is a multiple of both 25 and 40, this overrides the previous line. Grid spots
            // can repeat earlier vertices, and those repeats are skipped as corners below.
            if (i % 40 == 0)
                p = {double(rng() % 11) * 10, double(rng() % 11) * 10};  // regular spots, cocircular groups
            int32_t holder = -1, side = -1;
            bool skip = false;
            for (int32_t t = 0; t < m.TriangleCount() && holder < 0; ++t) {
                double e[3];
                int near = 0, nearSide = -1;
                bool inside = true;
                for (int k = 0; k < 3; ++k) {
                    const Vec2 a = m.points[m.triangles[3 * t + k]], b = m.points[m.triangles[3 * t + (k + 1) % 3]];
                    const Vec2 d = b - a;
                    e[k] = Cross(d, p - a);
                    // e[k] equals the side length times the distance from the line, so this
                    // tolerance means within 1e-7 of the side.
                    const double tol = 1e-7 * std::sqrt(Dot(d, d));
                    if (e[k] < -tol)
                        inside = false;
                    if (e[k] <= tol) {
                        ++near;
                        nearSide = k;
                    }
                }
                if (!inside)
                    continue;
                holder = t;
                // One near side means the point is on that side, so it is split. Two or more means
                // it is at a corner, so it is skipped. A point on an interior side goes to
                // whichever triangle is scanned first.
                side = near == 1 ? nearSide : -1;
                skip = near >= 2;
            }
            if (holder < 0 || skip)
                continue;
            // The point is appended only after it is located, so a skipped point adds no vertex.
            const int32_t v = AddPoint(m, p);
            if (side >= 0)
                m.SplitEdge(holder, side, v);
            else
                m.SplitTriangle(holder, v);
        }
        ASSERT_EQ(TriangulationProblem(m), "") << "trial " << trial;
        EXPECT_EQ(DelaunayProblem(m), "") << "trial " << trial;
        EXPECT_EQ(ConstraintProblem(m, outline), "") << "trial " << trial;
        // Splits and flips cover the same 100 by 100 square.
        EXPECT_NEAR(TotalArea(m), 10000, 1e-8);
    }
}

} // namespace
} // namespace zub

#include "mesh/mesh_builder.h"

#include "testing/mesh/mesh_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>

namespace zub {
namespace {

using testing::BoundaryProblem;
using testing::MeshArea;
using testing::MeshDelaunayProblem;
using testing::MeshProblem;

constexpr double kPi = std::numbers::pi;

Ring Rect(double x0, double y0, double w, double h, bool counterClockwise = true)
{
    Ring r = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
    if (!counterClockwise)
        std::reverse(r.begin(), r.end());
    return r;
}

Ring Circle(Vec2 c, double radius, int n)
{
    Ring r;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * kPi * k / n;
        r.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    return r;
}

MeshSettings Target(int32_t triangles, int32_t maxPoints = 60000)
{
    MeshSettings s;
    s.targetTriangles = triangles;
    s.maxOutlinePoints = maxPoints;
    return s;
}

bool SameBytes(const BuiltMesh& a, const BuiltMesh& b)
{
    return a.vertices.size() == b.vertices.size() && a.triangles.size() == b.triangles.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(float)) == 0 &&
           std::memcmp(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(int32_t)) == 0;
}

// Boundary edges of a mesh, as (from, to) vertex pairs.
std::set<std::pair<int32_t, int32_t>> BoundaryEdges(const BuiltMesh& mesh)
{
    std::set<std::pair<int32_t, int32_t>> directed, boundary;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            directed.insert({mesh.triangles[t + k], mesh.triangles[t + (k + 1) % 3]});
    for (const auto& e : directed)
        if (!directed.count({e.second, e.first}))
            boundary.insert(e);
    return boundary;
}

TEST(GenerateMeshTest, SquareOfSide100WithTarget100)
{
    // a x^2 + (P / 2) x = 100 with a = 2.309 * 10000 and P = 400.
    const double a = 2.309 * 10000;
    const double s = 2 * a / (-200 + std::sqrt(200.0 * 200 + 4 * a * 100));
    EXPECT_NEAR(s, 16.23, 0.005);
    const double h = s * 0.8660254037844386;

    // The lattice is anchored at the coordinate origin, not at the outline.
    for (Vec2 origin : {Vec2{0, 0}, Vec2{3.3, 7.1}}) {
        BuiltMesh mesh;
        std::string message = "untouched";
        ASSERT_TRUE(BuildMeshFromOutlines({Rect(origin.x, origin.y, 100, 100)}, Target(100), mesh, &message));
        EXPECT_EQ(message, "");
        EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");

        // Each side is cut into lround(100 / s) = 6 pieces: 24 boundary vertices.
        const auto boundary = BoundaryEdges(mesh);
        EXPECT_EQ(boundary.size(), 24u);
        // Interior vertices lie on rows y = j * s * sqrt(3) / 2, odd rows
        // shifted by s / 2 (the first attempt is within the target's margin).
        std::set<int32_t> onBoundary;
        for (const auto& e : boundary)
            onBoundary.insert(e.first);
        int interior = 0;
        for (int32_t v = 0; v < int32_t(mesh.vertices.size() / 2); ++v) {
            if (onBoundary.count(v))
                continue;
            ++interior;
            const double x = mesh.vertices[2 * v], y = mesh.vertices[2 * v + 1];
            const double j = std::round(y / h);
            EXPECT_NEAR(y, j * h, 1e-4);
            const double offset = std::fmod(j, 2.0) != 0 ? s / 2 : 0.0;
            const double k = std::round((x - offset) / s);
            EXPECT_NEAR(x, k * s + offset, 1e-4);
            // Lattice points closer than s / 2 to the outline are left out.
            const double fromOutline = std::min(std::min(x - origin.x, origin.x + 100 - x),
                                                std::min(y - origin.y, origin.y + 100 - y));
            EXPECT_GE(fromOutline, s / 2 - 1e-4) << x << ", " << y;
        }
        EXPECT_GT(interior, 20);
        const int32_t T = int32_t(mesh.triangles.size() / 3);
        EXPECT_GE(T, 80);
        EXPECT_LE(T, 125);
    }
}

TEST(GenerateMeshTest, MissedTargetRunsOnceMoreWithACorrectedSpacing)
{
    // A 1000 x 10 strip leaves the lattice no room: its triangles come from
    // the cuts of the two long sides alone, 2 (pieces - 1) + 4 vertices.
    auto spacing = [](double target) {
        const double a = 2.309 * 10000;
        return 2 * a / (-1010 + std::sqrt(1010.0 * 1010 + 4 * a * target));
    };
    const Ring strip = Rect(0, 0, 1000, 10);

    // Target 100: s = 21.06, 47 pieces, 94 triangles, within the margin.
    EXPECT_EQ(std::lround(1000 / spacing(100)), 47);
    BuiltMesh mesh;
    ASSERT_TRUE(BuildMeshFromOutlines({strip}, Target(100), mesh));
    EXPECT_EQ(mesh.vertices.size(), 2u * 96);
    EXPECT_EQ(mesh.triangles.size(), 3u * 94);

    // Target 200: s = 13.56, 74 pieces and 148 triangles, fewer than
    // 0.8 * 200; the second attempt cuts at s * sqrt(148 / 200) instead.
    const double first = spacing(200);
    EXPECT_EQ(std::lround(1000 / first), 74);
    const long pieces = std::lround(1000 / (first * std::sqrt(148.0 / 200)));
    EXPECT_EQ(pieces, 86);
    ASSERT_TRUE(BuildMeshFromOutlines({strip}, Target(200), mesh));
    EXPECT_EQ(mesh.vertices.size(), 2u * size_t(2 * (pieces - 1) + 4));
    EXPECT_EQ(mesh.triangles.size(), 3u * size_t(2 * (pieces - 1) + 2));
    EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");
}

struct MeshFixture {
    const char* name;
    RingSet rings;
    int32_t target;
    double area;     // of the mesh
    RingSet kept;    // the rings the mesh's boundary follows
};

class GenerateMeshProperties : public ::testing::TestWithParam<MeshFixture> {};

TEST_P(GenerateMeshProperties, ValidDelaunayBoundaryAndDeterministic)
{
    const MeshFixture& f = GetParam();
    BuiltMesh mesh, again;
    std::string message;
    ASSERT_TRUE(BuildMeshFromOutlines(f.rings, Target(f.target), mesh, &message)) << message;
    ASSERT_TRUE(BuildMeshFromOutlines(f.rings, Target(f.target), again));
    EXPECT_TRUE(SameBytes(mesh, again));

    EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");
    EXPECT_NEAR(MeshArea(mesh.vertices, mesh.triangles), f.area, 1e-4 * f.area);
    EXPECT_EQ(BoundaryProblem(mesh.vertices, mesh.triangles, f.kept, 1e-3), "");
    EXPECT_EQ(MeshDelaunayProblem(mesh.vertices, mesh.triangles, f.kept, 1e-3), "");
    const double T = double(mesh.triangles.size() / 3);
    EXPECT_GT(T, 0.4 * f.target);
    EXPECT_LT(T, 2.5 * f.target);
}

const Ring kL = {{0, 0}, {120, 0}, {120, 40}, {40, 40}, {40, 100}, {0, 100}};

const MeshFixture kMeshFixtures[] = {
    {"square", {Rect(0, 0, 100, 100)}, 100, 10000, {Rect(0, 0, 100, 100)}},
    {"square_many", {Rect(-50, 30, 100, 100)}, 2000, 10000, {Rect(-50, 30, 100, 100)}},
    {"l_shape", {kL}, 300, 120 * 40 + 40 * 60, {kL}},
    {"square_with_hole",
     {Rect(0, 0, 100, 100), Rect(30, 30, 40, 40)},
     400,
     10000 - 1600,
     {Rect(0, 0, 100, 100), Rect(30, 30, 40, 40)}},
    {"two_islands", {Rect(0, 0, 50, 50), Circle({120, 25}, 25, 40)}, 300, 0, {}},
    {"tiny_hole_filled", {Rect(0, 0, 100, 100), Rect(50, 50, 3, 3)}, 100, 10000, {Rect(0, 0, 100, 100)}},
    {"long_thin", {Rect(0, 0, 1000, 10)}, 200, 10000, {Rect(0, 0, 1000, 10)}},
    {"island_in_hole",
     {Rect(0, 0, 100, 100), Rect(20, 20, 60, 60, false), Rect(40, 40, 20, 20)},
     500,
     10000 - 3600 + 400,
     {Rect(0, 0, 100, 100), Rect(20, 20, 60, 60), Rect(40, 40, 20, 20)}},
};

std::vector<MeshFixture> FilledFixtures()
{
    std::vector<MeshFixture> out(std::begin(kMeshFixtures), std::end(kMeshFixtures));
    for (MeshFixture& f : out)
        if (f.kept.empty()) {
            f.kept = f.rings;
            f.area = 0;
            for (const Ring& r : f.rings)
                f.area += std::fabs(SignedArea(r));
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, GenerateMeshProperties, ::testing::ValuesIn(FilledFixtures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GenerateMeshTest, SmallTargetsCountAsTwo)
{
    BuiltMesh two;
    ASSERT_TRUE(BuildMeshFromOutlines({Circle({0, 0}, 30, 24)}, Target(2), two));
    for (int32_t target : {-5, 0, 1}) {
        BuiltMesh mesh;
        ASSERT_TRUE(BuildMeshFromOutlines({Circle({0, 0}, 30, 24)}, Target(target), mesh));
        EXPECT_TRUE(SameBytes(mesh, two)) << target;
    }
}

TEST(GenerateMeshTest, HoleKeptOrFilledByTheSpacing)
{
    // Target 100 on a 100 x 100 square: s0 is about 16.2, so holes below
    // 0.25 * s0^2 (about 66) are filled.
    for (double side : {7.0, 9.0}) {
        BuiltMesh mesh;
        ASSERT_TRUE(BuildMeshFromOutlines({Rect(0, 0, 100, 100), Rect(40, 40, side, side)}, Target(100), mesh));
        const double area = MeshArea(mesh.vertices, mesh.triangles);
        if (side * side < 66)
            EXPECT_NEAR(area, 10000, 1e-2) << side;
        else
            EXPECT_NEAR(area, 10000 - side * side, 1e-2) << side;
    }
}

TEST(GenerateMeshTest, FailureCodesAndMessages)
{
    // A hole (negative area) without a parent.
    OutlineSet orphan;
    orphan.rings = {Rect(0, 0, 100, 100), Rect(200, 0, 50, 50, false)};
    orphan.areas = {10000, -2500};
    orphan.depth = {0, 1};
    orphan.parent = {-1, -1};
    BuiltMesh mesh;
    std::string message = "untouched";
    EXPECT_EQ(GenerateMesh(orphan, Target(100), mesh, message), kMeshFailed);
    EXPECT_EQ(message, "untouched");

    OutlineSet empty;
    EXPECT_EQ(GenerateMesh(empty, Target(100), mesh, message), kMeshFailed);
    OutlineSet negative;
    negative.rings = {Rect(0, 0, 10, 10, false)};
    negative.areas = {-100};
    negative.depth = {0};
    negative.parent = {-1};
    EXPECT_EQ(GenerateMesh(negative, Target(100), mesh, message), kMeshFailed);
    EXPECT_EQ(message, "untouched");

    // Too many points: code 2 with the count.
    OutlineSet set;
    ASSERT_TRUE(PrepareOutlines({Circle({0, 0}, 100, 300), Circle({300, 0}, 50, 45)}, set));
    EXPECT_EQ(GenerateMesh(set, Target(100, 344), mesh, message), kMeshTooManyPoints);
    EXPECT_EQ(message, "The outline has too many points (345). Lower Outline detail or raise Expansion.");
    message.clear();
    EXPECT_FALSE(BuildMeshFromOutlines({Circle({0, 0}, 100, 300), Circle({300, 0}, 50, 45)}, Target(100, 344),
                                       mesh, &message));
    EXPECT_EQ(message, "The outline has too many points (345). Lower Outline detail or raise Expansion.");
    EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty());

    // The outline check's own messages pass through.
    EXPECT_FALSE(BuildMeshFromOutlines({}, Target(100), mesh, &message));
    EXPECT_EQ(message, "There is no outline.");
}

TEST(GenerateMeshTest, LatticeTooLargeReadsAsCannotTriangulate)
{
    // Two small islands far apart with a huge target: the spacing floor of 2
    // over their 20,000-unit box needs more lattice cells than allowed.
    BuiltMesh mesh;
    mesh.vertices = {1, 2};
    std::string message;
    EXPECT_FALSE(BuildMeshFromOutlines({Rect(0, 0, 4, 4), Rect(20000, 20000, 4, 4)}, Target(2000000, 100000000),
                                       mesh, &message));
    EXPECT_EQ(message, "The outline could not be triangulated: move its points apart a little.");
    EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty());
}

TEST(GenerateMeshTest, OutlineWhoseLengthsOverflowReadsAsCannotTriangulate)
{
    // A thin outline that reaches 1e160 passes the outline check, but its
    // long edges' lengths overflow: cutting one at the spacing used to run
    // without end.
    const Ring ring = {{2e26, 0}, {-1e160, 0}, {-1e160, 1e17}, {2e26, 2e22}, {2.4e26, 2.6e24}};
    ASSERT_TRUE(CheckOutlines({ring}));
    BuiltMesh mesh;
    std::string message;
    EXPECT_FALSE(BuildMeshFromOutlines({ring}, Target(100), mesh, &message));
    EXPECT_EQ(message, "The outline could not be triangulated: move its points apart a little.");
    EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty());
}

TEST(GenerateMeshTest, OutlineBeyondFloatRangeReadsAsCannotTriangulate)
{
    // Two triangles in doubles, but their far corners have no float: the
    // mesh used to come back with infinite vertices.
    const Ring ring = {{0.0126, 0.768}, {0.0048, 0}, {0, 1e40}, {1e40, 1e40}};
    ASSERT_TRUE(CheckOutlines({ring}));
    BuiltMesh mesh;
    std::string message;
    EXPECT_FALSE(BuildMeshFromOutlines({ring}, Target(2), mesh, &message));
    EXPECT_EQ(message, "The outline could not be triangulated: move its points apart a little.");
    EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty());
}

TEST(GenerateMeshTest, OutlineWithExactlyTheMaximumOfPointsFinishes)
{
    // Every spacing leaves the estimate above the maximum; the spacing stops
    // growing past the outline's size and the outline is meshed as it is
    // (498 triangles are within the target's margin: no second attempt).
    const Ring ring = Circle({0, 0}, 50, 500);
    BuiltMesh mesh;
    std::string message;
    ASSERT_TRUE(BuildMeshFromOutlines({ring}, Target(500, 500), mesh, &message)) << message;
    EXPECT_EQ(mesh.vertices.size(), 1000u);
    EXPECT_EQ(mesh.triangles.size(), 3u * 498);
    EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");
}

} // namespace
} // namespace zub

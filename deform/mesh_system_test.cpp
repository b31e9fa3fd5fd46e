/*
 * Checks the skyline Cholesky matrix and the two-step mesh solver from outside. SkylineMatrix is
 * compared with a factor built by hand and with dense products. Build is checked on its error
 * messages in the order it tests them, on vertex merging, on vertex ordering and on its assembled
 * energies. Solve is checked on rest targets, rigidly moved targets and detached parts, and
 * against a dense reference that rebuilds both quadratic steps from their energies. The reference
 * and dense helpers work in vertex order, while the skyline matrices are indexed by solver
 * position, so every comparison with A or B maps through order first.
 */
#include "deform/mesh_system.h"
#include "testing/deform/deform_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zub {
namespace {

using testing::Concatenate;
using testing::GridMesh;
using testing::MakeGrid;

// [SkylineMatrix]

// Dense copy of the symmetric matrix (or of L after Factor) the skyline holds.
std::vector<double> Dense(const SkylineMatrix& m, bool symmetric)
{
    // Row-major n x n. When symmetric is false only the lower triangle is filled, which matches
    // the layout of l0 and of L after Factor.
    std::vector<double> d(size_t(m.n) * size_t(m.n), 0.0);
    for (int i = 0; i < m.n; ++i)
        for (int j = m.firstColumn[size_t(i)]; j <= i; ++j) {
            // rowStart[i] is offset so that adding the column index j lands inside row i's stored
            // run, which begins at column firstColumn[i].
            const double v = m.values[size_t(m.rowStart[size_t(i)] + j)];
            d[size_t(i) * size_t(m.n) + size_t(j)] = v;
            if (symmetric)
                d[size_t(j) * size_t(m.n) + size_t(i)] = v;
        }
    return d;
}

TEST(SkylineMatrix, FactorAndSolveMatchDenseCholesky)
{
    // Fixed seed, so a failing size repeats the same matrix.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Sizes 1 and 2 are the smallest profiles; 7 and 40 let rows start at many different columns.
    for (int n : {1, 2, 7, 40}) {
        // A = L0 L0^T with L0 inside a random envelope has the same envelope
        // and L0 as its Cholesky factor.
        std::vector<int> first(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            first[size_t(i)] = std::uniform_int_distribution<int>(std::max(0, i - 6), i)(rng);
        std::vector<double> l0(size_t(n) * size_t(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = first[size_t(i)]; j <= i; ++j)
                l0[size_t(i * n + j)] = j == i ? 1.0 + std::fabs(u(rng)) : u(rng);

        SkylineMatrix m;
        m.Reset(n, first);
        // Reset allocates exactly the envelope that EnvelopeSize reports.
        ASSERT_EQ(int64_t(m.values.size()), SkylineMatrix::EnvelopeSize(first));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double a = 0.0;
                // a is element (i, j) of L0 L0^T.
                for (int k = 0; k < n; ++k)
                    a += l0[size_t(i * n + k)] * l0[size_t(j * n + k)];
                // A nonzero product needs some k with k <= min(i, j) and k >= first[i], so for j <
                // i it already lies inside row i's envelope and Add drops nothing.
                if (a != 0.0)
                    m.Add(i, j, j <= i ? a : 0.0);  // each element once, from either side
            }
        // A is kept before Factor overwrites the values with L.
        const std::vector<double> a = Dense(m, true);
        ASSERT_TRUE(m.Factor());
        const std::vector<double> l = Dense(m, false);
        // L0 has a positive diagonal, so it is the unique Cholesky factor and must match element
        // by element, zeros outside the envelope included.
        for (size_t k = 0; k < l.size(); ++k)
            EXPECT_NEAR(l[k], l0[k], 1e-9) << "n " << n << " element " << k;

        std::vector<double> x(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (double& v : b)
            v = u(rng);
        // SolveInPlace overwrites its argument, so a copy is solved and A x is checked against the
        // untouched b.
        x = b;
        m.SolveInPlace(x.data());
        for (int i = 0; i < n; ++i) {
            double ax = 0.0;
            for (int j = 0; j < n; ++j)
                ax += a[size_t(i * n + j)] * x[size_t(j)];
            EXPECT_NEAR(ax, b[size_t(i)], 1e-9);
        }
    }
}

TEST(SkylineMatrix, AddAndFactorEdgeCases)
{
    SkylineMatrix m;
    m.Reset(3, {0, 1, 0});
    // Row 0 stores column 0 at index 0. Row 1 stores only column 1, at index 0 + 1. Row 2 stores
    // columns 0 to 2 at indices 2 to 4, so element (2, 0) is index 2.
    EXPECT_EQ(m.rowStart, (std::vector<int64_t>{0, 0, 2}));
    m.Add(1, 0, 5.0);  // left of row 1's first column: ignored
    m.Add(0, 2, 2.0);  // stored as (2, 0)
    EXPECT_EQ(m.values, (std::vector<double>{0, 0, 2, 0, 0}));

    SkylineMatrix empty;
    empty.Reset(0, {});
    // Order zero: there is nothing to factor, and the result is true.
    EXPECT_TRUE(empty.Factor());

    SkylineMatrix indefinite;
    // [[1, 2], [2, 1]]: L00 = 1 and L10 = 2, so the second pivot is 1 - 2 * 2 = -3, which is below
    // the floor.
    indefinite.Reset(2, {0, 0});
    indefinite.Add(0, 0, 1.0);
    indefinite.Add(1, 0, 2.0);
    indefinite.Add(1, 1, 1.0);
    EXPECT_FALSE(indefinite.Factor());

    SkylineMatrix notFinite;
    notFinite.Reset(1, {0});
    // A NaN pivot must fail the finiteness check.
    notFinite.Add(0, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(notFinite.Factor());
}

// [MeshSystem::Build]

MeshConstraint VertexPin(int v, double stiffness = 1.0)
{
    // Slot 0 carries the vertex with weight 1. The other two slots repeat it with weight 0, so
    // merging folds them into slot 0 and they add nothing.
    return {{v, v, v}, {1.0, 0.0, 0.0}, stiffness};
}

TEST(MeshSystem, BuildErrorsInCheckOrder)
{
    // The grid has 6 vertices, so index 6 is one past the end.
    const GridMesh g = MakeGrid(2, 1);  // 6 vertices, 4 triangles
    struct Case {
        const char* name;
        std::vector<Vec2> rest;
        std::vector<int> triangles;
        std::vector<MeshConstraint> constraints;
        const char* error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The pairs fix the check order. Every index is range-checked before any triangle is tested
    // for a repeated vertex (bad_index_after_repeat), and triangles are checked before constraints
    // (repeat_before_bad_constraint). Fewer than three indices make no triangle. A negative or NaN
    // stiffness passes the index checks and is reported as not solvable.
    const Case cases[] = {
        {"no_vertices", {}, g.triangles, {}, "empty mesh"},
        {"no_triangles", g.rest, {}, {}, "empty mesh"},
        {"partial_triple_only", g.rest, {0, 1}, {}, "empty mesh"},
        {"index_negative", g.rest, {0, 1, -1}, {}, "bad triangle"},
        {"index_is_n", g.rest, {0, 1, 6}, {}, "bad triangle"},
        {"bad_index_after_repeat", g.rest, {0, 0, 1, 0, 1, 9}, {}, "bad triangle"},
        {"vertex_twice", g.rest, {0, 1, 2, 3, 4, 3}, {}, "degenerate triangle"},
        {"repeat_before_bad_constraint", g.rest, {1, 1, 2}, {VertexPin(-1)}, "degenerate triangle"},
        {"constraint_first_slot", g.rest, g.triangles, {VertexPin(0), VertexPin(-1)}, "bad constraint"},
        {"constraint_third_slot", g.rest, g.triangles, {{{0, 1, 6}, {1, 0, 0}, 1}}, "bad constraint"},
        {"negative_stiffness", g.rest, g.triangles, {VertexPin(0, -1.0)}, "mesh system is not solvable"},
        {"nan_stiffness", g.rest, g.triangles, {VertexPin(0, nan)}, "mesh system is not solvable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshSystem s;
        std::string error;
        EXPECT_FALSE(s.Build(c.rest, c.triangles, c.constraints, &error));
        EXPECT_EQ(error, c.error);
        // With no error string, Build must still fail.
        EXPECT_FALSE(MeshSystem{}.Build(c.rest, c.triangles, c.constraints, nullptr));
    }

    // Zero area with three distinct vertices is accepted.
    MeshSystem s;
    std::string error = "untouched";
    EXPECT_TRUE(s.Build({{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}, {VertexPin(0)}, &error));
    // A successful Build leaves *error as it was.
    EXPECT_EQ(error, "untouched");

    // Over the storage budget: a clear message instead of exhausting memory.
    EXPECT_FALSE(AssembleMeshSystem(s, g.rest, g.triangles, {}, &error, 20));
    // A alone has order 12, so a budget of 20 values cannot hold both envelopes of the 6-vertex
    // grid.
    EXPECT_EQ(error, "mesh system is too large");
    // The same grid fits in 1000 values.
    EXPECT_TRUE(AssembleMeshSystem(s, g.rest, g.triangles, {}, &error, 1000));
}

TEST(MeshSystem, RepeatedVerticesMergeIntoOneSlot)
{
    // 3 x 3 vertices, numbered 0 to 8.
    const GridMesh g = MakeGrid(2, 2);
    MeshSystem s;
    ASSERT_TRUE(s.Build(g.rest, g.triangles,
                        {{{4, 4, 4}, {0.25, 0.5, 0.25}, 1}, {{1, 2, 1}, {0.5, 0.25, 0.25}, 1},
                         {{1, 2, 2}, {0.5, 0.25, 0.25}, 1}, {{3, 3, 5}, {0.5, 0, 0.5}, 1}},
                        nullptr));
    // Reads a constraint's weights as stored after merging.
    auto weights = [&](size_t i) {
        const double* w = s.constraints[i].weights;
        return std::vector<double>{w[0], w[1], w[2]};
    };
    // {4, 4, 4}: 0.25 + 0.5 + 0.25 collect in slot 0 as 1.0, and the emptied slots are zeroed.
    EXPECT_EQ(weights(0), (std::vector<double>{1.0, 0.0, 0.0}));
    // {1, 2, 1}: vertex 1's 0.5 and 0.25 collect in its first slot as 0.75, even though the repeat
    // is not adjacent. Vertex 2 keeps 0.25.
    EXPECT_EQ(weights(1), (std::vector<double>{0.75, 0.25, 0.0}));
    // {1, 2, 2}: the two later slots merge into slot 1 as 0.25 + 0.25 = 0.5.
    EXPECT_EQ(weights(2), (std::vector<double>{0.5, 0.5, 0.0}));
    // {3, 3, 5}: the repeat carries weight 0, so merging leaves the weights as given.
    EXPECT_EQ(weights(3), (std::vector<double>{0.5, 0.0, 0.5}));
}

TEST(MeshSystem, VertexOrderIsAPermutationWithANarrowEnvelope)
{
    // A 30 x 30 grid with shuffled vertex numbers: the order must recover a
    // band about one row wide, whatever the numbering.
    GridMesh g = MakeGrid(29, 29);
    // 900 vertices.
    const int n = int(g.rest.size());
    std::vector<int> shuffle(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        shuffle[size_t(i)] = i;
    // shuffle maps an old vertex number to a new one. Positions and triangles are both renumbered,
    // so the mesh itself is unchanged.
    std::shuffle(shuffle.begin(), shuffle.end(), std::mt19937(5));
    std::vector<Vec2> rest(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rest[size_t(shuffle[size_t(i)])] = g.rest[size_t(i)];
    for (int& i : g.triangles)
        i = shuffle[size_t(i)];

    MeshSystem s;
    ASSERT_TRUE(s.Build(rest, g.triangles, {VertexPin(0)}, nullptr));
    std::vector<int32_t> sorted = s.order;
    std::sort(sorted.begin(), sorted.end());
    // order must be a permutation and inverseOrder its inverse.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(sorted[size_t(i)], i);
        EXPECT_EQ(s.inverseOrder[size_t(s.order[size_t(i)])], i);
    }
    // A band about one 30-vertex row wide stores roughly 30 values per position, which stays under
    // the limit of 40.
    EXPECT_LT(s.b.values.size(), size_t(n) * 40);
    // Each B row of width w becomes two A rows, of widths 2w - 1 and 2w, so A stores 4w - 1 per
    // position, 4 |B| - n in all.
    EXPECT_EQ(s.a.values.size(), 4 * s.b.values.size() - size_t(n));  // two rows per position, twice as wide
}

TEST(MeshSystem, VertexOrderTieRules)
{
    // Neighbours: 0 {3 5 6 7}, 2 {3 4 6}, 3 {0 2 4 6 7 8}, 4 {2 3}, 5 {0 6},
    // 6 {0 2 3 5}, 7 {0 3 8}, 8 {3 7}; vertex 1 is a part of its own.
    // Search from 0: deepest are 2, 4, 8 (depth 2), and 4 wins on its lower
    // degree; from 4 the deepest is 5. Cuthill-McKee from 5: 5, 0, 6 (equal
    // degree, lower index first), 7 before 3 (lower degree), 2, 8, 4;
    // reversed, then vertex 1.
    const std::vector<int> triangles = {2, 6, 3, 2, 3, 4, 6, 5, 0, 6, 0, 3, 3, 0, 7, 3, 7, 8};
    std::vector<Vec2> rest;
    for (int v = 0; v < 9; ++v)
        rest.push_back({double(v % 3), double(v / 3)});
    MeshSystem s;
    // No constraints, so the order comes from triangle edges only.
    ASSERT_TRUE(s.Build(rest, triangles, {}, nullptr));
    EXPECT_EQ(s.order, (std::vector<int32_t>{4, 8, 2, 3, 7, 6, 0, 5, 1}));
}

// The quadratic forms of the assembled matrices: A without its
// regularisation is the similarity energy, zero exactly for rotations,
// uniform scalings and translations of the rest mesh; B without it is the
// edge Laplacian, zero for translations.
double QuadraticForm(const SkylineMatrix& m, const std::vector<double>& u)
{
    // Computes u^T M u from the lower triangle. Off-diagonal terms count twice, once for (i, j)
    // and once for (j, i).
    double sum = 0.0;
    for (int i = 0; i < m.n; ++i)
        for (int j = m.firstColumn[size_t(i)]; j <= i; ++j)
            sum += (i == j ? 1.0 : 2.0) * m.values[size_t(m.rowStart[size_t(i)] + j)] * u[size_t(i)] * u[size_t(j)];
    return sum;
}

TEST(MeshSystem, AssembledEnergiesVanishOnSimilarities)
{
    const GridMesh g = MakeGrid(4, 3, 10.0, {5, -3}, 0.2, 9);
    MeshSystem s;
    // Assembling without factoring keeps A and B themselves, so their quadratic forms are
    // energies. With no constraints only the triangles and the regularisation contribute.
    ASSERT_TRUE(AssembleMeshSystem(s, g.rest, g.triangles, {}, nullptr));
    const int n = s.vertexCount;
    // u is laid out by solver position: entry m takes vertex order[m]. Stride 2 gives A's
    // interleaved x, y, and stride 1 gives one coordinate for B.
    auto positions = [&](auto map, int stride) {
        std::vector<double> u(size_t(n) * size_t(stride));
        for (int m = 0; m < n; ++m) {
            const Vec2 p = map(g.rest[size_t(s.order[size_t(m)])]);
            u[size_t(stride * m)] = p.x;
            if (stride == 2)
                u[size_t(stride * m + 1)] = p.y;
        }
        return u;
    };
    auto withoutRegularisation = [&](const SkylineMatrix& m, const std::vector<double>& u) {
        double sum = 0.0;
        for (double v : u)
            sum += v * v;
        // Subtracts regularisation times |u|^2, the diagonal term this test assumes the assembly
        // added.
        return QuadraticForm(m, u) - s.regularisation * sum;
    };
    // A rotation by 0.7 with scale 1.8 plus a translation is a similarity, so the energy must
    // vanish to rounding.
    const double c = std::cos(0.7) * 1.8, sn = std::sin(0.7) * 1.8;
    const auto similar = positions([&](Vec2 p) { return Vec2{c * p.x - sn * p.y + 4.0, sn * p.x + c * p.y - 9.0}; }, 2);
    EXPECT_NEAR(withoutRegularisation(s.a, similar), 0.0, 1e-7);
    const auto sheared = positions([](Vec2 p) { return Vec2{p.x + 0.3 * p.y, p.y}; }, 2);
    // A shear is not a similarity, so the energy must be clearly positive.
    EXPECT_GT(withoutRegularisation(s.a, sheared), 1.0);
    // A constant coordinate, 7 at every vertex, is a translation, which the edge Laplacian
    // ignores.
    const auto shifted = positions([](Vec2 p) { return Vec2{p.x * 0.0 + 7.0, 0.0}; }, 1);
    EXPECT_NEAR(withoutRegularisation(s.b, shifted), 0.0, 1e-9);
}

// [MeshSystem::Solve]

struct Pinned {
    GridMesh mesh;
    std::vector<MeshConstraint> constraints;
};

// A jittered grid held by three vertex pins and two barycentric pins.
Pinned PinnedGrid()
{
    Pinned p{MakeGrid(6, 4, 8.0, {10, 20}, 0.2, 4), {}};
    // Stiffnesses of 1, 0.5 and 0.01 give the pins unequal pulls. Indices up to 34 fit the 7 x 5
    // grid.
    p.constraints = {VertexPin(0), VertexPin(6), VertexPin(34, 0.5),
                     {{8, 9, 16}, {0.2, 0.3, 0.5}, 1.0}, {{20, 27, 21}, {0.6, 0.1, 0.3}, 0.01}};
    return p;
}

// The point that a constraint pulls: its weighted sum of rest positions.
Vec2 WeightedRest(const MeshConstraint& c, const std::vector<Vec2>& rest)
{
    Vec2 p;
    for (int k = 0; k < 3; ++k)
        p = p + c.weights[k] * rest[size_t(c.vertices[k])];
    return p;
}

// With every target at its rest point, the rest mesh zeroes every energy term, so it must be the
// solution.
TEST(MeshSystem, RestTargetsGiveTheRestMesh)
{
    const Pinned p = PinnedGrid();
    MeshSystem s;
    ASSERT_TRUE(s.Build(p.mesh.rest, p.mesh.triangles, p.constraints, nullptr));
    std::vector<Vec2> targets;
    for (const MeshConstraint& c : p.constraints)
        targets.push_back(WeightedRest(c, p.mesh.rest));
    std::vector<Vec2> out(p.mesh.rest.size());
    s.Solve(targets.data(), out.data());
    for (size_t v = 0; v < out.size(); ++v) {
        EXPECT_NEAR(out[v].x, p.mesh.rest[v].x, 1e-9);
        EXPECT_NEAR(out[v].y, p.mesh.rest[v].y, 1e-9);
    }
}

TEST(MeshSystem, RigidMoveOfEveryTargetGivesARigidMesh)
{
    const Pinned p = PinnedGrid();
    MeshSystem s;
    ASSERT_TRUE(s.Build(p.mesh.rest, p.mesh.triangles, p.constraints, nullptr));
    // Angles range from 0 to about pi in both directions, so the fit must handle large rotations,
    // not just small ones.
    for (double angle : {0.0, 0.4, -2.5, 3.1}) {
        const double c = std::cos(angle), sn = std::sin(angle);
        auto move = [&](Vec2 q) { return Vec2{c * q.x - sn * q.y + 120.0, sn * q.x + c * q.y - 40.0}; };
        std::vector<Vec2> targets;
        for (const MeshConstraint& k : p.constraints)
            targets.push_back(move(WeightedRest(k, p.mesh.rest)));
        std::vector<Vec2> out(p.mesh.rest.size());
        s.Solve(targets.data(), out.data());
        for (size_t v = 0; v < out.size(); ++v) {
            // The tolerance is looser than in the rest test because the pull to rest no longer
            // agrees with the moved targets.
            const Vec2 want = move(p.mesh.rest[v]);
            EXPECT_NEAR(out[v].x, want.x, 1e-5) << "angle " << angle << " vertex " << v;
            EXPECT_NEAR(out[v].y, want.y, 1e-5) << "angle " << angle << " vertex " << v;
        }
    }
}

TEST(MeshSystem, PartsWithoutWeightedConstraintsStayAtRest)
{
    const GridMesh left = MakeGrid(3, 3, 5.0);
    const GridMesh both = Concatenate(left, MakeGrid(3, 3, 5.0, {30, 0}));
    // Every index from island on belongs to the second grid, which the first two pins never reach.
    const int island = int(left.rest.size());  // first vertex of the right grid
    std::vector<Vec2> out(both.rest.size());

    // A zero-weight slot on the island does not hold it.
    const std::vector<MeshConstraint> held = {VertexPin(0), VertexPin(3), {{5, island, 6}, {0.5, 0.0, 0.5}, 1}};
    MeshSystem s;
    ASSERT_TRUE(s.Build(both.rest, both.triangles, held, nullptr));
    // Targets far from rest, so the held part visibly moves.
    const std::vector<Vec2> targets = {{-10, 4}, {30, 40}, {12, -8}};
    s.Solve(targets.data(), out.data());
    for (size_t v = size_t(island); v < out.size(); ++v) {
        // Exact equality: parts marked keepRest come out at rest, not just near it.
        EXPECT_EQ(out[v], both.rest[v]);
        EXPECT_EQ(s.keepRest[v], 1);
    }
    EXPECT_NE(out[0], both.rest[0]);

    // A constraint with weight on both grids joins them into one held part.
    std::vector<MeshConstraint> joined = held;
    // Weight on the island vertex ties both grids into one part that constraints hold.
    joined[2].weights[1] = 0.25;
    // Building again on the same object replaces the previous system.
    ASSERT_TRUE(s.Build(both.rest, both.triangles, joined, nullptr));
    s.Solve(targets.data(), out.data());
    EXPECT_EQ(s.keepRest[size_t(island)], 0);
    EXPECT_NE(out[size_t(island)], both.rest[size_t(island)]);

    // No constraints at all: everything at rest.
    ASSERT_TRUE(s.Build(both.rest, both.triangles, {}, nullptr));
    // With no constraints no target is read, so a null pointer is passed.
    s.Solve(nullptr, out.data());
    EXPECT_EQ(out, both.rest);
}

// Dense Gaussian elimination with partial pivoting; h is n x n, row by row.
std::vector<double> DenseSolve(std::vector<double> h, std::vector<double> b)
{
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        // The pivot is the row at or below c with the largest magnitude in column c.
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(h[r * n + c]) > std::fabs(h[p * n + c]))
                p = r;
        for (size_t k = 0; k < n; ++k)
            std::swap(h[c * n + k], h[p * n + k]);
        std::swap(b[c], b[p]);
        for (size_t r = c + 1; r < n; ++r) {
            const double f = h[r * n + c] / h[c * n + c];
            for (size_t k = c; k < n; ++k)
                h[r * n + k] -= f * h[c * n + k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last row. The test i-- > 0 runs i from n - 1 down to 0 without
    // unsigned wrap-around.
    for (size_t i = n; i-- > 0;) {
        double s = b[i];
        for (size_t k = i + 1; k < n; ++k)
            s -= h[i * n + k] * x[k];
        x[i] = s / h[i * n + i];
    }
    return x;
}

// The two steps written straight from their energies, on dense matrices in
// vertex order: step one minimises the similarity residuals of every
// triangle edge plus the constraints plus the pull to rest; each triangle
// is then fitted with a rest-shaped triangle by least squares over its three
// corners, scaled to its rest size, and step two matches every edge of
// every triangle to its fitted edge.
std::vector<Vec2> ReferenceSolve(const std::vector<Vec2>& rest, const std::vector<int>& tris,
                                 const std::vector<MeshConstraint>& constraints, const std::vector<Vec2>& targets)
{
    // t counts complete triples only.
    const size_t n = rest.size(), t = tris.size() / 3;
    const double lambda = kMeshRegularisation, scale = kMeshConstraintScale;
    // Returns w's coordinates in the frame of edge j to k, so that p_w = p_j + x e + y R e.
    // Example: j (0, 0), k (2, 0), w (1, 1) gives e (2, 0), x = 2 / 4 = 0.5 and y = 2 / 4 = 0.5,
    // and (0, 0) + 0.5 (2, 0) + 0.5 (0, 2) = (1, 1).
    auto frame = [&](int j, int k, int w) {
        const Vec2 e = rest[size_t(k)] - rest[size_t(j)], d = rest[size_t(w)] - rest[size_t(j)];
        return Vec2{Dot(e, d) / Dot(e, e), Cross(e, d) / Dot(e, e)};
    };
    // Adds a^T a for one residual row given as sparse (index, coefficient) pairs. Repeated indices
    // add into the same cells; the right-hand side is added by the caller.
    auto addRow = [](std::vector<double>& h, size_t m, const std::vector<std::pair<size_t, double>>& row) {
        for (const auto& [i, a] : row)
            for (const auto& [j, b] : row)
                h[i * m + j] += a * b;
    };

    // Step one over (x0, y0, x1, y1, ...).
    std::vector<double> h1(4 * n * n, 0.0), r1(2 * n, 0.0);
    // Regularisation: lambda |p - rest|^2 for each coordinate.
    for (size_t v = 0; v < n; ++v) {
        h1[(2 * v) * 2 * n + 2 * v] += lambda;
        h1[(2 * v + 1) * 2 * n + 2 * v + 1] += lambda;
        r1[2 * v] += lambda * rest[v].x;
        r1[2 * v + 1] += lambda * rest[v].y;
    }
    // Each triangle gives three residuals, each corner in turn taking the role of w with the
    // opposite edge as its frame, each in x and y.
    for (size_t i = 0; i < t; ++i)
        for (int e = 0; e < 3; ++e) {
            const size_t j = size_t(tris[3 * i + size_t(e)]), k = size_t(tris[3 * i + size_t(e + 1) % 3]),
                         w = size_t(tris[3 * i + size_t(e + 2) % 3]);
            const Vec2 f = frame(int(j), int(k), int(w));
            // r = p_w - p_j - x (p_k - p_j) - y R(p_k - p_j), R(a, b) = (-b, a)
            addRow(h1, 2 * n, {{2 * w, 1.0}, {2 * j, -1.0 + f.x}, {2 * k, -f.x}, {2 * k + 1, f.y}, {2 * j + 1, -f.y}});
            addRow(h1, 2 * n,
                   {{2 * w + 1, 1.0}, {2 * j + 1, -1.0 + f.x}, {2 * k + 1, -f.x}, {2 * k, -f.y}, {2 * j, f.y}});
        }
    // The residual for each axis is sqrt(s) (sum of w_k p_k - target), with s = scale * stiffness;
    // the normal equations put s w_k target on the right.
    for (size_t c = 0; c < constraints.size(); ++c)
        for (int axis = 0; axis < 2; ++axis) {
            const double s = scale * constraints[c].stiffness;
            std::vector<std::pair<size_t, double>> row;
            for (int k = 0; k < 3; ++k) {
                row.push_back({2 * size_t(constraints[c].vertices[k]) + size_t(axis), std::sqrt(s) * constraints[c].weights[k]});
                r1[2 * size_t(constraints[c].vertices[k]) + size_t(axis)] +=
                    s * constraints[c].weights[k] * (axis ? targets[c].y : targets[c].x);
            }
            addRow(h1, 2 * n, row);
        }
    // u holds step one's positions in vertex order.
    const std::vector<double> u = DenseSolve(h1, r1);
    auto point = [&](size_t v) { return Vec2{u[2 * v], u[2 * v + 1]}; };

    // Step two, x and y apart over the same matrix.
    std::vector<double> h2(n * n, 0.0), rx(n, 0.0), ry(n, 0.0);
    for (size_t v = 0; v < n; ++v) {
        h2[v * n + v] += lambda;
        rx[v] += lambda * rest[v].x;
        ry[v] += lambda * rest[v].y;
    }
    for (size_t i = 0; i < t; ++i) {
        const int a = tris[3 * i], b = tris[3 * i + 1], c = tris[3 * i + 2];
        const Vec2 f = frame(a, b, c);
        // q2 = q0 + x (q1 - q0) + y R(q1 - q0), unknowns (q0x, q0y, q1x, q1y).
        std::vector<double> h4(16, 0.0), r4(4, 0.0);
        auto fitRow = [&](const std::vector<std::pair<size_t, double>>& row, double target) {
            addRow(h4, 4, row);
            for (const auto& [k, v] : row)
                r4[k] += v * target;
        };
        // Corners a and b pull q0 and q1 directly.
        fitRow({{0, 1.0}}, point(size_t(a)).x);
        fitRow({{1, 1.0}}, point(size_t(a)).y);
        fitRow({{2, 1.0}}, point(size_t(b)).x);
        fitRow({{3, 1.0}}, point(size_t(b)).y);
        // Corner c pulls q2, whose x is (1 - x) q0x + y q0y + x q1x - y q1y.
        fitRow({{0, 1.0 - f.x}, {1, f.y}, {2, f.x}, {3, -f.y}}, point(size_t(c)).x);
        fitRow({{1, 1.0 - f.x}, {0, -f.y}, {3, f.x}, {2, f.y}}, point(size_t(c)).y);
        // Solves the 4 x 4 normal equations for the closest rotated, uniformly scaled rest
        // triangle.
        const std::vector<double> q = DenseSolve(h4, r4);
        const Vec2 q0{q[0], q[1]}, q1{q[2], q[3]};
        const Vec2 e = q1 - q0;
        const Vec2 q2 = q0 + f.x * e + f.y * Vec2{-e.y, e.x};
        // s rescales the fit so its first edge has rest length, turning the fitted similarity into
        // a rigid copy.
        const double s = std::sqrt(Dot(rest[size_t(b)] - rest[size_t(a)], rest[size_t(b)] - rest[size_t(a)])) /
                         std::sqrt(Dot(e, e));
        const Vec2 qs[3] = {q0, q1, q2};
        const size_t idx[3] = {size_t(a), size_t(b), size_t(c)};
        // Each directed edge gives the residual (p_to - p_from) - g, which puts the graph
        // Laplacian into h2 and +g, -g on the right.
        for (int k = 0; k < 3; ++k) {
            const size_t from = idx[k], to = idx[(k + 1) % 3];
            const Vec2 g = s * (qs[(k + 1) % 3] - qs[k]);
            addRow(h2, n, {{to, 1.0}, {from, -1.0}});
            rx[to] += g.x;
            rx[from] -= g.x;
            ry[to] += g.y;
            ry[from] -= g.y;
        }
    }
    for (size_t c = 0; c < constraints.size(); ++c) {
        const double s = scale * constraints[c].stiffness;
        std::vector<std::pair<size_t, double>> row;
        for (int k = 0; k < 3; ++k) {
            const size_t v = size_t(constraints[c].vertices[k]);
            row.push_back({v, std::sqrt(s) * constraints[c].weights[k]});
            rx[v] += s * constraints[c].weights[k] * targets[c].x;
            ry[v] += s * constraints[c].weights[k] * targets[c].y;
        }
        addRow(h2, n, row);
    }
    // x and y are solved separately with the same h2.
    const std::vector<double> x = DenseSolve(h2, rx), y = DenseSolve(h2, ry);
    std::vector<Vec2> out(n);
    for (size_t v = 0; v < n; ++v)
        out[v] = {x[v], y[v]};
    return out;
}

TEST(MeshSystem, SolveMatchesDenseReferenceOnBentTargets)
{
    // Targets far from any similarity of the rest mesh: stretched, sheared
    // and bent, so the fit, the rescaling and the edge matching all count.
    const Pinned p = PinnedGrid();
    MeshSystem s;
    ASSERT_TRUE(s.Build(p.mesh.rest, p.mesh.triangles, p.constraints, nullptr));
    std::vector<Vec2> targets;
    for (const MeshConstraint& c : p.constraints) {
        const Vec2 r = WeightedRest(c, p.mesh.rest);
        // Targets bend quadratically in x, so no similarity fits them.
        targets.push_back({1.6 * r.x + 0.3 * r.y - 5.0, r.y + 0.02 * (r.x - 30.0) * (r.x - 30.0)});
    }
    std::vector<Vec2> out(p.mesh.rest.size());
    s.Solve(targets.data(), out.data());
    const std::vector<Vec2> want = ReferenceSolve(p.mesh.rest, p.mesh.triangles, p.constraints, targets);
    double moved = 0.0;
    for (size_t v = 0; v < out.size(); ++v) {
        EXPECT_NEAR(out[v].x, want[v].x, 1e-6) << "vertex " << v;
        EXPECT_NEAR(out[v].y, want[v].y, 1e-6) << "vertex " << v;
        // Records the largest x displacement, so a mesh that barely moved cannot pass the
        // comparison.
        moved = std::max(moved, std::fabs(want[v].x - p.mesh.rest[v].x));
    }
    EXPECT_GT(moved, 5.0);
}

TEST(MeshSystem, SlotsNamingOneVertexActAsOneSlot)
{
    const Pinned p = PinnedGrid();
    std::vector<MeshConstraint> split = p.constraints, merged = p.constraints;
    // The split version names 8 twice, with 0.2 and 0.3, which sum to 0.5. The merged version puts
    // 0.5 on 8 and 0.5 on 16 directly, so the weighted sums are the same.
    split[3] = {{8, 8, 16}, {0.2, 0.3, 0.5}, 1.0};
    merged[3] = {{8, 16, 16}, {0.5, 0.5, 0.0}, 1.0};
    MeshSystem a, b;
    ASSERT_TRUE(a.Build(p.mesh.rest, p.mesh.triangles, split, nullptr));
    ASSERT_TRUE(b.Build(p.mesh.rest, p.mesh.triangles, merged, nullptr));
    // Targets are not derived from rest, so the comparison holds away from the rest state.
    const std::vector<Vec2> targets = {{10, 20}, {60, 15}, {40, 60}, {25, 30}, {30, 45}};
    std::vector<Vec2> outA(p.mesh.rest.size()), outB(p.mesh.rest.size());
    a.Solve(targets.data(), outA.data());
    b.Solve(targets.data(), outB.data());
    for (size_t v = 0; v < outA.size(); ++v) {
        EXPECT_NEAR(outA[v].x, outB[v].x, 1e-9);
        EXPECT_NEAR(outA[v].y, outB[v].y, 1e-9);
    }
}

TEST(MeshSystem, ZeroLengthFirstEdgeHasNoFrame)
{
    MeshSystem s;
    ASSERT_TRUE(s.Build({{0, 0}, {0, 0}, {1, 1}, {2, 0}}, {0, 1, 2, 1, 3, 2}, {VertexPin(0), VertexPin(3)}, nullptr));
    // Vertices 0 and 1 coincide, so triangle 0's first edge has length 0. The third vertex's frame
    // coordinates and the edge length, the first three fit values, are then zero.
    EXPECT_EQ(s.triangleFit[0], 0.0);
    EXPECT_EQ(s.triangleFit[1], 0.0);
    EXPECT_EQ(s.triangleFit[2], 0.0);
    const std::vector<Vec2> targets = {{5, 5}, {8, 5}};
    std::vector<Vec2> out(4);
    // Output must stay finite even though this triangle has no frame.
    s.Solve(targets.data(), out.data());
    for (const Vec2& v : out)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

} // namespace
} // namespace zub

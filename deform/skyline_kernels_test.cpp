#include "deform/skyline_kernels.h"

#include "deform/mesh_system.h"
#include "mesh/mesh_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace zub {
namespace {

// The straightforward row loops: every path must give their bits.
bool PlainFactor(SkylineMatrix& m)
{
    double* v = m.values.data();
    for (int i = 0; i < m.n; ++i) {
        const int fi = m.firstColumn[size_t(i)];
        double* li = v + m.rowStart[size_t(i)];
        for (int j = fi; j < i; ++j) {
            const int fj = m.firstColumn[size_t(j)];
            const double* lj = v + m.rowStart[size_t(j)];
            double sum = 0.0;
            for (int k = std::max(fi, fj); k < j; ++k)
                sum += li[k] * lj[k];
            li[j] = (li[j] - sum) / lj[j];
        }
        double sum = 0.0;
        for (int k = fi; k < i; ++k)
            sum += li[k] * li[k];
        const double d = li[i] - sum;
        if (!std::isfinite(d) || !(d > 1e-300))
            return false;
        li[i] = std::sqrt(d);
    }
    return true;
}

void PlainSolve(const SkylineMatrix& m, double* x)
{
    const double* v = m.values.data();
    for (int i = 0; i < m.n; ++i) {
        const double* li = v + m.rowStart[size_t(i)];
        double s = x[i];
        for (int j = m.firstColumn[size_t(i)]; j < i; ++j)
            s -= li[j] * x[j];
        x[i] = s / li[i];
    }
    for (int i = m.n - 1; i >= 0; --i) {
        const double* li = v + m.rowStart[size_t(i)];
        x[i] /= li[i];
        const double xi = x[i];
        for (int j = m.firstColumn[size_t(i)]; j < i; ++j)
            x[j] -= li[j] * xi;
    }
}

std::vector<SkylinePath> Paths()
{
    std::vector<SkylinePath> paths = {SkylinePath::Sse2};
    if (FastestSkylinePath() == SkylinePath::Avx2)
        paths.push_back(SkylinePath::Avx2);
    return paths;
}

const char* Name(SkylinePath path)
{
    return path == SkylinePath::Avx2 ? "avx2" : "sse2";
}

::testing::AssertionResult SameBits(const std::vector<double>& expected, const std::vector<double>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&expected[i], &actual[i], sizeof(double)) != 0)
            return ::testing::AssertionFailure()
                   << "first difference at " << i << ": " << expected[i] << " and " << actual[i];
    return ::testing::AssertionSuccess();
}

// Factors a copy on every path and solves one and two right-hand sides with
// it, each compared bit for bit with the plain loops.
void ExpectPlainBits(const SkylineMatrix& matrix, uint32_t seed)
{
    SkylineMatrix plain = matrix;
    const bool solvable = PlainFactor(plain);

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    std::vector<double> pair(size_t(2) * size_t(matrix.n));
    // Signed zeros must survive; the second half is all zeros, so that
    // zeros meet zeros in the sweeps.
    for (size_t i = 0; i < pair.size(); ++i)
        pair[i] = i >= pair.size() / 2 ? (i % 3 ? 0.0 : -0.0) : i % 7 == 3 ? -0.0 : i % 11 == 5 ? 0.0 : u(rng);
    std::vector<double> x(size_t(matrix.n)), y(size_t(matrix.n));
    for (int i = 0; i < matrix.n; ++i) {
        x[size_t(i)] = pair[size_t(2 * i)];
        y[size_t(i)] = pair[size_t(2 * i + 1)];
    }
    if (solvable) {
        PlainSolve(plain, x.data());
        PlainSolve(plain, y.data());
    }

    for (SkylinePath path : Paths()) {
        SCOPED_TRACE(Name(path));
        SkylineMatrix fast = matrix;
        EXPECT_EQ(FactorSkyline(fast, path), solvable);
        EXPECT_TRUE(SameBits(plain.values, fast.values));
        if (!solvable)
            continue;

        std::vector<double> single(size_t(matrix.n));
        for (int i = 0; i < matrix.n; ++i)
            single[size_t(i)] = pair[size_t(2 * i)];
        SolveSkyline(fast, single.data(), 1, path);
        EXPECT_TRUE(SameBits(x, single)) << "one right-hand side";

        std::vector<double> both = pair;
        SolveSkyline(fast, both.data(), 2, path);
        std::vector<double> bx(size_t(matrix.n)), by(size_t(matrix.n));
        for (int i = 0; i < matrix.n; ++i) {
            bx[size_t(i)] = both[size_t(2 * i)];
            by[size_t(i)] = both[size_t(2 * i + 1)];
        }
        EXPECT_TRUE(SameBits(x, bx)) << "x of two";
        EXPECT_TRUE(SameBits(y, by)) << "y of two";
    }
}

// A = L0 L0^T for a random L0 inside a random envelope: rows reaching back
// anywhere from their diagonal alone to `reach` columns.
SkylineMatrix RandomEnvelope(int n, int reach, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<int> first(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        first[size_t(i)] = std::uniform_int_distribution<int>(std::max(0, i - reach), i)(rng);
    std::vector<double> l0(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = first[size_t(i)]; j <= i; ++j)
            l0[size_t(i) * size_t(n) + size_t(j)] = j == i ? 1.0 + std::fabs(u(rng)) : u(rng);
    // Some rows start with a zero: stored as -0, it gives L a -0 there.
    for (int i = 0; i < n; i += 3)
        if (first[size_t(i)] < i)
            l0[size_t(i) * size_t(n) + size_t(first[size_t(i)])] = 0.0;
    SkylineMatrix m;
    m.Reset(n, first);
    for (int i = 0; i < n; ++i)
        for (int j = first[size_t(i)]; j <= i; ++j) {
            double a = 0.0;
            for (int k = 0; k <= j; ++k)
                a += l0[size_t(i) * size_t(n) + size_t(k)] * l0[size_t(j) * size_t(n) + size_t(k)];
            m.Add(i, j, a);
            if (a == 0.0)
                m.values[size_t(m.rowStart[size_t(i)] + j)] = -0.0;
        }
    return m;
}

TEST(SkylineKernels, RandomEnvelopesGiveThePlainBits)
{
    // Orders around the block sizes (whole blocks, partial tails, a single
    // row) and envelopes from diagonal-only to wide and ragged.
    struct Case {
        int n;
        int reach;
    };
    const Case cases[] = {{1, 0}, {3, 2}, {4, 3}, {7, 6}, {8, 0}, {9, 8}, {16, 3}, {17, 16}, {31, 5}, {64, 40}, {150, 12}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " reach " << c.reach);
        ExpectPlainBits(RandomEnvelope(c.n, c.reach, seed), seed);
        ++seed;
    }
}

struct Blob {
    std::vector<Vec2> rest;
    std::vector<int> triangles;
};

// A wavy outline with a hole, meshed by the mesh builder.
Blob BuiltBlob(int targetTriangles)
{
    const double pi = 3.14159265358979323846;
    RingSet rings(2);
    for (int k = 0; k < 48; ++k) {
        const double a = 2.0 * pi * k / 48.0, r = 100.0 + 30.0 * std::sin(5.0 * a);
        rings[0].push_back({r * std::cos(a), 0.6 * r * std::sin(a)});
    }
    for (int k = 0; k < 16; ++k) {
        const double a = -2.0 * pi * k / 16.0;
        rings[1].push_back({30.0 + 15.0 * std::cos(a), 15.0 * std::sin(a)});
    }
    MeshSettings settings;
    settings.targetTriangles = targetTriangles;
    BuiltMesh mesh;
    std::string message;
    EXPECT_TRUE(BuildMeshFromOutlines(rings, settings, mesh, &message)) << message;
    Blob blob;
    for (size_t i = 0; i + 1 < mesh.vertices.size(); i += 2)
        blob.rest.push_back({mesh.vertices[i], mesh.vertices[i + 1]});
    blob.triangles.assign(mesh.triangles.begin(), mesh.triangles.end());
    return blob;
}

// The mesh system of a built blob. Pins that tie vertices a third of the
// mesh apart give some rows a long reach back, so the envelope is ragged.
MeshSystem AssembledBlob(int targetTriangles, int farPins)
{
    const Blob blob = BuiltBlob(targetTriangles);
    const int n = int(blob.rest.size());
    std::vector<MeshConstraint> pins = {{{0, 0, 0}, {1.0, 0.0, 0.0}, 1.0}};
    for (int k = 0; k < farPins; ++k) {
        const int v = (k * 37) % n;
        pins.push_back({{v, (v + n / 3) % n, (v + 2 * n / 3) % n}, {0.5, 0.3, 0.2}, 2.0});
    }
    MeshSystem s;
    std::string error;
    EXPECT_TRUE(AssembleMeshSystem(s, blob.rest, blob.triangles, pins, &error)) << error;
    return s;
}

TEST(SkylineKernels, BuiltMeshesGiveThePlainBits)
{
    struct Case {
        int triangles;
        int farPins;
    };
    const Case cases[] = {{60, 0}, {400, 2}, {2500, 0}, {2500, 5}};
    uint32_t seed = 100;
    for (const Case& c : cases) {
        const MeshSystem s = AssembledBlob(c.triangles, c.farPins);
        SCOPED_TRACE(::testing::Message() << s.vertexCount << " vertices, " << c.farPins << " far pins");
        ASSERT_GT(s.vertexCount, c.triangles / 3);
        ExpectPlainBits(s.a, seed++);
        ExpectPlainBits(s.b, seed++);
    }
}

TEST(SkylineKernels, FailingPivotsLeaveThePlainBits)
{
    // Each row fails in its own way, at the start, middle or end of a block
    // of rows or among the last rows: the factor must stop there with the
    // rows before it done and the failing row's off-diagonal part written.
    const MeshSystem s = AssembledBlob(400, 2);
    const SkylineMatrix& a = s.a;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto diagonal = [&](int i) { return a.rowStart[size_t(i)] + i; };
    auto farthest = [&](int i) { return a.rowStart[size_t(i)] + a.firstColumn[size_t(i)]; };
    struct Case {
        const char* name;
        int row;
        bool onDiagonal;
        double value;
    };
    const Case cases[] = {
        {"negative_first_row", 0, true, -1.0},
        {"negative_mid_block", 43, true, -1.0},
        {"zero_block_end", 47, true, 0.0},
        {"tiny_block_start", 48, true, 1e-301},
        {"nan_off_diagonal", 42, false, nan},
        {"overflowing_off_diagonal", 45, false, 1e300},
        {"negative_last_row", a.n - 1, true, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.row, a.n);
        SkylineMatrix broken = a;
        broken.values[size_t(c.onDiagonal ? diagonal(c.row) : farthest(c.row))] = c.value;
        ExpectPlainBits(broken, 7);
        SkylineMatrix plain = broken;
        EXPECT_FALSE(PlainFactor(plain));
    }
}

} // namespace
} // namespace zub

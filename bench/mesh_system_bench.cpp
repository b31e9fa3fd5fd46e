// The mesh system on generated grids of about 1,000, 5,000, 20,000 and
// 50,000 vertices beside Eigen's SimplicialLDLT (AMD ordering) on the very
// same matrices, step by step:
// - analysis: our vertex order and both profiles (OrderMesh) against
//   Eigen's analyzePattern of both matrices (ordering, symbolic
//   factorisation and the factor's storage, which neither side fills yet);
// - numeric factor: our Factor of A and B against Eigen's factorize;
// - the triangular solves of a frame: A once and B for both coordinates
//   (ours in one pass, Eigen's as one two-column solve), the right-hand
//   sides set afresh before every solve.
// Repetitions run interleaved in random order; after the runs a table gives
// the median times and, for each step and for the full factor (analysis
// plus numeric), how much faster or slower ours is than Eigen (the median
// over repetitions of Eigen's time over ours), with the largest difference
// between the two solutions.
#include "bench/ratio_reporter.h"
#include "deform/mesh_system.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using zub::MeshConstraint;
using zub::MeshSystem;
using zub::SkylineMatrix;
using zub::Vec2;

// Cells per side: 32^2 = 1024, 71^2 = 5041, 141^2 = 19881 and 224^2 = 50176 vertices.
constexpr int kSides[] = {31, 70, 140, 223};

struct Problem {
    std::vector<Vec2> rest;
    std::vector<int> triangles;
    std::vector<MeshConstraint> constraints;
    std::vector<Vec2> targets;
};

// A square grid of 10-pixel cells with a rig-like set of constraints: a row
// of rigid vertex pins along the top edge and a chain of point pins down the
// middle, bent sideways as a swinging chain would be.
Problem MakeProblem(int side)
{
    Problem p;
    const int row = side + 1;
    for (int r = 0; r <= side; ++r)
        for (int c = 0; c <= side; ++c)
            p.rest.push_back({c * 10.0 + 0.3 * std::sin(r * 1.7 + c), r * 10.0 + 0.3 * std::cos(c * 2.3 - r)});
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int v00 = r * row + c, v10 = v00 + 1, v01 = v00 + row, v11 = v01 + 1;
            p.triangles.insert(p.triangles.end(), {v00, v10, v11, v00, v11, v01});
        }
    for (int c = 0; c <= side; c += 2) {
        p.constraints.push_back({{c, c, c}, {1, 0, 0}, 1.0});
        p.targets.push_back(p.rest[size_t(c)]);
    }
    const int mid = side / 2;
    for (int r = 2; r < side; r += 2) {
        const int v00 = r * row + mid, v10 = v00 + 1, v11 = v10 + row;
        p.constraints.push_back({{v00, v10, v11}, {0.5, 0.25, 0.25}, 1.0});
        const Vec2 at = 0.5 * p.rest[size_t(v00)] + 0.25 * p.rest[size_t(v10)] + 0.25 * p.rest[size_t(v11)];
        const double bend = 0.4 * double(r) / side;
        const Vec2 root = p.rest[size_t(mid)];
        p.targets.push_back({root.x + (at.y - root.y) * std::sin(bend) + (at.x - root.x) * std::cos(bend),
                             root.y + (at.y - root.y) * std::cos(bend) - (at.x - root.x) * std::sin(bend)});
    }
    return p;
}

using Ldlt = Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower>;

Eigen::SparseMatrix<double> ToEigen(const SkylineMatrix& m)
{
    std::vector<Eigen::Triplet<double>> entries;
    for (int i = 0; i < m.n; ++i)
        for (int j = m.firstColumn[size_t(i)]; j <= i; ++j) {
            const double v = m.values[size_t(m.rowStart[size_t(i)] + j)];
            if (v != 0.0)
                entries.emplace_back(i, j, v);
        }
    Eigen::SparseMatrix<double> out(m.n, m.n);
    out.setFromTriplets(entries.begin(), entries.end());
    return out;
}

// y = M x for `count` vectors interleaved in x (M symmetric, lower half stored).
std::vector<double> Multiply(const SkylineMatrix& m, const std::vector<double>& x, int count)
{
    std::vector<double> y(x.size(), 0.0);
    for (int i = 0; i < m.n; ++i)
        for (int j = m.firstColumn[size_t(i)]; j <= i; ++j) {
            const double v = m.values[size_t(m.rowStart[size_t(i)] + j)];
            for (int q = 0; q < count; ++q) {
                y[size_t(i * count + q)] += v * x[size_t(j * count + q)];
                if (j != i)
                    y[size_t(j * count + q)] += v * x[size_t(i * count + q)];
            }
        }
    return y;
}

// Everything one size needs, made once: the problem, our assembled and
// factored systems, the same matrices for Eigen (in our vertex order; its
// own ordering replaces it), Eigen's factors and the right-hand sides.
struct Setup {
    Problem problem;
    MeshSystem assembled, factored;
    Eigen::SparseMatrix<double> a, b;
    Ldlt la, lb;
    std::vector<double> rhsA, rhsB;  // rhsB: x and y interleaved
    Eigen::VectorXd eigenRhsA;
    Eigen::MatrixXd eigenRhsB;       // two columns
};

const Setup& SetupFor(int side)
{
    static std::map<int, Setup> setups;
    auto it = setups.find(side);
    if (it != setups.end())
        return it->second;
    Setup& s = setups[side];
    s.problem = MakeProblem(side);
    std::string error;
    if (!zub::AssembleMeshSystem(s.assembled, s.problem.rest, s.problem.triangles, s.problem.constraints, &error)) {
        std::fprintf(stderr, "assembly failed: %s\n", error.c_str());
        std::abort();
    }
    s.factored = s.assembled;
    if (!s.factored.a.Factor() || !s.factored.b.Factor())
        std::abort();
    s.a = ToEigen(s.assembled.a);
    s.b = ToEigen(s.assembled.b);
    s.la.compute(s.a);
    s.lb.compute(s.b);
    if (s.la.info() != Eigen::Success || s.lb.info() != Eigen::Success)
        std::abort();

    // Right-hand sides M p for a smooth pose p of the mesh (the rest
    // positions bent and shifted, x and y interleaved, in solver order), so
    // that both solvers should give back p.
    const int n = s.assembled.vertexCount;
    std::vector<double> pose(size_t(2 * n));
    for (int m = 0; m < n; ++m) {
        const Vec2 r = s.problem.rest[size_t(s.assembled.order[size_t(m)])];
        pose[size_t(2 * m)] = r.x + 30.0 * std::sin(r.y * 0.01) + 12.0;
        pose[size_t(2 * m + 1)] = r.y - 20.0 * std::cos(r.x * 0.013);
    }
    s.rhsA = Multiply(s.assembled.a, pose, 1);
    s.rhsB = Multiply(s.assembled.b, pose, 2);
    s.eigenRhsA.resize(2 * n);
    s.eigenRhsB.resize(n, 2);
    for (int i = 0; i < 2 * n; ++i) {
        s.eigenRhsA[i] = s.rhsA[size_t(i)];
        s.eigenRhsB(i / 2, i % 2) = s.rhsB[size_t(i)];
    }
    return s;
}

void SetCounters(benchmark::State& state, const Setup& s)
{
    state.counters["vertices"] = double(s.assembled.vertexCount);
    state.counters["envelope"] = double(s.assembled.a.values.size() + s.assembled.b.values.size());
}

// Our whole Build, for reference (not in the table's ratios).
void BM_OursBuild(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    for (auto _ : state) {
        MeshSystem built;
        benchmark::DoNotOptimize(built.Build(s.problem.rest, s.problem.triangles, s.problem.constraints, nullptr));
    }
    SetCounters(state, s);
}

void BM_OursAnalysis(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    const int n = s.assembled.vertexCount;
    for (auto _ : state) {
        const zub::MeshOrdering ordering = zub::OrderMesh(n, s.assembled.triangles, s.assembled.constraints);
        benchmark::DoNotOptimize(ordering.firstColumnsA.data());
    }
    SetCounters(state, s);
}

void BM_EigenAnalysis(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    for (auto _ : state) {
        Ldlt la, lb;
        la.analyzePattern(s.a);
        lb.analyzePattern(s.b);
        benchmark::DoNotOptimize(la.info());
        benchmark::DoNotOptimize(lb.info());
    }
    SetCounters(state, s);
}

void BM_OursFactor(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        SkylineMatrix a = s.assembled.a, b = s.assembled.b;
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.Factor());
        benchmark::DoNotOptimize(b.Factor());
    }
    SetCounters(state, s);
}

void BM_EigenFactor(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    Ldlt la, lb;
    la.analyzePattern(s.a);
    lb.analyzePattern(s.b);
    for (auto _ : state) {
        la.factorize(s.a);
        lb.factorize(s.b);
        benchmark::DoNotOptimize(la.info());
        benchmark::DoNotOptimize(lb.info());
    }
    SetCounters(state, s);
}

// One frame's triangular work: A once, B for x and y.
void BM_OursSolve(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    std::vector<double> u(s.rhsA.size()), bxy(s.rhsB.size());
    for (auto _ : state) {
        std::copy(s.rhsA.begin(), s.rhsA.end(), u.begin());
        std::copy(s.rhsB.begin(), s.rhsB.end(), bxy.begin());
        s.factored.a.SolveInPlace(u.data());
        s.factored.b.SolvePairInPlace(bxy.data());
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(bxy.data());
    }
    SetCounters(state, s);
}

void BM_EigenSolve(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    Eigen::VectorXd u(s.eigenRhsA.size());
    Eigen::MatrixXd bxy(s.eigenRhsB.rows(), 2);
    for (auto _ : state) {
        u = s.la.solve(s.eigenRhsA);  // copies the right-hand side, then solves in place
        bxy = s.lb.solve(s.eigenRhsB);
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(bxy.data());
    }
    SetCounters(state, s);
}

// The whole per-frame call: right-hand sides, fits and solves.
void BM_OursFrame(benchmark::State& state)
{
    const Setup& s = SetupFor(int(state.range(0)));
    std::vector<Vec2> out(s.problem.rest.size());
    for (auto _ : state) {
        s.factored.Solve(s.problem.targets.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, s);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int side : kSides)
        b->Arg(side);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_OursBuild)->Apply(Sizes);
BENCHMARK(BM_OursAnalysis)->Apply(Sizes);
BENCHMARK(BM_EigenAnalysis)->Apply(Sizes);
BENCHMARK(BM_OursFactor)->Apply(Sizes);
BENCHMARK(BM_EigenFactor)->Apply(Sizes);
BENCHMARK(BM_OursSolve)->Apply(Sizes);
BENCHMARK(BM_EigenSolve)->Apply(Sizes);
BENCHMARK(BM_OursFrame)->Apply(Sizes);

// Both solvers must give the same solutions (to rounding), so the table
// compares like with like.
double LargestDifference(int side)
{
    const Setup& s = SetupFor(side);
    std::vector<double> u = s.rhsA, bxy = s.rhsB;
    s.factored.a.SolveInPlace(u.data());
    s.factored.b.SolvePairInPlace(bxy.data());
    const Eigen::VectorXd eu = s.la.solve(s.eigenRhsA);
    const Eigen::MatrixXd eb = s.lb.solve(s.eigenRhsB);
    double worst = 0.0;
    auto compare = [&](double ours, double theirs) {
        worst = std::max(worst, std::fabs(ours - theirs) / (1.0 + std::fabs(theirs)));
    };
    for (size_t i = 0; i < u.size(); ++i) {
        compare(u[i], eu[Eigen::Index(i)]);
        compare(bxy[i], eb(Eigen::Index(i / 2), Eigen::Index(i % 2)));
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    zub::RatioReporter reporter;
    if (!zub::RunBenchmarks(argc, argv, reporter,
                            {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                             "--benchmark_min_time=0.2"}))
        return 1;

    // Solutions further apart than rounding would mean different systems.
    constexpr double kSameSolution = 1e-6;
    bool same = true;

    std::printf("\n%9s | %-33s | %-35s | %-13s | %-33s |\n", "", "analysis", "numeric factor", "full factor",
                "solve");
    std::printf("%9s | %9s %9s %13s | %10s %10s %13s | %13s | %9s %9s %13s | %8s\n", "vertices", "ours us",
                "Eigen us", "ours vs Eigen", "ours us", "Eigen us", "ours vs Eigen", "ours vs Eigen", "ours us",
                "Eigen us", "ours vs Eigen", "max diff");
    for (int side : kSides) {
        const std::string arg = "/" + std::to_string(side);
        auto time = [&](const char* name) { return reporter.TimeOf(name + arg); };
        auto compared = [&](const char* peer, const char* ours) {
            return zub::Compared(reporter.MedianRatio(peer + arg, ours + arg));
        };
        if (std::isnan(time("BM_OursFactor")) && std::isnan(time("BM_OursSolve")) &&
            std::isnan(time("BM_OursAnalysis")))
            continue;  // filtered out

        // The full factor of repetition k: its analysis plus its numeric factor.
        const std::vector<double> oa = reporter.Repetitions("BM_OursAnalysis" + arg),
                                  of = reporter.Repetitions("BM_OursFactor" + arg),
                                  ea = reporter.Repetitions("BM_EigenAnalysis" + arg),
                                  ef = reporter.Repetitions("BM_EigenFactor" + arg);
        std::vector<double> full;
        for (size_t k = 0; k < std::min({oa.size(), of.size(), ea.size(), ef.size()}); ++k)
            full.push_back((ea[k] + ef[k]) / (oa[k] + of[k]));

        const double difference = LargestDifference(side);
        same = same && difference <= kSameSolution;
        std::printf("%9d | %9.1f %9.1f %13s | %10.1f %10.1f %13s | %13s | %9.1f %9.1f %13s | %8.1e\n",
                    SetupFor(side).assembled.vertexCount, time("BM_OursAnalysis"), time("BM_EigenAnalysis"),
                    compared("BM_EigenAnalysis", "BM_OursAnalysis").c_str(), time("BM_OursFactor"),
                    time("BM_EigenFactor"), compared("BM_EigenFactor", "BM_OursFactor").c_str(),
                    zub::Compared(zub::Median(full)).c_str(), time("BM_OursSolve"), time("BM_EigenSolve"),
                    compared("BM_EigenSolve", "BM_OursSolve").c_str(), difference);
    }
    std::printf("ours vs Eigen: ours is that much faster or slower than Eigen (the median over interleaved "
                "repetitions of Eigen's time over ours); times: medians; full factor: analysis plus numeric "
                "factor\n");
    if (!same) {
        std::printf("the two solvers' solutions differ by more than %g\n", kSameSolution);
        return 1;
    }
    return 0;
}

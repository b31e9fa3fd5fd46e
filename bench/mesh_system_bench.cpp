// The mesh system on generated grids of about 1,000, 5,000 and 20,000
// vertices: our build, skyline factorisation and per-frame solves beside
// Eigen's SimplicialLDLT (AMD ordering) on the very same matrices. After the
// runs a table gives Eigen's time over ours for the factorisation and for
// the three pairs of triangular solves of a frame.
#include "bench/ratio_reporter.h"
#include "deform/mesh_system.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using zub::MeshConstraint;
using zub::MeshSystem;
using zub::SkylineMatrix;
using zub::Vec2;

// Cells per side: 32^2 = 1024, 71^2 = 5041 and 141^2 = 19881 vertices.
constexpr int kSides[] = {31, 70, 140};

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

const Problem& ProblemFor(int side)
{
    static std::map<int, Problem> problems;
    auto it = problems.find(side);
    if (it == problems.end())
        it = problems.emplace(side, MakeProblem(side)).first;
    return it->second;
}

const MeshSystem& AssembledFor(int side)
{
    static std::map<int, MeshSystem> systems;
    auto it = systems.find(side);
    if (it == systems.end()) {
        const Problem& p = ProblemFor(side);
        MeshSystem s;
        std::string error;
        if (!zub::AssembleMeshSystem(s, p.rest, p.triangles, p.constraints, &error)) {
            std::fprintf(stderr, "assembly failed: %s\n", error.c_str());
            std::abort();
        }
        it = systems.emplace(side, std::move(s)).first;
    }
    return it->second;
}

const MeshSystem& BuiltFor(int side)
{
    static std::map<int, MeshSystem> systems;
    auto it = systems.find(side);
    if (it == systems.end()) {
        MeshSystem s = AssembledFor(side);
        if (!s.a.Factor() || !s.b.Factor())
            std::abort();
        it = systems.emplace(side, std::move(s)).first;
    }
    return it->second;
}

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

using Ldlt = Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower>;

struct EigenPair {
    Ldlt a, b;
};

const EigenPair& EigenFactoredFor(int side)
{
    static std::map<int, EigenPair> factors;
    auto it = factors.find(side);
    if (it == factors.end()) {
        it = factors.try_emplace(side).first;
        it->second.a.compute(ToEigen(AssembledFor(side).a));
        it->second.b.compute(ToEigen(AssembledFor(side).b));
    }
    return it->second;
}

void SetLabel(benchmark::State& state, int side)
{
    const MeshSystem& s = AssembledFor(side);
    state.counters["vertices"] = double(s.vertexCount);
    state.counters["envelope"] = double(s.a.values.size() + s.b.values.size());
}

void BM_OursBuild(benchmark::State& state)
{
    const Problem& p = ProblemFor(int(state.range(0)));
    for (auto _ : state) {
        MeshSystem s;
        benchmark::DoNotOptimize(s.Build(p.rest, p.triangles, p.constraints, nullptr));
    }
    SetLabel(state, int(state.range(0)));
}

void BM_OursFactor(benchmark::State& state)
{
    const MeshSystem& assembled = AssembledFor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        SkylineMatrix a = assembled.a, b = assembled.b;
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.Factor());
        benchmark::DoNotOptimize(b.Factor());
    }
    SetLabel(state, int(state.range(0)));
}

void BM_EigenFactor(benchmark::State& state)
{
    const MeshSystem& assembled = AssembledFor(int(state.range(0)));
    const Eigen::SparseMatrix<double> a = ToEigen(assembled.a), b = ToEigen(assembled.b);
    for (auto _ : state) {
        Ldlt la, lb;
        la.compute(a);
        lb.compute(b);
        benchmark::DoNotOptimize(la.info());
        benchmark::DoNotOptimize(lb.info());
    }
    SetLabel(state, int(state.range(0)));
}

// One frame's triangular work: A once, B for x and for y.
void BM_OursSolve(benchmark::State& state)
{
    const MeshSystem& s = BuiltFor(int(state.range(0)));
    std::vector<double> u(size_t(2 * s.vertexCount), 1.0), bx(size_t(s.vertexCount), 1.0), by = bx;
    for (auto _ : state) {
        s.a.SolveInPlace(u.data());
        s.b.SolveInPlace(bx.data());
        s.b.SolveInPlace(by.data());
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(bx.data());
        benchmark::DoNotOptimize(by.data());
    }
    SetLabel(state, int(state.range(0)));
}

void BM_EigenSolve(benchmark::State& state)
{
    const EigenPair& f = EigenFactoredFor(int(state.range(0)));
    const int n = AssembledFor(int(state.range(0))).vertexCount;
    Eigen::VectorXd u = Eigen::VectorXd::Ones(2 * n), bx = Eigen::VectorXd::Ones(n), by = bx;
    for (auto _ : state) {
        u = f.a.solve(u);
        bx = f.b.solve(bx);
        by = f.b.solve(by);
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(bx.data());
        benchmark::DoNotOptimize(by.data());
    }
    SetLabel(state, int(state.range(0)));
}

// The whole per-frame call: right-hand sides, fits and solves.
void BM_OursFrame(benchmark::State& state)
{
    const MeshSystem& s = BuiltFor(int(state.range(0)));
    const Problem& p = ProblemFor(int(state.range(0)));
    std::vector<Vec2> out(p.rest.size());
    for (auto _ : state) {
        s.Solve(p.targets.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetLabel(state, int(state.range(0)));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int side : kSides)
        b->Arg(side);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_OursBuild)->Apply(Sizes);
BENCHMARK(BM_OursFactor)->Apply(Sizes);
BENCHMARK(BM_EigenFactor)->Apply(Sizes);
BENCHMARK(BM_OursSolve)->Apply(Sizes);
BENCHMARK(BM_EigenSolve)->Apply(Sizes);
BENCHMARK(BM_OursFrame)->Apply(Sizes);

// Same answers from both solvers, so the table compares like with like.
double LargestDifference(int side)
{
    const MeshSystem& s = BuiltFor(side);
    const EigenPair& f = EigenFactoredFor(side);
    std::vector<double> ours(size_t(2 * s.vertexCount));
    Eigen::VectorXd rhs(2 * s.vertexCount);
    for (int i = 0; i < 2 * s.vertexCount; ++i)
        ours[size_t(i)] = rhs[i] = std::sin(0.37 * i);
    s.a.SolveInPlace(ours.data());
    const Eigen::VectorXd theirs = f.a.solve(rhs);
    double worst = 0.0;
    for (int i = 0; i < 2 * s.vertexCount; ++i)
        worst = std::max(worst, std::fabs(ours[size_t(i)] - theirs[i]) / (1.0 + std::fabs(theirs[i])));
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    zub::RatioReporter reporter;
    if (!zub::RunBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\n%9s %12s %12s %12s %8s %12s %12s %8s %10s\n", "vertices", "build us", "factor us",
                "Eigen us", "ratio", "solve us", "Eigen us", "ratio", "max diff");
    for (int side : kSides) {
        const std::string arg = "/" + std::to_string(side);
        auto time = [&](const char* name) { return reporter.TimeOf(name + arg); };
        const double factor = time("BM_OursFactor"), eigenFactor = time("BM_EigenFactor");
        const double solve = time("BM_OursSolve"), eigenSolve = time("BM_EigenSolve");
        if (std::isnan(factor) && std::isnan(solve))
            continue;  // filtered out
        std::printf("%9d %12.1f %12.1f %12.1f %8.2f %12.1f %12.1f %8.2f %10.1e\n", AssembledFor(side).vertexCount,
                    time("BM_OursBuild"), factor, eigenFactor, eigenFactor / factor, solve, eigenSolve,
                    eigenSolve / solve, LargestDifference(side));
    }
    std::printf("ratio: Eigen's time over ours (above 1: ours is faster)\n");
    return 0;
}

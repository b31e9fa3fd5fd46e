// The chain simulation of a frame rendered cold, as a render farm renders
// it: a sliding window of 2,401 frames (30 frames per second) of a layer
// that travels and turns, pausing every 4 seconds, with 20 chains of 10 pins,
// simulated from an empty snapshot cache at the default setting, at Best and
// at a stiff setting. Beside it, a yardstick on the very same chains,
// frames and sub-steps: position Verlet (with the same springs toward the
// rest shape and the same damping) and four Gauss-Seidel passes over the
// segment lengths. Repetitions run interleaved in random order; after the
// runs a table gives how much faster or slower ours is than the yardstick
// (the median over repetitions of the yardstick's CPU time over ours), once
// both sides are seen to have stepped every frame and kept every chain whole.
#include "bench/ratio_reporter.h"
#include "sim/chain_set.h"
#include "sim/sim_cache.h"
#include "sim/window_sim.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zub::Affine3;
using zub::ChainPoints;
using zub::Dynamics;
using zub::MotionWindow;
using zub::Vec2;

constexpr int kFrames = 2401;
constexpr double kFps = 30.0;
constexpr int kChains = 20;
constexpr int kPins = 10;

// Twenty chains of ten pins hanging from the top of a 1,000-pixel layer,
// each bent a little differently.
ChainPoints RestChains()
{
    ChainPoints chains;
    for (int c = 0; c < kChains; ++c) {
        std::vector<Vec2> chain;
        for (int k = 0; k < kPins; ++k)
            chain.push_back({25.0 + 50.0 * c + 4.0 * std::sin(0.5 * k + c), 10.0 + 22.0 * k});
        chains.push_back(chain);
    }
    return chains;
}

// Three seconds of travel and turn, then one second still, over and over.
MotionWindow Window()
{
    MotionWindow w;
    w.fps = kFps;
    w.subFrame = 1.0;
    for (int f = 0; f < kFrames; ++f) {
        const double t = (f / 120) * 90 + std::min(f % 120, 90);  // frames in motion
        const double angle = 0.6 * std::sin(0.037 * t);
        Affine3 a;
        a.m00 = std::cos(angle);
        a.m01 = -std::sin(angle);
        a.m10 = std::sin(angle);
        a.m11 = std::cos(angle);
        a.tx = 960 + 500 * std::sin(0.021 * t);
        a.ty = 540 + 200 * std::sin(0.043 * t);
        w.frames.push_back(a);
    }
    return w;
}

struct Setting {
    const char* name;
    Dynamics dynamics;
};

std::vector<Setting> Settings()
{
    Dynamics best;
    best.quality = 3;
    Dynamics stiff;
    stiff.strength = 100.0;
    stiff.mass = 0.05;
    stiff.damping = 30.0;
    return {{"default", Dynamics{}}, {"Best", best}, {"stiff", stiff}};
}

const MotionWindow& TheWindow()
{
    static const MotionWindow w = Window();
    return w;
}

const ChainPoints& TheRest()
{
    static const ChainPoints r = RestChains();
    return r;
}

ChainPoints Ours(const Dynamics& d)
{
    // Empty and on, as in a fresh render process.
    zub::SetSimCacheBudget(0);
    zub::SetSimCacheBudget(zub::kDefaultSimCacheBudget);
    ChainPoints out;
    zub::SimulateMotion(d, TheWindow(), TheRest(), out, nullptr, nullptr);
    return out;
}

// The yardstick. Per chain the springs, damping and sub-steps of our own
// solver for the setting; node 0 follows the root, the others are pulled
// toward the rest shape under the frame and kept at their rest distances.
struct Yardstick {
    int subSteps = 1;
    double dt = 0.0;
    Vec2 gravity;
    std::vector<std::vector<double>> spring, retention, restLength;

    explicit Yardstick(const Dynamics& d)
    {
        zub::ChainSet set;
        set.Reset(d, kFps, 2, TheRest(), TheWindow().frames[0], nullptr, 0.0, nullptr);
        subSteps = set.solvers[0].params.subSteps;
        dt = set.solvers[0].constants.dt;
        gravity = {set.solvers[0].params.gravity.x, set.solvers[0].params.gravity.y};
        for (const zub::ChainSolver& s : set.solvers) {
            spring.push_back(s.constants.spring);
            retention.push_back(s.constants.retention);
            restLength.push_back(s.state.restLength);
        }
    }

    static Vec2 Apply(const Affine3& a, Vec2 p)
    {
        return {a.m00 * p.x + a.m01 * p.y + a.tx, a.m10 * p.x + a.m11 * p.y + a.ty};
    }

    static Affine3 Lerp(const Affine3& a, const Affine3& b, double t)
    {
        Affine3 r = a;
        r.m00 += t * (b.m00 - a.m00);
        r.m01 += t * (b.m01 - a.m01);
        r.m10 += t * (b.m10 - a.m10);
        r.m11 += t * (b.m11 - a.m11);
        r.tx += t * (b.tx - a.tx);
        r.ty += t * (b.ty - a.ty);
        return r;
    }

    ChainPoints Run() const
    {
        const ChainPoints& rest = TheRest();
        const std::vector<Affine3>& frames = TheWindow().frames;
        std::vector<std::vector<Vec2>> x, xp;
        for (const auto& chain : rest) {
            x.emplace_back();
            for (const Vec2& p : chain)
                x.back().push_back(Apply(frames[0], p));
            xp.push_back(x.back());
        }
        const double h = dt * dt;
        for (size_t f = 1; f < frames.size(); ++f)
            for (int j = 1; j <= subSteps; ++j) {
                const Affine3 a = Lerp(frames[f - 1], frames[f], double(j) / subSteps);
                for (size_t c = 0; c < x.size(); ++c) {
                    std::vector<Vec2>& p = x[c];
                    std::vector<Vec2>& q = xp[c];
                    p[0] = q[0] = Apply(a, rest[c][0]);
                    for (size_t i = 1; i < p.size(); ++i) {
                        const Vec2 home = Apply(a, rest[c][i]);
                        const Vec2 v = (p[i] - q[i]) * retention[c][i];
                        q[i] = p[i];
                        p[i] = p[i] + v + (home - p[i]) * (0.4 * spring[c][i] * h) + gravity * h;
                    }
                    for (int pass = 0; pass < 4; ++pass)
                        for (size_t i = 1; i < p.size(); ++i) {
                            const Vec2 d = p[i] - p[i - 1];
                            const double len = std::sqrt(zub::Dot(d, d));
                            if (!(len > 1e-12))
                                continue;
                            const Vec2 fix = d * ((len - restLength[c][i]) / len);
                            if (i == 1) {
                                p[i] = p[i] - fix;
                            } else {
                                p[i] = p[i] - fix * 0.5;
                                p[i - 1] = p[i - 1] + fix * 0.5;
                            }
                        }
                }
            }
        // Back to layer pixels through the last frame.
        const Affine3& a = frames.back();
        const double det = a.m00 * a.m11 - a.m01 * a.m10;
        ChainPoints out(x.size());
        for (size_t c = 0; c < x.size(); ++c)
            for (const Vec2& p : x[c]) {
                const Vec2 d{p.x - a.tx, p.y - a.ty};
                out[c].push_back({(a.m11 * d.x - a.m01 * d.y) / det, (a.m00 * d.y - a.m10 * d.x) / det});
            }
        return out;
    }
};

void BM_Ours(benchmark::State& state)
{
    const Setting s = Settings()[size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(Ours(s.dynamics));
    state.SetLabel(s.name);
}

void BM_Yardstick(benchmark::State& state)
{
    const Setting s = Settings()[size_t(state.range(0))];
    const Yardstick y(s.dynamics);
    for (auto _ : state)
        benchmark::DoNotOptimize(y.Run());
    state.counters["sub-steps"] = y.subSteps;
    state.SetLabel(s.name);
}

void Each(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < 3; ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Ours)->Apply(Each);
BENCHMARK(BM_Yardstick)->Apply(Each);

// Both sides end with every chain whole: the shape of the rest chains, the
// roots where the layer puts them and the segments at their rest lengths.
double WorstLengthError(const ChainPoints& posed)
{
    const ChainPoints& rest = TheRest();
    double worst = 0.0;
    if (posed.size() != rest.size())
        return INFINITY;
    for (size_t c = 0; c < rest.size(); ++c) {
        if (posed[c].size() != rest[c].size() || !(std::fabs(posed[c][0].x - rest[c][0].x) < 1e-6) ||
            !(std::fabs(posed[c][0].y - rest[c][0].y) < 1e-6))
            return INFINITY;
        for (size_t i = 1; i < rest[c].size(); ++i) {
            const double l = zub::Length(posed[c][i] - posed[c][i - 1]), r = zub::Length(rest[c][i] - rest[c][i - 1]);
            worst = std::max(worst, std::fabs(l - r) / r);
        }
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    zub::RatioReporter reporter;
    reporter.cpuTime = true;
    if (!zub::RunBenchmarks(argc, argv, reporter,
                            {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}))
        return 1;

    std::printf("\n%-8s %8s %10s %10s %10s %17s %10s %10s\n", "setting", "frames", "sub-steps", "ours ms",
                "yardstick", "ours vs yardstick", "ours err", "yard err");
    const std::vector<Setting> settings = Settings();
    bool same = true;
    for (size_t i = 0; i < settings.size(); ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double ours = reporter.TimeOf("BM_Ours" + arg), yard = reporter.TimeOf("BM_Yardstick" + arg);
        if (std::isnan(ours) || std::isnan(yard))
            continue;  // filtered out
        // Ours steps every frame of the window, cold; the yardstick does too.
        const uint64_t before = zub::GetSimCacheStats().framesStepped;
        const double oursError = WorstLengthError(Ours(settings[i].dynamics));
        const uint64_t stepped = zub::GetSimCacheStats().framesStepped - before;
        const Yardstick y(settings[i].dynamics);
        const double yardError = WorstLengthError(y.Run());
        same = same && stepped == kFrames - 1 && oursError < 0.02 && yardError < 0.02;
        std::printf("%-8s %8llu %10d %10.1f %10.1f %17s %10.1e %10.1e\n", settings[i].name,
                    static_cast<unsigned long long>(stepped), y.subSteps, ours, yard,
                    zub::Compared(reporter.MedianRatio("BM_Yardstick" + arg, "BM_Ours" + arg)).c_str(), oursError,
                    yardError);
    }
    std::printf("ours vs yardstick: ours is that much faster or slower than the yardstick (the median over "
                "interleaved repetitions of the yardstick's time over ours); times: medians (CPU)\n");
    std::printf("err: the largest relative change of a segment's length after the window\n");
    if (!same) {
        std::printf("the two sides did not do the same work: a frame left out or a chain not kept whole\n");
        return 1;
    }
    return 0;
}

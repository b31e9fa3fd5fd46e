/*
 * Checks that cached, resumed passes reproduce a fresh pass bit for bit, and that frame keys react
 * to exactly the inputs they should. It also checks that the cache counters, eviction and budget
 * behave as the headers say, that chain-set snapshots round-trip and refuse mismatched sets
 * without change, and that threads sharing the cache agree. The cache is process-wide and shared
 * between tests, so most tests set its budget first; ClearCache empties it by turning it off and
 * on. Motions are random but seeded, so each run sees the same frames.
 */
#include "sim/sim_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace zub {
namespace {

using Chains = std::vector<std::vector<Vec2>>;

// Chains 0 and 1 joined at their tips; 2 driven by a root pose; 3 an anchor.
Chains Rig()
{
    return {
        {{100, 100}, {110, 130}, {125, 158}, {140, 180}},
        {{220, 100}, {205, 140}, {141, 181}},
        {{0, 100}, {0, 125}, {5, 150}, {-3, 170}},
        {{50, 50}},
    };
}

// Joins the tips of chains 0 and 1.
const std::vector<ChainJoint> kJoin{{0, 1}};

Dynamics Lively()
{
    Dynamics d;
    d.inertia = 70.0;
    d.strength = 35.0;
    d.stretch = 20.0;
    d.maxBend = 30.0;  // low, so that bends reach the limit and holds are set
    d.gravityY = 10.0;
    d.turbulence = 8.0;
    d.turbulenceSize = 80.0;
    d.quality = 0;
    return d;
}

// A layer thrown about: moved, turned, scaled and (in 3D) tilted or (in 2D)
// mirrored for a while, with a root-null drive on chain 2.
struct Motion {
    int32_t dims = 3;
    std::vector<Affine3> frames;
    std::vector<std::vector<RootPose>> poses;

    AffineSource Affines() const
    {
        // Captures this, so the Motion must outlive every timeline given these sources.
        return [this](uint64_t f) { return frames[size_t(f)]; };
    }
    RootPoseSource Poses() const
    {
        // An empty pose list makes the source give null for every frame.
        return [this](uint64_t f) -> const std::vector<RootPose>* { return poses.empty() ? nullptr : &poses[size_t(f)]; };
    }
};

Motion RandomMotion(uint32_t seed, int count, int32_t dims)
{
    // Seeded, so the same seed gives the same motion each run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    Motion m;
    m.dims = dims;
    double x = 0, y = 0, turn = 0, tilt = 0, vx = 0, vy = 0;
    for (int f = 0; f < count; ++f) {
        // Velocity decays by 0.8 per frame and gets a random kick of up to 25, so the layer
        // wanders with momentum.
        vx = 0.8 * vx + 25.0 * U(rng);
        vy = 0.8 * vy + 25.0 * U(rng);
        x += vx;
        y += vy;
        turn += 0.2 * U(rng);
        // In 2D the tilt is 0, so cos(tilt) is 1 and m21 below is 0.
        tilt = dims == 3 ? 0.6 * std::sin(0.05 * f) : 0.0;
        const double s = 1.0 + 0.2 * std::sin(0.07 * f);
        Affine3 a;
        a.m00 = s * std::cos(turn);
        a.m01 = -s * std::sin(turn) * std::cos(tilt);
        a.m10 = s * std::sin(turn);
        a.m11 = s * std::cos(turn) * std::cos(tilt);
        a.m21 = s * std::sin(tilt);
        a.tx = 400 + x;
        a.ty = 300 + y;
        // The depth jumps randomly every frame in 3D.
        a.tz = dims == 3 ? 30 * U(rng) : 0.0;
        if (dims == 2 && f >= 70 && f < 110) {
            // Mirrored for a while: the chains reset into the mirror image
            // and the snapshots carry the frame's orientation.
            a.m00 = -a.m00;
            a.m10 = -a.m10;
        }
        m.frames.push_back(a);
        std::vector<RootPose> poses(4);
        // Only chain 2 gets a valid pose. The other three stay default and invalid, which the key
        // test relies on when it sets chain 1's pose valid.
        poses[2] = {true, {0, 100}, 10 * std::sin(0.1 * f), 100 + 5 * U(rng), 0.5 * std::sin(0.13 * f)};
        m.poses.push_back(poses);
    }
    return m;
}

void ClearCache(uint64_t budget = kDefaultSimCacheBudget)
{
    // Budget 0 drops every entry, and the second call leaves the cache empty and on.
    SetSimCacheBudget(0);
    SetSimCacheBudget(budget);
}

struct Pass {
    const Dynamics& d;
    const Chains& rest;
    const Motion& m;
    const std::vector<ChainJoint>* joins = &kJoin;
    double fps = 30.0;
    double start = 0.5;

    SimTimeline Make() const
    {
        // Loop length 0: every frame's inputs are hashed on their own.
        return SimTimeline(d, fps, m.dims, rest, start, m.frames.size(), m.Affines(), m.Poses(), 0, joins);
    }
};

SimCacheStats Delta(const SimCacheStats& a, const SimCacheStats& b)
{
    // The entry count is taken from b as it stands, while hits, misses and frames stepped are
    // differences.
    return {b.entries, b.totalBytes, b.hits - a.hits, b.misses - a.misses, b.framesStepped - a.framesStepped};
}

TEST(SimTimeline, ResumedPassesMatchAFreshPassBitForBit)
{
    const Dynamics d = Lively();
    const Chains rest = Rig();
    for (int32_t dims : {3, 2}) {
        const Motion m = RandomMotion(40 + uint32_t(dims), 150, dims);
        const Pass pass{d, rest, m};

        // The reference pass runs with the cache off, so every frame is stepped.
        SetSimCacheBudget(0);
        std::vector<Chains> fresh(m.frames.size());
        {
            SimTimeline t = pass.Make();
            // The budget was 0 at construction, so this timeline never touches the cache.
            EXPECT_FALSE(t.cacheOn);
            for (uint64_t f = 0; f < fresh.size(); ++f)
                t.PosesAt(f, fresh[size_t(f)]);
        }
        // The chains did move, and some bend reached its limit.
        EXPECT_NE(fresh.back(), fresh.front());

        // One pass per frame: each resumes from the frame before.
        ClearCache();
        // Each new timeline finds the snapshot that the previous pass stored at frame f - 1, so it
        // steps a single frame. Frame 0 is reset and stored without stepping.
        for (uint64_t f = 0; f < fresh.size(); ++f) {
            SimTimeline t = pass.Make();
            Chains got;
            t.PosesAt(f, got);
            ASSERT_EQ(got, fresh[size_t(f)]) << "dims " << dims << " frame " << f;
        }

        // Resuming from the snapshots every 48 frames.
        ClearCache();
        {
            SimTimeline t = pass.Make();
            Chains got;
            // Fills the cache at frames 0, 48, 96 and 144 and at the asked frame 149.
            t.PosesAt(m.frames.size() - 1, got);
        }
        std::vector<uint64_t> stored{0, 48, 96, 144, 149};
        // Each pass resumes from the newest stored frame at or below f, then stores f itself, so f
        // joins the list for later checks. For example, 60 resumes at 49, which the previous
        // iteration stored, and steps 11 frames.
        for (uint64_t f : {49u, 60u, 95u, 96u, 100u, 143u, 145u}) {
            uint64_t from = 0;
            for (uint64_t s : stored)
                if (s <= f)
                    from = std::max(from, s);
            stored.push_back(f);
            const SimCacheStats before = GetSimCacheStats();
            SimTimeline t = pass.Make();
            Chains got;
            t.PosesAt(f, got);
            const SimCacheStats delta = Delta(before, GetSimCacheStats());
            // Exactly one snapshot is loaded per pass, and the frames stepped are only those after
            // it.
            EXPECT_EQ(delta.hits, 1u);
            EXPECT_EQ(delta.framesStepped, f - from) << f;
            ASSERT_EQ(got, fresh[size_t(f)]) << "dims " << dims << " frame " << f;
        }
    }
}

TEST(SimTimeline, HoldsAreSetAlongTheWay)
{
    // The bit-exact test above means something only if holds and the far
    // end are in play: check that the motion sets them.
    const Dynamics d = Lively();
    const Chains rest = Rig();
    const Motion m = RandomMotion(43, 150, 3);
    SetSimCacheBudget(0);
    SimTimeline t = Pass{d, rest, m}.Make();
    Chains out;
    int holds = 0;
    for (uint64_t f = 0; f < m.frames.size(); ++f) {
        t.PosesAt(f, out);
        // Sums the hold flags of every solver, at every frame.
        for (const ChainSolver& s : t.set.solvers)
            for (size_t i = 0; i < s.state.bendHold.size(); ++i)
                holds += s.state.bendHold[i] + s.state.relHold[i];
    }
    EXPECT_GT(holds, 10);
    // Chain 0 is joined to chain 1 at the tip, so its far end is held.
    EXPECT_TRUE(t.set.solvers[0].farEndHeld);
}

// One default set of settings and a 20-frame motion. Each key test changes one field of a copy.
struct Inputs {
    Dynamics d = Lively();
    double fps = 30.0;
    int32_t dims = 3;
    Chains rest = Rig();
    double start = 0.5;
    std::vector<ChainJoint> joins = kJoin;
    Motion m = RandomMotion(7, 20, 3);

    std::vector<SimKey> Keys() const
    {
        // Built while the cache is on. With budget 0 the constructor leaves baseKey unset, and the
        // keys would not reflect the settings.
        SimTimeline t(d, fps, dims, rest, start, m.frames.size(), m.Affines(), m.Poses(), 0, &joins);
        t.EnsureFrameKeys(m.frames.size() - 1);
        return t.frameKeys;
    }
};

TEST(SimTimeline, KeysFollowEverySettingAndInputButTheWaves)
{
    // Needed so that the timelines inside Keys compute their base key.
    ClearCache();
    const std::vector<SimKey> base = Inputs{}.Keys();
    ASSERT_EQ(base.size(), 20u);

    // changes is true when every frame's key must differ from the base, and false when none may.
    struct Change { const char* what; void (*apply)(Inputs&); bool changes; };
    const Change changes[] = {
        {"inertia", [](Inputs& i) { i.d.inertia += 1; }, true},
        {"strength", [](Inputs& i) { i.d.strength += 1; }, true},
        {"damping", [](Inputs& i) { i.d.damping += 1; }, true},
        {"mass", [](Inputs& i) { i.d.mass += 1; }, true},
        {"stretch", [](Inputs& i) { i.d.stretch += 1; }, true},
        {"tip falloff", [](Inputs& i) { i.d.tipFalloff += 1; }, true},
        {"max bend", [](Inputs& i) { i.d.maxBend += 1; }, true},
        {"gravity x", [](Inputs& i) { i.d.gravityX += 1; }, true},
        {"gravity y", [](Inputs& i) { i.d.gravityY += 1; }, true},
        {"wind x", [](Inputs& i) { i.d.windX += 1; }, true},
        {"wind y", [](Inputs& i) { i.d.windY += 1; }, true},
        {"turbulence", [](Inputs& i) { i.d.turbulence += 1; }, true},
        {"turbulence size", [](Inputs& i) { i.d.turbulenceSize += 1; }, true},
        {"turbulence speed", [](Inputs& i) { i.d.turbulenceSpeed += 1; }, true},
        {"seed", [](Inputs& i) { i.d.randomSeed += 1; }, true},
        {"quality", [](Inputs& i) { i.d.quality += 1; }, true},
        {"fps", [](Inputs& i) { i.fps = 24; }, true},
        {"dims", [](Inputs& i) { i.dims = 2; }, true},
        {"start time", [](Inputs& i) { i.start = 0.6; }, true},
        {"rest point", [](Inputs& i) { i.rest[2][1].x += 0.5; }, true},
        {"point count", [](Inputs& i) { i.rest[3].push_back({60, 60}); }, true},
        {"joint", [](Inputs& i) { i.joins.clear(); }, true},
        {"unusable joint", [](Inputs& i) { i.joins.push_back({2, 3}); }, false},
        {"wave amplitude", [](Inputs& i) { i.d.waveAmplitude = 30; }, false},
        {"wave frequency", [](Inputs& i) { i.d.waveFrequency = 3; }, false},
        {"wave delay", [](Inputs& i) { i.d.waveDelay = 2; }, false},
        {"wave falloff", [](Inputs& i) { i.d.waveFalloff = -20; }, false},
        {"wave offset", [](Inputs& i) { i.d.waveOffset = 90; }, false},
        {"wave time shift", [](Inputs& i) { i.d.waveTimeShift = 4; }, false},
        {"negative zero", [](Inputs& i) {
             // Each of these reads 0.0 by default, and -0.0 absorbs as the same word, so the keys
             // stay equal.
             i.d.gravityX = -0.0;
             i.m.frames[3].m02 = -0.0;
             i.m.poses[5][2].pivot.x = -0.0;
         }, false},
    };
    for (const Change& c : changes) {
        Inputs in;
        c.apply(in);
        const std::vector<SimKey> keys = in.Keys();
        // A change to a keyed setting alters the base key, and every frame key chains from it, so
        // all 20 keys differ.
        for (size_t f = 0; f < keys.size(); ++f)
            EXPECT_EQ(keys[f] != base[f], c.changes) << c.what << " frame " << f;
    }

    // A change at frame j moves the keys of frames j and later only.
    struct Late { const char* what; void (*apply)(Inputs&); };
    // Each key extends the one before it, so a change to frame 8's inputs leaves keys 0 to 7 equal
    // and moves every key from 8 on.
    const Late late[] = {
        {"transform", [](Inputs& i) { i.m.frames[8].tx += 1e-9; }},
        {"pose", [](Inputs& i) { i.m.poses[8][2].angle += 0.1; }},
        {"pose validity", [](Inputs& i) { i.m.poses[8][1].valid = true; }},
        {"pose count", [](Inputs& i) { i.m.poses[8].push_back({}); }},
    };
    for (const Late& c : late) {
        Inputs in;
        c.apply(in);
        const std::vector<SimKey> keys = in.Keys();
        for (size_t f = 0; f < keys.size(); ++f)
            EXPECT_EQ(keys[f] != base[f], f >= 8) << c.what << " frame " << f;
    }
    // An invalid pose's values do not count.
    Inputs ignored;
    // Chain 1's pose at frame 8 is invalid, so its values are not absorbed.
    ignored.m.poses[8][1].x = 1234;
    EXPECT_EQ(ignored.Keys(), base);
}

TEST(SimTimeline, CacheCounters)
{
    const Dynamics d = Lively();
    const Chains rest = Rig();
    const Motion m = RandomMotion(11, 200, 2);
    const Pass pass{d, rest, m};
    ClearCache();

    SimCacheStats s0 = GetSimCacheStats();
    Chains first;
    // The first pass from an empty cache is a miss, steps 150 frames, and stores frames 0, 48, 96,
    // 144 and 150.
    pass.Make().PosesAt(150, first);
    SimCacheStats delta = Delta(s0, GetSimCacheStats());
    EXPECT_EQ(delta.misses, 1u);
    EXPECT_EQ(delta.hits, 0u);
    EXPECT_EQ(delta.framesStepped, 150u);
    EXPECT_EQ(delta.entries, 5u);  // frames 0, 48, 96, 144 and 150

    // The same pass again: one hit, nothing stepped.
    s0 = GetSimCacheStats();
    Chains again;
    // Frame 150's own snapshot is found first, so nothing is stepped.
    pass.Make().PosesAt(150, again);
    delta = Delta(s0, GetSimCacheStats());
    EXPECT_EQ(delta.hits, 1u);
    EXPECT_EQ(delta.misses, 0u);
    EXPECT_EQ(delta.framesStepped, 0u);
    EXPECT_EQ(again, first);

    // Frames from 100 on differ: it resumes at 96.
    Motion changed = m;
    // Keys from frame 100 on change. The newest matching snapshot is 96, so 150 - 96 = 54 frames
    // are stepped.
    changed.frames[100].tx += 3.0;
    s0 = GetSimCacheStats();
    Pass{d, rest, changed}.Make().PosesAt(150, again);
    delta = Delta(s0, GetSimCacheStats());
    EXPECT_EQ(delta.hits, 1u);
    EXPECT_EQ(delta.framesStepped, 54u);
    EXPECT_NE(again, first);

    // A frame beyond the last is the last; no frames gives the rest chains.
    Chains beyond;
    // Clamped to frame 199, the last of the 200 frames.
    pass.Make().PosesAt(100000, beyond);
    Chains last;
    pass.Make().PosesAt(199, last);
    EXPECT_EQ(beyond, last);
    Chains none;
    // With no frames, the rest chains are returned without reading the sources or the cache.
    SimTimeline(d, 30.0, 2, rest, 0.0, 0, m.Affines(), m.Poses(), 0, &kJoin).PosesAt(5, none);
    EXPECT_EQ(none, rest);

    // Budget 0: no counter moves, the same poses.
    SetSimCacheBudget(0);
    s0 = GetSimCacheStats();
    Chains off;
    // cacheOn is false, so Count is never called and no snapshot is stored.
    pass.Make().PosesAt(150, off);
    const SimCacheStats s1 = GetSimCacheStats();
    EXPECT_EQ(s1.hits, s0.hits);
    EXPECT_EQ(s1.misses, s0.misses);
    EXPECT_EQ(s1.framesStepped, s0.framesStepped);
    EXPECT_EQ(s1.entries, 0u);
    // Equal to the cached pass, since resuming is bit-exact.
    EXPECT_EQ(off, first);
    // Restores the default budget for later tests.
    ClearCache();
}

TEST(SimCache, EvictsLeastRecentlyUsedAndKeepsStoredSnapshots)
{
    SimCache& cache = SimCache::Instance();
    const std::vector<double> ten(10, 1.0), other(10, 2.0);
    // A ten-value snapshot costs 176, so a budget of 528 holds exactly three.
    const uint64_t cost = 8 * 10 + 96;
    ClearCache(3 * cost);
    const SimKey k1{1, 1}, k2{2, 2}, k3{3, 3}, k4{4, 4}, k5{1, 5};  // k5 shares k1's bucket
    cache.Store(k1, ten);
    cache.Store(k2, ten);
    cache.Store(k3, ten);
    EXPECT_EQ(GetSimCacheStats().totalBytes, 3 * cost);
    // The total would reach 704, so k1, the least recently used, is evicted.
    cache.Store(k4, ten);
    EXPECT_EQ(cache.KeysByRecency(), (std::vector<SimKey>{k4, k3, k2}));
    // Looking up k2 moves it ahead of k4 and k3.
    ASSERT_TRUE(cache.Lookup(k2));
    EXPECT_FALSE(cache.Lookup(k1));
    // Evicts k3, which is now last. k5 is kept apart from k1 by full-key equality even though
    // their hashes match.
    cache.Store(k5, ten);
    EXPECT_EQ(cache.KeysByRecency(), (std::vector<SimKey>{k5, k2, k4}));

    // An existing key keeps its snapshot and moves to the front.
    cache.Store(k4, other);
    EXPECT_EQ(cache.KeysByRecency(), (std::vector<SimKey>{k4, k5, k2}));
    // Still the first snapshot: a store under an existing key only refreshes the entry's place.
    EXPECT_EQ(*cache.Lookup(k4), ten);

    // Larger than the whole budget: not stored.
    cache.Store(SimKey{9, 9}, std::vector<double>(100, 0.0));
    EXPECT_FALSE(cache.Lookup(SimKey{9, 9}));
    EXPECT_EQ(GetSimCacheStats().entries, 3u);

    // A smaller budget evicts down to it; 0 empties.
    SetSimCacheBudget(cost);
    EXPECT_EQ(cache.KeysByRecency(), (std::vector<SimKey>{k4}));
    SetSimCacheBudget(0);
    EXPECT_EQ(GetSimCacheStats().entries, 0u);
    EXPECT_EQ(GetSimCacheStats().totalBytes, 0u);
    // With the budget at 0, Store refuses everything.
    cache.Store(k1, ten);
    EXPECT_EQ(GetSimCacheStats().entries, 0u);
    ClearCache();
}

TEST(ChainSetSnapshot, RoundTripAndRefusals)
{
    const Chains rest = Rig();
    const Motion m = RandomMotion(5, 30, 3);
    ChainSet a;
    a.Reset(Lively(), 30.0, 3, rest, m.frames[0], &m.poses[0], 0.0, &kJoin);
    for (int f = 1; f < 20; ++f)
        a.Step(m.frames[size_t(f)], &m.poses[size_t(f)]);
    std::vector<double> snap;
    a.SaveState(snap);
    // The expected size depends on each solver's node count n and on whether its far end is held.
    size_t expected = 15 + 6 * 4;
    for (const ChainSolver& s : a.solvers)
        expected += 19 + 11 * size_t(s.n) + (s.farEndHeld ? 3 : 0);
    EXPECT_EQ(snap.size(), expected);

    // Loaded into a fresh set, it carries on exactly as the original.
    ChainSet b;
    // Reset without poses. The transform, root poses and frame count all come from the snapshot.
    b.Reset(Lively(), 30.0, 3, rest, m.frames[0], nullptr, 0.0, &kJoin);
    ASSERT_TRUE(b.LoadState(snap));
    // Set a was stepped 19 times after its reset.
    EXPECT_EQ(b.frameCount, 19);
    EXPECT_EQ(b.transform, m.frames[19]);
    EXPECT_EQ(b.rootPoses, m.poses[19]);
    for (int f = 20; f < 30; ++f) {
        a.Step(m.frames[size_t(f)], &m.poses[size_t(f)]);
        b.Step(m.frames[size_t(f)], &m.poses[size_t(f)]);
    }
    Chains pa, pb;
    a.WritePoses(pa);
    b.WritePoses(pb);
    // Ten more identical steps give bit-equal poses.
    EXPECT_EQ(pa, pb);

    // Refused, leaving the set as it was.
    ChainSet unjoined;
    unjoined.Reset(Lively(), 30.0, 3, rest, m.frames[0], nullptr, 0.0, nullptr);
    ChainSet fewer;
    Chains shorter = rest;
    shorter[2].pop_back();
    fewer.Reset(Lively(), 30.0, 3, shorter, m.frames[0], nullptr, 0.0, &kJoin);
    std::vector<double> solverCount = snap, longer = snap, cut = snap, badPoses = snap, hugePoses = snap;
    solverCount[1] += 1;
    longer.push_back(0.0);
    cut.pop_back();
    badPoses[2] = NAN;
    hugePoses[2] = 1e8;
    struct Case { const char* what; ChainSet* set; const std::vector<double>* v; };
    ChainSet notStarted;
    const std::vector<double> tiny(14, 0.0);
    const Case cases[] = {
        {"other joins", &unjoined, &snap}, {"other nodes", &fewer, &snap}, {"solver count", &b, &solverCount},
        {"one too long", &b, &longer},     {"one too short", &b, &cut},   {"pose count NaN", &b, &badPoses},
        {"pose count huge", &b, &hugePoses}, {"too few values", &b, &tiny}, {"not started", &notStarted, &snap},
    };
    for (const Case& c : cases) {
        std::vector<double> before, after;
        // The whole saved state and the frame count are compared before and after each refused
        // load.
        c.set->SaveState(before);
        const int64_t frames = c.set->frameCount;
        EXPECT_FALSE(c.set->LoadState(*c.v)) << c.what;
        c.set->SaveState(after);
        EXPECT_EQ(before, after) << c.what;
        EXPECT_EQ(c.set->frameCount, frames) << c.what;
    }
}

TEST(SimTimeline, RequiresATransformSource)
{
    const Dynamics d;
    const Chains rest = Rig();
    // An empty transform source is rejected at construction.
    EXPECT_THROW(SimTimeline(d, 30.0, 2, rest, 0.0, 10, AffineSource{}, RootPoseSource{}, 0, nullptr),
                 std::bad_function_call);
}

TEST(SimTimeline, ThreadsRunningTheSamePassesAgree)
{
    const Dynamics d = Lively();
    const Chains rest = Rig();
    const Motion m = RandomMotion(21, 100, 3);
    const Pass pass{d, rest, m};
    const uint64_t asked[] = {10, 50, 99};

    SetSimCacheBudget(0);
    std::vector<Chains> want(3);
    {
        // One uncached timeline asked for the three frames in increasing order gives the reference
        // poses.
        SimTimeline t = pass.Make();
        for (size_t i = 0; i < 3; ++i)
            t.PosesAt(asked[i], want[i]);
    }
    ClearCache();
    constexpr int kThreads = 8;
    std::vector<std::vector<Chains>> got(kThreads, std::vector<Chains>(3));
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 2; ++round)
                for (size_t i = 0; i < 3; ++i)
                    pass.Make().PosesAt(asked[i], got[size_t(k)][i]);
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(got[size_t(k)], want) << k;
}

} // namespace
} // namespace zub

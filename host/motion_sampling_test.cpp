/*
 * Drives the motion samplers, the Motion Link toucher and the root-drive sampler through a
 * scripted host, and checks the frames, host times, hashes and checkouts they produce. MotionTest
 * sets up the effect's parameters once per test. It also turns a time and scale into the layer
 * context that every sampler call takes. QueryTimes reads back the times the host was asked for
 * the layer's world transform, so tests can compare them with the times a sampler reports.
 * RootDriveTest adds a second layer as the root null, points both Root Null sliders at it, and
 * keeps the window, times and drives of its last Drive call for the assertions.
 */
#include "host/motion_sampling.h"

#include "host/entry.h"
#include "host/params.h"

#include "deform/rig_runtime_cache.h"
#include "sim/time_windows.h"
#include "testing/rig/rig_test_util.h"

#include "common/hash.h"
#include "testhost/host_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

// Host times compare by value and scale (found by argument lookup, so here).
static bool operator==(A_Time a, A_Time b) { return a.value == b.value && a.scale == b.scale; }
// Lets gtest print a failing time as value/scale, so a mismatch reads as 1000/24000 rather than as
// raw bytes.
static void PrintTo(A_Time t, std::ostream* os) { *os << t.value << "/" << t.scale; }

namespace zub {
namespace {

using testhost::Translation;

// Used as an anchor coordinate to check that a non-finite anchor drops its link.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The stand-in host with the effect's parameters set up.
class MotionTest : public testhost::HostTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.Run(&EffectMain, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        // Forgets the checkouts PARAMS_SETUP made, so each test sees only the checkouts of the
        // calls it makes itself.
        host.ClearCheckouts();
    }
    // The context at `time` / `scale` of the effect's (and the comp's) time.
    LayerContext At(A_long time, A_u_long scale)
    {
        // Both fields are written before the query because the context is read from in_data;
        // At(30, 30) is 1 s and At(72000, 24000) is 3 s.
        host.in_data.current_time = time;
        host.in_data.time_scale = scale;
        return QueryLayerContext(&host.in_data);
    }
    std::vector<A_Time> QueryTimes()
    {
        // One entry per world-transform query, in the order the host recorded them.
        std::vector<A_Time> out;
        for (const auto& q : host.ToWorldQueries())
            out.push_back(q.time);
        return out;
    }
};

// ---- the frame key ----

TEST(FrameKey, LittleEndianFnvStepsAndOneZero)
{
    // The checks compare each mix against Fnv1a64 from the same start, so they hold for any seed.
    const uint64_t start = 0x2af9e742a935f3c4ull;
    uint64_t a = start, b = start;
    // 0x01020304 must hash as the bytes 04 03 02 01, low byte first.
    HashMixInt32(a, 0x01020304);
    const uint8_t le[] = {4, 3, 2, 1};
    EXPECT_EQ(a, Fnv1a64(le, 4, start));

    a = b = start;
    // Negative and positive zero must give one key, while even 1e-300 must give another.
    HashMixDouble(a, -0.0);
    HashMixDouble(b, 0.0);
    EXPECT_EQ(a, b);
    HashMixDouble(b, 1e-300);
    EXPECT_NE(a, b);

    a = start;
    // -2 in two's complement is fe followed by seven ff bytes, low byte first.
    HashMixInt64(a, -2);
    const uint8_t minusTwo[] = {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(a, Fnv1a64(minusTwo, 8, start));
}

// ---- loop ----

TEST_F(MotionTest, LoopAsksForEveryFrameAtItsRoundedTime)
{
    // Frames last 1/24 s, so the loop works at 24 fps.
    host.comp.frameDuration = {1, 24};
    // With tx = 100 t, each frame's x can be checked against that frame's own time.
    host.layer.Moving([](double t) { return Translation(100 * t, -t, 0); });
    // Loop from 1.5 s for 1 s, asked at 3 s: frames 36 to 59 at 24 fps,
    // times 1000 x frame at the scale 24000, position 12.
    const LayerContext context = At(72000, 24000);
    MotionWindow w;
    std::vector<A_Time> times;
    uint64_t hash = 0;
    ASSERT_TRUE(SampleLoopMotion(&host.in_data, context, 1.5, 1.0, w, times, hash));
    // The sampler must agree with ComputeLoopWindow for the same time, frame length, start,
    // duration and cap.
    const LoopWindow loop = ComputeLoopWindow(3.0, 1 / 24.0, 1.5, 1.0, kLoopFrameCap);
    EXPECT_EQ(loop.startFrame, 36);
    EXPECT_EQ(w.loopFrames, loop.frameCount);
    EXPECT_EQ(w.loopPosition, loop.phase);
    // 3 s is 1.5 s into a loop starting at 1.5 s, or 1.5 s past its start; 1.5 mod 1 leaves 0.5 s,
    // which is 12 frames at 24 fps.
    EXPECT_EQ(w.loopPosition, 12);
    EXPECT_EQ(w.fps, 24);
    EXPECT_EQ(w.startTime, 1.5);
    EXPECT_EQ(w.dims, 2);
    EXPECT_EQ(w.subFrame, 1);
    // A loop window carries no second run, so its weight stays 0.
    EXPECT_EQ(w.secondRunWeight, 0);
    ASSERT_EQ(w.frames.size(), 24u);
    ASSERT_EQ(times.size(), 24u);
    // The host must have been asked exactly the times the sampler returns, in the same order.
    EXPECT_EQ(QueryTimes(), times);
    for (size_t i = 0; i < 24; ++i) {
        // Frame 36 + i lies at (36 + i)/24 s, which on the 24000 scale is 1000 × (36 + i).
        EXPECT_EQ(times[i], (A_Time{A_long(1000 * (36 + i)), 24000}));
        EXPECT_DOUBLE_EQ(w.frames[i].tx, 100 * (36 + i) / 24.0);
    }

    // The 3D flag on the layer turns the window into three dimensions.
    host.layer.Flags(AEGP_LayerFlag_LAYER_IS_3D);
    ASSERT_TRUE(SampleLoopMotion(&host.in_data, At(72000, 24000), 1.5, 1.0, w, times, hash));
    EXPECT_EQ(w.dims, 3);

    // A loop of 600 s gives the cap.
    ASSERT_TRUE(SampleLoopMotion(&host.in_data, context, 0, 600, w, times, hash));
    // 600 s at 24 fps would be 14400 frames; the window stops at kLoopFrameCap.
    EXPECT_EQ(w.frames.size(), size_t(kLoopFrameCap));
}

TEST_F(MotionTest, SamplersFailWithoutTheLayersMotion)
{
    const LayerContext context = At(30, 30);
    MotionWindow w;
    std::vector<A_Time> times;
    uint64_t hash = 0;
    // With the layer-to-world transform call failing, both samplers return false.
    host.FailCall("AEGP_GetLayerToWorldXform", 10, 1);
    EXPECT_FALSE(SampleLoopMotion(&host.in_data, context, 0, 2, w, times, hash));
    host.FailCall("AEGP_GetLayerToWorldXform", 10, 1);
    EXPECT_FALSE(SampleWindowMotion(&host.in_data, context, 1, w, times, hash));

    LayerContext noLayer = context;
    // A context without a layer, and a host without the layer suite, fail in the same way.
    noLayer.layer = nullptr;
    EXPECT_FALSE(SampleLoopMotion(&host.in_data, noLayer, 0, 2, w, times, hash));
    EXPECT_FALSE(SampleWindowMotion(&host.in_data, noLayer, 1, w, times, hash));
    host.RemoveSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    EXPECT_FALSE(SampleLoopMotion(&host.in_data, context, 0, 2, w, times, hash));
    EXPECT_FALSE(SampleWindowMotion(&host.in_data, context, 1, w, times, hash));
}

// ---- sliding ----

TEST_F(MotionTest, SlidingAsksOncePerHostTimeAndNeverBeforeZero)
{
    // 30 fps frames on a host clock of tenths: frames -30 to 15, frames up
    // to 0 at time 0 and the others three to a tenth.
    host.layer.Moving([](double t) { return Translation(t, 0, 0); });
    // 0.5 s on a clock of tenths with 1 s of history, so the window starts at -1.0 s.
    const LayerContext context = At(5, 10);
    MotionWindow w;
    std::vector<A_Time> times;
    uint64_t hash = 0;
    ASSERT_TRUE(SampleWindowMotion(&host.in_data, context, 1.0, w, times, hash));
    EXPECT_EQ(w.startTime, -1.0);
    EXPECT_EQ(w.loopFrames, 0);
    EXPECT_EQ(w.subFrame, 1.0);
    ASSERT_EQ(w.frames.size(), 46u);
    const std::vector<A_Time> asked = QueryTimes();
    // 46 frames map onto only six host times; each time is asked once, in rising order, and none
    // is below 0.
    EXPECT_EQ(asked, (std::vector<A_Time>{{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}}));
    for (size_t i = 0; i < times.size(); ++i) {
        const int64_t frame = int64_t(i) - 30;
        // Frame 14 is 14/3 = 4.67 tenths, which rounds to 5; frames at or before 0 clamp to time
        // 0.
        EXPECT_EQ(times[i].value, frame <= 0 ? 0 : std::lround(frame / 3.0)) << i;
        // With tx = t, each frame's x must be the motion at the host time the frame was mapped to,
        // not at its exact frame time.
        EXPECT_EQ(w.frames[i].tx, times[i].value / 10.0) << i;
    }
}

TEST_F(MotionTest, SlidingCarriesTheSecondRun)
{
    // Frame 2350 with 1 s of history: the run from -30 nears its 2400 frames,
    // so a second run from 1170 fades in.
    const LayerContext context = At(2350, 30);
    MotionWindow w;
    std::vector<A_Time> times;
    uint64_t hash = 0;
    ASSERT_TRUE(SampleWindowMotion(&host.in_data, context, 1.0, w, times, hash));
    // The expected second-run weight comes from ComputeSlidingWindow at 2350/30 s with a 1/30 s
    // frame and 1 s of history.
    const SlidingWindow s = ComputeSlidingWindow(2350 / 30.0, 1 / 30.0, 1.0, kSlidingFrameCap);
    ASSERT_GT(s.secondRunWeight, 0.0);
    EXPECT_EQ(s.firstFrame, -30);
    EXPECT_EQ(w.startTime, -1.0);
    EXPECT_EQ(w.secondRunStart, 1200);
    EXPECT_EQ(w.secondRunWeight, s.secondRunWeight);
    // The window holds every frame from -30 to 2350 inclusive: 2350 + 30 + 1 = 2381.
    EXPECT_EQ(w.frames.size(), size_t(2350 + 30 + 1));
}

TEST_F(MotionTest, MotionHashFollowsTheMotion)
{
    // Samples a motion that differs only at 0.5 s. Both the loop from 0 to 2 s and the 1 s window
    // ending at 1 s cover that time.
    auto hashOf = [&](double bump, bool loop) {
        host.layer.Moving([bump](double t) {
            A_Matrix4 m = Translation(3 * t, 0, 0);
            if (std::fabs(t - 0.5) < 1e-9)
                m.mat[0][1] += bump;
            return m;
        });
        MotionWindow w;
        std::vector<A_Time> times;
        uint64_t hash = 0;
        const LayerContext context = At(30, 30);
        EXPECT_TRUE(loop ? SampleLoopMotion(&host.in_data, context, 0, 2, w, times, hash)
                         : SampleWindowMotion(&host.in_data, context, 1, w, times, hash));
        return hash;
    };
    for (const bool loop : {true, false}) {
        // The hash must be repeatable, must ignore the sign of zero, and must see a change of
        // 1e-12 in a single matrix entry.
        EXPECT_EQ(hashOf(0, loop), hashOf(0, loop));
        EXPECT_EQ(hashOf(0, loop), hashOf(-0.0, loop));
        EXPECT_NE(hashOf(0, loop), hashOf(1e-12, loop));
    }
    // Loop and window sampling of the same motion must give different hashes.
    EXPECT_NE(hashOf(0, true), hashOf(0, false));
}

// ---- Motion Link ----

TEST_F(MotionTest, TouchMotionLinkTable)
{
    // g is passed as the count of newest samples that TouchMotionLink must always check out.
    constexpr int32_t g = 50;
    const A_long now = 5000;
    auto* layers = host.Suite<AEGP_LayerSuite15>(kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    // Kept so the conversion entry can be removed and then restored for each case.
    const auto convertEntry = layers->AEGP_ConvertCompToLayerTime;
    // Counts on both sides of g and of g + 200 (beyond g + 200, not every sample is touched), up
    // to 2400.
    for (const int n : {1, 2, g, g + 200, g + 201, 2400}) {
        for (const bool consecutive : {true, false}) {
            for (const bool convert : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "n " << n << " consecutive " << consecutive << " convert "
                                                  << convert);
                // With conversion, the layer starts at 2 s, which is 60 frames at 30 fps; without
                // it, the start is 0, so layer and comp times match.
                host.layer.Starting(convert ? 2.0 : 0.0);
                layers->AEGP_ConvertCompToLayerTime = convert ? convertEntry : nullptr;
                const LayerContext context = At(now, 30);
                // Samples two frames apart, the newest now.
                std::vector<A_Time> times;
                for (int i = 0; i < n; ++i)
                    times.push_back({now - 2 * (n - 1 - i), 30});
                // expected(k) is the time at which the k-th newest sample must be checked out: the
                // sample minus 60 when converted, otherwise now - k when consecutive, otherwise
                // the sample's own time.
                auto expected = [&](int k) {
                    const A_long sample = times[size_t(n - 1 - k)].value;
                    if (convert)
                        return sample - 60;
                    return consecutive ? now - k : sample;
                };

                host.ClearCheckouts();
                TouchMotionLink(&host.in_data, context, times, g, consecutive);
                std::vector<A_long> touched;
                for (const auto& c : host.Checkouts()) {
                    EXPECT_EQ(c.index, kParamMotionLink);
                    EXPECT_EQ(c.timeStep, 1);
                    EXPECT_EQ(c.timeScale, 30u);
                    touched.push_back(c.time);
                }
                const std::set<A_long> distinct(touched.begin(), touched.end());
                EXPECT_EQ(distinct.size(), touched.size()) << "no time twice";
                // Never more than g + 201 checkouts, however many samples there are.
                EXPECT_LE(touched.size(), size_t(g + 201));
                for (int k = 0; k < std::min(n, g); ++k)
                    EXPECT_TRUE(distinct.count(expected(k))) << "newest " << k;
                // The oldest sample is always touched, even when samples in between are left out.
                EXPECT_TRUE(distinct.count(expected(n - 1))) << "oldest";
                if (n <= g + 200) {
                    EXPECT_EQ(touched.size(), size_t(n)) << "every sample";
                }
                // Every checkout must have been checked back in.
                EXPECT_EQ(host.Unreleased(), "");
            }
        }
    }
    host.layer.Starting(0);
}

TEST_F(MotionTest, TouchMotionLinkSkipsAFailedCheckoutAndRescales)
{
    // The layer starts at 1 s, which is 60 units on the samples' 60 scale and 30 on the effect's
    // clock.
    host.layer.Starting(1.0);
    const LayerContext context = At(100, 30);
    // Samples on a finer clock than the effect's: layer times are rescaled.
    const std::vector<A_Time> times = {{180, 60}, {190, 60}, {200, 60}};
    // The second checkout fails with out of memory; the sample after it still gets its checkout.
    host.FailCall("checkout_param", 2, PF_Err_OUT_OF_MEMORY);
    TouchMotionLink(&host.in_data, context, times, 0, true);  // alwaysCount 0 counts as 1
    std::vector<A_long> touched;
    for (const auto& c : host.Checkouts())
        touched.push_back(c.time);
    // (200 - 60) / 2 = 70, (190 - 60) / 2 = 65 fails, (180 - 60) / 2 = 60.
    EXPECT_EQ(touched, (std::vector<A_long>{70, 60}));
    // Three calls show that the failed checkout was attempted before being dropped.
    EXPECT_EQ(host.Calls("checkout_param"), 3);

    host.ClearCheckouts();
    // No samples means no checkouts at all.
    TouchMotionLink(&host.in_data, context, {}, 240, true);
    EXPECT_TRUE(host.Checkouts().empty());
}

// ---- host times beyond 32 bits ----

TEST_F(MotionTest, HostTimesSaturate)
{
    // A 120 s loop on a clock of nearly 2^31 units a second: the later times
    // cannot be written and stay at the largest one.
    const A_u_long scale = 2147483647u;
    // At scale 2147483647, one second is INT32_MAX units. Frame 30 lands exactly on that value,
    // and every later frame would overflow.
    const LayerContext context = At(0, scale);
    MotionWindow w;
    std::vector<A_Time> times;
    uint64_t hash = 0;
    ASSERT_TRUE(SampleLoopMotion(&host.in_data, context, 0, 120, w, times, hash));
    ASSERT_EQ(times.size(), 3600u);
    EXPECT_EQ(times[30].value, INT32_MAX);
    EXPECT_EQ(times.back().value, INT32_MAX);
    // Frame 1 is still in range: scale/30, rounded.
    EXPECT_EQ(times[1].value, std::lround(scale / 30.0));

    // A time step of 2^30 units per frame steps back past the 32-bit range.
    host.in_data.time_step = 1 << 30;
    host.ClearCheckouts();
    // With consecutive set, five samples step back from now by one time_step each: 0, -2^30 and
    // -2^31, then -3·2^30 and -2^32. The last two saturate to INT32_MIN and, as duplicates, add no
    // checkout.
    TouchMotionLink(&host.in_data, context, std::vector<A_Time>(5, A_Time{0, 0}), 5, true);
    std::vector<A_long> touched;
    for (const auto& c : host.Checkouts())
        touched.push_back(c.time);
    EXPECT_EQ(touched, (std::vector<A_long>{0, -(1 << 30), INT32_MIN}));
}

// ---- root drives ----

class RootDriveTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        // Layer 9 with anchor (5, 5) joins the comp at 1-based index 2, the value both Root Null
        // sliders get.
        host.comp.AddLayer(9).Anchor(5, 5);  // 1-based index 2
        host.Param(kParamRootNull1).u.fs_d.value = 2;
        host.Param(kParamRootNull1 + 1).u.fs_d.value = 2;
        // The sample rig's runtime must be ready before links can resolve to its chains.
        runtime = AcquireRigRuntime(testing::SampleRig());
        ASSERT_TRUE(runtime->ready);
        rootData.compItemId = 1;
        rootData.layerId = 1;
        // Two links on chain 0 and one on chain 2; the third and fourth fields are each link's
        // pivot.
        rootData.links = {{0, 0, 2, 2, "Null 1"}, {0, 1, 5, 2, "Null 2"}, {2, 1, 15, 8, "Null 2"}};
    }
    testhost::TestLayer& Null() { return host.comp.layers[1]; }

    // Samples the effect layer's window at 1 s and the drives over it.
    uint64_t Drive()
    {
        context = At(30, 30);
        // Samples 0.5 s of window at 1 s, then samples the drives over that window, mixing the
        // links into a key from a fixed seed.
        ids = QueryLayerIds(&host.in_data, context);
        uint64_t hash = 0;
        EXPECT_TRUE(SampleWindowMotion(&host.in_data, context, 0.5, window, times, hash));
        uint64_t key = 0x2af9e742a935f3c4ull;
        SampleRootDrives(&host.in_data, context, ids, rootData, *runtime, window, times, drives, byChain, key);
        // Every layer stream and stream value taken while sampling must have been disposed.
        EXPECT_EQ(host.Live("stream"), 0);
        EXPECT_EQ(host.Live("stream value"), 0);
        return key;
    }

    std::shared_ptr<const RigRuntime> runtime;
    RootData rootData;
    LayerContext context;
    LayerIds ids;
    MotionWindow window;
    std::vector<A_Time> times;
    std::vector<RootDrive> drives;
    std::vector<const RootDrive*> byChain;
};

TEST_F(RootDriveTest, TheFirstLinkOfAChainDrivesIt)
{
    Null().Moving([](double t) { return Translation(10 * t, 0, 0); });
    Drive();
    ASSERT_EQ(drives.size(), 3u);
    ASSERT_EQ(byChain.size(), 3u);
    // Chain 0 takes its first link's drive; chain 1 has no link, so its slot stays null.
    EXPECT_EQ(byChain[0], &drives[0]);
    EXPECT_EQ(byChain[1], nullptr);
    EXPECT_EQ(byChain[2], &drives[2]);
    EXPECT_TRUE(drives[1].x.empty()) << "the second link on chain 0 is skipped";
    const RootDrive& d = drives[0];
    EXPECT_EQ(d.pivot, (Vec2{2, 2}));
    ASSERT_EQ(d.x.size(), window.frames.size());
    for (size_t j = 0; j < d.x.size(); ++j) {
        // The null is evaluated at each frame's host time, taken as 0 when negative.
        const double t = std::max(double(times[j].value) / times[j].scale, 0.0);
        // Anchor x of 5 moved by 10 t: at 0.5 s, x is 10.
        EXPECT_DOUBLE_EQ(d.x[j], 5 + 10 * t);
        EXPECT_DOUBLE_EQ(d.y[j], 5);
        EXPECT_EQ(d.angle[j], 0);
    }
    EXPECT_EQ(drives[2].pivot, (Vec2{15, 8}));
}

TEST_F(RootDriveTest, LinksMixIntoTheKeyEvenWhenSkipped)
{
    host.Param(kParamRootNull1).u.fs_d.value = 0;  // no layer
    host.Param(kParamRootNull1 + 1).u.fs_d.value = 1;  // the effect's own layer
    const uint64_t key = Drive();
    // Skipped links still mix in, each as its chain plus its position in the link list times
    // 1000003.
    uint64_t want = 0x2af9e742a935f3c4ull;
    HashMixInt64(want, 0);
    HashMixInt64(want, 0 + 1000003);
    HashMixInt64(want, 2 + 2 * 1000003);
    EXPECT_EQ(key, want);
    EXPECT_EQ(byChain, (std::vector<const RootDrive*>(3, nullptr)));

    // A moving null changes the key; the same motion gives the same key.
    host.Param(kParamRootNull1).u.fs_d.value = 2;
    Null().Moving([](double t) { return Translation(10 * t, 0, 0); });
    const uint64_t moving = Drive();
    EXPECT_EQ(Drive(), moving);
    Null().Moving([](double t) { return Translation(11 * t, 0, 0); });
    EXPECT_NE(Drive(), moving);
    // A still null is motion too, so its key must differ from the moving null's key.
    Null().Moving({});
    EXPECT_NE(Drive(), moving);
}

TEST_F(RootDriveTest, AnchorTypesAndFailuresSkipTheLink)
{
    rootData.links.resize(1);
    auto* streams = host.Suite<AEGP_StreamSuite11>(kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    const struct {
        AEGP_StreamType type;
        double z;
        const char* fail;  // a stream call that fails, or null
        bool driven;
    } rows[] = {
        {AEGP_StreamType_ThreeD_SPATIAL, 4, nullptr, true},
        {AEGP_StreamType_ThreeD, 4, nullptr, true},
        {AEGP_StreamType_TwoD_SPATIAL, 4, nullptr, true},
        {AEGP_StreamType_TwoD, 0, nullptr, true},
        {AEGP_StreamType_OneD, 0, nullptr, false},
        {AEGP_StreamType_NO_DATA, 0, nullptr, false},
        {AEGP_StreamType_TwoD, 0, "AEGP_GetNewStreamValue", false},
        {AEGP_StreamType_TwoD, 0, "AEGP_GetNewLayerStream", false},
        {AEGP_StreamType_ThreeD, 2, "AEGP_GetStreamType", true},  // read as 3D
        {AEGP_StreamType_TwoD, 0, "checkout_param", false},     // the Root Null slider reads 0
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.type << " " << (row.fail ? row.fail : ""));
        Null().Anchor(5, 6, row.z, row.type);
        if (row.fail)
            host.FailCall(row.fail, 1, 1);
        Drive();
        // 2D, 3D and spatial anchors drive the chain. A 1D or empty stream, a failed stream or
        // value fetch, or a Root Null slider reading 0 leaves the chain undriven.
        EXPECT_EQ(byChain[0] != nullptr, row.driven);
        if (row.driven) {
            // The null's anchor at z over an identity layer: the layer plane
            // holds its x and y.
            EXPECT_EQ(drives[0].x.front(), 5);
            EXPECT_EQ(drives[0].y.front(), 6);
        } else {
            EXPECT_TRUE(drives[0].x.empty());
        }
    }
    // A NaN anchor coordinate drops the link.
    Null().Anchor(kNaN, 6);
    Drive();
    EXPECT_EQ(byChain[0], nullptr);
    Null().Anchor(5, 6);
    streams->AEGP_DisposeStreamValue = nullptr;
    Drive();
    EXPECT_EQ(byChain[0], nullptr) << "a value that could not be disposed is never asked for";
}

TEST_F(RootDriveTest, ANullScaledToAPointKeepsItsAngleAndAFailedFrameDropsTheDrive)
{
    rootData.links.resize(1);
    // Turned by 30 degrees until 0.5 s, then scaled to nothing.
    Null().Moving([](double t) {
        A_Matrix4 m = Translation(0, 0, 0);
        // s keeps the rotation at full size until 0.5 s and scales it to 0 after that, collapsing
        // the null to a point.
        const double s = t < 0.5 ? 1.0 : 0.0, c = std::cos(std::numbers::pi / 6), n = std::sin(std::numbers::pi / 6);
        m.mat[0][0] = s * c;
        m.mat[0][1] = s * n;
        m.mat[1][0] = -s * n;
        m.mat[1][1] = s * c;
        return m;
    });
    Drive();
    ASSERT_NE(byChain[0], nullptr);
    const RootDrive& d = drives[0];
    // Every frame keeps the 30-degree angle, including frames where scale 0 leaves no direction to
    // read.
    for (size_t j = 0; j < d.angle.size(); ++j)
        EXPECT_NEAR(d.angle[j], std::numbers::pi / 6, 1e-12) << j;

    // A failing world-transform call during Drive drops the whole drive, clearing its pivot and
    // every track.
    host.FailCall("AEGP_GetLayerToWorldXform", 40, 1);
    Drive();
    EXPECT_EQ(byChain[0], nullptr);
    EXPECT_EQ(drives[0].pivot, Vec2{});
    EXPECT_TRUE(drives[0].x.empty() && drives[0].y.empty() && drives[0].angle.empty());
}

TEST_F(RootDriveTest, NothingWithoutFramesLinksOrChains)
{
    context = At(30, 30);
    ids = QueryLayerIds(&host.in_data, context);
    uint64_t key = 7;
    MotionWindow empty;
    // An empty window leaves the key untouched and drives nothing, but drives and byChain are
    // still sized.
    SampleRootDrives(&host.in_data, context, ids, rootData, *runtime, empty, {}, drives, byChain, key);
    EXPECT_EQ(key, 7u);
    EXPECT_EQ(drives.size(), 3u);
    EXPECT_EQ(byChain, (std::vector<const RootDrive*>(3, nullptr)));

    // A link to a chain the rig does not have mixes in but drives nothing.
    rootData.links = {{5, 0, 2, 2, "Null"}};
    key = Drive();
    uint64_t want = 0x2af9e742a935f3c4ull;
    HashMixInt64(want, 5);
    EXPECT_EQ(key, want);
}

}  // namespace
}  // namespace zub

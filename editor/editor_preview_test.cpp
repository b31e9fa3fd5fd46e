/*
 * Tests the editor's live physics preview. A fresh editor pre-rolls the chain simulation so it
 * opens settled. OnTimer then advances a clamped preview clock, and RunPreview steps the chains at
 * 240 Hz up to that clock, or resets them when the clock is too far off. Later tests cover how
 * dynamics edits, chain and mesh edits, rest detection, picking on the moved layer, presets and a
 * scripted replay work with that one simulation. The helpers build a rig from a grid mesh, fix the
 * view and play the timer in equal ticks, and SimTime rebuilds the simulation time from startTime
 * and frameCount.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "deform/rig_runtime_cache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zub {
namespace {

using testing::GridInput;
using testing::GridMesh;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;

// One simulation step at the 240 Hz rate the tests assume for liveChains; PreRoll and SimTime use
// the same rate.
constexpr double kStep = 1.0 / 240.0;

// A vertical chain of four pins in a 200 x 200 grid, with a pull downward
// and to the side so that the settled pose is not the rest pose.
const std::vector<Vec2> kChain = {{100, 20}, {100, 60}, {100, 100}, {100, 140}};

// Default dynamics with only the gravity changed; LiveInput uses these unless a test passes its
// own, and ApplyPreset(-3) must bring exactly these back.
Dynamics Pulled()
{
    Dynamics d;
    d.gravityX = 30.0;
    d.gravityY = 20.0;
    return d;
}

// The 8 by 8 grid of 25-pixel cells spans the 200 pixels kChain is placed in; the dynamics given
// to MakeInput become the editor's opening values.
EditorInput LiveInput(const Dynamics& dynamics = Pulled(), std::vector<std::vector<Vec2>> chains = {kChain})
{
    RigRecipe recipe;
    recipe.mesh = GridMesh(8, 8, 25.0);
    recipe.chains = std::move(chains);
    return MakeInput(TestImage{}, MakeRig(recipe), dynamics);
}

// A 1280 x 800 window at zoom 1 with the layer origin at window (300, 100);
// the view spans x 216 to 980 and y 46 to 742.
constexpr double kPanX = 300.0, kPanY = 100.0;

// At zoom 1, layer coordinates are window coordinates minus kPanX and kPanY, so the picking tests
// can give distances in either unit.
void PlainView(Editor& e)
{
    e.SetViewSize(1280, 800, 1.0);
    e.zoom = 1.0;
    e.panX = kPanX;
    e.panY = kPanY;
}

// The 1e-12 slack keeps rounding in the summed ticks from adding one more tick, so 0.3 s at 1/60
// gives 18 ticks.
void Play(Editor& e, double seconds, double step = 1.0 / 60.0)
{
    for (double t = 0.0; t + 1e-12 < seconds; t += step)
        e.OnTimer(step);
}

// Whole 240 Hz steps that cover the settle time, rounded up; a start or a reset runs this many
// steps before anything is shown.
int64_t PreRoll(const Dynamics& d) { return int64_t(std::ceil(d.SettleSeconds() * 240.0)); }

// startTime lies one pre-roll before the clock, so after exactly the pre-roll frames this reads
// the clock the run started at, 0 for a fresh editor.
double SimTime(const Editor& e) { return e.liveChains.startTime + double(e.liveChains.frameCount) / 240.0; }

// [Starting and stepping]

TEST(EditorPreview, AFreshStartShowsTheChainsSettled)
{
    Editor e(LiveInput());
    ASSERT_TRUE(e.live);
    EXPECT_EQ(e.testMotion, kMotionDrag);
    EXPECT_EQ(e.previewClock, 0.0);
    // A fresh start places startTime at -n/240, so n frames bring the simulation to clock 0.
    const int64_t n = PreRoll(e.dynamics);
    EXPECT_EQ(e.liveChains.frameCount, n);
    EXPECT_NEAR(SimTime(e), 0.0, 1e-12);
    EXPECT_FALSE(e.resetWanted);
    ASSERT_NE(e.LivePose(), nullptr);

    // The same pre-roll by hand, deformed: exactly what is shown.
    ChainSet reference;
    // Mirrors the editor's own start at 240 Hz, beginning at -n/240 with an identity transform;
    // stepping n times must give the shown pose.
    reference.Reset(e.dynamics, 240.0, 2, e.liveRuntime->restChains, Affine3{}, nullptr, -double(n) / 240.0, nullptr);
    for (int64_t i = 0; i < n; ++i)
        reference.Step(Affine3{}, nullptr);
    std::vector<std::vector<Vec2>> settled;
    reference.WritePoses(settled);
    MeshPose expected;
    // EXPECT_EQ on the vertex vectors asks for equal doubles, so the editor must deform exactly
    // these settled chains and nothing nearby.
    ASSERT_TRUE(e.liveRuntime->Deform(&settled, {}, 1.0, expected));
    EXPECT_EQ(e.livePose.vertices, expected.vertices);
    EXPECT_GT(std::abs(settled[0].back().x - kChain.back().x), 1.0);  // the pull shows
}

TEST(EditorPreview, EachTimerTakesTheWholeStepsUpToTheClock)
{
    Editor e(LiveInput());
    const int64_t n = PreRoll(e.dynamics);
    const double start = e.liveChains.startTime;
    struct Case {
        double dt;
        double clockAfter;
    };
    // Each row holds a tick and the clock expected after it: a zero, negative or NaN tick leaves
    // the clock where it was, and the 1 s tick adds only 0.25, taking 0.03 + kStep to 0.28 +
    // kStep.
    const Case cases[] = {
        {0.015, 0.015}, {0.015, 0.03}, {kStep, 0.03 + kStep}, {0.0, 0.03 + kStep},
        {1.0, 0.28 + kStep},  // a long tick counts as 0.25 s
        {-0.5, 0.28 + kStep}, {NAN, 0.28 + kStep},
    };
    for (const Case& c : cases) {
        e.OnTimer(c.dt);
        EXPECT_NEAR(e.previewClock, c.clockAfter, 1e-12) << c.dt;
        // Frames taken are the whole steps in the clock, e.g. 0.03 + kStep gives floor(7.2 + 1) =
        // 8; the 1e-9 keeps a clock on a step boundary from losing that step to rounding.
        EXPECT_EQ(e.liveChains.frameCount - n, int64_t(std::floor(e.previewClock * 240.0 + 1e-9))) << c.dt;
        EXPECT_EQ(e.liveChains.startTime, start) << c.dt;
        // With the check below, SimTime stays at or under the clock and less than one step behind
        // it.
        EXPECT_LE(SimTime(e), e.previewClock + 1e-9);
        EXPECT_GT(SimTime(e) + kStep, e.previewClock + 1e-9);
    }
    // The 1 s tick took 60 steps.
    Editor f(LiveInput());
    f.OnTimer(1.0);
    // The clamped 0.25 s at 240 Hz is 60 steps.
    EXPECT_EQ(f.liveChains.frameCount - n, 60);
}

TEST(EditorPreview, AClockFarFromTheSimulationResets)
{
    Editor e(LiveInput());
    Play(e, 0.5);
    const double start = e.liveChains.startTime;
    const int64_t n = PreRoll(e.dynamics);

    // Exactly one step behind: no reset and no step.
    const int64_t frames = e.liveChains.frameCount;
    e.previewClock = SimTime(e) - kStep;
    e.RunPreview();
    EXPECT_EQ(e.liveChains.startTime, start);
    EXPECT_EQ(e.liveChains.frameCount, frames);

    struct Case {
        const char* name;
        double clock;
    };
    // Two steps behind, or 2.5 s ahead, is too far: each case reruns only the pre-roll, with
    // startTime moved so that SimTime lands on the new clock.
    for (const Case c : {Case{"behind", SimTime(e) - 2.0 * kStep}, Case{"ahead", SimTime(e) + 2.5}}) {
        e.previewClock = c.clock;
        e.RunPreview();
        EXPECT_EQ(e.liveChains.frameCount, n) << c.name;
        EXPECT_NEAR(SimTime(e), c.clock, 1e-9) << c.name;
    }
    // Two seconds ahead is still stepped through.
    const double before = e.liveChains.startTime;
    e.previewClock += 2.0;
    e.RunPreview();
    EXPECT_EQ(e.liveChains.startTime, before);
    // 2 s at 240 Hz is 480 steps on top of the pre-roll with startTime kept, so the limit ahead
    // lies between 2 and 2.5 s.
    EXPECT_EQ(e.liveChains.frameCount, n + 480);
}

// [Values and edits while live]

TEST(EditorPreview, PhysicsValuesUpdateWithoutAResetAndWavesOnlyBendTheShownChains)
{
    Editor e(LiveInput());
    Play(e, 0.3);
    const double start = e.liveChains.startTime;

    // A damping change reaches simDynamics on the next ticks while startTime stays, so the motion
    // goes on without a restart.
    e.dynamics.damping = 40.0;
    Play(e, 0.1);
    EXPECT_EQ(e.liveChains.startTime, start);
    EXPECT_EQ(e.simDynamics.damping, 40.0);

    // Waves: the simulation keeps its values, the shown pose changes at once.
    const std::vector<double> before = e.livePose.vertices;
    const int64_t frames = e.liveChains.frameCount;
    e.dynamics.waveAmplitude = 20.0;
    // The clock has not moved, so RunPreview takes no step; the new vertices come only from
    // deforming again with the waves.
    e.RunPreview();
    EXPECT_EQ(e.simDynamics.waveAmplitude, 0.0);
    EXPECT_EQ(e.liveChains.frameCount, frames);
    EXPECT_NE(e.livePose.vertices, before);
}

TEST(EditorPreview, AChainEditPreparesTheNewRigAndResets)
{
    Editor e(LiveInput(Pulled(), {kChain, {{40, 40}, {40, 120}}}));
    Play(e, 0.4);
    const RigRuntime* old = e.liveRuntime.get();
    ASSERT_NE(old, nullptr);
    // Deleting a chain drops the prepared runtime while live stays on; the next timer tick
    // prepares the rig again.
    e.DeleteChain(1);
    EXPECT_EQ(e.liveRuntime, nullptr);
    EXPECT_TRUE(e.live);
    // The new rig starts over: only the pre-roll frames, with SimTime lined up on the current
    // clock, not on zero.
    e.OnTimer(1.0 / 60.0);
    ASSERT_NE(e.liveRuntime, nullptr);
    EXPECT_EQ(e.liveRuntime->restChains.size(), 1u);
    EXPECT_EQ(e.liveChains.frameCount, PreRoll(e.dynamics));
    EXPECT_NEAR(SimTime(e), e.previewClock, 1e-9);

    // Without the mesh the pins are off it: the preview stops.
    e.DeleteMesh(0);
    e.UpdateLive();  // as after every command
    EXPECT_FALSE(e.live);
    EXPECT_EQ(e.LivePose(), nullptr);
    EXPECT_FALSE(e.liveChains.started);
}

TEST(EditorPreview, ARigThatCannotBePreparedStopsThePreview)
{
    // A triangle that names one point twice passes the rig checks but
    // cannot be solved.
    RigRecipe recipe;
    recipe.mesh = GridMesh(8, 8, 25.0);
    // Vertices are stored as flat x, y pairs, so half the count is the index of the first appended
    // point.
    const int32_t v = int32_t(recipe.mesh.vertices.size() / 2);
    recipe.mesh.vertices.insert(recipe.mesh.vertices.end(), {300, 300, 310, 300, 320, 310});
    recipe.mesh.triangles.insert(recipe.mesh.triangles.end(), {v, v, v + 2});
    recipe.chains = {kChain};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    EXPECT_FALSE(e.live);
    ASSERT_NE(e.liveRuntime, nullptr);
    EXPECT_FALSE(e.liveRuntime->ready);
    // A failed prepare keeps the runtime with ready false and its error, and the status line shows
    // that error for 4 seconds.
    EXPECT_EQ(e.statusText, "The preview could not run: " + e.liveRuntime->error);
    EXPECT_FALSE(e.liveRuntime->error.empty());
    EXPECT_EQ(e.statusSeconds, 4.0);
}

// [Rest]

TEST(EditorPreview, DragWithoutWavesComesToRest)
{
    Editor e(LiveInput());
    double t = 0.0;
    // Ticks at 60 Hz until atRest or 3 s. With the pulled dynamics, rest comes between 0.6 and 0.7
    // s, and a resting editor no longer asks for animation.
    while (!e.atRest && t < 3.0) {
        e.OnTimer(1.0 / 60.0);
        t += 1.0 / 60.0;
    }
    EXPECT_TRUE(e.atRest);
    EXPECT_GT(t, 0.6);
    EXPECT_LT(t, 0.7);
    EXPECT_FALSE(e.NeedsAnimation());

    // Waves, or any motion but Drag, never rest.
    struct Case {
        int32_t motion;
        double waves;
    };
    for (const Case c : {Case{kMotionDrag, 0.5}, Case{kMotionSlide, 0.0}, Case{kMotionWind, 0.0},
                         Case{kMotionUnderwater, 0.0}, Case{kMotionShake, 0.0}}) {
        Dynamics d = Pulled();
        d.waveAmplitude = c.waves;
        Editor f(LiveInput(d));
        // Drag is the motion a new editor starts in, so only the other motions are switched on.
        if (c.motion != kMotionDrag)
            f.SetTestMotion(true, c.motion);
        ASSERT_TRUE(f.live);
        Play(f, 3.0);
        EXPECT_FALSE(f.atRest) << c.motion;
        EXPECT_TRUE(f.NeedsAnimation()) << c.motion;
    }
}

TEST(EditorPreview, TheRestBoxIsHalfAWindowPixelAtLeastFourTenths)
{
    struct Case {
        double zoom;
        double side;
    };
    // The side in layer pixels is half a window pixel, 0.5 / zoom, and never below 0.4: zoom 0.5
    // gives 1.0, zoom 1 gives 0.5, and zoom 4, whose 0.125 is too small, gives 0.4.
    for (const Case c : {Case{0.5, 1.0}, Case{1.0, 0.5}, Case{4.0, 0.4}}) {
        Editor e(LiveInput());
        e.zoom = c.zoom;
        Play(e, 0.1);
        ASSERT_FALSE(e.restBoxes.empty());
        // A last-pin box just narrower than the side counts as still and stillSeconds grows; one
        // just wider ends the stillness and sets it back to 0.
        for (const double widen : {0.95, 1.05}) {
            const double still = e.stillSeconds;
            RestBox& box = e.restBoxes[0].back();
            box.minX = box.maxX - c.side * widen;
            e.OnTimer(1.0 / 60.0);
            if (widen < 1.0)
                EXPECT_GT(e.stillSeconds, still) << c.zoom;
            else
                EXPECT_EQ(e.stillSeconds, 0.0) << c.zoom;
        }
    }
}

// [Picking]

TEST(EditorPreview, AClickNearABoneSelectsItsChain)
{
    // Default dynamics have no pull, so the horizontal two-pin chain stays on y 100, as the
    // asserts below check.
    Editor e(LiveInput(Dynamics{}, {{{20, 100}, {180, 100}}}));
    PlainView(e);
    Play(e, 0.1);
    ASSERT_NEAR(e.livePose.pins[0].y, 100.0, 1e-3);
    ASSERT_NEAR(e.livePose.pins[1].y, 100.0, 1e-3);

    // 9 pixels below the bone still picks the chain, while 9.6 falls through to the mesh under the
    // point and clears the chain selection.
    e.PickLiveChain(kPanX + 100, kPanY + 109.0);  // 81 + 9 < 100
    EXPECT_EQ(e.selectedChain, 0);
    EXPECT_EQ(e.selectedMesh, -1);
    e.PickLiveChain(kPanX + 100, kPanY + 109.6);  // 92.16 + 9 > 100: the mesh below
    EXPECT_EQ(e.selectedChain, -1);
    EXPECT_EQ(e.selectedMesh, 0);
    // A point inside the view that is on neither a chain nor a mesh clears the mesh selection.
    e.PickLiveChain(970, 700);  // in the view, on nothing
    EXPECT_EQ(e.selectedMesh, -1);
    e.SelectChain(0);
    // Window x 1000 is past the view's right edge at 980, so the click is ignored and Chain 1
    // stays selected.
    e.PickLiveChain(1000, kPanY + 100);  // outside the view: nothing happens
    EXPECT_EQ(e.selectedChain, 0);
}

TEST(EditorPreview, AClickOnTheMovedLayerFindsWhatLiesThereAtRest)
{
    RigRecipe recipe;
    // Two 100-pixel squares with a 50-pixel gap between them; the chain lies in the left one.
    recipe.rings = {RectRing(0, 0, 100, 100), RectRing(150, 0, 250, 100)};
    recipe.chains = {{{50, 10}, {50, 90}}};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    PlainView(e);
    ASSERT_EQ(e.meshes.size(), 2u);
    e.SetTestMotion(true, kMotionSlide);
    Play(e, 0.8);  // Slide holds the layer 0.16 x 250 = 40 pixels to the right
    ASSERT_NEAR(e.TestMotionDrive(e.previewClock).tx, 40.0, 1e-5);
    // With the layer 40 pixels to the right, layer x 130 was 90 at rest (mesh 0), 280 was 240
    // (mesh 1) and 165 was 125, in the gap.
    e.PickLiveChain(kPanX + 130, kPanY + 50);
    EXPECT_EQ(e.selectedMesh, 0);
    e.PickLiveChain(kPanX + 280, kPanY + 50);
    EXPECT_EQ(e.selectedMesh, 1);
    e.PickLiveChain(kPanX + 165, kPanY + 50);  // at rest the gap between the meshes
    EXPECT_EQ(e.selectedMesh, -1);
}

// [Presets]

TEST(EditorPreview, ApplyingAPreset)
{
    Editor e(LiveInput());
    Play(e, 0.2);
    const double start = e.liveChains.startTime;
    // A preset that changes values adds one undo entry, and simDynamics takes it without
    // restarting the simulation.
    const size_t steps = e.undoStack.size();
    e.ApplyPreset(1);
    EXPECT_EQ(e.statusText, "Cloth: Soft and heavy: drapes, folds, settles without bouncing. The sliders show its "
                            "values; moving one makes them Custom.");
    EXPECT_EQ(e.statusSeconds, 4.0);
    EXPECT_EQ(e.presetIndex, 1);
    EXPECT_EQ(e.undoStack.size(), steps + 1);
    EXPECT_EQ(e.dynamics.strength, 7.0);
    EXPECT_EQ(e.dynamics.gravityY, 14.0);
    EXPECT_EQ(e.dynamics.gravityX, 0.0);
    EXPECT_EQ(e.simDynamics.strength, 7.0);  // taken without a reset
    EXPECT_EQ(e.liveChains.startTime, start);

    // The same preset with its values again: nothing.
    e.statusText.clear();
    e.ApplyPreset(1);
    EXPECT_EQ(e.undoStack.size(), steps + 1);
    EXPECT_EQ(e.statusText, "");

    // Custom brings back the opening values whole.
    e.ApplyPreset(-3);
    EXPECT_EQ(e.presetIndex, 0);
    EXPECT_EQ(e.statusText, "Custom: your own values. OK applies them to Effect Controls.");
    EXPECT_EQ(e.dynamics, Pulled());
    e.ApplyPreset(99);
    EXPECT_EQ(e.presetIndex, 5);

    // Opened on Hair: no Custom values yet, and Hair keeps the opening values.
    Dynamics hair = Pulled();
    hair.strength = 33.0;
    RigRecipe recipe;
    recipe.mesh = GridMesh(8, 8, 25.0);
    // The fifth argument opens the editor on preset 2. Choosing Custom then changes nothing and
    // records no undo; preset 2 reports the opening values, while other presets keep their own,
    // e.g. strength 24 for preset 3.
    Editor h(MakeInput(TestImage{}, MakeRig(recipe), hair, 2));
    h.ApplyPreset(0);
    EXPECT_EQ(h.presetIndex, 2);
    EXPECT_TRUE(h.undoStack.empty());
    EXPECT_EQ(h.PresetDynamics(2), hair);
    EXPECT_EQ(h.PresetDynamics(3).strength, 24.0);
}

// [Replay]

TEST(EditorPreview, AScriptedSessionReplaysBitForBit)
{
    // Runs the same ticks, drags, turns, test motions and preset on two editors; equal final
    // vertices, pins and draw order show that the preview repeats exactly.
    auto session = [](Editor& e) {
        PlainView(e);
        Play(e, 0.3, 0.015);
        e.DragLayer(150, 150, false);
        for (int i = 1; i <= 10; ++i) {
            e.TurnLayer(150 + 7 * i, 150 - 3 * i);
            e.OnTimer(0.016);
        }
        // Each drag is ended by clearing dragKind directly before the next one begins.
        e.dragKind = kDragNone;
        e.DragLayer(300, 100, true);
        for (int i = 1; i <= 10; ++i) {
            e.TurnLayer(300 - 5 * i, 100 + 9 * i);
            e.OnTimer(0.017);
        }
        e.dragKind = kDragNone;
        e.SetTestMotion(true, kMotionWind);
        Play(e, 0.4, 0.013);
        e.ApplyPreset(2);
        e.SetTestMotion(true, kMotionShake);
        Play(e, 0.5, 0.02);
        // Test motion off, with -1 as the motion.
        e.SetTestMotion(false, -1);
        Play(e, 0.5, 0.011);
    };
    Editor a(LiveInput());
    Editor b(LiveInput());
    session(a);
    session(b);
    ASSERT_TRUE(a.livePoseValid);
    EXPECT_EQ(a.livePose.vertices, b.livePose.vertices);
    EXPECT_EQ(a.livePose.pins, b.livePose.pins);
    EXPECT_EQ(a.liveDrawOrder, b.liveDrawOrder);
}

} // namespace
} // namespace zub

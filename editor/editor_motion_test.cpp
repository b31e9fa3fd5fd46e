#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zub {
namespace {

using testing::GridInput;

constexpr double kPi = std::numbers::pi;

// GridInput(8): a 200 x 200 grid mesh; L = 200 for Slide and Shake.
const std::vector<Vec2> kChain = {{100, 20}, {100, 60}, {100, 100}};

void PlainView(Editor& e)
{
    e.zoom = 1.0;
    e.panX = e.panY = 0.0;
    e.uiScale = 1.0;
}

void Play(Editor& e, double seconds, double step = 0.015)
{
    for (double t = 0.0; t + 1e-12 < seconds; t += step)
        e.OnTimer(step);
}

bool IsIdentity(const Affine3& a) { return a == Affine3{}; }

// [Generated motions]

TEST(EditorMotion, SlideTable)
{
    Editor e(GridInput(8));
    e.testMotion = kMotionSlide;
    const double L = 200.0;
    struct Case {
        double t;
        double x;
    };
    const Case cases[] = {
        {-1.0, 0.0},        {0.0, 0.0},         {0.15, 0.0},        {0.36, 0.08 * L},      {0.57, 0.16 * L},
        {1.0, 0.16 * L},    {1.45, 0.16 * L},   {1.66, 0.08 * L},   {2.0, 0.0},            {2.6 + 0.36, 0.08 * L},
        {26.0 + 1.0, 0.16 * L},
    };
    for (const Case& c : cases) {
        Affine3 a = e.TestMotionDrive(c.t);
        EXPECT_NEAR(a.tx, c.x, 1e-9) << c.t;
        a.tx = 0.0;
        EXPECT_TRUE(IsIdentity(a)) << c.t;
    }
    // Without a mesh there is nothing to measure: the identity.
    e.points.clear();
    EXPECT_TRUE(IsIdentity(e.TestMotionDrive(1.0)));
}

TEST(EditorMotion, ShakeStaysInItsEnvelope)
{
    Editor e(GridInput(8));
    e.testMotion = kMotionShake;
    const double L = 200.0;
    const Vec2 centre{100, 100};
    for (int period = 0; period < 4; ++period)
        for (const double g : {0.0, 0.1, 0.19, 1.06, 1.5, 2.59}) {
            const double t = period * 2.6 + g;
            EXPECT_TRUE(IsIdentity(e.TestMotionDrive(t))) << t;
        }
    double largestAngle = 0.0;
    for (int period = 0; period < 4; ++period)
        for (double g = 0.2; g < 1.05; g += 0.0011) {
            const Affine3 a = e.TestMotionDrive(period * 2.6 + g);
            const double angle = std::atan2(a.m10, a.m00);
            largestAngle = std::max(largestAngle, std::abs(angle));
            EXPECT_LE(std::abs(angle), 0.06 + 1e-12);
            // The offset beside the turn about the centre.
            const double ox = a.tx - (centre.x - (a.m00 * centre.x + a.m01 * centre.y));
            const double oy = a.ty - (centre.y - (a.m10 * centre.x + a.m11 * centre.y));
            EXPECT_LE(std::abs(ox), 0.045 * L * 1.0 + 1e-9);
            EXPECT_LE(std::abs(oy), 0.045 * L * 0.8 + 1e-9);
        }
    EXPECT_GT(largestAngle, 0.05);
}

TEST(EditorMotion, WindAndUnderwaterBringTheirWaves)
{
    Editor e(GridInput(8));
    e.dynamics.windX = 5.0;
    e.dynamics.turbulence = 7.0;
    e.dynamics.randomSeed = 9;
    struct Case {
        int32_t motion;
        double amplitude, frequency, delay, falloff, offset;
    };
    for (const Case c : {Case{kMotionWind, 38, 1.1, 0.55, 60, 35}, Case{kMotionUnderwater, 34, 0.28, 1.6, 30, 60}}) {
        e.testMotion = c.motion;
        const Dynamics d = e.TestMotionForces();
        EXPECT_EQ(d.windX, 0.0);
        EXPECT_EQ(d.turbulence, 0.0);
        EXPECT_EQ(d.randomSeed, 9);
        EXPECT_EQ(d.waveAmplitude, c.amplitude);
        EXPECT_EQ(d.waveFrequency, c.frequency);
        EXPECT_EQ(d.waveDelay, c.delay);
        EXPECT_EQ(d.waveFalloff, c.falloff);
        EXPECT_EQ(d.waveOffset, c.offset);
    }
    for (const int32_t m : {kMotionDrag, kMotionSlide, kMotionShake}) {
        e.testMotion = m;
        EXPECT_EQ(e.TestMotionForces(), e.dynamics);
    }
}

// [The drag history]

TEST(EditorMotion, DragHistoryReplay)
{
    Editor e(GridInput(8));
    e.layerDrag = {0.5, 1, 2};
    EXPECT_EQ(e.DraggedTransformAt(3.0), (LayerPlace{0.5, 1, 2}));  // no history: where the layer is

    e.dragHistory = {{1.0, {0.1, 10, 20}}};
    for (const double t : {-5.0, 1.0, 7.0})
        EXPECT_EQ(e.DraggedTransformAt(t), (LayerPlace{0.1, 10, 20}));

    e.dragHistory = {{1.0, {0, 0, 0}}, {1.5, {1, 10, -20}}, {2.5, {1, 30, -20}}};
    struct Case {
        double t;
        LayerPlace place;
    };
    for (const Case c : {Case{0.0, {0, 0, 0}}, Case{1.125, {0.25, 2.5, -5}}, Case{1.5, {1, 10, -20}},
                         Case{2.0, {1, 20, -20}}, Case{9.0, {1, 30, -20}}}) {
        const LayerPlace p = e.DraggedTransformAt(c.t);
        EXPECT_NEAR(p.angle, c.place.angle, 1e-12) << c.t;
        EXPECT_NEAR(p.x, c.place.x, 1e-12) << c.t;
        EXPECT_NEAR(p.y, c.place.y, 1e-12) << c.t;
    }

    // Recording: the newest record is rewritten at the same time, and only
    // what is older than two seconds goes, two records at least staying.
    e.dragHistory.clear();
    for (int i = 0; i <= 20; ++i) {
        e.previewClock = i * 0.25;
        e.layerDrag = {0, double(i), 0};
        e.RecordLayerDrag();
        e.RecordLayerDrag();
    }
    EXPECT_EQ(e.dragHistory.back().place.x, 20.0);
    EXPECT_EQ(e.dragHistory.size(), 10u);  // 2.75 s .. 5 s
    EXPECT_EQ(e.dragHistory.front().time, 2.75);
    e.previewClock = 100.0;
    e.RecordLayerDrag();
    EXPECT_EQ(e.dragHistory.size(), 2u);
}

// [Dragging and turning]

TEST(EditorMotion, DraggingMovesTheLayerAndTheChainsFollow)
{
    Editor e(GridInput(8, {kChain}));
    PlainView(e);
    ASSERT_TRUE(e.live);
    e.DragLayer(150, 150, false);
    EXPECT_EQ(e.dragKind, kDragLayer);
    EXPECT_FALSE(e.turning);
    e.TurnLayer(190, 130);
    EXPECT_EQ(e.layerDrag, (LayerPlace{0, 40, -20}));
    EXPECT_TRUE(e.previewDue);
    Play(e, 0.1);
    const Affine3 a = e.TestMotionDrive(e.previewClock);
    EXPECT_EQ(a.tx, 40.0);
    EXPECT_EQ(a.ty, -20.0);
    // The root pin is shown where the layer put it.
    EXPECT_NEAR(e.livePose.pins[0].x, 140.0, 1e-6);
    EXPECT_NEAR(e.livePose.pins[0].y, 0.0, 1e-6);

    // At zoom 2 the offset is in layer pixels.
    e.zoom = 2.0;
    e.dragKind = kDragNone;
    e.DragLayer(100, 100, false);
    e.TurnLayer(120, 100);
    EXPECT_EQ(e.layerDrag, (LayerPlace{0, 50, -20}));
}

TEST(EditorMotion, TurningAboutTheRootPinAddsUpOverFullTurns)
{
    Editor e(GridInput(8, {{{20, 180}}, kChain}));
    PlainView(e);
    ASSERT_EQ(e.LayerDragPivot(), std::optional<Vec2>(Vec2{100, 20}));  // the first chain of two or more pins

    // Within 6 UI pixels of the pivot the drag moves.
    e.DragLayer(105, 20, true);
    EXPECT_FALSE(e.turning);
    e.dragKind = kDragNone;

    e.DragLayer(150, 20, true);
    ASSERT_TRUE(e.turning);
    const int32_t perTurn = 24;
    for (int32_t i = 1; i <= 3 * perTurn; ++i) {
        const double a = 2.0 * kPi * i / perTurn;
        e.TurnLayer(100 + 50 * std::cos(a), 20 + 50 * std::sin(a));
    }
    EXPECT_NEAR(e.layerDrag.angle, 6.0 * kPi, 1e-9);
    // The pivot pin stays where it was.
    const double c = std::cos(e.layerDrag.angle), s = std::sin(e.layerDrag.angle);
    EXPECT_NEAR(c * 100 - s * 20 + e.layerDrag.x, 100.0, 1e-9);
    EXPECT_NEAR(s * 100 + c * 20 + e.layerDrag.y, 20.0, 1e-9);
    // And back the other way through one and a half turns.
    for (int32_t i = 1; i <= perTurn * 3 / 2; ++i) {
        const double a = -2.0 * kPi * i / perTurn;
        e.TurnLayer(100 + 50 * std::cos(a), 20 + 50 * std::sin(a));
    }
    EXPECT_NEAR(e.layerDrag.angle, 3.0 * kPi, 1e-9);

    // No pin at all: the drag moves.
    Editor none(GridInput(8));
    EXPECT_EQ(none.LayerDragPivot(), std::nullopt);
}

TEST(EditorMotion, SlideOrShakeSwitchToDragWhenTheLayerIsDragged)
{
    Editor e(GridInput(8, {kChain}));
    PlainView(e);
    e.SetTestMotion(true, kMotionSlide);
    Play(e, 0.8);
    const double x = e.layerTransform.tx;
    ASSERT_GT(x, 30.0);
    e.DragLayer(150, 150, false);
    EXPECT_EQ(e.testMotion, kMotionDrag);
    // The drag takes over where Slide left the layer.
    EXPECT_EQ(e.layerDrag.x, x);
    EXPECT_EQ(e.grabState.x, x);
}

// [Putting the layer back]

TEST(EditorMotion, PutLayerBackEasesToExactlyZero)
{
    Editor e(GridInput(8, {kChain}));
    PlainView(e);
    e.DragLayer(150, 150, false);
    e.TurnLayer(190, 130);
    e.PutLayerBack();
    EXPECT_EQ(e.dragKind, kDragNone);  // the drag ended
    ASSERT_TRUE(e.easingBack);
    EXPECT_EQ(e.releasedState, (LayerPlace{0, 40, -20}));
    for (int i = 0; i < 9; ++i)
        e.OnTimer(0.025);  // 0.225 s: half way
    EXPECT_NEAR(e.layerDrag.x, 20.0, 1e-9);
    EXPECT_NEAR(e.layerDrag.y, -10.0, 1e-9);
    for (int i = 0; i < 8; ++i)
        e.OnTimer(0.025);
    EXPECT_TRUE(e.easingBack);
    Play(e, 0.05, 0.025);  // past 0.45 s
    EXPECT_FALSE(e.easingBack);
    EXPECT_EQ(e.layerDrag, LayerPlace{});

    // At rest, or in Slide: nothing.
    e.PutLayerBack();
    EXPECT_FALSE(e.easingBack);
    e.SetTestMotion(true, kMotionSlide);
    Play(e, 0.8);
    e.PutLayerBack();
    EXPECT_FALSE(e.easingBack);
}

// [Choosing the test motion]

TEST(EditorMotion, TestOnWithoutAUsableChainOnlyChoosesTheMotion)
{
    struct Case {
        std::vector<std::vector<Vec2>> chains;
        const char* text;
    };
    const Case cases[] = {
        {{}, "Create a chain first (Create Chain on the right), then the layer can swing."},
        {{{{20, 20}}}, "Create a chain first (Create Chain on the right), then the layer can swing."},
        {{kChain, {{20, 20}, {260, 20}}}, "Move the red pins onto the layer first (Edit Chain)."},
    };
    for (const Case& c : cases) {
        Editor e(GridInput(8));
        e.chains.clear();
        for (const std::vector<Vec2>& pins : c.chains)
            e.chains.push_back({pins, -1, e.nextId++, 0});
        e.SetTestMotion(true, kMotionWind);
        EXPECT_EQ(e.statusText, c.text);
        EXPECT_EQ(e.statusSeconds, 3.5);
        EXPECT_EQ(e.testMotion, kMotionWind);
        EXPECT_EQ(e.lastTestMotion, kMotionWind);
        EXPECT_FALSE(e.live);
    }
}

TEST(EditorMotion, TestOnStartsTheLastMotionAndTestOffStopsIt)
{
    Editor e(GridInput(8, {kChain}));
    PlainView(e);
    EXPECT_EQ(e.lastTestMotion, kMotionSlide);
    e.SetTestMotion(true, -1);  // the test button: the last motion
    EXPECT_EQ(e.testMotion, kMotionSlide);
    EXPECT_EQ(e.previewClock, 0.0);
    Play(e, 0.8);
    const double x = e.layerTransform.tx;

    // Off after Slide: Drag takes over the slid layer and eases it back.
    e.SetTestMotion(false, -1);
    EXPECT_EQ(e.testMotion, kMotionDrag);
    EXPECT_TRUE(e.live);
    EXPECT_TRUE(e.easingBack);
    EXPECT_EQ(e.releasedState.x, x);
    Play(e, 0.5);
    EXPECT_EQ(e.layerDrag, LayerPlace{});

    // Off after Wind: the layer stays where it was dragged, and the waves go.
    e.DragLayer(150, 150, false);
    e.TurnLayer(170, 150);
    e.dragKind = kDragNone;
    e.SetTestMotion(true, kMotionWind);
    EXPECT_EQ(e.lastTestMotion, kMotionWind);
    Play(e, 0.3);
    e.SetTestMotion(false, -1);
    EXPECT_EQ(e.testMotion, kMotionDrag);
    EXPECT_FALSE(e.easingBack);
    EXPECT_EQ(e.layerDrag, (LayerPlace{0, 20, 0}));
    EXPECT_EQ(e.TestMotionForces().waveAmplitude, e.dynamics.waveAmplitude);

    // The Drag chip switches without putting the layer back.
    e.SetTestMotion(true, kMotionShake);
    Play(e, 0.5);
    e.SetTestMotion(true, kMotionDrag);
    EXPECT_EQ(e.testMotion, kMotionDrag);
    EXPECT_FALSE(e.easingBack);
    EXPECT_EQ(e.lastTestMotion, kMotionShake);
}

TEST(EditorMotion, ClosingIgnoresTheTestChips)
{
    Editor e(GridInput(8, {kChain}));
    e.closeResult = kClosedCancel;
    e.SetTestMotion(true, kMotionShake);
    EXPECT_EQ(e.testMotion, kMotionDrag);
}

} // namespace
} // namespace zub

/*
 * Checks weight painting against an Editor built from test rigs: entering and leaving Paint
 * Weights, the default brush size, a stroke's falloff and per-stroke reach, dab spacing,
 * hidden-mesh masking, Smooth, Reset, the summary text, transfer of painted weights through
 * retraces, and the number formatters. Most tests turn the mode on through Brush and then call
 * BeginStroke, StrokeTo and EndStroke in that order. StrokeTo and EndStroke do nothing unless
 * BeginStroke has set the stroke drag. WeightAt finds weights by exact coordinates, so every probe
 * must name a grid point.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::GridInput;
using testing::GridMesh;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;

// GridInput(8): a 200 x 200 layer, points every 25 pixels. For the brush a
// finer grid: points every 5 pixels over 200 x 200.
EditorInput FineInput()
{
    RigRecipe recipe;
    recipe.mesh = GridMesh(40, 40, 5.0);
    return MakeInput(TestImage{}, MakeRig(recipe));
}

float WeightAt(const Editor& e, Vec2 p)
{
    // Coordinates are compared exactly. Multiples of 5 are exact in float, so a probe must name a
    // grid point, not a point near one.
    for (size_t i = 0; i < e.points.size(); i += 2)
        if (e.points[i] == float(p.x) && e.points[i + 1] == float(p.y))
            return e.weights[i / 2];
    // A miss records a failure and returns -1. No real weight can equal it, because weights are
    // clamped to 0..1, so the caller's EXPECT fails as well.
    ADD_FAILURE() << "no point at " << p.x << ", " << p.y;
    return -1.0f;
}

// Paint Weights on with a 100-pixel brush (radius 50) toward `value`.
void Brush(Editor& e, double value, double strength)
{
    // The mode goes on first. SetPaintWeights fills brushSize with a default only while it is 0 or
    // less, and the assignments after it override whatever it chose.
    e.SetPaintWeights(true);
    e.brushSize = 100.0;
    e.weightValue = value;
    e.brushStrength = strength;
}

// [Mode]

TEST(EditorWeights, PaintWeightsNeedsAMesh)
{
    Editor bare(MakeInput(TestImage{}));
    bare.SetPaintWeights(true);
    // With no triangles the mode refuses, and the only effect is the status text and its duration.
    EXPECT_FALSE(bare.paintWeights);
    EXPECT_EQ(bare.statusText, "Paint Weights needs a mesh: Create Mesh draws one or traces the layer (Auto Trace).");
    EXPECT_EQ(bare.statusSeconds, 4.0);

    Editor e(GridInput(8, {{{20, 20}, {40, 40}}}));
    e.SelectChain(0);
    // A chain is selected first to show that entering the mode clears selectedChain.
    e.SetPaintWeights(true);
    EXPECT_TRUE(e.paintWeights);
    EXPECT_EQ(e.selectedChain, -1);
    EXPECT_EQ(e.brushSize, 24.0);  // 200 * 0.12
    EXPECT_EQ(e.statusText,
              "Paint Weights: paint where the layer should move less. 0% holds it still, 100% swings fully.");
    e.SetPaintWeights(false);
    EXPECT_FALSE(e.paintWeights);
    // Leaving without painting reports the same text WeightsSummary returns when nothing is below
    // kPaintedWeightBelow.
    EXPECT_EQ(e.statusText, "No weights painted: every point moves fully.");

    // Leaving after painting reports it, by whether the layer can swing.
    e.SetPaintWeights(true);
    e.weightValue = 0.0;
    e.BeginStroke(100, 100, kBrushPaint, kButtonLeft);
    e.SetPaintWeights(false);  // leaving during a stroke keeps it
    EXPECT_EQ(e.dragKind, kDragNone);
    // A non-null weightSrc shows that the interrupted stroke was committed rather than rolled
    // back.
    EXPECT_NE(e.weightSrc, nullptr);
    EXPECT_EQ(e.statusText, "Weights painted: drag the layer to see the held parts move less.");
    e.chains[0].pins[1] = {500, 500};
    e.SetPaintWeights(true);
    e.SetPaintWeights(false);
    EXPECT_EQ(e.statusText, "Weights painted.");
}

TEST(EditorWeights, DefaultBrushSize)
{
    struct Case {
        const char* name;
        std::vector<float> points;
        double size;
    };
    // Each size comes from the box of the raw points. 1000 x 400 gives round(1000 * 0.12) = 120.
    // 50 x 30 gives 6, which is raised to the minimum of 8. 10 x 500 uses the taller side and
    // gives 60. 30000 gives 3600, which is cut to 2000. No points, or a box with no width, falls
    // back to 24.
    const Case cases[] = {
        {"1000_by_400", {0, 0, 1000, 400}, 120.0},
        {"50_by_30", {10, 10, 60, 40}, 8.0},
        {"tall", {0, 0, 10, 500}, 60.0},
        {"huge", {0, 0, 30000, 5}, 2000.0},
        {"no_points", {}, 24.0},
        {"no_width", {5, 0, 5, 100}, 24.0},
    };
    for (const Case& c : cases) {
        Editor e(MakeInput(TestImage{}));
        e.points = c.points;
        EXPECT_EQ(e.DefaultBrushSize(), c.size) << c.name;
    }
}

// [Strokes]

TEST(EditorWeights, FullStrengthPaintsTheCoreAndFallsOff)
{
    Editor e(FineInput());
    Brush(e, 0.0, 1.0);
    e.BeginStroke(100, 100, kBrushPaint, kButtonLeft);
    EXPECT_EQ(e.dragKind, kDragStroke);
    // BeginStroke makes the first dab itself, so the weights change before any StrokeTo.
    EXPECT_EQ(WeightAt(e, {100, 100}), 0.0f);
    EXPECT_EQ(WeightAt(e, {115, 100}), 0.0f);  // 0.3 r
    // t = 0.6: u = 3/7, falloff (1 - u^2)^2.
    const double u = 0.3 / 0.7;
    EXPECT_FLOAT_EQ(WeightAt(e, {130, 100}), float(1.0 - (1 - u * u) * (1 - u * u)));
    EXPECT_EQ(WeightAt(e, {150, 100}), 1.0f);  // the rim
    // BrushDab pushes the single undo step only on the first dab of the stroke that changes
    // something.
    EXPECT_EQ(e.undoStack.size(), 1u);

    // Over to (125, 100) in two dabs and back: the same ground adds nothing.
    e.StrokeTo(125, 100);
    const std::vector<float> there = e.weights;
    // The step is a quarter of the 50 radius, so 12.5. Dabs land at 112.5 and 125, then come back
    // at 112.5 and 100. Each point's strength there equals the reach already recorded, and
    // BrushDab skips any a <= strokeReach.
    e.StrokeTo(100, 100);
    EXPECT_EQ(e.weights, there);
    EXPECT_EQ(e.undoStack.size(), 1u);
    e.EndStroke(true);
    EXPECT_EQ(e.dragKind, kDragNone);
    ASSERT_NE(e.weightSrc, nullptr);
    // CommitWeights copies the points, triangles and weights into the new source, so its weights
    // match the live ones.
    EXPECT_EQ(e.weightSrc->weights, e.weights);
    EXPECT_EQ(e.BuildRig().weights.size(), e.weights.size());
}

TEST(EditorWeights, HalfStrengthBuildsUpOverStrokes)
{
    Editor e(FineInput());
    Brush(e, 0.0, 0.5);
    // Each stroke starts from its own backup: 1 + (0 - 1) * 0.5 = 0.5, then 0.5 + (0 - 0.5) * 0.5
    // = 0.25. The extra dabs inside one stroke cannot go further, because the reach holds a at
    // 0.5.
    for (const float want : {0.5f, 0.25f}) {
        e.BeginStroke(100, 100, kBrushPaint, kButtonLeft);
        e.StrokeTo(104, 100);
        e.StrokeTo(100, 100);
        e.EndStroke(true);
        EXPECT_EQ(WeightAt(e, {100, 100}), want);
    }
    // Each kept stroke that changed weights leaves one undo step.
    EXPECT_EQ(e.undoStack.size(), 2u);

    // The right button paints back toward 1, whatever the Weight.
    e.brushStrength = 1.0;
    // Restore aims at 1 from the backup: 0.25 + (1 - 0.25) * 1 = 1.
    e.BeginStroke(100, 100, kBrushRestore, kButtonRight);
    e.EndStroke(true);
    EXPECT_EQ(WeightAt(e, {100, 100}), 1.0f);
    EXPECT_EQ(e.strokeButton, kButtonRight);
}

TEST(EditorWeights, ShiftStrokeSmooths)
{
    Editor e(FineInput());
    Brush(e, 0.0, 1.0);
    // The radius is max(2, 4) * 0.5 = 2, so only the centre point lies strictly inside. Its
    // neighbours are 5 away.
    e.brushSize = 4.0;  // one point
    e.BeginStroke(100, 100, kBrushPaint, kButtonLeft);
    e.EndStroke(true);
    ASSERT_EQ(WeightAt(e, {100, 100}), 0.0f);
    e.brushSize = 100.0;
    // Smoothing reads the current weights of the adjacency and ignores the reach, so repeated dabs
    // keep moving a point.
    e.BeginStroke(100, 100, kBrushSmooth, kButtonLeft);
    // w + a (mean - w) / 2 with a = 1 and every neighbour at 1.
    EXPECT_EQ(WeightAt(e, {100, 100}), 0.5f);
    // The 20-pixel move makes one dab, at 112.5. The centre point is 12.5 from it, t = 0.25, still
    // inside the full-strength core.
    e.StrokeTo(100, 120);  // smoothing dabs add up
    EXPECT_GT(WeightAt(e, {100, 100}), 0.5f);
    e.EndStroke(true);
}

TEST(EditorWeights, EscRestoresTheStrokeAndWithdrawsItsStep)
{
    Editor e(FineInput());
    Brush(e, 0.0, 1.0);
    const std::vector<float> before = e.weights;
    e.BeginStroke(100, 100, kBrushPaint, kButtonLeft);
    // EndStroke(false) copies strokeBackup back and drops the undo step that the first change
    // pushed.
    e.StrokeTo(160, 100);
    ASSERT_EQ(e.undoStack.size(), 1u);
    e.EndStroke(false);
    EXPECT_EQ(e.weights, before);
    EXPECT_TRUE(e.undoStack.empty());
    EXPECT_TRUE(e.paintWeights);
    EXPECT_EQ(e.weightSrc, nullptr);

    // A stroke that changes nothing leaves no step and no new source.
    e.BeginStroke(500, 500, kBrushPaint, kButtonLeft);
    e.EndStroke(true);
    EXPECT_TRUE(e.undoStack.empty());
    EXPECT_EQ(e.weightSrc, nullptr);
}

TEST(EditorWeights, StrokeStepsAreAQuarterRadiusAtMost4096APointerMove)
{
    Editor e(FineInput());
    Brush(e, 0.0, 1.0);
    e.brushSize = 2.0;  // step max(0.5 / zoom, 0.25) = 0.5 at zoom 1
    e.BeginStroke(0, 0, kBrushPaint, kButtonLeft);
    e.StrokeTo(0.4, 0);  // shorter than a step: nothing moves
    EXPECT_EQ(e.lastDab, (Vec2{0, 0}));
    // 1.3 is 2.6 steps. floor gives 2, so lastDab moves to 1.0 and the remaining 0.3 waits for the
    // next move.
    e.StrokeTo(1.3, 0);
    EXPECT_EQ(e.lastDab, (Vec2{1.0, 0}));
    // About 200,000 steps are wanted, but the dabs are capped at 4096, so lastDab ends 2048 past
    // 1.0 and not at the pointer.
    e.StrokeTo(100000, 0);
    EXPECT_EQ(e.lastDab, (Vec2{1.0 + 4096 * 0.5, 0}));
    // A non-finite target returns before anything moves.
    e.StrokeTo(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(e.lastDab.x, 1.0 + 4096 * 0.5);
    e.EndStroke(true);

    e.zoom = 0.25;  // half a window pixel is now 2 layer pixels
    e.BeginStroke(0, 0, kBrushPaint, kButtonLeft);
    // The step is now max(0.5 / 0.25, 2 * 0.5 * 0.25) = 2, so a 3-pixel move makes one dab and
    // keeps 1 for later.
    e.StrokeTo(3, 0);
    EXPECT_EQ(e.lastDab, (Vec2{2, 0}));
    e.EndStroke(true);
}

TEST(EditorWeights, HiddenMeshesAreNotPaintedButAreReset)
{
    RigRecipe recipe;
    // Two separate rectangles give two meshes. Once the second is hidden, strokes skip its points
    // through Masked.
    recipe.rings = {RectRing(0, 0, 100, 100), RectRing(120, 0, 220, 100)};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    ASSERT_EQ(e.meshes.size(), 2u);
    e.SetMeshVisible(1, false);
    Brush(e, 0.0, 1.0);
    // The radius is 500. Every point of the visible rectangle is at most about 121 from (110, 50),
    // so t is under 0.3, inside the core, and each of those points goes to exactly 0.
    e.brushSize = 1000.0;
    e.BeginStroke(110, 50, kBrushPaint, kButtonLeft);
    e.EndStroke(true);
    for (size_t i = 0; i < e.weights.size(); ++i)
        EXPECT_EQ(e.weights[i], e.pointMesh[i] == 1 ? 1.0f : 0.0f) << i;

    // Smooth leaves the hidden mesh alone too; Reset does not.
    e.weights.assign(e.weights.size(), 0.0f);
    // Every seventh weight set to 1 over a field of 0 gives Smooth something to move.
    for (size_t i = 0; i < e.weights.size(); i += 7)
        e.weights[i] = 1.0f;
    const std::vector<float> rough = e.weights;
    e.SmoothWeights();
    const std::vector<float> smoothed = e.weights;
    for (size_t i = 0; i < e.weights.size(); ++i)
        if (e.pointMesh[i] == 1) {
            EXPECT_EQ(e.weights[i], rough[i]) << i;
        }
    EXPECT_NE(smoothed, rough);
    // Reset fills every weight, hidden ones included. With nothing below the threshold,
    // CommitWeights stores a null source.
    e.ResetWeights();
    EXPECT_EQ(e.weights, std::vector<float>(e.weights.size(), 1.0f));
    EXPECT_EQ(e.statusText, "Weights reset: every point moves fully again (Ctrl+Z brings them back).");
    EXPECT_EQ(e.statusSeconds, 3.5);
    EXPECT_EQ(e.weightSrc, nullptr);
    EXPECT_TRUE(e.BuildRig().weights.empty());
    // Undo restores the weights that PushUndo saved just before the fill.
    e.Undo();
    EXPECT_EQ(e.weights, smoothed);
}

TEST(EditorWeights, PointsOfNoMeshArePainted)
{
    Editor e(FineInput());
    Brush(e, 0.0, 1.0);
    e.SetMeshVisible(0, false);
    // Every point is marked as belonging to no mesh (-1), which Masked never hides. Point 0 names
    // mesh 7, past the mask's size, so it is painted too. Point 1 names the hidden mesh 0 and
    // stays at 1.
    e.pointMesh.assign(e.pointMesh.size(), -1);
    e.pointMesh[0] = 7;  // a mesh past the mask
    e.pointMesh[1] = 0;  // the hidden mesh
    e.BeginStroke(0, 0, kBrushPaint, kButtonLeft);
    EXPECT_EQ(WeightAt(e, {0, 0}), 0.0f);
    EXPECT_EQ(WeightAt(e, {5, 0}), 1.0f);
    EXPECT_EQ(WeightAt(e, {10, 0}), 0.0f);
    e.EndStroke(true);
}

// [Smooth, Reset and the summary]

TEST(EditorWeights, SmoothAndResetMessages)
{
    Editor e(FineInput());
    // Fresh weights are all 1, so both commands stop at their status text.
    e.SmoothWeights();
    EXPECT_EQ(e.statusText, "Nothing is painted yet: drag on the mesh to paint weights first.");
    EXPECT_EQ(e.statusSeconds, 3.0);
    e.ResetWeights();
    EXPECT_EQ(e.statusText, "No weights are painted: every point already moves fully.");
    EXPECT_EQ(e.statusSeconds, 3.0);
    e.weights[5] = 0.9995f;  // not painted
    e.SmoothWeights();
    EXPECT_EQ(e.statusText, "Nothing is painted yet: drag on the mesh to paint weights first.");
    EXPECT_TRUE(e.undoStack.empty());

    e.weights[5] = 0.5f;
    e.SmoothWeights();
    EXPECT_EQ(e.statusText, "Weights smoothed (press again for more; Ctrl+Z undoes it).");
    EXPECT_EQ(e.statusSeconds, 3.0);
    // Point 5 rises toward its neighbours' mean, while its neighbour, point 6, drops below 1.
    EXPECT_GT(e.weights[5], 0.5f);
    EXPECT_LT(e.weights[6], 1.0f);
    EXPECT_EQ(e.undoStack.size(), 1u);
    ASSERT_NE(e.weightSrc, nullptr);

    // Every weight at 0 is as smooth as it gets.
    e.weights.assign(e.weights.size(), 0.0f);
    e.SmoothWeights();
    EXPECT_EQ(e.statusText, "The weights are as smooth as they get.");
    EXPECT_EQ(e.statusSeconds, 2.5);
    // No change means no PushUndo, so only the earlier step remains.
    EXPECT_EQ(e.undoStack.size(), 1u);
}

TEST(EditorWeights, Summary)
{
    Editor e(MakeInput(TestImage{}));
    EXPECT_EQ(WeightsSummary(e), "No weights painted: every point moves fully.");
    e.weights.assign(5000, 1.0f);
    // Every fourth weight of the first 4936 becomes 0.5, which makes 1234 painted. Index 8 is
    // already among them. Index 9 is NaN, which the < test never counts.
    for (size_t i = 0; i < 1234; ++i)
        e.weights[i * 4] = 0.5f;
    e.weights[8] = 0.25f;
    e.weights[9] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(WeightsSummary(e), "1,234 of 5,000 points painted \xC2\xB7 lowest 25%");
    e.weights[8] = 0.125f;  // 12.5 rounds away from zero
    EXPECT_EQ(WeightsSummary(e), "1,234 of 5,000 points painted \xC2\xB7 lowest 13%");
}

// [Following the mesh]

TEST(EditorWeights, RetracesTransferFromThePaintedMesh)
{
    Editor e(MakeInput(testing::DiscImage()));
    Brush(e, 0.0, 1.0);
    e.BeginStroke(200, 150, kBrushPaint, kButtonLeft);
    e.EndStroke(true);
    e.LeaveMode();
    const std::shared_ptr<const WeightSrc> painted = e.weightSrc;
    ASSERT_NE(painted, nullptr);

    // Every retrace keeps the same weightSrc object. Weights for the 400 trace therefore come from
    // the painted mesh both times and match exactly.
    e.Retrace(400, 3.0, 0.5);
    const std::vector<float> first = e.weights;
    EXPECT_EQ(e.weightSrc, painted);
    e.Retrace(900, 3.0, 0.5);
    e.Retrace(400, 3.0, 0.5);
    EXPECT_EQ(e.weightSrc, painted);
    EXPECT_EQ(e.weights, first);  // not a transfer of a transfer
    EXPECT_FALSE(std::isnan(e.weights[0]));

    // Undo brings the painted mesh back with its own weights.
    while (!e.undoStack.empty())
        e.Undo();
    EXPECT_EQ(e.weightSrc, nullptr);
    EXPECT_FALSE(e.HasPaintedWeights());
}

// [Number texts]

TEST(EditorFormat, Numbers)
{
    struct Case {
        double x;
        int32_t decimals;
        const char* text;
    };
    // The cases show trailing zeros dropped, a result that rounds to zero printed without a sign,
    // and halves rounded away from zero.
    const Case cases[] = {
        {90, 1, "90"},       {0.05, 2, "0.05"},   {-0.04, 1, "0"},    {1.5, 0, "2"},
        {12.375, 2, "12.38"}, {-3.25, 2, "-3.25"}, {100, 0, "100"},    {0.1, 3, "0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.x, c.decimals), c.text) << c.x;

    struct Thousands {
        int64_t n;
        const char* text;
    };
    // INT64_MIN is the one value whose magnitude has no positive int64.
    const Thousands groups[] = {
        {8000, "8,000"}, {1234567, "1,234,567"}, {999, "999"}, {0, "0"}, {-1234, "-1,234"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Thousands& c : groups)
        EXPECT_EQ(FormatThousands(c.n), c.text);
}

} // namespace
} // namespace zub

// The editor's drawing that fills bands of rows on worker threads; this
// program also runs under ThreadSanitizer.
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

using testing::DiscImage;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::SamePixels;

// The posed layer and the heat map of one swung rig, drawn under a clip of
// 700 rows (ten bands of 70 on sixteen processors).
Canvas Draw(Editor& e, int32_t processors)
{
    SetLogicalProcessorCountForTests(processors);
    Canvas c;
    c.Resize(1280, 800);
    c.Clear(0);
    c.PushClip(200, 40, 800, 700);
    e.DrawLiveLayer(c);
    e.DrawWeights(c);
    c.PopClip();
    SetLogicalProcessorCountForTests(0);
    return c;
}

TEST(EditorBands, BandedFillsEqualOneCall)
{
    RigRecipe recipe;
    recipe.rings = {RectRing(100, 50, 300, 250)};
    recipe.chains = {{{200, 70}, {200, 160}, {200, 230}}};
    Editor e(MakeInput(DiscImage(), MakeRig(recipe)));
    e.SetViewSize(1280, 800, 1.0);
    e.zoom = 3.0;
    e.panX = 0.0;
    e.panY = -100.0;
    e.OnTimer(0.1);
    e.DragLayer(600, 400, false);
    e.TurnLayer(680, 420);
    e.OnTimer(0.05);
    ASSERT_NE(e.LivePose(), nullptr);
    e.weights.assign(e.points.size() / 2, 1.0f);
    for (size_t i = 0; i < e.weights.size(); i += 2)
        e.weights[i] = float(i % 5) / 4.0f;

    SetLogicalProcessorCountForTests(16);
    ASSERT_EQ(RowBands(40, 740).size(), 10u);
    const Canvas banded = Draw(e, 16);
    const Canvas single = Draw(e, 1);
    EXPECT_TRUE(SamePixels(banded, single));
    size_t drawn = 0;
    for (const uint32_t p : single.ownPixels)
        drawn += p != 0;
    EXPECT_GT(drawn, 100000u);
}

} // namespace
} // namespace zub

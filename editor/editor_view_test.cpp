#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zub {
namespace {

using testing::GridInput;
using testing::MakeImage;
using testing::MakeInput;
using testing::TestImage;

TestImage Opaque(int32_t w, int32_t h)
{
    TestImage image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255)};
    return image;
}

// [Image pyramid]

TEST(EditorView, MipLevelByScale)
{
    Editor e(MakeInput(Opaque(1000, 1000)));
    struct Case {
        double scale;
        int32_t level;
    };
    for (const Case c : {Case{1.0, 0}, Case{0.5, 1}, Case{0.3, 1}, Case{0.25, 2}, Case{0.001, 9}, Case{1e-9, 9},
                         Case{0.0, 0}, Case{-1.0, 0}, Case{NAN, 0}, Case{INFINITY, 0}}) {
        EXPECT_EQ(e.LayerMipLevel(c.scale), c.level) << c.scale;
    }
    ASSERT_EQ(e.mipLevels.size(), 10u);
    EXPECT_TRUE(e.mipLevels[0].pixels.empty());
    EXPECT_EQ(e.mipLevels[1].width, 500);
    EXPECT_EQ(e.mipLevels[9].width, 2);  // 1000 halved, rounding up, nine times

    Editor none(MakeInput(TestImage{}));
    EXPECT_EQ(none.LayerMipLevel(0.01), 0);
    EXPECT_TRUE(none.mipLevels.empty());
}

TEST(EditorView, OddLevelsFadeAtTheirLastRowAndColumn)
{
    Editor e(MakeInput(Opaque(3, 3)));
    ASSERT_EQ(e.LayerMipLevel(0.5), 1);
    const MipLevel& m = e.mipLevels[1];
    ASSERT_EQ(m.width, 2);
    ASSERT_EQ(m.height, 2);
    // Four, two, two and one real samples of 255, each sum + 2 over four.
    EXPECT_EQ(m.pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(m.pixels[1], 0x80808080u);
    EXPECT_EQ(m.pixels[2], 0x80808080u);
    EXPECT_EQ(m.pixels[3], 0x40404040u);
}

// [Row bands]

TEST(EditorView, RowBandsFollowRowsAndProcessors)
{
    struct Case {
        int32_t processors;
        int32_t top, bottom;
        std::vector<std::pair<int32_t, int32_t>> bands;
    };
    const std::pair<int32_t, int32_t> all{-2147483647, 2147483647};
    const Case cases[] = {
        {8, 0, 63, {all}},
        {8, 10, 74, {all}},
        {1, 0, 1000, {all}},
        {4, 0, 1000, {{0, 250}, {250, 500}, {500, 750}, {750, 1000}}},
        {4, 100, 230, {{100, 165}, {165, 230}}},
        {8, 5, 5, {all}},
        {8, 9, 2, {all}},
    };
    for (const Case& c : cases) {
        SetLogicalProcessorCountForTests(c.processors);
        EXPECT_EQ(RowBands(c.top, c.bottom), c.bands) << c.processors << " " << c.top << " " << c.bottom;
    }
    SetLogicalProcessorCountForTests(32);
    const auto bands = RowBands(0, 10000);
    ASSERT_EQ(bands.size(), 16u);
    EXPECT_EQ(bands.front(), (std::pair<int32_t, int32_t>{0, 625}));
    EXPECT_EQ(bands.back().second, 10000);
    SetLogicalProcessorCountForTests(0);
    EXPECT_GE(LogicalProcessorCount(), 1);
}

// [Heat map]

TEST(EditorView, HeatMapRampAndSampling)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    e.zoom = 2.0;
    e.panX = 300;
    e.panY = 100;
    Canvas c;
    c.Resize(1280, 800);
    struct Case {
        float weight;
        uint32_t texel;
    };
    // Weight 0: blue (36, 110, 255) at 0.7; weight 1: orange (255, 130, 34) at 0.16.
    for (const Case k : {Case{0.0f, 0xB3194DB3}, Case{1.0f, 0x29291505}, Case{-0.5f, 0xB3194DB3}}) {
        e.weights.assign(e.points.size() / 2, k.weight);
        c.Clear(0);
        e.DrawWeights(c);
        // Inside a cell's lower triangle, away from every line.
        EXPECT_EQ(PixelAt(c, 300 + 2 * 30, 100 + 2 * 45), k.texel) << k.weight;
    }
    EXPECT_EQ(e.weightRamp.size(), 512u);
    EXPECT_EQ(e.weightRamp[0], 0xB3194DB3u);
    EXPECT_EQ(e.weightRamp[256 + 255], 0x29291505u);
    // Half way: purple at about 0.43.
    const uint32_t mid = e.weightRamp[128];
    EXPECT_EQ(mid >> 24, 109u);
    EXPECT_GT((mid >> 16) & 0xff, (mid >> 8) & 0xff);
    EXPECT_GT(mid & 0xff, (mid >> 8) & 0xff);

    // Weights that do not match the points draw nothing.
    e.weights.pop_back();
    c.Clear(0);
    e.DrawWeights(c);
    EXPECT_EQ(PixelAt(c, 360, 190), 0u);
}

// [Shapes]

TEST(EditorView, BoneShape)
{
    Editor e(GridInput(4));
    Canvas c;
    c.Resize(200, 100);
    c.Clear(0);
    e.DrawBone(c, 20, 50, 20.4, 50.2, 0xffffffff, 0xff000000, 1.0);  // 0.5 long or less: nothing
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(PixelAt(c, x, y), 0u);
    e.DrawBone(c, 20, 50, 180, 50, 0xff0000ff, 0xff000000, 1.0);
    // Widest near the root: 6.5 wide a side at the shoulder, 16 along; the
    // outline ring lies outside it; a tail behind the root; a sharp tip.
    EXPECT_EQ(PixelAt(c, 36, 50 + 5), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(c, 36, 50 - 6), 0xFFFF0000u);
    EXPECT_GT(PixelAt(c, 36, 50 + 7) >> 24, 0u);
    EXPECT_EQ(PixelAt(c, 36, 50 + 7) & 0xffffff, 0u);
    EXPECT_NE(PixelAt(c, 16, 50), 0u);
    EXPECT_EQ(PixelAt(c, 170, 46), 0u);
    // The centre line: white at a quarter of the fill's alpha over it.
    EXPECT_NE(PixelAt(c, 100, 50), 0xFFFF0000u);
}

TEST(EditorView, HiddenMeshesHideTheStaticWireframe)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    Canvas c;
    c.Resize(1280, 800);
    c.Clear(0);
    e.DrawMeshWire(c, false);
    auto drawn = [&] {
        for (const uint32_t p : c.ownPixels)
            if (p != 0)
                return true;
        return false;
    };
    EXPECT_TRUE(drawn());
    e.SetMeshVisible(0, false);
    c.Clear(0);
    e.DrawMeshWire(c, false);
    EXPECT_FALSE(drawn());
}

} // namespace
} // namespace zub

/*
 * Tests the editor's model: how opening an Editor from an EditorInput reduces the layer's pixels
 * to an alpha grid, clamps the stored rig's values, and falls back to a traced mesh or a default
 * rig, and how BuildRig writes the edited state back as a Rig. Each test builds its input with the
 * shared helpers (MakeImage, MakeRig, MakeInput), then reads the Editor's public fields directly
 * or calls its methods. Table-driven tests use SCOPED_TRACE, so a failure names its case. The
 * BuildRig tests round-trip the rig through EncodeRig and DecodeRig, or check that the built rig
 * still passes Validate.
 */
#include "editor/editor.h"
#include "rig/rig_format.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::EditorDriver;
using testing::GridMesh;
using testing::MakeImage;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;

// This is the traceError the editor reports when the image's size and byte count cannot be read as
// pixels. It is compared exactly, so it must match the editor's text word for word.
const char* const kNoPixels = "The layer's pixels could not be read on this frame.";

// A 100 x 100 layer meshed as a 4 x 4 grid of 25-pixel cells.
RigRecipe GridRig()
{
    // Only a mesh is set here: no rings, chains or joints, which later tests add to the recipe
    // themselves.
    RigRecipe recipe;
    recipe.mesh = GridMesh(4, 4, 25.0);
    return recipe;
}

// [Alpha grid]

struct GridCase {
    const char* name;
    int32_t width, height;
    // The pixel scale is multiplied by the reduction factor to give the expected alphaCellSize.
    double pixelScale;
    int32_t gridWidth, gridHeight;
    double cellSize;
};

TEST(EditorImage, AlphaGridReducesByPowersOfTwo)
{
    // Each case gives the image size and pixel scale, then the expected grid size and cell size.
    // For example, 4096 wide reduced by 2 gives 2048 columns and a cell of 2.0. 8193 tall reduced
    // by 4 gives ceil(8193 / 4) = 2049 rows, ceil(3 / 4) = 1 column and a cell of 4.0.
    const GridCase cases[] = {
        {"4096_wide", 4096, 100, 1.0, 2048, 50, 2.0},
        {"4097_wide_rounds_up", 4097, 100, 1.0, 2049, 50, 2.0},
        {"2048_square_kept", 2048, 2048, 0.5, 2048, 2048, 0.5},
        {"8193_tall", 3, 8193, 1.0, 1, 2049, 4.0},
        {"one_pixel", 1, 1, 3.0, 1, 1, 3.0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInput input = MakeInput(MakeImage(c.width, c.height));
        input.pixelScale = c.pixelScale;
        // The last pixel is the only one drawn: its cell keeps its alpha.
        input.imagePixels[input.imagePixels.size() - 4] = 77;
        const Editor e(input);
        EXPECT_EQ(e.alphaGrid.width, c.gridWidth);
        EXPECT_EQ(e.alphaGrid.height, c.gridHeight);
        EXPECT_EQ(e.alphaCellSize, c.cellSize);
        // This is an ASSERT because back() below needs a grid of the expected, non-empty size.
        ASSERT_EQ(e.alphaGrid.alpha.size(), size_t(c.gridWidth) * size_t(c.gridHeight));
        EXPECT_EQ(e.alphaGrid.alpha.back(), 77);
        EXPECT_EQ(e.layerImage.size(), size_t(c.width) * size_t(c.height));
        // layerImage keeps one 32-bit value per source pixel, without reduction, with alpha in its
        // top byte.
        EXPECT_EQ(e.layerImage.back() >> 24, 77u);
    }
}

TEST(EditorImage, CellKeepsTheLargestAlphaOfItsPixels)
{
    TestImage image = MakeImage(4100, 2);  // J = 4: cells of 4 x 4 pixels
    // The lambda returns a reference to byte 0 of pixel (x, y), the byte the editor reads as
    // alpha.
    auto alpha = [&](int x, int y) -> uint8_t& { return image.pixels[(size_t(y) * 4100 + size_t(x)) * 4]; };
    alpha(4, 0) = 10;
    alpha(7, 1) = 200;
    alpha(8, 1) = 30;
    const Editor e(MakeInput(image));
    ASSERT_EQ(e.alphaGrid.width, 1025);
    ASSERT_EQ(e.alphaGrid.height, 1);
    // With 4-pixel cells, x = 4 and x = 7 both fall in cell 1, which keeps max(10, 200) = 200. x =
    // 8 starts cell 2 with 30, and cell 0 has no drawn pixel.
    EXPECT_EQ(e.alphaGrid.alpha[0], 0);
    EXPECT_EQ(e.alphaGrid.alpha[1], 200);
    EXPECT_EQ(e.alphaGrid.alpha[2], 30);
}

TEST(EditorImage, UnreadableImageOpensWithoutPixels)
{
    struct Case {
        const char* name;
        int32_t width, height;
        size_t bytes;
    };
    // Each case is a size and byte count the editor must reject. A 10 x 10 image needs 400 bytes,
    // and a row of 600000000 four-byte pixels is 2.4e9 bytes, past the int range.
    const Case cases[] = {
        {"one_byte_short", 10, 10, 399},
        {"zero_width", 0, 10, 400},
        {"negative_height", 10, -1, 400},
        {"row_wider_than_an_int", 600000000, 1, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInput input;
        input.imageWidth = c.width;
        input.imageHeight = c.height;
        input.imagePixels.assign(c.bytes, 255);
        // Rejecting the image clears it from input as well as from the derived fields, so no
        // half-read size survives.
        const Editor bare(input);
        EXPECT_EQ(bare.input.imageWidth, 0);
        EXPECT_EQ(bare.input.imageHeight, 0);
        EXPECT_TRUE(bare.input.imagePixels.empty());
        EXPECT_TRUE(bare.layerImage.empty());
        EXPECT_EQ(bare.alphaGrid.width, 0);
        EXPECT_TRUE(bare.triangles.empty());
        EXPECT_EQ(bare.traceError, kNoPixels);

        // With a mesh in the rig everything stays editable.
        input.rig = MakeRig(GridRig());
        const Editor meshed(input);
        // A 4 x 4 grid has 16 cells of two triangles each: 32 triangles of three indices. No trace
        // error is set because no trace was needed.
        EXPECT_EQ(meshed.triangles.size(), 32u * 3u);
        EXPECT_EQ(meshed.traceError, "");
    }
}

// [Opening values]

TEST(EditorOpening, OutOfRangeValuesAreClamped)
{
    struct Case {
        const char* name;
        int32_t triangles;
        float expansion, detail;
        int32_t preset;
        int32_t wantTriangles;
        double wantExpansion, wantDetail;
        int32_t wantPreset;
        bool wantCustom;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Read each row as given triangles, expansion, detail and preset, then the expected values.
    // The rows show ranges of 100 to 8000 triangles, 0 to 40 expansion, 0 to 1 detail and presets
    // 0 to 5, with NaN giving 3.0 and 0.5. In these rows hasCustomDynamics is true exactly where
    // the clamped preset is 0.
    const Case cases[] = {
        {"low", 50, -1.0f, -0.2f, -3, 100, 0.0, 0.0, 0, true},
        {"high", 9000, 55.0f, 1.5f, 7, 8000, 40.0, 1.0, 5, false},
        {"in_range", 2500, 7.5f, 0.25f, 2, 2500, 7.5, 0.25, 2, false},
        {"not_numbers", 100, nan, nan, 0, 100, 3.0, 0.5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigRecipe recipe = GridRig();
        recipe.targetTriangles = c.triangles;
        recipe.expansion = c.expansion;
        recipe.outlineDetail = c.detail;
        const Editor e(MakeInput(TestImage{}, MakeRig(recipe), {}, c.preset));
        EXPECT_EQ(e.targetTriangles, c.wantTriangles);
        EXPECT_EQ(e.expansion, c.wantExpansion);
        EXPECT_EQ(e.outlineDetail, c.wantDetail);
        EXPECT_EQ(e.presetIndex, c.wantPreset);
        // The clamped preset is written back into input too, not only into the editor's own field.
        EXPECT_EQ(e.input.presetIndex, c.wantPreset);
        EXPECT_EQ(e.hasCustomDynamics, c.wantCustom);
    }
}

TEST(EditorOpening, RigWithoutTrianglesIsTracedWithTheEditorsDefaults)
{
    // This rig has no mesh, so its stored trace settings are not used. The expected 100, 3.0 and
    // 0.5 are the editor's own, while the given dynamics are kept as both dynamics and
    // customDynamics.
    Rig rig;
    rig.targetTriangles = 900;
    rig.expansion = 12.0f;
    rig.outlineDetail = 0.9f;
    Dynamics dynamics;
    dynamics.damping = 42.0;
    const Editor e(MakeInput(testing::DiscImage(), rig, dynamics, 3));
    ASSERT_FALSE(e.triangles.empty());
    EXPECT_EQ(e.targetTriangles, 100);
    EXPECT_EQ(e.expansion, 3.0);
    EXPECT_EQ(e.outlineDetail, 0.5);
    EXPECT_FALSE(e.handEdited);
    EXPECT_EQ(e.traceError, "");
    EXPECT_EQ(e.outlines.size(), 1u);
    EXPECT_EQ(e.outlineIds.size(), 1u);
    EXPECT_EQ(e.dynamics, dynamics);
    EXPECT_EQ(e.customDynamics, dynamics);
    // The trace covers the disc (radius 100 about (200, 150)) grown by 3.
    float lo = 1e9f, hi = -1e9f;
    // points holds x and y in turn, so stepping by two reads only x. The disc spans 200 ± 103,
    // giving 97 and 303, with 2 pixels of slack for the trace.
    for (size_t i = 0; i < e.points.size(); i += 2) {
        lo = std::min(lo, e.points[i]);
        hi = std::max(hi, e.points[i]);
    }
    EXPECT_NEAR(lo, 97.0f, 2.0f);
    EXPECT_NEAR(hi, 303.0f, 2.0f);

    // A layer with nothing visible opens without a mesh and says why.
    const Editor empty(MakeInput(MakeImage(50, 50), rig));
    EXPECT_TRUE(empty.triangles.empty());
    EXPECT_EQ(empty.traceError, "The layer has no visible pixels on this frame.");
}

TEST(EditorOpening, DamagedRigsOpenAsTheDefaultRig)
{
    const Rig good = MakeRig(GridRig());
    struct Case {
        const char* name;
        Rig rig;
    };
    std::vector<Case> cases;
    // Each case starts from the valid grid rig plus two pins in one chain, so it differs from a
    // valid rig only by its one damage. The loop asserts that this damage makes Validate fail.
    auto add = [&](const char* name, auto damage) {
        Rig r = good;
        r.pins = {{10, 10, 0, 1, 0, 0}, {20, 10, 0, 1, 0, 0}};
        r.chains = {{0, 2}};
        damage(r);
        cases.push_back({name, r});
    };
    add("chain_past_the_pins", [](Rig& r) { r.chains[0].pinCount = 40; });
    add("chain_before_the_pins", [](Rig& r) { r.chains[0].firstPin = -5; });
    add("triangle_index_out_of_range", [](Rig& r) { r.triangles[7] = 1000; });
    add("negative_triangle_index", [](Rig& r) { r.triangles[0] = -1; });
    add("pin_bound_past_the_triangles", [](Rig& r) { r.pins[1].triangle = 999; });
    add("joint_names_a_missing_chain", [](Rig& r) { r.joints = {{0, 3}}; });
    add("weights_do_not_match", [](Rig& r) { r.weights = {0.5f}; });
    add("odd_vertex_list", [](Rig& r) { r.vertices.push_back(1.0f); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.rig.Validate());
        // A rejected rig is dropped entirely: the disc is traced as if no rig were given,
        // input.rig is reset to a default Rig, and the message stays for 9 seconds.
        const Editor e(MakeInput(testing::DiscImage(), c.rig));
        EXPECT_TRUE(e.chains.empty());
        EXPECT_FALSE(e.triangles.empty());  // the opening trace ran
        EXPECT_EQ(e.input.rig, Rig{});
        EXPECT_EQ(e.statusText,
                  "The stored rig could not be read, so the editor starts without it. Cancel keeps the stored rig.");
        EXPECT_EQ(e.statusSeconds, 9.0);
    }
}

TEST(EditorOpening, NeedsAnimationOnlyWhileAMessageCountsDown)
{
    Editor e(MakeInput(TestImage{}, MakeRig(GridRig())));
    EXPECT_FALSE(e.NeedsAnimation());
    // TakeRedraw reports and clears the pending redraw. Construction leaves one pending, so the
    // second call finds none.
    EXPECT_TRUE(e.TakeRedraw());
    EXPECT_FALSE(e.TakeRedraw());
    e.SetStatus("Nothing to undo.", 2.5);
    EXPECT_TRUE(e.NeedsAnimation());
    EXPECT_TRUE(e.TakeRedraw());
    // A duration of zero shows the message without a countdown, so no animation is needed.
    e.SetStatus("A message that stays", 0.0);
    EXPECT_FALSE(e.NeedsAnimation());
}

// [BuildRig]

// A valid hand-drawn rig with weights on the byte steps, a joint and an anchor.
Rig HandDrawnRig()
{
    RigRecipe recipe;
    recipe.rings = {RectRing(0, 0, 120, 80), RectRing(40, 25, 70, 50)};
    recipe.targetTriangles = 150;
    recipe.expansion = 5.0f;
    recipe.outlineDetail = 0.25f;
    // Three chains: two of three pins, joined by the joint below, and a third of one pin, which
    // the editor treats as an anchor.
    recipe.chains = {{{10, 10}, {10, 40}, {12, 70}}, {{100, 10}, {100, 40}, {14, 71}}, {{90, 70}}};
    recipe.joints = {{0, 1}};
    Rig rig = MakeRig(recipe);
    for (size_t i = 0; i < rig.vertices.size() / 2; ++i)
        rig.weights.push_back(float(i * 37 % 256) / 255.0f);
    return rig;
}

TEST(EditorBuildRig, RoundTripsAHandDrawnRig)
{
    const Rig rig = HandDrawnRig();
    ASSERT_TRUE(rig.Validate());
    EditorInput input = MakeInput(MakeImage(120, 80), rig);
    // placementFlag comes back as centred = 1, and the layer size is copied into the built rig.
    // Expected therefore differs from rig in just these three fields.
    input.placementFlag = 1;
    input.layerWidth = 1920;
    input.layerHeight = 1080;
    const Editor e(input);
    EXPECT_TRUE(e.handEdited);
    EXPECT_NE(e.weightSrc, nullptr);

    Rig expected = rig;
    expected.centred = 1;
    expected.layerWidth = 1920;
    expected.layerHeight = 1080;
    const std::vector<uint8_t> bytes = EncodeRig(e.BuildRig());
    Rig back;
    ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back, expected);
    // Every built chain comes from the stored chain of the same index.
    EXPECT_EQ(e.ChainSourceIndices(), (std::vector<int32_t>{0, 1, 2}));
}

TEST(EditorBuildRig, TracedMeshStoresNoRings)
{
    const Editor e(MakeInput(testing::DiscImage()));
    ASSERT_FALSE(e.outlines.empty());
    // The built rig holds no rings for a traced mesh, even though the editor keeps its outlines.
    EXPECT_TRUE(e.BuildRig().outlineRings.empty());
}

TEST(EditorBuildRig, WeightsAreStoredOnByteSteps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float weight;   // the weight of point 0; every other point is 1
        float stored;   // -1: the rig keeps no weights
    };
    // Traced: 0.5 × 255 = 127.5 rounds to 128, 0.998 × 255 = 254.49 rounds to 254, and 0.999 × 255
    // = 254.75 rounds to 255, a full weight. When every point is full the rig keeps no weights,
    // and NaN counts as full.
    const Case cases[] = {
        {"half", 0.5f, 128.0f / 255.0f},
        {"almost_zero", 0.001f, 0.0f},
        {"below_zero", -0.2f, 0.0f},
        {"painted_threshold", 0.998f, 254.0f / 255.0f},
        {"not_painted", 0.999f, -1.0f},
        {"not_a_number", nan, -1.0f},
    };
    // This Editor is not const because the loop rewrites weights before each BuildRig.
    Editor e(MakeInput(TestImage{}, MakeRig(GridRig())));
    const size_t count = e.points.size() / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.weights.assign(count, 1.0f);
        e.weights[0] = c.weight;
        const Rig rig = e.BuildRig();
        if (c.stored < 0.0f) {
            EXPECT_TRUE(rig.weights.empty());
            continue;
        }
        ASSERT_EQ(rig.weights.size(), count);
        EXPECT_EQ(rig.weights[0], c.stored);
        EXPECT_EQ(rig.weights[1], 1.0f);
    }
    // A painted point with weights of the wrong count writes none.
    e.weights.assign(count + 1, 0.25f);
    EXPECT_TRUE(e.BuildRig().weights.empty());
    // NaN among painted points moves fully, and the rig stays valid.
    e.weights.assign(count, 0.25f);
    e.weights[3] = nan;
    const Rig mixed = e.BuildRig();
    ASSERT_EQ(mixed.weights.size(), count);
    EXPECT_EQ(mixed.weights[3], 1.0f);
    EXPECT_TRUE(mixed.Validate());
}

TEST(EditorBuildRig, PinsOffTheMeshAreLeftOut)
{
    RigRecipe recipe = GridRig();
    recipe.chains = {{{10, 10}, {30, 10}, {50, 10}}, {{10, 60}, {30, 60}}, {{60, 80}, {80, 80}}, {{90, 90}}};
    recipe.joints = {{1, 2}};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    ASSERT_EQ(e.chains.size(), 4u);
    e.chains[0].pins[1] = {150, 10};                    // one pin off: the chain keeps two
    e.chains[1].pins = {{-5, 60}, {-20, 60}};           // every pin off: the chain goes
    // One pin off in chain 0 and two in chain 1 make three.
    EXPECT_EQ(e.CountPinsOffMesh(), 3);
    EXPECT_FALSE(e.AllPinsOnMesh());
    EXPECT_FALSE(e.IsOnMesh(150, 10));
    // A point on the far corner of the 100 x 100 mesh counts as on it.
    EXPECT_TRUE(e.IsOnMesh(100, 100));

    const Rig rig = e.BuildRig();
    ASSERT_TRUE(rig.Validate());
    ASSERT_EQ(rig.chains.size(), 3u);
    EXPECT_EQ(rig.chains[0].pinCount, 2);
    EXPECT_EQ(rig.pins[1].x, 50.0f);
    EXPECT_TRUE(rig.joints.empty());  // its partner left the rig
    // Each built chain names the editor chain it came from. Chain 1 left the rig, so the map skips
    // it.
    EXPECT_EQ(e.ChainSourceIndices(), (std::vector<int32_t>{0, 2, 3}));
}

TEST(EditorBuildRig, JoinsNeedTwoChainsOfTwoPinsInTheRig)
{
    RigRecipe recipe = GridRig();
    recipe.chains = {{{10, 10}, {30, 30}}, {{60, 10}, {30, 31}}, {{80, 80}, {90, 90}}, {{10, 90}, {20, 90}}};
    recipe.joints = {{0, 1}, {2, 3}};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    // The stored joint between chains 2 and 3 is loaded as a link by id between the two editor
    // chains.
    ASSERT_EQ(e.chains[2].joinedTo, e.chains[3].id);
    EXPECT_EQ(e.BuildRig().joints, (std::vector<ChainJoint>{{0, 1}, {2, 3}}));

    // Chain 3 keeps one pin on the mesh: an anchor in the rig, so no joint.
    e.chains[3].pins[1] = {200, 200};
    EXPECT_EQ(e.BuildRig().joints, (std::vector<ChainJoint>{{0, 1}}));
}

TEST(EditorBuildRig, ChainIndexMapFollowsTheSources)
{
    RigRecipe recipe = GridRig();
    recipe.chains = {{{10, 10}, {30, 10}}, {{50, 50}}, {{70, 70}, {90, 90}}};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    e.chains.erase(e.chains.begin() + 1);
    // The inserted chain has no source in the stored rig, so its map entry is -1. nextId++ gives
    // it a fresh id.
    e.chains.insert(e.chains.begin() + 1, EditorChain{{{40, 40}, {60, 40}}, -1, e.nextId++, 0});
    EXPECT_EQ(e.ChainSourceIndices(), (std::vector<int32_t>{0, -1, 2}));
    EXPECT_EQ(e.BuildRig().chains.size(), 3u);
    EXPECT_TRUE(e.AllPinsOnMesh());
}

TEST(EditorBuildRig, AllPinsOnMeshNeedsAChainOfTwoPins)
{
    RigRecipe recipe = GridRig();
    recipe.chains = {{{10, 10}}, {{50, 50}}};
    Editor e(MakeInput(TestImage{}, MakeRig(recipe)));
    EXPECT_FALSE(e.AllPinsOnMesh());  // anchors only
    e.chains[0].pins.push_back({20, 20});
    EXPECT_TRUE(e.AllPinsOnMesh());
    // With the triangles gone, no pin can be on the mesh.
    e.triangles.clear();
    EXPECT_FALSE(e.AllPinsOnMesh());
}

// [Harness]

TEST(EditorDriver, OpensAtTheViewSizeAndTakesRedraws)
{
    EditorDriver d(MakeInput(testing::DiscImage()));
    // Opening requests one redraw, and Bytes matches the encoding of the rig that BuildRig gives.
    EXPECT_EQ(d.redraws, 1);
    EXPECT_EQ(d.Bytes(), EncodeRig(d.editor.BuildRig()));
}

} // namespace
} // namespace zub

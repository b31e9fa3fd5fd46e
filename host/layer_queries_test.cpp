/*
 * Checks the layer queries against the test host: the space each layer type and switch gives, the
 * composition and time read, and the defaults and fallbacks when suites, entries or calls fail. It
 * also checks how AffineFromMatrix4 tells and remembers the matrix layout, including from many
 * threads, LayerToWorldAffine at a composition time, and the ids and LayerByIndex over a
 * five-layer composition. Tests that convert matrices call ForgetMatrixLayout at the end, since
 * the remembered layout is process-wide.
 */
#include "host/layer_queries.h"

#include "testhost/host_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <thread>
#include <vector>

namespace zub {
namespace {

using testhost::HostTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

AEGP_LayerSuite15* Layers(testhost::Host& host)
{
    return host.Suite<AEGP_LayerSuite15>(kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
}
AEGP_PFInterfaceSuite1* PfInterface(testhost::Host& host)
{
    return host.Suite<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
}

// Every field must equal the value a default-built LayerContext holds.
void ExpectDefaults(const LayerContext& c)
{
    EXPECT_EQ(c.layer, nullptr);
    EXPECT_EQ(c.space, kSpaceLayer);
    EXPECT_EQ(c.is3D, 0);
    EXPECT_EQ(c.frameDuration, 1.0 / 30.0);
    EXPECT_EQ(c.compTime.value, 0);
    EXPECT_EQ(c.compTime.scale, 1u);
    EXPECT_EQ(c.compWidth, 0);
    EXPECT_EQ(c.compHeight, 0);
    EXPECT_EQ(c.valid, 0);
}

// The suite is copied before removal and added back, so later checks in the same test still find
// it.
template <class Suite>
void ExpectDefaultsWithout(testhost::Host& host, const char* name, int32_t version)
{
    const Suite copy = *host.Suite<Suite>(name, version);
    host.RemoveSuite(name, version);
    ExpectDefaults(QueryLayerContext(&host.in_data));
    host.AddSuite(name, version, copy);
}

using LayerContextTest = HostTest;

TEST_F(LayerContextTest, SpaceFromTypeAndSwitches)
{
    // C and D are short for the collapse and 3D switches.
    const AEGP_LayerFlags C = AEGP_LayerFlag_COLLAPSE, D = AEGP_LayerFlag_LAYER_IS_3D;
    const struct {
        AEGP_ObjectType type;
        AEGP_LayerFlags flags;
        int32_t space;
    } rows[] = {
        {AEGP_ObjectType_AV, 0, kSpaceLayer},     {AEGP_ObjectType_AV, C, kSpaceComp},
        {AEGP_ObjectType_TEXT, 0, kSpaceComp},    {AEGP_ObjectType_VECTOR, 0, kSpaceComp},
        {AEGP_ObjectType_TEXT, D, kSpaceCentred}, {AEGP_ObjectType_VECTOR, D | C, kSpaceCentred},
        {AEGP_ObjectType_AV, D | C, kSpaceLayer}, {AEGP_ObjectType_CAMERA, D, kSpaceLayer},
    };
    // The 3D bit follows the flags alone, whatever the type.
    for (const auto& row : rows) {
        host.layer.Type(row.type).Flags(row.flags);
        const LayerContext c = QueryLayerContext(&host.in_data);
        EXPECT_EQ(c.space, row.space) << row.type << " " << row.flags;
        EXPECT_EQ(c.is3D, (row.flags & D) ? 1 : 0);
        EXPECT_EQ(c.valid, 1);
    }
    // A type or flags the host cannot give count as "none".
    host.layer.Type(AEGP_ObjectType_TEXT).Flags(C);
    host.FailCall("AEGP_GetLayerObjectType", 1, 1);
    host.FailCall("AEGP_GetLayerFlags", 2, 1);
    EXPECT_EQ(QueryLayerContext(&host.in_data).space, kSpaceComp) << "collapsed";
    EXPECT_EQ(QueryLayerContext(&host.in_data).space, kSpaceComp) << "text";
    // With both entries null, type and flags are none, so the layer is in layer space.
    Layers(host)->AEGP_GetLayerFlags = nullptr;
    Layers(host)->AEGP_GetLayerObjectType = nullptr;
    EXPECT_EQ(QueryLayerContext(&host.in_data).space, kSpaceLayer);
}

TEST_F(LayerContextTest, ReadsTheCompositionAndTime)
{
    // 1001/24000 is a non-integer frame rate, and the duration must keep that exact ratio.
    host.comp.frameDuration = {1001, 24000};
    host.comp.width = 640;
    host.comp.height = 360;
    host.in_data.current_time = 48;
    host.in_data.time_scale = 24;
    // Effect time 48/24 is 2 seconds; with the host's 0.5 second offset comp time is 2.5 seconds,
    // 60 at scale 24.
    host.effectToCompSeconds = 0.5;
    const LayerContext c = QueryLayerContext(&host.in_data);
    // The test host's layer handle is the address of its layer record.
    EXPECT_EQ(c.layer, reinterpret_cast<AEGP_LayerH>(&host.layer));
    EXPECT_EQ(c.frameDuration, 1001.0 / 24000.0);
    EXPECT_EQ(c.compWidth, 640);
    EXPECT_EQ(c.compHeight, 360);
    EXPECT_EQ(c.compTime.value, 60);
    EXPECT_EQ(c.compTime.scale, 24u);
    EXPECT_EQ(c.valid, 1);
}

TEST_F(LayerContextTest, DefaultsWhereTheHostGivesNothing)
{
    // Each missing suite, and a failing or null effect layer: all defaults.
    ExpectDefaultsWithout<AEGP_PFInterfaceSuite1>(host, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    ExpectDefaultsWithout<AEGP_LayerSuite15>(host, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    ExpectDefaultsWithout<AEGP_CompSuite25>(host, kAEGPCompSuite, kAEGPCompSuiteVersion25);
    // Any nonzero error from AEGP_GetEffectLayer gives the defaults.
    host.FailCall("AEGP_GetEffectLayer", 1, 7);
    ExpectDefaults(QueryLayerContext(&host.in_data));
    // A call that succeeds yet gives a null layer also gives the defaults.
    PfInterface(host)->AEGP_GetEffectLayer = [](PF_ProgPtr, AEGP_LayerH* layer) -> A_Err {
        *layer = nullptr;
        return 0;
    };
    ExpectDefaults(QueryLayerContext(&host.in_data));
    EXPECT_EQ(QueryLayerContext(nullptr).valid, 0);
}

TEST_F(LayerContextTest, FallbacksForTheCompositionAndTime)
{
    host.comp.width = 640;
    host.comp.height = 360;
    host.in_data.current_time = 7;
    // A zero time_scale is set so the time fallback below has to count it as 1.
    host.in_data.time_scale = 0;

    // Frame duration: unreadable, 0 or of scale 0 keeps 1/30.
    host.FailCall("AEGP_GetCompFrameDuration", 1, 1);
    EXPECT_EQ(QueryLayerContext(&host.in_data).frameDuration, 1.0 / 30.0);
    // A zero duration, a negative one and one of scale 0 all keep 1/30.
    for (const A_Time d : {A_Time{0, 30}, A_Time{-1, 30}, A_Time{1, 0}}) {
        host.comp.frameDuration = d;
        EXPECT_EQ(QueryLayerContext(&host.in_data).frameDuration, 1.0 / 30.0);
    }

    // Size: kept only when both sides are above 0; no item, no size.
    for (const auto& [w, h, kept] : {std::tuple{640, 0, false}, std::tuple{0, 360, false}, std::tuple{-5, 9, false},
                                     std::tuple{1, 1, true}}) {
        host.comp.width = w;
        host.comp.height = h;
        const LayerContext c = QueryLayerContext(&host.in_data);
        EXPECT_EQ(c.compWidth, kept ? w : 0);
        EXPECT_EQ(c.compHeight, kept ? h : 0);
    }
    // Only the next call fails, so the following check runs with the Item suite removed instead.
    host.FailCall("AEGP_GetItemFromComp", 1, 1);
    EXPECT_EQ(QueryLayerContext(&host.in_data).compWidth, 0);
    host.RemoveSuite(kAEGPItemSuite, kAEGPItemSuiteVersion14);
    EXPECT_EQ(QueryLayerContext(&host.in_data).compWidth, 0);
    // The failing parent comp also skips the composition reads, but the context stays valid.
    host.FailCall("AEGP_GetLayerParentComp", 1, 1);
    EXPECT_EQ(QueryLayerContext(&host.in_data).valid, 1) << "a layer without a comp is still found";

    // Time: a failing conversion or one of scale 0 gives in_data's time, a
    // zero scale counted as 1.
    host.FailCall("AEGP_ConvertEffectToCompTime", 1, 1);
    LayerContext c = QueryLayerContext(&host.in_data);
    EXPECT_EQ(c.compTime.value, 7);
    EXPECT_EQ(c.compTime.scale, 1u);
    host.in_data.time_scale = 25;
    // The conversion succeeds yet gives scale 0, which must not be used.
    PfInterface(host)->AEGP_ConvertEffectToCompTime = [](PF_ProgPtr, A_long, A_u_long, A_Time* t) -> A_Err {
        *t = {99, 0};
        return 0;
    };
    c = QueryLayerContext(&host.in_data);
    EXPECT_EQ(c.compTime.value, 7);
    EXPECT_EQ(c.compTime.scale, 25u);
    // With no conversion entry the fallback keeps in_data's scale of 25.
    PfInterface(host)->AEGP_ConvertEffectToCompTime = nullptr;
    EXPECT_EQ(QueryLayerContext(&host.in_data).compTime.scale, 25u);
}

// ---- the host's matrices ----

A_Matrix4 Matrix(std::initializer_list<double> values)
{
    // Fills rows in order from the 16 values given.
    A_Matrix4 m{};
    auto it = values.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.mat[r][c] = *it++;
    return m;
}

// A linear part (rotation and scale) with no symmetry, so a transposition shows.
const Affine3 kLinear{1, 2, 0, -3, 4, 0, 0, 0, 5, 0, 0, 0};

A_Matrix4 RowLayout(double tx, double ty, double tz)
{
    const Affine3& a = kLinear;
    // Row layout stores the transpose of kLinear, with the translation in the fourth row.
    return Matrix({a.m00, a.m10, a.m20, 0, a.m01, a.m11, a.m21, 0, a.m02, a.m12, a.m22, 0, tx, ty, tz, 1});
}

A_Matrix4 ColumnLayout(double tx, double ty, double tz)
{
    const Affine3& a = kLinear;
    // Column layout stores kLinear as it is, with the translation in the fourth column.
    return Matrix({a.m00, a.m01, a.m02, tx, a.m10, a.m11, a.m12, ty, a.m20, a.m21, a.m22, tz, 0, 0, 0, 1});
}

Affine3 WithTranslation(double tx, double ty, double tz)
{
    Affine3 a = kLinear;
    a.tx = tx;
    a.ty = ty;
    a.tz = tz;
    return a;
}

TEST(AffineFromMatrix4, BothLayoutsAndTheRememberedOne)
{
    // The order matters: each matrix that shows its layout changes how the next plain one is read.
    ForgetMatrixLayout();
    // No translation before any telling matrix: row layout.
    EXPECT_EQ(AffineFromMatrix4(RowLayout(0, 0, 0)), kLinear);
    // A translation in the fourth column tells columns, and that layout is remembered.
    EXPECT_EQ(AffineFromMatrix4(ColumnLayout(5, -6, 7)), WithTranslation(5, -6, 7));
    // Now a matrix without translation is read as columns.
    EXPECT_EQ(AffineFromMatrix4(ColumnLayout(0, 0, 0)), kLinear);
    // A plain row-layout matrix is now read as columns, so its linear part comes out transposed.
    EXPECT_NE(AffineFromMatrix4(RowLayout(0, 0, 0)), kLinear);
    EXPECT_EQ(AffineFromMatrix4(RowLayout(5, -6, 7)), WithTranslation(5, -6, 7));
    EXPECT_EQ(AffineFromMatrix4(RowLayout(0, 0, 0)), kLinear);
    // Translation in both places is ambiguous: the remembered layout (rows).
    A_Matrix4 both = RowLayout(1, 2, 3);
    // sRow is 6 and sCol 4, both above the thresholds, so the remembered rows decide and the 4 is
    // ignored.
    both.mat[0][3] = 4;
    EXPECT_EQ(AffineFromMatrix4(both), WithTranslation(1, 2, 3));
    // A tiny translation (1e-10) is below the telling threshold both ways.
    EXPECT_EQ(AffineFromMatrix4(ColumnLayout(1e-10, 0, 0)).tx, 0.0);
    ForgetMatrixLayout();
}

TEST(AffineFromMatrix4, NonFiniteGivesTheIdentity)
{
    // Only the twelve entries the row layout reads are changed; an infinity in the fourth row
    // still tells rows, since it is above 1e-9.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            A_Matrix4 m = RowLayout(1, 2, 3);
            m.mat[r][c] = r == 1 ? kNaN : std::numeric_limits<double>::infinity();
            EXPECT_EQ(AffineFromMatrix4(m), Affine3{}) << r << "," << c;
        }
    }
    ForgetMatrixLayout();
}

// Render threads convert at once: each call decides its own layout, and
// matrices that show theirs convert right whatever the others store.
TEST(AffineFromMatrix4, ManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                // v runs from 1 to 7, never 0, so every translated matrix shows its layout.
                const double v = 1 + (i + t) % 7;
                const bool rows = (i + t) % 2 == 0;
                // Rows and columns alternate across iterations and threads, so the remembered
                // layout keeps changing under the other threads.
                const Affine3 a = AffineFromMatrix4(rows ? RowLayout(v, -v, 0) : ColumnLayout(v, -v, 0));
                wrong[size_t(t)] += a == WithTranslation(v, -v, 0) ? 0 : 1;
                const Affine3 plain = AffineFromMatrix4(RowLayout(0, 0, 0));
                // A plain matrix may be read either way, so only entries a transposition leaves
                // alone are checked: tx, m00 and m22.
                wrong[size_t(t)] += plain.tx == 0 && plain.m00 == 1 && plain.m22 == 5 ? 0 : 1;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    ForgetMatrixLayout();
}

using LayerToWorldTest = HostTest;

TEST_F(LayerToWorldTest, AtTheCompTimeAndUntouchedOnFailure)
{
    // compTime 45/30 is 1.5 seconds, so the expected translation x is 15.
    host.layer.Moving([](double t) { return testhost::Translation(10 * t, 20, 0); });
    const LayerContext c = QueryLayerContext(&host.in_data);
    Affine3 out;
    ASSERT_TRUE(LayerToWorldAffine(&host.in_data, c.layer, A_Time{45, 30}, out));
    EXPECT_EQ(out, (Affine3{1, 0, 0, 0, 1, 0, 0, 0, 1, 15, 20, 0}));

    // A marker unlike the identity shows that a failing call leaves out untouched.
    const Affine3 marker{2, 0, 0, 0, 2, 0, 0, 0, 2, 9, 9, 9};
    out = marker;
    EXPECT_FALSE(LayerToWorldAffine(&host.in_data, nullptr, A_Time{0, 1}, out));
    host.FailCall("AEGP_GetLayerToWorldXform", 1, 1);
    EXPECT_FALSE(LayerToWorldAffine(&host.in_data, c.layer, A_Time{0, 1}, out));
    Layers(host)->AEGP_GetLayerToWorldXform = nullptr;
    EXPECT_FALSE(LayerToWorldAffine(&host.in_data, c.layer, A_Time{0, 1}, out));
    host.RemoveSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    EXPECT_FALSE(LayerToWorldAffine(&host.in_data, c.layer, A_Time{0, 1}, out));
    EXPECT_EQ(out, marker);
    ForgetMatrixLayout();
}

// ---- ids and layers by index ----

class LayerIdsTest : public HostTest {
protected:
    // Layers 1 to 5 from the top; the effect's layer is the third.
    void SetUp() override
    {
        host.comp.itemId = 77;
        host.layer.id = 30;
        host.comp.AddLayerOnTop(20);
        host.comp.AddLayerOnTop(10);
        host.comp.AddLayer(40);
        host.comp.AddLayer(50);
        context = QueryLayerContext(&host.in_data);
        ids = QueryLayerIds(&host.in_data, context);
    }
    // A layer's handle is the address of the test host's record at that 0-based index.
    AEGP_LayerH Handle(int index0) { return reinterpret_cast<AEGP_LayerH>(&host.comp.layers[size_t(index0)]); }

    LayerContext context;
    LayerIds ids;
};

TEST_F(LayerIdsTest, IdsOfTheEffectsLayer)
{
    EXPECT_TRUE(ids.ok);
    EXPECT_EQ(ids.comp, reinterpret_cast<AEGP_CompH>(&host.comp));
    EXPECT_EQ(ids.compItemId, 77);
    EXPECT_EQ(ids.layerId, 30);
    // The effect's layer is third from the top, 2 when counted from 0.
    EXPECT_EQ(ids.layerIndex, 2);
    EXPECT_EQ(LayerIdOf(&host.in_data, context), 30u);

    // Layer id and index are optional; comp and item id are not.
    host.FailCall("AEGP_GetLayerIndex", 1, 1);
    host.FailCall("AEGP_GetLayerID", 1, 1);
    LayerIds partial = QueryLayerIds(&host.in_data, context);
    EXPECT_TRUE(partial.ok);
    EXPECT_EQ(partial.layerIndex, -1);
    EXPECT_EQ(partial.layerId, 0);
    // Each of these calls failing once makes the ids not ok.
    for (const char* call : {"AEGP_GetLayerParentComp", "AEGP_GetItemFromComp", "AEGP_GetItemID"}) {
        host.FailCall(call, 1, 1);
        EXPECT_FALSE(QueryLayerIds(&host.in_data, context).ok) << call;
    }
    host.RemoveSuite(kAEGPItemSuite, kAEGPItemSuiteVersion14);
    EXPECT_FALSE(QueryLayerIds(&host.in_data, context).ok);

    LayerContext invalid = context;
    invalid.valid = 0;
    EXPECT_FALSE(QueryLayerIds(&host.in_data, invalid).ok);
    EXPECT_EQ(LayerIdOf(&host.in_data, invalid), 0u);
    host.FailCall("AEGP_GetLayerID", 1, 1);
    EXPECT_EQ(LayerIdOf(&host.in_data, context), 0u);
}

TEST_F(LayerIdsTest, LayerByIndexRoundsAndNeverGivesItsOwnLayer)
{
    const struct {
        double value;
        int index0;  // -1: no layer
    } rows[] = {
        {1, 0},  {2.49, 1}, {2.5, 2 /* own layer */}, {3, -1}, {1.5, 1},  {0.5, 0},  {4.5, 4}, {5, 4},
        {5.5, -1}, {0.4, -1}, {0, -1},                 {-3, -1}, {1e7, -1}, {kNaN, -1},
        {std::numeric_limits<double>::infinity(), -1},
    };
    for (const auto& row : rows) {
        // Index 2 expects null because it is the effect's own layer.
        const AEGP_LayerH want = row.index0 < 0 || row.index0 == 2 ? nullptr : Handle(row.index0);
        EXPECT_EQ(LayerByIndex(&host.in_data, ids, row.value), want) << row.value;
    }
    // 2.5 names 1-based 3, which is the effect's own layer; with the effect
    // elsewhere it is a layer.
    LayerIds elsewhere = ids;
    // With the effect's index set to 4, 2.5 again gives 1-based 3, now an ordinary layer.
    elsewhere.layerIndex = 4;
    EXPECT_EQ(LayerByIndex(&host.in_data, elsewhere, 2.5), Handle(2));

    // A failing layer count, a failing lookup, no comp or no Layer suite each give null.
    host.FailCall("AEGP_GetCompNumLayers", 1, 1);
    EXPECT_EQ(LayerByIndex(&host.in_data, ids, 1), nullptr);
    host.FailCall("AEGP_GetCompLayerByIndex", 1, 1);
    EXPECT_EQ(LayerByIndex(&host.in_data, ids, 1), nullptr);
    LayerIds noComp = ids;
    noComp.comp = nullptr;
    EXPECT_EQ(LayerByIndex(&host.in_data, noComp, 1), nullptr);
    host.RemoveSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    EXPECT_EQ(LayerByIndex(&host.in_data, ids, 1), nullptr);
}

}  // namespace
}  // namespace zub

/*
 * Drives the plugin's entry point through a fake host to test the pre-render. It checks that every
 * failure path, whether a host error, a cancelled layer checkout or a thrown exception, returns
 * every checked-out parameter and hands no record over. It also covers which inputs make the
 * chains simulate, how pass-through frames are keyed, loop and reaction-delay sampling, the frame
 * key, cutting outputs over the host's size limit, the GPU offer, the log-line cap, the rectangle
 * helpers and a record outliving GLOBAL_SETDOWN. `PreRenderEffect` supplies the host and effect,
 * and `SwingEffect` presets a moving layer with a root null. The globals behind `ThrowingCheckout`
 * are shared and must be reset before each use.
 */
#include "host/pre_render.h"
#include "testing/host/pre_render_test_util.h"

#include "host/entry.h"
#include "host/global_merge.h"
#include "host/gpu.h"
#include "host/process_state.h"
#include "testing/host/arbitrary_data_test_util.h"

#include "deform/rig_runtime_cache.h"
#include "mesh/mesh_query.h"
#include "sim/time_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <set>

namespace zub {
namespace {

using testing::AnchorRig;
using testing::PreRenderEffect;

// Runs the shared set of road checks against the plugin's entry point.
TEST(PreRender, Roads) { testing::ExpectPreRenderRoads(&EffectMain); }

// A rig whose chains swing: the sample rig with a 3-pin and a 2-pin chain.
Rig SwingRig() { return testing::SampleRig(); }

// A Root Data link from chain 0 to Root Null 1, made in this comp for this
// layer (item id 1, layer id 1).
std::vector<uint8_t> OneLink()
{
    // Both ids must match the test host's comp and layer, or the link is dropped. The case that
    // sets the layer id to 2 relies on exactly that.
    RootData links;
    links.compItemId = 1;
    links.layerId = 1;
    links.links = {{0, 0, 2, 2, "Null"}};
    return SerializeRootData(links);
}

// A checkout_layer that throws std::bad_alloc at its g_throwAt-th call.
int g_layerCalls = 0;
// The count is 1-based: `g_layerCalls` is incremented before the compare, so the first call throws
// when `g_throwAt` is 1. `g_layerCalls` must be zeroed before each run.
int g_throwAt = 0;
// The host's own callback, saved before `ThrowingCheckout` replaces it, so calls that do not throw
// still reach the fake host.
decltype(PF_PreRenderCallbacks::checkout_layer) g_realCheckout = nullptr;
// Forwards every argument unchanged. The thrown `bad_alloc` escapes into the effect, which must
// turn it into `PF_Err_OUT_OF_MEMORY`.
PF_Err ThrowingCheckout(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long t,
                        A_long step, A_u_long scale, PF_CheckoutResult* out)
{
    if (++g_layerCalls == g_throwAt)
        throw std::bad_alloc();
    return g_realCheckout(ref, index, id, req, t, step, scale, out);
}

// Counts from one clean run, used to decide which failed checkouts must fail the whole command.
struct ParamCount {
    int stepTwo = 0;  // the parameters read at the current time
    int all = 0;      // every checkout of a simulated frame with a root link
};

// Fails each `checkout_param` call in turn. A failure among the parameters read at the current
// time fails the command and leaves no record. A later failure, in the sampling of the simulation
// window, is tolerated and the record is still handed over. Either way, nothing may be left
// checked out.
TEST(PreRender, EveryParameterComesBackOnEveryRoad)
{
    // One clean run counts the checkouts.
    ParamCount count;
    {
        PreRenderEffect e(&EffectMain);
        e.SetRig(SwingRig());
        e.host.SetArbitrary(kParamRootData, OneLink());
        e.host.comp.AddLayer(9);
        e.host.Param(kParamRootNull1).u.fs_d.value = 2;
        // Drops checkouts made while setting up, so only this pre-render's checkouts are counted.
        e.host.ClearCheckouts();
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        for (const auto& c : e.host.Checkouts()) {
            count.all++;
            // Motion Link is excluded because it is checked out repeatedly while the window is
            // sampled (see the loop test), not once at the current time.
            count.stepTwo +=
                c.index >= kParamUseGlobalControls && c.index <= kParamRootData && c.index != kParamMotionLink;
        }
    }
    ASSERT_EQ(count.stepTwo, 30);
    // The root link adds checkouts beyond those of the current time, so the loop below also
    // reaches the tolerated failures.
    ASSERT_GT(count.all, count.stepTwo);

    for (int k = 1; k <= count.all; ++k) {
        SCOPED_TRACE(k);
        PreRenderEffect e(&EffectMain);
        e.SetRig(SwingRig());
        e.host.SetArbitrary(kParamRootData, OneLink());
        e.host.comp.AddLayer(9);
        e.host.Param(kParamRootNull1).u.fs_d.value = 2;
        // The k-th `checkout_param` call returns 0x4321, a code chosen to be recognisable in the
        // result.
        e.host.FailCall("checkout_param", k, 0x4321);
        const PF_Err err = e.Pre();
        // Only the parameters read at the current time are needed.
        EXPECT_EQ(err, k <= count.stepTwo ? 0x4321 : PF_Err_NONE);
        // The number of records handed to the host and not yet deleted.
        EXPECT_EQ(e.host.LivePreRenderData(), k <= count.stepTwo ? 0 : 1);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

TEST(PreRender, FailedLayerCheckoutsAndExceptionsHandNothingOver)
{
    // Both pass-through and rigged frames check out the layer. Failing the first or the second
    // checkout with a cancel must return that cancel, leave `pre_render_data` null and mix no GUID
    // bytes into the key.
    for (const bool rigged : {false, true}) {
        for (int k = 1; k <= 2; ++k) {
            PreRenderEffect e(&EffectMain);
            if (rigged)
                e.SetRig(SwingRig());
            e.host.FailCall("checkout_layer", k, PF_Interrupt_CANCEL);
            EXPECT_EQ(e.Pre(), PF_Interrupt_CANCEL);
            EXPECT_EQ(e.host.LivePreRenderData(), 0);
            EXPECT_EQ(e.host.preRenderOutput.pre_render_data, nullptr);
            EXPECT_TRUE(e.host.guidBytes.empty());
            EXPECT_EQ(e.host.Unreleased(), "");
        }
    }
    // A host callback that runs out of memory: 4, the record freed (the
    // leak checker sees it) and every parameter back.
    for (const int throwAt : {1, 2}) {
        PreRenderEffect e(&EffectMain);
        e.SetRig(SwingRig());
        g_layerCalls = 0;
        g_throwAt = throwAt;
        // Saved before the callback is replaced, so `ThrowingCheckout` can forward calls that do
        // not throw.
        g_realCheckout = e.host.preRenderCallbacks.checkout_layer;
        e.host.preRenderCallbacks.checkout_layer = &ThrowingCheckout;
        EXPECT_EQ(e.Pre(), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(e.host.LivePreRenderData(), 0);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    PreRenderEffect e(&EffectMain);
    e.SetRig(SwingRig());
    // Mixing the key comes after the record exists. A throw here must still delete the record and
    // log the out-of-memory line.
    e.host.preRenderCallbacks.GuidMixInPtr = [](PF_ProgPtr, A_u_long, const void*) -> PF_Err {
        throw std::bad_alloc();
    };
    EXPECT_EQ(e.Pre(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(e.host.LivePreRenderData(), 0);
    EXPECT_EQ(e.host.Unreleased(), "");
    EXPECT_THAT(e.temp.LogMessages(), ::testing::Contains("SMART_PRE_RENDER: out of memory"));
}

// ---- roads ----

// The effect with a rig whose chain swings, on a layer that moves.
struct SwingEffect : PreRenderEffect {
    // The layer's x position is 40·t², an accelerating motion, so linked chains swing. The extra
    // comp layer is anchored and serves as the root null at 1-based index 2.
    SwingEffect() : PreRenderEffect(&EffectMain)
    {
        SetRig(SwingRig());
        host.layer.Moving([](double t) { return testhost::Translation(40 * t * t, 0, 0); });
        host.in_data.current_time = 30;
        host.comp.AddLayer(9).Anchor(3, 3);  // a root null at 1-based index 2
    }
    // Sets both halves of a link: the Root Data bytes and Root Null 1 pointing at comp layer 2.
    void Link()
    {
        host.SetArbitrary(kParamRootData, OneLink());
        host.Param(kParamRootNull1).u.fs_d.value = 2;
    }
    // The simulation samples the layer's to-world transform, so any such query on the effect's own
    // layer shows the chains were simulated.
    bool Simulated() const
    {
        for (const auto& q : host.ToWorldQueries())
            if (q.layer == &host.layer)
                return true;
        return false;
    }
    // The rest-pose vertices as doubles, to compare with the posed mesh.
    std::vector<double> Rest() const
    {
        const Rig rig = SwingRig();
        return {rig.vertices.begin(), rig.vertices.end()};
    }
};

// Rig bytes the decoder cannot use give a pass-through record with no runtime, keyed over the full
// 1920 x 1080 rectangle.
TEST(PreRender, DamagedRigDataPassesThrough)
{
    PreRenderEffect e(&EffectMain);
    e.host.SetArbitrary(kParamRigData, testing::BytesWithLengthWord(40, 40));
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    EXPECT_EQ(e.Record()->mode, kFramePassThrough);
    EXPECT_EQ(e.Record()->runtime, nullptr);
    EXPECT_EQ(e.Key(), testing::PassThroughKey({0, 0, 1920, 1080}));
}

// Simulation runs only when chains can move. An anchor-only rig, or Physics Mix 0 without a link,
// stays at rest. A link for this layer still drives at mix 0, while a link made for another layer
// does not. Motion that cannot be read keeps the frame rigged but at rest.
TEST(PreRender, WhenTheChainsAreSimulated)
{
    {
        SwingEffect e;
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        EXPECT_TRUE(e.Simulated());
        EXPECT_NE(e.Record()->pose.vertices, e.Rest()) << "the layer accelerates";
    }
    {
        SwingEffect e;  // anchors only, no links: rest
        e.SetRig(AnchorRig());
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        EXPECT_EQ(e.Record()->mode, kFrameRigged);
        EXPECT_FALSE(e.Simulated());
    }
    {
        SwingEffect e;  // Physics Mix 0 without links: rest
        e.Slider(kParamPhysicsMix) = 0;
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        EXPECT_FALSE(e.Simulated());
        EXPECT_EQ(e.Record()->pose.vertices, e.Rest());
    }
    {
        SwingEffect e;  // Physics Mix 0 with a link: the null still drives
        e.Slider(kParamPhysicsMix) = 0;
        e.Link();
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        EXPECT_TRUE(e.Simulated());
    }
    {
        SwingEffect e;  // a link made for another layer is dropped
        e.Slider(kParamPhysicsMix) = 0;
        e.Link();
        e.host.layer.id = 2;
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        EXPECT_FALSE(e.Simulated());
    }
    {
        SwingEffect e;  // motion that cannot be read: the rest pose
        e.host.FailCall("AEGP_GetLayerToWorldXform", 1, 1);
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        EXPECT_EQ(e.Record()->mode, kFrameRigged);
        EXPECT_EQ(e.Record()->pose.vertices, e.Rest());
    }
}

// With the interface suite removed, the layer's space cannot be queried, so the mapping is just
// the downsample: x 1/2 and y 1/4 give the diagonal 0.5 and 0.25, with no translation.
TEST(PreRender, AReadyRigOnALayerThatCannotBeFoundIsMappedByTheDownsampleAlone)
{
    SwingEffect e;
    e.host.RemoveSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    e.host.in_data.downsample_x = {1, 2};
    e.host.in_data.downsample_y = {1, 4};
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    EXPECT_EQ(e.Record()->mode, kFrameRigged);
    EXPECT_EQ(e.Record()->toOutput, (Affine2{0.5, 0, 0, 0, 0.25, 0}));
    EXPECT_EQ(e.Record()->pose.vertices, e.Rest());
}

TEST(PreRender, AMeshBeyondTheBoundsLimitPassesThroughWithTheMarker)
{
    PreRenderEffect e(&EffectMain);
    e.SetRig(AnchorRig());
    // A collapsed layer is drawn in composition space. A translation of 2e7 puts the mesh beyond
    // the bounds limit while keeping the mapping.
    e.host.layer.Flags(AEGP_LayerFlag_COLLAPSE).Moving([](double) { return testhost::Translation(2e7, 0, 0); });
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    const PreRenderData* r = e.Record();
    EXPECT_EQ(r->mode, kFramePassThrough);
    EXPECT_EQ(r->toOutput, (Affine2{1, 0, 2e7, 0, 1, 0}));
    // The expected key is the rest-frame key of the mapping, with the eight marker bytes then
    // mixed in by FNV-1a seeded with that key.
    uint64_t key = testing::RestFrameKey(RigFingerprint(AnchorRig()), 1.0, false, false, r->toOutput);
    const uint8_t marker[] = {0x55, 0x52, 0x48, 0x54, 0x53, 0x53, 0x41, 0x50};
    key = Fnv1a64(marker, 8, key);
    // A composition-space layer passes through over the comp's rectangle.
    EXPECT_TRUE(testing::SameRect(e.host.preRenderOutput.max_result_rect, {0, 0, 1920, 1080}));
    EXPECT_EQ(e.Key(), testing::PassThroughKey({0, 0, 1920, 1080}, key));
}

// Loop Duration 30 gives 900 to-world samples. Motion Link is touched at each of the newest 240,
// at every fourth of the 660 older ones (165) and once at the oldest.
TEST(PreRender, ALoopSamplesTheLoopAndTouchesMotionLinkAlways240Times)
{
    SwingEffect e;
    e.Checkbox(kParamLoop) = 1;
    e.Slider(kParamLoopDuration) = 30;
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    EXPECT_EQ(e.host.ToWorldQueries().size(), 900u);
    int touches = 0;
    for (const auto& c : e.host.Checkouts())
        touches += c.index == kParamMotionLink;
    // 240 newest, every 4th of the 660 older ones and the oldest.
    EXPECT_EQ(touches, 240 + 165 + 1);
}

// Reaction Delay of 15 frames at 1/30 s is 0.5 s. At current time 60, the newest sample must
// therefore be at 45.
TEST(PreRender, AReactionDelaySamplesEarlierAndShiftsTheWaves)
{
    SwingEffect e;
    e.host.layer.Moving({});
    e.host.in_data.current_time = 60;
    e.Checkbox(kParamUseGlobalControls) = 1;
    e.Slider(kParamGlobalRank) = 1;
    // Mirrors the slider rows, so the hand-made merge below sees the same inputs as the effect.
    double values[kGlobalRowCount];
    for (int row = 0; row < kGlobalRowCount; ++row)
        values[row] = e.Slider(kParamGlobalMirror + row);
    values[kRowReactionDelay] = 15;  // frames: 0.5 s at rank 1
    values[20] = 30;                 // Wave Amplitude
    e.Slider(kParamGlobalMirror + kRowReactionDelay) = 15;
    e.Slider(kParamGlobalMirror + 20) = 30;
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    A_long newest = INT32_MIN;
    for (const auto& q : e.host.ToWorldQueries())
        newest = std::max(newest, q.time.value);
    EXPECT_EQ(newest, 45);

    // The same pose by hand: the window at 1.5 s and the waves half a
    // second behind the motion's time.
    MergedSettings own;
    own.dynamics.quality = 1;
    MergedSettings merged = MergeGlobalControls(values, 1, 1, 1 / 30.0, own);
    ASSERT_DOUBLE_EQ(merged.reactionDelay, 0.5);
    LayerContext context = QueryLayerContext(&e.host.in_data);
    // Samples the window at the delayed time 45, as the effect does, so the hand-posed result can
    // match the record.
    context.compTime.value = 45;
    MotionWindow window;
    std::vector<A_Time> times;
    uint64_t hash;
    ASSERT_TRUE(SampleWindowMotion(&e.host.in_data, context, merged.dynamics.SettleSeconds(), window, times, hash));
    const RigRuntime& runtime = *e.Record()->runtime;
    MeshPose shifted, unshifted;
    // The record must equal the pose with the waves shifted half a second back and differ from the
    // unshifted one. This proves the delay reaches the waves as well as the sampling.
    Dynamics d = merged.dynamics;
    d.waveTimeShift = -0.5;
    ASSERT_TRUE(runtime.PoseFrame(d, window, 1.0, shifted, nullptr));
    d.waveTimeShift = 0;
    ASSERT_TRUE(runtime.PoseFrame(d, window, 1.0, unshifted, nullptr));
    EXPECT_EQ(e.Record()->pose.vertices, shifted.vertices);
    EXPECT_NE(e.Record()->pose.vertices, unshifted.vertices);
}

TEST(PreRender, AReactionDelayBeyondEveryHostTimeStaysDefined)
{
    // 100 frames of a 2e9 s frame at a time scale of 2e9 are more time units
    // than 64 bits hold; a frame before 0 then cannot be lowered by them.
    SwingEffect e;
    e.host.comp.frameDuration = {2000000000, 1};
    e.host.in_data.time_scale = 2000000000u;
    e.host.in_data.current_time = -30;
    e.Checkbox(kParamUseGlobalControls) = 1;
    e.Slider(kParamGlobalRank) = 1;
    e.Slider(kParamGlobalMirror + kRowReactionDelay) = 100;
    // The overflowing delay must still yield a rigged, simulated frame rather than an error or a
    // pass-through.
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    EXPECT_EQ(e.Record()->mode, kFrameRigged);
    EXPECT_TRUE(e.Simulated());
}

// ---- the frame key ----

TEST(PreRender, TheFrameKeyFollowsEveryInput)
{
    // Each key comes from a fresh, linked `SwingEffect` with one change applied before the
    // pre-render.
    auto keyOf = [](const std::function<void(SwingEffect&)>& change) {
        SwingEffect e;
        e.Link();
        change(e);
        EXPECT_EQ(e.Pre(), PF_Err_NONE);
        return e.Key();
    };
    const uint64_t base = keyOf([](SwingEffect&) {});
    // The same inputs must always give the same key.
    EXPECT_EQ(keyOf([](SwingEffect&) {}), base);
    const struct {
        const char* what;
        std::function<void(SwingEffect&)> change;
    } rows[] = {
        {"mix", [](SwingEffect& e) { e.Slider(kParamPhysicsMix) = 50; }},
        {"overlap", [](SwingEffect& e) { e.Popup(kParamOverlap) = 2; }},
        {"show rig", [](SwingEffect& e) { e.Checkbox(kParamShowRig) = 1; }},
        {"downsample", [](SwingEffect& e) { e.host.in_data.downsample_x = {1, 2}; }},
        {"time", [](SwingEffect& e) { e.host.in_data.current_time = 31; }},
        {"layer motion",
         [](SwingEffect& e) { e.host.layer.Moving([](double t) { return testhost::Translation(41 * t * t, 0, 0); }); }},
        {"null motion",
         [](SwingEffect& e) { e.host.comp.layers[1].Moving([](double t) { return testhost::Translation(t, 0, 0); }); }},
        {"rig", [](SwingEffect& e) { e.SetRig(testing::SampleRigWithWeights()); }},
        {"strength", [](SwingEffect& e) { e.Slider(ParamOfSetting(kSettingStrength)) = 21; }},
        {"loop", [](SwingEffect& e) { e.Checkbox(kParamLoop) = 1; }},
        {"waves", [](SwingEffect& e) { e.Slider(ParamOfSetting(kSettingWaveAmplitude)) = 10; }},
        {"linked", [](SwingEffect& e) { e.Checkbox(kParamUseGlobalControls) = 1, e.Slider(kParamGlobalRank) = 0; }},
    };
    // Inserting into a set checks that each row's key differs from the base and from every other
    // row's key.
    std::set<uint64_t> keys = {base};
    for (const auto& row : rows)
        EXPECT_TRUE(keys.insert(keyOf(row.change)).second) << row.what;

    // Linked layers mix their rank and merged settings.
    auto linked = [&](double rank, double gravity) {
        return keyOf([=](SwingEffect& e) {
            e.Checkbox(kParamUseGlobalControls) = 1;
            e.Slider(kParamGlobalRank) = rank;
            e.Slider(kParamGlobalMirror + 30) = gravity;
        });
    };
    EXPECT_NE(linked(0, 0), linked(1, 0));
    EXPECT_NE(linked(0, 0), linked(0, 1));

    // -0.0 and +0.0 in the mapping are one key.
    auto mapped = [&](double zero) {
        // Builds one mapping whose shear entry is -0.0 or +0.0. The test expects the two to give
        // one key, so the key cannot depend on the sign bit of a zero.
        return keyOf([=](SwingEffect& e) {
            e.host.layer.Flags(AEGP_LayerFlag_COLLAPSE).Moving([=](double) {
                A_Matrix4 m = testhost::Translation(5, 5, 0);
                m.mat[1][0] = zero;
                return m;
            });
        });
    };
    EXPECT_EQ(mapped(-0.0), mapped(0.0));
}

// ---- size limit ----

// A strip 40000 x 500 layer pixels with one anchor.
Rig WideRig()
{
    // One pin, located inside the two triangles so it carries a triangle index and barycentric
    // weights.
    Rig rig;
    rig.layerWidth = 40000;
    rig.layerHeight = 500;
    rig.vertices = {0, 0, 40000, 0, 0, 500, 40000, 500};
    rig.triangles = {0, 1, 2, 1, 3, 2};
    float b[3];
    const int32_t t = LocatePointInMesh(rig.vertices, rig.triangles, 20000, 100, b);
    rig.pins = {{20000, 100, t, b[0], b[1], b[2]}};
    rig.chains = {{0, 1}};
    return rig;
}

// A 40000-wide strip outgrows the host's limit. The output is cut to 29988 x 502, centred on the
// rest bounds -1..40001, whose centre is 20000, so left = 20000 - 14994.
TEST(PreRender, OutputsOverTheHostsLimitAreCutAroundTheLayer)
{
    for (int frame = 0; frame < 4; ++frame) {
        PreRenderEffect e(&EffectMain);
        e.SetRig(WideRig());
        e.host.input.bounds = {0, 0, 40000, 500};
        ASSERT_EQ(e.Pre({-100, -100, 50000, 1000}), PF_Err_NONE);
        const PF_Rect max = e.host.preRenderOutput.max_result_rect;
        EXPECT_EQ(max.right - max.left, 29988);
        EXPECT_EQ(max.bottom - max.top, 502);
        EXPECT_EQ(max.left, 20000 - 29988 / 2) << "centred on the rest bounds -1..40001";
        // The cut is logged only for the first three frames of the process, which is why the
        // fourth frame finds no line.
        std::vector<std::string> cuts;
        for (const std::string& m : e.temp.LogMessages())
            if (m.find("over After Effects' limit") != std::string::npos)
                cuts.push_back(m);
        // The first three frames of the process (no other test here cuts).
        if (frame < 3)
            EXPECT_THAT(cuts, ::testing::ElementsAre("output 40002 x 502 px (downsample 1.000 x 1.000) is over After "
                                                     "Effects' limit: cut to 29988 x 502 around the layer"));
        else
            EXPECT_TRUE(cuts.empty());
    }
    // At x downsample 1/2, the cut width becomes 14992.
    PreRenderEffect e(&EffectMain);
    e.SetRig(WideRig());
    e.host.in_data.downsample_x = {1, 2};
    ASSERT_EQ(e.Pre({-100, -100, 50000, 1000}), PF_Err_NONE);
    const PF_Rect max = e.host.preRenderOutput.max_result_rect;
    EXPECT_EQ(max.right - max.left, 14992);
}

// ---- GPU offer ----

TEST(PreRender, GpuOfferTruthTable)
{
    // The GPU is offered only with an OpenCL or CUDA framework, Show Rig off, no latched GPU
    // failure, device data present and a non-empty result. Each row breaks one of these
    // conditions.
    static const int kDeviceData = 0;
    const struct {
        const char* what;
        PF_GPU_Framework framework;
        bool showRig, latch, gpuData, emptyResult;
        bool offered;
    } rows[] = {
        {"OpenCL", PF_GPU_Framework_OPENCL, false, false, true, false, true},
        {"CUDA", PF_GPU_Framework_CUDA, false, false, true, false, true},
        {"no framework", PF_GPU_Framework_NONE, false, false, true, false, false},
        {"Show Rig", PF_GPU_Framework_OPENCL, true, false, true, false, false},
        {"after a failure", PF_GPU_Framework_OPENCL, false, true, true, false, false},
        {"no GPU data", PF_GPU_Framework_OPENCL, false, false, false, false, false},
        {"empty result", PF_GPU_Framework_OPENCL, false, false, true, true, false},
    };
    for (const auto& row : rows) {
        PreRenderEffect e(&EffectMain);
        e.SetRig(AnchorRig());
        e.host.preRenderInput.what_gpu = row.framework;
        e.host.preRenderInput.gpu_data = row.gpuData ? &kDeviceData : nullptr;
        e.Checkbox(kParamShowRig) = row.showRig;
        if (row.latch)
            NoteGpuFailure();
        ASSERT_EQ(e.Pre(row.emptyResult ? PF_Rect{100, 100, 200, 200} : PF_Rect{0, 0, 1920, 1080}), PF_Err_NONE);
        // Clears the latch right away, so it cannot leak into the next row or other tests.
        ForgetGpuFailures();
        EXPECT_EQ((e.host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE) != 0, row.offered)
            << row.what;
        EXPECT_EQ(e.Record()->mode, kFrameRigged);
    }
    // A pass-through frame is never offered.
    PreRenderEffect e(&EffectMain);
    e.host.preRenderInput.what_gpu = PF_GPU_Framework_OPENCL;
    e.host.preRenderInput.gpu_data = &kDeviceData;
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    EXPECT_EQ(e.host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0);
}

// ---- lines, rectangles, set-down ----

TEST(PreRender, OnlyTheFirst40LinesAreWritten)
{
    // The 40-line cap counts across the process, so earlier tests may already have used some
    // lines. The checks are therefore upper bounds.
    testhost::PrivateTempFolder temp;
    for (int i = 0; i < 45; ++i)
        LogPreRender(PreRenderLine{});
    int lines = 0;
    for (const std::string& m : temp.LogMessages()) {
        ASSERT_EQ(m.rfind("pre-render ", 0), 0u) << m;
        EXPECT_LE(std::stoi(m.substr(11)), 40) << m;
        ++lines;
    }
    EXPECT_LE(lines, 40);
    EXPECT_EQ(FormatRect({0, 0, 1920, 1080}), "0,0..1920,1080");
    // The 32-bit extremes format with no overflow or wrap.
    EXPECT_EQ(FormatRect({-3, -2147483647 - 1, 5, 2147483647}), "-3,-2147483648..5,2147483647");
}

TEST(PreRender, LayerRectInOutput)
{
    // Comp-space rectangles scale the comp size by the downsample, and centred ones scale the
    // layer size: 500/3 ≈ 166.7 becomes 167, and 101·0.5 = 50.5 becomes 51. A side of 0, or one
    // over 1e6, gives an empty rectangle.
    LayerContext comp;
    comp.space = kSpaceComp;
    comp.compWidth = 1000;
    comp.compHeight = 500;
    LayerContext centred;
    centred.space = kSpaceCentred;
    EXPECT_EQ(LayerRectInOutput(comp, 10, 10, 1, 1), (IRect{0, 0, 1000, 500}));
    EXPECT_EQ(LayerRectInOutput(comp, 10, 10, 0.5, 1.0 / 3), (IRect{0, 0, 500, 167}));
    EXPECT_EQ(LayerRectInOutput(centred, 101, 33, 0.5, 1.0 / 3), (IRect{0, 0, 51, 11}));
    EXPECT_EQ(LayerRectInOutput(centred, 0, 33, 1, 1), IRect{});
    EXPECT_EQ(LayerRectInOutput(centred, 1000001, 33, 1, 1), IRect{});
    // With a comp height of 0, a comp-space layer falls back to its own size.
    comp.compHeight = 0;  // the layer's own size then
    EXPECT_EQ(LayerRectInOutput(comp, 10, 20, 1, 1), (IRect{0, 0, 10, 20}));
}

// The record's shared pointer keeps the runtime usable after the cache is emptied. A new
// acquisition of the same bytes then builds a different runtime.
TEST(PreRender, ARecordHeldAcrossGlobalSetdownKeepsItsRuntime)
{
    PreRenderEffect e(&EffectMain);
    e.SetRig(AnchorRig());
    ASSERT_EQ(e.Pre(), PF_Err_NONE);
    const RigRuntime* held = e.Record()->runtime.get();
    ASSERT_EQ(e.host.Run(&EffectMain, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    EXPECT_TRUE(held->ready);
    EXPECT_EQ(held->rig.vertices, AnchorRig().vertices);
    const std::vector<uint8_t> bytes = EncodeRig(AnchorRig());
    EXPECT_NE(AcquireRigRuntimeFromBytes(bytes.data(), bytes.size()).get(), held) << "the cache was emptied";
    // The first three log lines come from setup and the pre-render and are not checked here. The
    // set-down must write its two lines last.
    EXPECT_THAT(e.temp.LogMessages(), ::testing::ElementsAre(::testing::_, ::testing::_, ::testing::_,
                                                             "GLOBAL_SETDOWN", "GLOBAL_SETDOWN done"));
}

}  // namespace
}  // namespace zub

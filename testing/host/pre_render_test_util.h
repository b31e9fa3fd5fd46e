// SMART_PRE_RENDER's two roads, run against an EffectMain: the host
// library's natively, the .aex's under Wine.
#pragma once

#include "host/motion_sampling.h"
#include "host/params.h"
#include "host/pre_render.h"
#include "testing/host/params_test_util.h"

#include "deform/rig_runtime.h"
#include "render/geometry.h"
#include "rig/rig_format.h"
#include "testing/rig/rig_test_util.h"

#include "common/hash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zub::testing {

inline constexpr uint64_t kPassThroughKey = 0xbd1af16ea1fa5024ull;
inline constexpr uint64_t kRiggedKey = 0x2af9e742a935f3c4ull;

// The sample rig with every pin an anchor: rigged, never simulated.
inline Rig AnchorRig()
{
    Rig rig = SampleRig();
    rig.chains.clear();
    for (int32_t pin = 0; pin < int32_t(rig.pins.size()); ++pin)
        rig.chains.push_back({pin, 1});
    return rig;
}

// The effect set up, with a pre-render helper over the stand-in host.
struct PreRenderEffect : SetUpEffect {
    explicit PreRenderEffect(PF_EffectMainPtr effectMain) : SetUpEffect(effectMain)
    {
        EXPECT_EQ(Setup(), PF_Err_NONE);
    }
    void SetRig(const Rig& rig) { host.SetArbitrary(kParamRigData, EncodeRig(rig)); }
    PF_Err Pre(const PF_Rect& request = {0, 0, 1920, 1080}) { return host.PreRender(main, request); }
    const PreRenderData* Record() const
    {
        return static_cast<const PreRenderData*>(host.preRenderOutput.pre_render_data);
    }
    // The 8 bytes the last pre-render mixed into the host's key, as a number.
    uint64_t Key() const
    {
        EXPECT_EQ(host.guidBytes.size(), 8u);
        uint64_t key = 0;
        for (size_t i = 0; i < host.guidBytes.size() && i < 8; ++i)
            key |= uint64_t(host.guidBytes[i]) << (8 * i);
        return key;
    }
    // Log messages of pre-render lines, without their process-wide number.
    std::vector<std::string> PreRenderLines() const
    {
        std::vector<std::string> out;
        for (const std::string& m : temp.LogMessages())
            if (m.rfind("pre-render ", 0) == 0)
                out.push_back(m.substr(m.find(' ', 11) + 1));
        return out;
    }
};

// FNV-1a over the rectangle's four 32-bit little-endian words.
inline uint64_t PassThroughKey(const PF_Rect& max, uint64_t key = kPassThroughKey)
{
    for (const int32_t v : {max.left, max.top, max.right, max.bottom})
        for (int i = 0; i < 4; ++i) {
            key ^= uint8_t(uint32_t(v) >> (8 * i));
            key *= 0x100000001b3ull;
        }
    return key;
}

// The key of a rigged frame that was not simulated and is not linked.
inline uint64_t RestFrameKey(uint64_t rigKey, double mix, bool overlapBehind, bool showRig, const Affine2& a)
{
    uint64_t key = kRiggedKey;
    HashMixInt64(key, int64_t(rigKey));
    HashMixDouble(key, mix);
    HashMixInt32(key, overlapBehind ? 1 : 0);
    HashMixUint8(key, showRig ? 1 : 0);
    for (const double v : {a.a, a.b, a.c, a.d, a.e, a.f})
        HashMixDouble(key, v);
    return key;
}

inline bool SameRect(const PF_Rect& a, const PF_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pass-through road (no rig) and the rigged road (the anchor rig at
// rest), their keys, rectangles, records and log lines.
inline void ExpectPreRenderRoads(PF_EffectMainPtr effectMain)
{
    {
        PreRenderEffect e(effectMain);
        e.host.input.bounds = {-5, 0, 1000, 700};
        ASSERT_EQ(e.Pre({0, 0, 800, 600}), PF_Err_NONE);
        const PreRenderData* r = e.Record();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mode, kFramePassThrough);
        EXPECT_TRUE(!r->runtime || !r->runtime->ready) << "the default Rig Data has no mesh";
        EXPECT_EQ(r->inputRect, (IRect{0, 0, 800, 600}));
        EXPECT_EQ(r->resultRect, (IRect{0, 0, 800, 600}));
        EXPECT_TRUE(SameRect(e.host.preRenderOutput.result_rect, {0, 0, 800, 600}));
        EXPECT_TRUE(SameRect(e.host.preRenderOutput.max_result_rect, {-5, 0, 1000, 700}));
        EXPECT_EQ(e.Key(), PassThroughKey({-5, 0, 1000, 700}));
        EXPECT_EQ(e.host.preRenderOutput.delete_pre_render_data_func != nullptr, true);
        EXPECT_EQ(e.host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0);
        // The bounds alone first (id 1, empty rect), then the input as asked.
        const auto checkouts = e.host.LayerCheckouts();
        ASSERT_EQ(checkouts.size(), 2u);
        EXPECT_EQ(checkouts[0].checkoutId, 1);
        EXPECT_TRUE(SameRect(checkouts[0].request.rect, {0, 0, 0, 0}));
        EXPECT_EQ(checkouts[1].checkoutId, 0);
        EXPECT_TRUE(SameRect(checkouts[1].request.rect, {0, 0, 800, 600}));
        EXPECT_EQ(checkouts[1].request.preserve_rgb_of_zero_alpha, 1);
        EXPECT_THAT(e.PreRenderLines(),
                    ::testing::ElementsAre(
                        "(pass-through, layer space, t 0/30, ds 1.000 x 1.000, layer 1920 x 1080, comp 1920 x 1080): "
                        "request 0,0..800,600 | bounds-only result 0,0..0,0 max -5,0..1000,700 ref 1920 x 1080 | "
                        "input result 0,0..800,600 max -5,0..1000,700 | out result 0,0..800,600 max -5,0..1000,700"));
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        PreRenderEffect e(effectMain);
        const Rig rig = AnchorRig();
        e.SetRig(rig);
        ASSERT_EQ(e.Pre(), PF_Err_NONE);
        const PreRenderData* r = e.Record();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mode, kFrameRigged);
        ASSERT_NE(r->runtime, nullptr);
        EXPECT_TRUE(r->runtime->ready);
        EXPECT_EQ(r->toOutput, Affine2{});
        // At rest: the rig's own vertices.
        EXPECT_EQ(r->pose.vertices, std::vector<double>(rig.vertices.begin(), rig.vertices.end()));
        EXPECT_EQ(r->resultRect, (IRect{0, 0, 21, 11}));
        EXPECT_EQ(r->inputRect, (IRect{0, 0, 21, 11}));
        EXPECT_TRUE(SameRect(e.host.preRenderOutput.max_result_rect, {-1, -1, 21, 11}));
        EXPECT_EQ(e.Key(), RestFrameKey(RigFingerprint(rig), 1.0, false, false, Affine2{}));
        const auto checkouts = e.host.LayerCheckouts();
        ASSERT_EQ(checkouts.size(), 2u);
        EXPECT_TRUE(SameRect(checkouts[1].request.rect, {-1, -1, 21, 11}));
        EXPECT_EQ(checkouts[1].request.preserve_rgb_of_zero_alpha, 0);
        EXPECT_THAT(e.PreRenderLines(),
                    ::testing::ElementsAre(
                        "(rigged, layer space, t 0/30, ds 1.000 x 1.000, layer 1920 x 1080, comp 1920 x 1080): "
                        "request 0,0..1920,1080 | bounds-only result 0,0..0,0 max 0,0..1920,1080 ref 1920 x 1080 | "
                        "input result 0,0..21,11 max 0,0..1920,1080 | out result 0,0..21,11 max -1,-1..21,11"));
        EXPECT_EQ(e.host.LivePreRenderData(), 1);
        e.host.DeletePreRenderData();
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

}  // namespace zub::testing

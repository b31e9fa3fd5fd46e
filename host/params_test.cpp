/*
 * Tests the parameter code through the effect's entry point. Five tests hand EffectMain to shared
 * table checks for setup, UI updates, user changes and Loop from the work area. The others each
 * run PARAMS_SETUP on a fresh SetUpEffect and then check three things: the Motion Link flag, the
 * popup item string, and the reading and writing of the parameter array, using worked rows of
 * inputs and expected results.
 */
#include "host/params.h"
#include "testing/host/params_test_util.h"

#include "host/entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::SetUpEffect;

TEST(ParamsSetup, ParameterTable) { testing::ExpectParamsSetupTable(&EffectMain); }
TEST(ParamsSetup, Fallbacks) { testing::ExpectParamsSetupFallbacks(&EffectMain); }
TEST(UpdateParamsUi, TruthTable) { testing::ExpectUpdateParamsUiTable(&EffectMain); }
TEST(UserChangedParam, PresetsButtonsAndRedraw) { testing::ExpectUserChangedParamTable(&EffectMain); }
TEST(UserChangedParam, LoopFromTheWorkArea) { testing::ExpectLoopFromWorkArea(&EffectMain); }

TEST(ParamsSetup, MotionLinkFlagFollowsTheLastSetup)
{
    // Refusal comes first, so the second pass shows that a later setup which keeps the point turns
    // the flag back on.
    for (bool refuse : {true, false}) {
        SetUpEffect e(&EffectMain);
        if (refuse)
            e.host.RefuseParam("Motion Link", PF_Param_POINT_3D, 1);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        EXPECT_EQ(MotionLinkIsPoint(), !refuse);
    }
}

// Two effects set up one after the other must get the very same namesptr pointer, so the item
// string is built once and stays valid after the command returns.
TEST(ParamsSetup, PopupItemsOutliveTheCommandAndAreBuiltOnce)
{
    const char* first = nullptr;
    for (int run = 0; run < 2; ++run) {
        SetUpEffect e(&EffectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        const char* items = e.host.Param(kParamPreset).u.pd.namesptr;
        if (run == 0)
            first = items;
        EXPECT_EQ(items, first);
    }
    // Custom is item 1 and the five presets follow it, which is why WriteDynamicsParams stores
    // preset index 2 as popup value 3 below.
    EXPECT_STREQ(first, "Custom|Cloth|Hair|Wet Hair|Chains|Wire");
}

TEST(ReadDynamicsParams, FromTheDefaultsAndEdgeValues)
{
    SetUpEffect e(&EffectMain);
    ASSERT_EQ(e.Setup(), PF_Err_NONE);
    LayerSettings s = ReadDynamicsParams(e.host.Params());
    EXPECT_EQ(s.dynamics, Dynamics{}) << "the parameters' defaults are the simulation's";
    EXPECT_EQ(s.mix, 1.0);
    EXPECT_EQ(s.overlapBehind, 0);
    EXPECT_FALSE(s.showRig);
    EXPECT_FALSE(s.loop);
    EXPECT_EQ(s.loopStart, 0.0);
    EXPECT_EQ(s.loopDuration, 2.0);
    EXPECT_FALSE(s.linked);
    // A Global Rank of -1 is below the -0.5 threshold, so a freshly set-up layer reads as
    // unlinked.
    EXPECT_EQ(s.globalRank, -1);

    // Each physics setting from its own slider.
    for (int i = 0; i < kPhysicsSettingCount; ++i)
        e.Slider(ParamOfSetting(i)) = 1000.5 + i;
    // The values 1000.5 + i differ for each setting, so a slider read into the wrong member fails.
    const Dynamics read = ReadDynamicsParams(e.host.Params()).dynamics;
    for (int i = 0; i < kPhysicsSettingCount; ++i)
        EXPECT_EQ(read.*kPhysicsSettings[i].member, 1000.5 + i) << i;

    // The rows trace the rounding and clamping: seed 2.5 gives 3 and -2.5 gives -3; Quality 0, 9
    // and 3 give 0, 3 and 2; Overlap 2 gives 1, while 1 and 3 give 0; Loop Start -5 and 4000 give
    // 0 and 3600; Loop Duration 0.01 and 500 give 0.05 and 120; Mix 40 reads as 0.4.
    const struct {
        double seed;
        A_long quality, overlap;
        double loopStart, loopDuration;
        int32_t wantSeed, wantQuality, wantOverlap;
        double wantStart, wantDuration;
    } rows[] = {
        {2.5, 0, 2, -5, 0.01, 3, 0, 1, 0, 0.05},
        {-2.5, 9, 1, 4000, 500, -3, 3, 0, 3600, 120},
        {7.4, 3, 3, 12.5, 7, 7, 2, 0, 12.5, 7},
    };
    for (const auto& row : rows) {
        e.Slider(kParamRandomSeed) = row.seed;
        e.Popup(kParamQuality) = row.quality;
        e.Popup(kParamOverlap) = row.overlap;
        e.Slider(kParamLoopStart) = row.loopStart;
        e.Slider(kParamLoopDuration) = row.loopDuration;
        e.Slider(kParamPhysicsMix) = 40;
        e.Checkbox(kParamShowRig) = 1;
        s = ReadDynamicsParams(e.host.Params());
        EXPECT_EQ(s.dynamics.randomSeed, row.wantSeed);
        EXPECT_EQ(s.dynamics.quality, row.wantQuality);
        EXPECT_EQ(s.overlapBehind, row.wantOverlap);
        EXPECT_EQ(s.loopStart, row.wantStart);
        EXPECT_EQ(s.loopDuration, row.wantDuration);
        EXPECT_EQ(s.mix, 0.4);
        EXPECT_TRUE(s.showRig);
    }
}

TEST(WriteDynamicsParams, WritesWhatDiffersAndTheNewPreset)
{
    SetUpEffect e(&EffectMain);
    ASSERT_EQ(e.Setup(), PF_Err_NONE);
    Dynamics d;  // the sliders' own values
    d.strength = 20 + 1e-10;            // within 1e-9: not written
    d.damping = 16;
    d.mass = std::numeric_limits<double>::quiet_NaN();  // never written
    d.gravityY = -8;
    d.windX = 99;                       // not one of the nine
    // Clears every change flag, so Changed() reports only what this write marks.
    for (PF_ParamDef** p = e.host.Params(); p != e.host.Params() + e.host.ParamCount(); ++p)
        (*p)->uu.change_flags = 0;
    // Two sliders are written: damping and gravityY. strength is within 1e-9, mass is NaN and
    // windX is not among the first nine.
    EXPECT_EQ(WriteDynamicsParams(e.host.Params(), d, 2), 2);
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingDamping)), 16);
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingGravityY)), -8);
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingMass)), 1);
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingWindX)), 0);
    EXPECT_EQ(e.Popup(kParamPreset), 3);
    EXPECT_EQ(e.Changed(),
              (std::set<int>{ParamOfSetting(kSettingDamping), ParamOfSetting(kSettingGravityY), kParamPreset}));

    // Indices 0, 6 and -1 all lie outside 1 to 5, so each sets the popup back to Custom (1), even
    // from 4.
    for (int index : {0, 6, -1}) {
        e.Popup(kParamPreset) = 4;
        WriteDynamicsParams(e.host.Params(), d, index);
        EXPECT_EQ(e.Popup(kParamPreset), 1) << "index " << index << " is Custom";
    }
}

TEST(ReadGlobalMirror, OnlyWhileLinked)
{
    SetUpEffect e(&EffectMain);
    ASSERT_EQ(e.Setup(), PF_Err_NONE);
    double values[kGlobalRowCount];
    // Starting at -7 shows that a false return leaves rank untouched.
    int32_t rank = -7;
    EXPECT_FALSE(ReadGlobalMirror(e.host.Params(), values, rank)) << "Global Rank is still -1";
    EXPECT_EQ(rank, -7);

    // Mirror row r holds r * 1.5, so row 44 reads 66.
    for (int r = 0; r < kGlobalRowCount; ++r)
        e.Slider(kParamGlobalMirror + r) = r * 1.5;
    // 2.5 rounds to 3 and -0.4 is above -0.5 so it gives 0, while -0.5 itself does not link. With
    // Use Global Controls off nothing links. 5e6 is capped at 1000000 and NaN is refused.
    const struct {
        A_long use;
        double rank;
        bool linked;
        int32_t want;
    } rows[] = {{1, 2.5, true, 3},   {1, -0.4, true, 0},       {1, -0.5, false, 0},
                {0, 4, false, 0},    {1, 5e6, true, 1000000}, {1, std::nan(""), false, 0}};
    for (const auto& row : rows) {
        e.Checkbox(kParamUseGlobalControls) = row.use;
        e.Slider(kParamGlobalRank) = row.rank;
        rank = 0;
        EXPECT_EQ(ReadGlobalMirror(e.host.Params(), values, rank), row.linked) << row.rank;
        if (row.linked) {
            EXPECT_EQ(rank, row.want);
            EXPECT_EQ(values[44], 66.0);
        }
    }
}

}  // namespace
}  // namespace zub

/*
 * Tests how the Global Controls header counts main-effect layers, using a test composition with
 * one layer that carries the main effect. It checks that a plug-in id of 0 counts nothing even
 * when a follower exists. It also checks that values are queried at the composition time from
 * AEGP_ConvertEffectToCompTime, and at the effect's own time when that conversion fails.
 */
#include "global/entry.h"
#include "global/header_event.h"
#include "testing/global/effect_test_util.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

TEST(GlobalHeaderEvent, Table) { testing::ExpectGlobalHeaderEvent(&EffectMain); }

// Without an AEGP id the header counts nothing, even with followers.
TEST(GlobalHeaderEvent, NoPluginIdCountsNothing)
{
    testing::GlobalEffect e(&EffectMain);
    testhost::TestEffect& main =
        e.host.comp.AddLayer(10).AddEffect(e.host.Install(kMainEffectMatchName), kMainEffectStreamCount);
    // Turning on the UseGlobalControls stream makes the layer a follower, so with a real id both
    // followers and candidates are 1.
    main.streams[kStreamUseGlobalControls].value = 1;
    const HeaderStatus counted = ReadGlobalHeaderStatus(&e.host.in_data, e.host.Params(), e.host.nextPluginId);
    EXPECT_EQ(counted.followers, 1);
    EXPECT_EQ(counted.candidates, 1);
    const HeaderStatus uncounted = ReadGlobalHeaderStatus(&e.host.in_data, e.host.Params(), 0);
    EXPECT_EQ(uncounted.followers, 0);
    EXPECT_EQ(uncounted.candidates, 0);
    EXPECT_TRUE(uncounted.isGlobal);
    EXPECT_EQ(e.host.Unreleased(), "");
}

// The effect's time is converted to the composition's when the host can.
TEST(GlobalHeaderEvent, CountsAtTheCompositionTime)
{
    testing::GlobalEffect e(&EffectMain);
    e.host.in_data.current_time = 60;
    e.host.in_data.time_scale = 30;
    // 60 at scale 30 is 2 s. With the host's 1.5 s offset it becomes 3.5 s, that is 105 at scale
    // 30.
    e.host.effectToCompSeconds = 1.5;
    e.host.comp.AddLayer(10).AddEffect(e.host.Install(kMainEffectMatchName), kMainEffectStreamCount);
    ReadGlobalHeaderStatus(&e.host.in_data, e.host.Params(), e.host.nextPluginId);
    ASSERT_FALSE(e.host.valueQueries.empty());
    EXPECT_EQ(e.host.valueQueries[0].time.value, 105);
    EXPECT_EQ(e.host.valueQueries[0].time.scale, 30u);
    e.host.valueQueries.clear();
    // With the conversion failing, CompTimeNow keeps the effect's own time, so the query uses 60
    // unchanged.
    e.host.FailCall("AEGP_ConvertEffectToCompTime", 1, 5);
    ReadGlobalHeaderStatus(&e.host.in_data, e.host.Params(), e.host.nextPluginId);
    ASSERT_FALSE(e.host.valueQueries.empty());
    EXPECT_EQ(e.host.valueQueries[0].time.value, 60);
    EXPECT_EQ(e.host.Unreleased(), "");
}

}  // namespace
}  // namespace zub

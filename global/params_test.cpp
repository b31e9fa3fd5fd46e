#include "global/entry.h"
#include "global/params.h"
#include "testing/global/effect_test_util.h"

#include "common/presets.h"

#include <gtest/gtest.h>

#include <set>

namespace zub {
namespace {

TEST(GlobalParams, RowsAndIndicesMapBothWays)
{
    std::set<int> indices;
    for (int row = 0; row < kGlobalRowCount; ++row) {
        const int index = GlobalParamIndexOfRow(row);
        EXPECT_EQ(GlobalRowOfParamIndex(index), row) << row;
        indices.insert(index);
    }
    EXPECT_EQ(indices.size(), 45u);
    // The indices without a row: header, button, the two popups, the groups.
    for (const int index : {0, 1, 2, 6, 10, 26, 27, 28, 53, 54, -1})
        EXPECT_EQ(GlobalRowOfParamIndex(index), -1) << index;
    EXPECT_EQ(GlobalParamIndexOfRow(-1), -1);
    EXPECT_EQ(GlobalParamIndexOfRow(45), -1);
    EXPECT_EQ(GlobalParamIndexOfRow(kRowMode), kGlobalParamMode);
    EXPECT_EQ(GlobalParamIndexOfRow(kRowRandomSeedOffset), kGlobalParamRandomSeedOffset);
    EXPECT_EQ(GlobalParamId(kGlobalParamMode), 53);
    EXPECT_EQ(GlobalParamId(kGlobalParamRandomSeedOffset), 51);
    EXPECT_EQ(GlobalParamId(kGlobalParamForcesEnd), 52);
}

TEST(GlobalParams, SetupTable) { testing::ExpectGlobalParamsTable(&EffectMain); }
TEST(GlobalParams, SetupFallbacks) { testing::ExpectGlobalParamsFallbacks(&EffectMain); }
TEST(GlobalParams, UpdateParamsUi) { testing::ExpectGlobalUpdateParamsUi(&EffectMain); }

}  // namespace
}  // namespace zub

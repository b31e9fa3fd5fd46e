/*
 * Checks that UI rows and global parameter indices map onto each other both ways, that the two
 * preset popups set the expected sliders, and runs the shared table checks for setup, fallbacks
 * and UI updates through the effect's entry point.
 */
#include "global/entry.h"
#include "global/params.h"
#include "testing/global/effect_test_util.h"

#include "common/presets.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace zub {
namespace {

TEST(GlobalParams, RowsAndIndicesMapBothWays)
{
    // Each index maps back to its own row, so distinct rows give distinct indices, and the size
    // check below pins the number of rows at 45.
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
    // Rows run from 0 to 44, so 45 is one past the end and maps to -1, as -1 does.
    EXPECT_EQ(GlobalParamIndexOfRow(45), -1);
    EXPECT_EQ(GlobalParamIndexOfRow(kRowMode), kGlobalParamMode);
    EXPECT_EQ(GlobalParamIndexOfRow(kRowRandomSeedOffset), kGlobalParamRandomSeedOffset);
    EXPECT_EQ(GlobalParamId(kGlobalParamMode), 53);
    EXPECT_EQ(GlobalParamId(kGlobalParamRandomSeedOffset), 51);
    EXPECT_EQ(GlobalParamId(kGlobalParamForcesEnd), 52);
}

// The sliders the two preset popups set, in the order of their rows' values.
TEST(GlobalParams, PresetMembers)
{
    EXPECT_EQ(kGlobalPhysicsMembers, (std::array<int, 9>{11, 13, 15, 17, 19, 21, 23, 39, 40}));
    EXPECT_EQ(kGlobalForcesMembers, (std::array<int, 8>{41, 43, 45, 29, 31, 33, 35, 37}));
}

TEST(GlobalParams, SetupTable) { testing::ExpectGlobalParamsTable(&EffectMain); }
TEST(GlobalParams, SetupFallbacks) { testing::ExpectGlobalParamsFallbacks(&EffectMain); }
TEST(GlobalParams, UpdateParamsUi) { testing::ExpectGlobalUpdateParamsUi(&EffectMain); }

}  // namespace
}  // namespace zub

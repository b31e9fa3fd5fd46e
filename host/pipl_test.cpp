/*
 * Builds the main plug-in's PiPL bytes from kPipl and checks them against the expected property
 * layout.
 */
#include "host/plugin_info.h"
#include "testing/host/pipl_test_util.h"

#include "common/pipl.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

TEST(MainPipl, MatchesTheHostLayout)
{
    testing::ExpectMainPiplLayout(BuildPipl(kPipl));
}

}  // namespace
}  // namespace zub

/*
 * Checks that the record's layout matches the helper's eight-int32 view, drives pre-render,
 * pass-through and every floating-point call mode through the entry point, and that Delete takes
 * null.
 */
#include "global/entry.h"
#include "global/render.h"
#include "testing/global/render_test_util.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

static_assert(sizeof(GlobalPreRenderData) == sizeof(testing::GlobalRects), "eight int32, inputRect first");

TEST(GlobalRender, PreRender) { testing::ExpectGlobalPreRender(&EffectMain); }
TEST(GlobalRender, PassThrough) { testing::ExpectGlobalPassThrough(&EffectMain); }
TEST(GlobalRender, EveryFloatingPointModeTheHostCallsIn) { testing::ExpectGlobalCommandsInEveryCallMode(&EffectMain); }

TEST(GlobalRender, DeleteTakesNull) { GlobalPreRenderData::Delete(nullptr); }

}  // namespace
}  // namespace zub

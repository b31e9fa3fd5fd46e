/*
 * Runs the shared header-event checks against EffectMain, and checks that a status read without
 * parameters is empty.
 */
#include "host/header_event.h"

#include "host/entry.h"
#include "testing/host/header_event_test_util.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

TEST(HeaderEvent, OnlyAPanelDrawOfTheHeaderDraws) { testing::ExpectHeaderEventFilter(&EffectMain); }
TEST(HeaderEvent, SizesScalesAndSurfaces) { testing::ExpectHeaderEventSizes(&EffectMain); }
TEST(HeaderEvent, PixelsOfEachStatusInBothLayouts) { testing::ExpectHeaderEventPixels(&EffectMain); }
TEST(HeaderEvent, FailuresLeaveNoFlagAndNothingHeld) { testing::ExpectHeaderEventFailures(&EffectMain); }

TEST(HeaderEvent, StatusWithoutParameters)
{
    // With null params the read returns before it touches in_data, so a null in_data is accepted
    // too.
    const HeaderStatus status = ReadHeaderStatus(nullptr, nullptr);
    EXPECT_EQ(status.chains, 0);
    EXPECT_FALSE(status.damaged);
    EXPECT_FALSE(status.linked);
}

}  // namespace
}  // namespace zub

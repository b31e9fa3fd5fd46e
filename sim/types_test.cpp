// The plain types header must build on its own, with nothing included before it.
#include "sim/types.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

TEST(SimTypes, PlainValues)
{
    Dynamics d;
    d.randomSeed = 1;
    d.quality = 1;
    Dynamics e = d;
    EXPECT_EQ(d, e);
    e.waveTimeShift = 0.25;
    EXPECT_NE(d, e);
    EXPECT_EQ(Dot(Vec2{1, 2}, Vec2{3, 4}), 11.0);
    EXPECT_EQ(Cross(Vec2{1, 0}, Vec2{0, 1}), 1.0);
    EXPECT_EQ(IRect{}, (IRect{0, 0, 0, 0}));
}

} // namespace
} // namespace zub

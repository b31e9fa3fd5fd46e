// The floating-point mode guard: the default mode inside, the caller's mode
// (sticky flags included) back on every way out, and the caller's unmasked
// exceptions never reach our arithmetic.
#include "base/float_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zub {
namespace {

std::string Text(const FloatMode& m)
{
    char text[48];
    std::snprintf(text, sizeof text, "MXCSR %04X, x87 %04X", unsigned(m.mxcsr), unsigned(m.x87));
    return text;
}

// Modes a host may call in: flags for speed, other roundings, unmasked
// exceptions (divide by zero, invalid), sticky flags already raised, and
// the x87 unit at single precision rounding toward zero.
struct CallerMode {
    const char* name;
    FloatMode mode;
};

std::vector<CallerMode> CallerModes()
{
    const FloatMode d = DefaultFloatModeValue();
    return {
        {"default", d},
        {"denormals-are-zero and flush-to-zero", {d.mxcsr | kMxcsrDenormalsAreZero | kMxcsrFlushToZero, d.x87}},
        {"round down", {d.mxcsr | kMxcsrRoundDown, d.x87}},
        {"round up", {d.mxcsr | kMxcsrRoundUp, d.x87}},
        {"toward zero", {d.mxcsr | kMxcsrRoundTowardZero, d.x87}},
        {"divide by zero and invalid unmasked", {d.mxcsr & ~(kMxcsrInvalidMask | kMxcsrDivideByZeroMask), d.x87}},
        {"sticky flags raised", {d.mxcsr | 0x003F, d.x87}},
        {"x87 single precision toward zero", {d.mxcsr, uint16_t((d.x87 & ~0x0300) | 0x0C00)}},
    };
}

double Divide(double a, double b)
{
    volatile double x = a, y = b;  // computed at run time, in the mode of the moment
    return x / y;
}

TEST(FloatMode, TheDefaultInsideAndTheCallersModeAfterEveryWayOut)
{
    const FloatMode before = ReadFloatMode();
    const FloatMode d = DefaultFloatModeValue();
    for (const CallerMode& c : CallerModes()) {
        SCOPED_TRACE(c.name);
        FloatMode inside{}, nested{}, afterNested{}, afterReturn{}, afterThrow{};
        double quotient = 0.0;
        WriteFloatMode(c.mode);
        {
            const DefaultFloatMode guard;
            inside = ReadFloatMode();
            quotient = Divide(1.0, 0.0);  // trapped if the caller's masks held
            {
                const DefaultFloatMode again;
                nested = ReadFloatMode();
            }
            afterNested = ReadFloatMode();
        }
        afterReturn = ReadFloatMode();
        WriteFloatMode(c.mode);
        try {
            const DefaultFloatMode guard;
            throw std::runtime_error("out");
        } catch (const std::runtime_error&) {
            afterThrow = ReadFloatMode();
        }
        WriteFloatMode(before);

        EXPECT_EQ(inside, d) << Text(inside);
        EXPECT_EQ(nested, d) << Text(nested);
        EXPECT_EQ(quotient, std::numeric_limits<double>::infinity());
        // The flags the division raised stay, as they would in the caller's own work.
        EXPECT_EQ(afterNested.mxcsr & kMxcsrControlBits, d.mxcsr & kMxcsrControlBits) << Text(afterNested);
        EXPECT_EQ(afterReturn, c.mode) << Text(afterReturn);
        EXPECT_EQ(afterThrow, c.mode) << Text(afterThrow);
    }
    EXPECT_EQ(ReadFloatMode(), before);
}

} // namespace
} // namespace zub

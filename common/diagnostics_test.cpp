/*
 * Checks the two diagnostics helpers against tables of expected output. CommandName must give the
 * listed name for each listed command number and "other" for every other number, including the
 * largest unsigned value. CrashLine must write one line only for the six listed exception codes at
 * an address inside the module's range. That line gives the offset from the module base, the
 * reported address and the command number. In every other case CrashLine returns false and leaves
 * the caller's buffer as it was.
 */
#include "common/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace zub {
namespace {

TEST(CommandName, NamesTheHandledCommandsAndCallsTheRestOther)
{
    // The numbers CommandName names, paired with their names; every number left out of this table,
    // such as 2, 7 or 9 to 12, must come out as "other".
    const std::pair<unsigned, const char*> named[] = {
        {0, "ABOUT"}, {1, "GLOBAL_SETUP"}, {3, "GLOBAL_SETDOWN"}, {4, "PARAMS_SETUP"}, {5, "SEQUENCE_SETUP"},
        {6, "SEQUENCE_RESETUP"}, {8, "SEQUENCE_SETDOWN"}, {13, "USER_CHANGED_PARAM"}, {14, "UPDATE_PARAMS_UI"},
        {15, "EVENT"}, {22, "ARBITRARY_CALLBACK"}, {23, "SMART_PRE_RENDER"}, {24, "SMART_RENDER"},
        {31, "SMART_RENDER_GPU"}, {32, "GPU_DEVICE_SETUP"}, {33, "GPU_DEVICE_SETDOWN"},
    };
    // Runs to 40, past the highest named number (33), so the gaps and the numbers just above the
    // table are checked too.
    for (unsigned n = 0; n <= 40; ++n) {
        std::string expected = "other";
        for (const auto& [number, name] : named)
            if (number == n)
                expected = name;
        EXPECT_EQ(CommandName(n), expected) << n;
    }
    EXPECT_STREQ(CommandName(0xFFFFFFFFu), "other");
}

TEST(CrashLine, ReportsTheSixCodesInsideTheModuleOnly)
{
    // The module spans [base, end): end itself and base - 1 fall outside and must not log, while
    // end - 1 is the last byte inside, at offset 0x4ffff.
    constexpr uint64_t base = 0x180000000ull, end = 0x180050000ull;
    // Only an access violation with a count of 2 reports the second parameter as the address; a
    // count of 1, or another code given the same array, prints 0x0.
    const uint64_t avParams[2] = {1, 0x180001234ull};
    struct Case {
        uint32_t code;
        uint64_t address;
        const uint64_t* params;
        uint32_t count;
        const char* line;  // null: no line
    };
    const Case cases[] = {
        {kAccessViolation, base + 0x10, avParams, 2,
         "CRASH: exception 0xc0000005 at module+0x10 (address 0x180001234) during command 4"},
        {kAccessViolation, base + 0x10, avParams, 1,
         "CRASH: exception 0xc0000005 at module+0x10 (address 0x0) during command 4"},
        {kIllegalInstruction, base, avParams, 2,
         "CRASH: exception 0xc000001d at module+0x0 (address 0x0) during command 4"},
        {kArrayBoundsExceeded, end - 1, nullptr, 0,
         "CRASH: exception 0xc000008c at module+0x4ffff (address 0x0) during command 4"},
        {kIntegerDivideByZero, base + 0x400, nullptr, 0,
         "CRASH: exception 0xc0000094 at module+0x400 (address 0x0) during command 4"},
        {kPrivilegedInstruction, base + 0x400, nullptr, 0,
         "CRASH: exception 0xc0000096 at module+0x400 (address 0x0) during command 4"},
        {kStackBufferOverrun, base + 0x400, nullptr, 0,
         "CRASH: exception 0xc0000409 at module+0x400 (address 0x0) during command 4"},
        {kAccessViolation, end, avParams, 2, nullptr},
        {kAccessViolation, base - 1, avParams, 2, nullptr},
        {0xE06D7363u /* a C++ throw */, base + 0x10, nullptr, 0, nullptr},
        {0x80000003u /* breakpoint */, base + 0x10, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Prefilled so that a case which logs nothing can be seen to leave the buffer unwritten.
        char line[200] = "untouched";
        const bool logged = CrashLine(c.code, c.address, c.params, c.count, base, end, 4, line, sizeof line);
        EXPECT_EQ(logged, c.line != nullptr) << std::hex << c.code << " at " << c.address;
        EXPECT_STREQ(line, c.line ? c.line : "untouched");
    }
}

TEST(CrashLine, NamesMinusOneBeforeTheFirstCommand)
{
    char line[200];
    // The command number is signed, so -1 prints as -1; a null parameter array with count 0 still
    // logs, with address 0x0.
    ASSERT_TRUE(CrashLine(kAccessViolation, 0x1000, nullptr, 0, 0x1000, 0x2000, -1, line, sizeof line));
    EXPECT_STREQ(line, "CRASH: exception 0xc0000005 at module+0x0 (address 0x0) during command -1");
}

}  // namespace
}  // namespace zub

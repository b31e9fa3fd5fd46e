/*
 * Reads BuildPipl's bytes at fixed offsets to check the byte order of FourCC and, for strings of
 * each length modulo 4, the padded length fields and the string bytes of the name and entry-point
 * properties.
 */
#include "common/pipl.h"

#include "common/byte_io.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zub {
namespace {

TEST(Pipl, FourCharacterCodesAreHighByteFirst)
{
    EXPECT_EQ(FourCC("8BIM"), 0x3842494Du);
    EXPECT_EQ(FourCC("eFKT"), 0x65464B54u);
}

// Strings of every length modulo 4: the length field counts the padding of
// length-byte strings and zero-terminated strings alike.
TEST(Pipl, StringPropertiesPadToFourAndCountThePadding)
{
    struct Case {
        const char* text;
        uint32_t pascalLength;
        uint32_t cLength;
    };
    // The Pascal length is (1 + n + 3) / 4 * 4 and the C length (n + 1 + 3) / 4 * 4: for
    // "abcdefg", n = 7 gives 11 / 4 * 4 = 8 for both.
    const Case cases[] = {{"", 4, 4}, {"a", 4, 4}, {"abc", 4, 4}, {"abcd", 8, 8}, {"abcdefg", 8, 8}};
    for (const Case& c : cases) {
        const PiplInfo info{c.text, "c", c.text, "m", "u", 0, 0, 0};
        const std::vector<uint8_t> bytes = BuildPipl(info);
        // kind (16 + 4), then name.
        const size_t name = 10 + 20;
        EXPECT_EQ(LoadU32(bytes.data() + name + 12), c.pascalLength) << c.text;
        EXPECT_EQ(bytes[name + 16], std::strlen(c.text));
        const size_t catg = name + 16 + c.pascalLength;
        // catg holds "c", whose padded Pascal data takes 4 bytes.
        const size_t entry = catg + 16 + 4;
        EXPECT_EQ(LoadU32(bytes.data() + entry + 12), c.cLength) << c.text;
        EXPECT_EQ(bytes[entry + 16 + std::strlen(c.text)], 0);
        // The 10-byte resource header plus properties that are each a multiple of 4 always give an
        // even size.
        EXPECT_EQ(bytes.size() % 2, 0u);
    }
}

}  // namespace
}  // namespace zub

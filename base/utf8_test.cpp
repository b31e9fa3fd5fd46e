/*
 * Checks that AppendUtf8 adds each code point's expected bytes after existing text, and that
 * EncodeUtf8 of all the rows at once gives their bytes joined in order.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace zub {
namespace {

// Each length's first and last code point, and a surrogate.
TEST(Utf8, ShortestFormAtEveryLengthBoundary)
{
    const struct {
        uint32_t cp;
        std::string bytes;
    } rows[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F40D, "\xF0\x9F\x90\x8D"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    std::string all;
    std::vector<int32_t> cps;
    for (const auto& row : rows) {
        // The leading "a" must survive, so this shows appending rather than overwriting.
        std::string out = "a";
        AppendUtf8(out, row.cp);
        EXPECT_EQ(out, "a" + row.bytes) << std::hex << row.cp;
        all += row.bytes;
        cps.push_back(int32_t(row.cp));
    }
    EXPECT_EQ(EncodeUtf8(cps), all);
    // An empty list encodes to nothing.
    EXPECT_EQ(EncodeUtf8({}), "");
}

}  // namespace
}  // namespace zub

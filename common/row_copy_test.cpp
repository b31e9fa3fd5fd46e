/*
 * Tests CopyRowOverlap in two ways. The first is a table of one-byte rows placed at many lefts:
 * inside, overlapping either side, wholly outside, touching an edge, with no source, with an empty
 * source, and with lefts at the two ends of int32. The second checks that whole pixels of 4, 8 and
 * 16 bytes are copied. Row surrounds the output with guard bytes, so a write outside the row shows
 * up as a failed guard check.
 */
#include "common/row_copy.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace zub {
namespace {

// Output pixels of one byte each: the source's pixel number (1 up), 0 where
// cleared, and guards (0xEE) around the output row that must stay.
std::vector<int> Row(int32_t dstLeft, int32_t dstWidth, int32_t srcLeft, int32_t srcWidth, bool source = true)
{
    std::vector<uint8_t> src;
    for (int32_t i = 0; i < srcWidth; ++i)
        src.push_back(uint8_t(i + 1));
    src.push_back(0);  // past the row: never read
    std::vector<uint8_t> dst(size_t(dstWidth) + 2, 0xEE);
    // A distinct value in the row's first pixel, so the expected 0 or source value there proves
    // the function wrote it.
    dst[1] = 0x77;
    CopyRowOverlap(dst.data() + 1, dstLeft, dstWidth, source ? src.data() : nullptr, srcLeft, srcWidth, 1);
    EXPECT_EQ(dst.front(), 0xEE);
    EXPECT_EQ(dst.back(), 0xEE);
    return std::vector<int>(dst.begin() + 1, dst.end() - 1);
}

TEST(CopyRowOverlap, Table)
{
    using V = std::vector<int>;
    EXPECT_EQ(Row(0, 4, 0, 4), (V{1, 2, 3, 4}));
    EXPECT_EQ(Row(0, 6, 1, 3), (V{0, 1, 2, 3, 0, 0})) << "input inside, border cleared";
    EXPECT_EQ(Row(2, 3, 0, 4), (V{3, 4, 0})) << "input starts left of the output";
    // Output left -2 gives offset 2: pixels 0 and 1 lie left of the source and are cleared, and
    // pixel 2 takes source pixel 1.
    EXPECT_EQ(Row(-2, 3, 0, 4), (V{0, 0, 1}));
    EXPECT_EQ(Row(0, 3, 5, 4), (V{0, 0, 0})) << "wholly right";
    EXPECT_EQ(Row(10, 3, 0, 4), (V{0, 0, 0})) << "wholly left";
    EXPECT_EQ(Row(0, 3, 3, 4), (V{0, 0, 0})) << "touching on the right";
    EXPECT_EQ(Row(4, 3, 0, 4), (V{0, 0, 0})) << "touching on the left";
    EXPECT_EQ(Row(0, 3, 0, 4, false), (V{0, 0, 0})) << "no source";
    EXPECT_EQ(Row(0, 3, 0, 0), (V{0, 0, 0}));
    // The offset INT32_MAX - 1 - INT32_MIN is near 2^32 and fits only in 64 bits; begin then
    // exceeds end, so nothing is copied.
    EXPECT_EQ(Row(INT32_MIN, 2, INT32_MAX - 1, 4), (V{0, 0})) << "lefts far apart";
}

TEST(CopyRowOverlap, WholePixelsOfEveryDepth)
{
    for (const int32_t bpp : {4, 8, 16}) {
        std::vector<uint8_t> src(size_t(3 * bpp));
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i + 1);
        std::vector<uint8_t> dst(size_t(4 * bpp), 0xEE);
        // Three source pixels at left 2 in a four-pixel row: output pixels 0 and 1 are cleared,
        // and pixels 2 and 3 take source pixels 0 and 1 byte for byte.
        CopyRowOverlap(dst.data(), 0, 4, src.data(), 2, 3, bpp);
        for (int32_t i = 0; i < 2 * bpp; ++i)
            EXPECT_EQ(dst[size_t(i)], 0);
        for (int32_t i = 0; i < 2 * bpp; ++i)
            EXPECT_EQ(dst[size_t(2 * bpp + i)], src[size_t(i)]);
    }
}

}  // namespace
}  // namespace zub

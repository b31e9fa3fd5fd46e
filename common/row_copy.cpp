/*
 * Builds pass-through frames for the host. WorldDepth reads a world's bits per channel, and
 * ImageOfWorld wraps the world's pixels at that depth. CopyPassThrough then walks every output
 * row, finds the input row at the same output-buffer height, and hands both rows to
 * CopyRowOverlap. CopyRowOverlap clears the row and copies only the horizontal overlap. The one
 * depth the caller passes sets the bytes per pixel for every row copy.
 */
#include "common/row_copy.h"

#include "common/suites.h"

#include "hostapi/pf_suites.h"

#include <algorithm>
#include <cstring>

namespace zub {

void CopyRowOverlap(void* dst, int32_t dstLeft, int32_t dstWidth, const void* src, int32_t srcLeft, int32_t srcWidth,
                    int32_t bytesPerPixel)
{
    if (!dst || dstWidth <= 0 || bytesPerPixel <= 0)
        return;
    const int64_t bpp = bytesPerPixel;
    // The output row is cleared before the source is checked, so a null or empty source still
    // leaves transparent black.
    std::memset(dst, 0, size_t(int64_t(dstWidth) * bpp));
    if (!src || srcWidth <= 0)
        return;
    // The source's columns in the output row's terms, in 64 bits: the
    // difference of two lefts does not fit 32.
    const int64_t offset = int64_t(srcLeft) - dstLeft;
    const int64_t begin = std::max<int64_t>(offset, 0);
    // Example: dstLeft 2, dstWidth 3, srcLeft 0, srcWidth 4 give offset -2, begin 0 and end min(2,
    // 3) = 2, so output pixels 0 and 1 take source pixels 2 and 3.
    const int64_t end = std::min<int64_t>(offset + srcWidth, dstWidth);
    if (end <= begin)
        return;
    std::memcpy(static_cast<uint8_t*>(dst) + begin * bpp, static_cast<const uint8_t*>(src) + (begin - offset) * bpp,
                size_t((end - begin) * bpp));
}

int32_t WorldDepth(const PF_InData* in_data, const PF_EffectWorld* world)
{
    ScopedSuite<PF_WorldSuite2> worlds(in_data, kPFWorldSuite, kPFWorldSuiteVersion2);
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    // Every failure path reports 8, the same depth an ARGB32 answer gives.
    if (!worlds || !worlds->PF_GetPixelFormat || worlds->PF_GetPixelFormat(world, &format) != PF_Err_NONE)
        return 8;
    return format == PF_PixelFormat_ARGB128 ? 32 : format == PF_PixelFormat_ARGB64 ? 16 : 8;
}

ImageRef ImageOfWorld(const PF_EffectWorld* world, int32_t depth)
{
    ImageRef ref;
    if (!world || !world->data)
        return ref;
    ref.pixels = world->data;
    ref.width = world->width;
    ref.height = world->height;
    ref.rowBytes = world->rowbytes;
    ref.bitsPerChannel = depth;
    return ref;
}

void CopyPassThrough(const ImageRef& input, const IRect& inputRect, const ImageRef& output, const IRect& outputRect)
{
    // Four channels per pixel: 4 bytes at 8 bits, 8 at 16, 16 at 32.
    const int32_t bpp = output.bitsPerChannel == 32 ? 16 : output.bitsPerChannel == 16 ? 8 : 4;
    const bool haveInput = input.pixels && input.width > 0 && input.height > 0;
    for (int32_t row = 0; row < output.height; ++row) {
        auto* dst = static_cast<uint8_t*>(output.pixels) + int64_t(row) * output.rowBytes;
        // Output row n lies at outputRect.top + n in buffer pixels, so the input row there is that
        // height minus inputRect.top, kept in 64 bits.
        const int64_t sourceRow = int64_t(outputRect.top) - inputRect.top + row;
        const bool inside = haveInput && sourceRow >= 0 && sourceRow < input.height;
        const auto* src = inside ? static_cast<const uint8_t*>(input.pixels) + sourceRow * input.rowBytes : nullptr;
        CopyRowOverlap(dst, outputRect.left, output.width, src, inputRect.left, input.width, bpp);
    }
}

}  // namespace zub

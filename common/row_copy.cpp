#include "common/row_copy.h"

#include <algorithm>
#include <cstring>

namespace zub {

void CopyRowOverlap(void* dst, int32_t dstLeft, int32_t dstWidth, const void* src, int32_t srcLeft, int32_t srcWidth,
                    int32_t bytesPerPixel)
{
    if (!dst || dstWidth <= 0 || bytesPerPixel <= 0)
        return;
    const int64_t bpp = bytesPerPixel;
    std::memset(dst, 0, size_t(int64_t(dstWidth) * bpp));
    if (!src || srcWidth <= 0)
        return;
    // The source's columns in the output row's terms, in 64 bits: the
    // difference of two lefts does not fit 32.
    const int64_t offset = int64_t(srcLeft) - dstLeft;
    const int64_t begin = std::max<int64_t>(offset, 0);
    const int64_t end = std::min<int64_t>(offset + srcWidth, dstWidth);
    if (end <= begin)
        return;
    std::memcpy(static_cast<uint8_t*>(dst) + begin * bpp, static_cast<const uint8_t*>(src) + (begin - offset) * bpp,
                size_t((end - begin) * bpp));
}

}  // namespace zub

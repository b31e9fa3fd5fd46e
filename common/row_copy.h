// row_copy.h: one row of a pass-through frame, for both plug-ins.
//
//   zub::CopyRowOverlap(outRow, outLeft, outWidth, inRow, inLeft, inWidth, 4);
//
// The output row and the source row lie on one horizontal axis (output
// buffer pixels), starting at dstLeft and srcLeft. The output row is cleared
// to transparent black and the part of the source row that overlaps it is
// copied in; a source wholly left or right of it, or none at all, copies
// nothing. Never reads or writes outside either row.
#pragma once

#include <cstdint>

namespace zub {

void CopyRowOverlap(void* dst, int32_t dstLeft, int32_t dstWidth, const void* src, int32_t srcLeft, int32_t srcWidth,
                    int32_t bytesPerPixel);

}  // namespace zub

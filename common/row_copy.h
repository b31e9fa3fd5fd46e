// row_copy.h: a pass-through frame, the input copied into the output at its
// own place, for both plug-ins.
//
//   const int32_t depth = zub::WorldDepth(in_data, output);
//   zub::CopyPassThrough(zub::ImageOfWorld(input, depth), inputRect, zub::ImageOfWorld(output, depth), outputRect);
//
// Both rectangles are in output-buffer pixels: the input's pixel (0, 0) lies
// at inputRect's left and top, the output's at outputRect's. Whatever the
// input does not cover is transparent black.
#pragma once

#include "base/types.h"

#include "hostapi/effect.h"

#include <cstdint>

namespace zub {

// One row: the output row and the source row lie on one horizontal axis
// (output buffer pixels), starting at dstLeft and srcLeft. The output row is
// cleared to transparent black and the part of the source row that overlaps
// it is copied in; a source wholly left or right of it, or none at all,
// copies nothing. Never reads or writes outside either row.

void CopyRowOverlap(void* dst, int32_t dstLeft, int32_t dstWidth, const void* src, int32_t srcLeft, int32_t srcWidth,
                    int32_t bytesPerPixel);

// The world's depth (bits per channel) from its pixel format: 16 or 32
// where "PF World Suite" 2 says so, else (the suite or its answer missing
// too) 8.
int32_t WorldDepth(const PF_InData* in_data, const PF_EffectWorld* world);

// A view of a host world at a depth; no pixels for a null world or one
// without data.
ImageRef ImageOfWorld(const PF_EffectWorld* world, int32_t depth);

// Every output row cleared, then the part of the input that overlaps it
// copied in. An input without pixels copies nothing.
void CopyPassThrough(const ImageRef& input, const IRect& inputRect, const ImageRef& output, const IRect& outputRect);

}  // namespace zub

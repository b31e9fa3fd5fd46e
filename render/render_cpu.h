// render_cpu.h: resampling a layer through the posed mesh on the CPU.
//
// RenderMeshCPU fills the output rectangle from the host's A, R, G, B
// pixels (8, 16 or 32 bits per channel, straight alpha) band by band, one
// band per row of 16-pixel tiles, through the ParallelFor it is given; each
// band writes only its own rows. RenderMeshBGRA is the same resampling on
// float B, G, R, A buffers, the CPU build of the GPU kernel's routine.
// Pixels that no triangle covers, or whose taps carry no alpha, become
// transparent black, as do destination pixels beyond the setup's size.
//
// Neither allocates per pixel or per band, and neither checks the setup
// against anything but itself: build it with render/raster_setup.h.
#pragma once

#include "base/types.h"
#include "render/raster_setup.h"

namespace zub {

// `source` is the input image (pixel (0, 0) at the setup's input origin),
// `destination` the output rectangle. An image with no pixels, a size below
// 1 or a depth other than 8, 16 or 32 counts as empty: an empty destination
// gets nothing written, an empty source gives transparent black.
void RenderMeshCPU(const RasterSetup& setup, const ImageRef& source, const ImageRef& destination,
                   const ParallelFor& parallelFor);

// Float B, G, R, A pixels, pitches in pixels. Writes the setup's width x
// height pixels of `dst` (nothing when dst is null); a null `src` reads as
// transparent.
void RenderMeshBGRA(const RasterSetup& setup, const float* src, int32_t srcPitch, int32_t srcWidth,
                    int32_t srcHeight, float* dst, int32_t dstPitch, const ParallelFor& parallelFor);

} // namespace zub

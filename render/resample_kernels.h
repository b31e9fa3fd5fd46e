// resample_kernels.h: the CPU resampler with a chosen band kernel (internal
// to render/: RenderMeshCPU takes the fastest one the processor has; the
// tests hold every kernel against the scalar one).
#pragma once

#include "base/types.h"
#include "render/raster_setup.h"
#include "render/resample_band.h"

namespace zub {

enum class ResampleKernel { Scalar, Sse2, Avx2 };

// A job over the setup's triangles and bins, with no images yet.
ResampleJob SetupJob(const RasterSetup& setup);

// Whether this processor (and this build) can run the kernel.
bool ResampleKernelAvailable(ResampleKernel kernel);

// RenderMeshCPU with the given kernel, which must be available. The AVX2
// kernel hands a source too large for 32-bit texel offsets to the SSE2 one.
void RenderMeshCPUWith(ResampleKernel kernel, const RasterSetup& setup, const ImageRef& source,
                       const ImageRef& destination, const ParallelFor& parallelFor);

} // namespace zub

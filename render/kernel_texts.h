// kernel_texts.h: the mesh resampling kernel as the GPU back end hands it to
// a driver.
//
// Both texts are made when the tree is built from render/zub_raster.h and
// the two entries render/zub_render_bgra.cl and render/zub_render_bgra.cu:
// the OpenCL C source ("#pragma OPENCL FP_CONTRACT OFF", the shared header,
// the OpenCL entry) and the PTX for sm_50 (PTX ISA 4.2, 64-bit addresses)
// that clang compiles from the shared header and the CUDA entry. Both
// entries are named zub_render_bgra and take the same twelve parameters.
#pragma once

#include <cstddef>

namespace zub {

// The OpenCL source, zero-terminated; pass kRenderKernelOpenCLLength to the
// compiler (the terminating zero not counted).
extern const char kRenderKernelOpenCL[];
extern const size_t kRenderKernelOpenCLLength;

// The PTX text, zero-terminated. Empty when no clang was found at build time.
extern const char kRenderKernelPtx[];

} // namespace zub

# Writes the C++ source of render/kernel_texts.h at build time:
#   cmake -DRASTER=zub_raster.h -DOPENCL_ENTRY=zub_render_bgra.cl -DPTX=file.ptx -DOUT=kernel_texts.cpp -P embed_kernels.cmake
# PTX may name a missing file (no clang): the PTX text is then empty.
file(READ "${RASTER}" raster)
file(READ "${OPENCL_ENTRY}" entry)
set(opencl "#pragma OPENCL FP_CONTRACT OFF\n${raster}\n${entry}")
set(ptx "")
if(EXISTS "${PTX}")
  file(READ "${PTX}" ptx)
endif()
foreach(text opencl ptx)
  string(FIND "${${text}}" ")zubtext\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "kernel text contains the raw string delimiter")
  endif()
endforeach()
file(WRITE "${OUT}.tmp"
"// Generated from render/zub_raster.h and the kernel entries; do not edit.
#include \"render/kernel_texts.h\"

namespace zub {

const char kRenderKernelOpenCL[] = R\"zubtext(${opencl})zubtext\";
const size_t kRenderKernelOpenCLLength = sizeof(kRenderKernelOpenCL) - 1;
const char kRenderKernelPtx[] = R\"zubtext(${ptx})zubtext\";

} // namespace zub
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)

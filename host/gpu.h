// gpu.h: the GPU back end of the main plug-in.
//
// A GPU failure other than running out of device memory switches GPU
// rendering off for the rest of the process: GpuHasFailed() then stays true,
// no pre-render offers the GPU and no new device context is made.
#pragma once

namespace zub {

bool GpuHasFailed() noexcept;
void NoteGpuFailure() noexcept;
// For tests: clear the latch, as at load.
void ForgetGpuFailures() noexcept;

}  // namespace zub

// process_state.h: what the main plug-in keeps for the life of its process
// and reads from everywhere in host/: the id AEGP gave it and the GPU failure
// latch. It includes nothing of host/, so any file here may use it without
// reaching up to the entry points or the GPU back end.
//
//   const AEGP_PluginID id = zub::AegpPluginId();   // 0: not registered
//   if (!zub::GpuHasFailed()) ... offer the GPU ...
#pragma once

#include <cstdint>

namespace zub {

// The id RegisterWithAEGP gave, 0 until it succeeded. Every AEGP call that
// needs an id passes this one.
int32_t AegpPluginId() noexcept;
// GLOBAL_SETUP keeps the id a registration gave.
void SetAegpPluginId(int32_t id) noexcept;

// A GPU failure other than running out of device memory switches GPU
// rendering off for the rest of the process: GpuHasFailed() then stays true.
bool GpuHasFailed() noexcept;
void NoteGpuFailure() noexcept;
// For tests: clear the latch, as at load.
void ForgetGpuFailures() noexcept;

}  // namespace zub

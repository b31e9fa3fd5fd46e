#include "host/process_state.h"

#include <atomic>

namespace zub {

namespace {

// Written once, on the UI thread at GLOBAL_SETUP; read by render threads.
std::atomic<int32_t> g_aegpPluginId{0};

// How many GPU renders failed in this process; it only grows.
std::atomic<int> g_gpuFailures{0};

}  // namespace

int32_t AegpPluginId() noexcept { return g_aegpPluginId.load(); }

void SetAegpPluginId(int32_t id) noexcept { g_aegpPluginId.store(id); }

bool GpuHasFailed() noexcept { return g_gpuFailures.load() != 0; }

void NoteGpuFailure() noexcept { g_gpuFailures.fetch_add(1); }

void ForgetGpuFailures() noexcept { g_gpuFailures.store(0); }

}  // namespace zub

#include "host/gpu.h"

#include <atomic>

namespace zub {

namespace {

// How many GPU renders failed in this process; it only grows.
std::atomic<int> g_gpuFailures{0};

}  // namespace

bool GpuHasFailed() noexcept { return g_gpuFailures.load() != 0; }

void NoteGpuFailure() noexcept { g_gpuFailures.fetch_add(1); }

void ForgetGpuFailures() noexcept { g_gpuFailures.store(0); }

}  // namespace zub

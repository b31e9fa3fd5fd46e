// The number of logical processors, which sets the editor's band count.
// Kept apart from the drawing: <windows.h> renames DrawText.
#include "editor/editor.h"

#include <algorithm>
#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zub {

namespace {

std::atomic<int32_t> gProcessorOverride{0};

} // namespace

int32_t LogicalProcessorCount()
{
    const int32_t forced = gProcessorOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
#ifdef _WIN32
    // Every processor group, not only the calling thread's.
    const unsigned long long count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
#else
    const unsigned long long count = std::thread::hardware_concurrency();
#endif
    return count == 0 ? 4 : int32_t(std::min<unsigned long long>(count, 1u << 16));
}

void SetLogicalProcessorCountForTests(int32_t count) { gProcessorOverride.store(count, std::memory_order_relaxed); }

} // namespace zub

#include "render/parallel_for.h"

#include "base/float_mode.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace zub {

namespace {

// Shared by the threads of one call.
struct Work {
    int32_t n = 0;
    const std::function<void(int32_t)>* body = nullptr;
    std::atomic<int64_t> next{0};  // 64 bits: threads past the end never wrap it
    std::mutex errorMutex;
    std::exception_ptr error;

    void Run()
    {
        for (;;) {
            const int64_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n)
                return;
            try {
                (*body)(int32_t(i));
            } catch (...) {
                // Hand out no more indices; keep the first failure.
                next.store(n, std::memory_order_relaxed);
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error)
                    error = std::current_exception();
                return;
            }
        }
    }
};

void RunOnThreads(int32_t cap, int32_t n, const std::function<void(int32_t)>& body)
{
    const int32_t width = ParallelWidth(cap, n);
    if (width < 1)
        return;
    if (width == 1) {
        for (int32_t i = 0; i < n; ++i)
            body(i);
        return;
    }
    Work work;
    work.n = n;
    work.body = &body;
    std::vector<std::thread> workers;
    try {
        workers.reserve(size_t(width - 1));
        for (int32_t k = 1; k < width; ++k)
            workers.emplace_back([&work] {
                const DefaultFloatMode mode;  // a new thread's mode is the platform's to choose
                work.Run();
            });
    } catch (const std::system_error&) {
        // Fewer threads: those running and the caller finish the work.
    } catch (const std::bad_alloc&) {
    }
    work.Run();
    for (std::thread& t : workers)
        t.join();
    if (work.error)
        std::rethrow_exception(work.error);
}

} // namespace

int32_t ParallelWidth(int32_t cap, int32_t n)
{
    if (n <= 0)
        return 0;
    int32_t width = cap;
    if (width <= 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        width = hardware == 0 ? 4 : int32_t(std::min<unsigned>(hardware, 1u << 16));
    }
    return std::min(width, n);
}

ParallelFor ThreadParallelFor(int32_t cap)
{
    return [cap](int32_t n, const std::function<void(int32_t)>& body) { RunOnThreads(cap, n, body); };
}

} // namespace zub

#include "render/parallel_for.h"

#include "base/float_mode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zub {
namespace {

TEST(ThreadParallelFor, RunsEveryIndexOnce)
{
    for (int32_t cap : {-1, 0, 1, 3, 64}) {
        const ParallelFor pf = ThreadParallelFor(cap);
        for (int32_t n : {0, 1, 2, 7, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
            pf(n, [&](int32_t i) { runs[size_t(i)].fetch_add(1); });
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(runs[size_t(i)].load(), 1) << "cap " << cap << " n " << n << " index " << i;
        }
        pf(-5, [](int32_t) { FAIL() << "no body for a negative count"; });
    }
}

TEST(ThreadParallelFor, WorkersRunInTheDefaultFloatingPointMode)
{
    // A thread may start in its creator's mode (Linux copies it): the
    // workers set the default whatever mode the caller's thread is in.
    const FloatMode own = ReadFloatMode();
    const FloatMode odd{kDefaultMxcsr | kMxcsrDenormalsAreZero | kMxcsrFlushToZero | kMxcsrRoundTowardZero, own.x87};
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::vector<FloatMode> workers;
    std::atomic<int> seen{0};
    WriteFloatMode(odd);
    ThreadParallelFor(4)(64, [&](int32_t) {
        if (std::this_thread::get_id() == caller) {
            // Leave the indices to the workers until one has run.
            for (int wait = 0; wait < 5000 && seen.load() == 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        const FloatMode mode = ReadFloatMode();
        std::lock_guard lock(m);
        workers.push_back(mode);
        seen.fetch_add(1);
    });
    const FloatMode after = ReadFloatMode();
    WriteFloatMode(own);
    EXPECT_EQ(after, odd);
    ASSERT_FALSE(workers.empty());
    for (const FloatMode& mode : workers)
        EXPECT_EQ(mode.mxcsr & kMxcsrControlBits, kDefaultMxcsr);
}

TEST(ThreadParallelFor, Width)
{
    EXPECT_EQ(ParallelWidth(3, 2), 2);  // one worker and the caller
    EXPECT_EQ(ParallelWidth(3, 1000), 3);
    EXPECT_EQ(ParallelWidth(64, 1), 1);
    EXPECT_EQ(ParallelWidth(5, 0), 0);
    EXPECT_EQ(ParallelWidth(5, -1), 0);
    const unsigned hw = std::thread::hardware_concurrency();
    EXPECT_EQ(ParallelWidth(0, 1 << 20), hw == 0 ? 4 : int32_t(hw));
    EXPECT_EQ(ParallelWidth(-7, 1 << 20), ParallelWidth(0, 1 << 20));
}

TEST(ThreadParallelFor, OneThreadRunsInOrderOnTheCaller)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (auto [cap, n] : {std::pair{1, 50}, std::pair{8, 1}}) {
        std::vector<int32_t> order;
        ThreadParallelFor(cap)(n, [&](int32_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
        ASSERT_EQ(order.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(order[size_t(i)], i);
    }
}

TEST(ThreadParallelFor, UsesSeveralThreadsAndJoinsThem)
{
    // Every body waits until three threads have arrived: that can only finish
    // when the call really runs three at once.
    std::atomic<int> arrived{0};
    std::mutex m;
    std::set<std::thread::id> ids;
    ThreadParallelFor(3)(3, [&](int32_t) {
        {
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
        }
        arrived.fetch_add(1);
        while (arrived.load() < 3)
            std::this_thread::yield();
    });
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(ids.count(std::this_thread::get_id()));
}

TEST(ThreadParallelFor, ExceptionsReachTheCaller)
{
    for (int32_t cap : {1, 4}) {
        std::vector<std::atomic<int>> runs(200);
        bool caught = false;
        try {
            ThreadParallelFor(cap)(200, [&](int32_t i) {
                runs[size_t(i)].fetch_add(1);
                if (i == 17)
                    throw std::runtime_error("body 17");
            });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "body 17";
        }
        EXPECT_TRUE(caught) << "cap " << cap;
        int ran = 0;
        for (const std::atomic<int>& r : runs) {
            EXPECT_LE(r.load(), 1) << "cap " << cap;
            ran += r.load();
        }
        // On the caller alone the failing body is the last one run (with
        // workers, how many others started first is not fixed).
        if (cap == 1) {
            EXPECT_EQ(ran, 18);
        }
        // The object stays usable after a failed call.
        std::atomic<int> count{0};
        ThreadParallelFor(cap)(10, [&](int32_t) { count.fetch_add(1); });
        EXPECT_EQ(count.load(), 10);
    }
}

} // namespace
} // namespace zub

#include "deform/rig_runtime_cache.h"
#include "common/hash.h"
#include "rig/rig_format.h"
#include "testing/deform/deform_test_util.h"
#include "testing/rig/rig_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <new>
#include <thread>

namespace zub {
namespace {

using namespace std::chrono_literals;

Rig Anchor()
{
    Rig rig = testing::RigFromMesh({{{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2}});
    testing::AddChain(rig, {{2, 2}});
    return rig;
}

// Loaders that count their calls per key.
struct Loaders {
    std::map<unsigned long long, int> calls;

    std::shared_ptr<const RigRuntime> Acquire(unsigned long long key)
    {
        return AcquireRigRuntimeByKey(key, [this, key](Rig&) {
            ++calls[key];
            return true;
        });
    }
};

TEST(RigRuntimeCache, ManyThreadsOneKeyPrepareOnce)
{
    ClearRigRuntimeCache();
    std::atomic<int> calls{0}, arrived{0};
    const Rig anchor = Anchor();
    auto loader = [&](Rig& rig) {
        ++calls;
        std::this_thread::sleep_for(30ms);
        rig = anchor;
        return true;
    };
    constexpr int kThreads = 16;
    std::vector<std::shared_ptr<const RigRuntime>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++arrived;
            while (arrived.load() < kThreads)
                std::this_thread::yield();
            got[size_t(i)] = AcquireRigRuntimeByKey(77, loader);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 1);
    ASSERT_NE(got[0], nullptr);
    EXPECT_TRUE(got[0]->ready) << got[0]->error;
    EXPECT_EQ(got[0]->key, 77u);
    for (const auto& p : got)
        EXPECT_EQ(p, got[0]);
}

TEST(RigRuntimeCache, DifferentKeysPrepareAtTheSameTime)
{
    ClearRigRuntimeCache();
    std::atomic<int> running{0};
    std::atomic<int> overlapped{0};
    // Each preparation waits (up to a bound) for the other to start: only
    // when both run at once do both see the other.
    auto loader = [&](Rig&) {
        ++running;
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (running.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        if (running.load() >= 2)
            ++overlapped;
        return true;
    };
    std::thread a([&] { AcquireRigRuntimeByKey(1001, loader); });
    std::thread b([&] { AcquireRigRuntimeByKey(1002, loader); });
    a.join();
    b.join();
    EXPECT_EQ(overlapped.load(), 2);
}

TEST(RigRuntimeCache, PreparationDroppedMidwayStillReachesItsWaiters)
{
    // While one caller prepares a key and another waits for it, the cache
    // drops the entry (cleared, or evicted by eight newer keys). Both
    // callers still receive the one runtime; it is not cached, so the key
    // is prepared anew afterwards. The waiter must have found the entry
    // before it was dropped; a run where it came too late (and so prepared
    // the key itself) proves nothing and is repeated with a new key.
    const Rig anchor = Anchor();
    for (const bool evict : {false, true}) {
        SCOPED_TRACE(evict ? "evicted" : "cleared");
        bool ordered = false;
        for (unsigned long long attempt = 0; attempt < 5 && !ordered; ++attempt) {
            ClearRigRuntimeCache();
            const unsigned long long key = 9000 + 100 * evict + attempt;
            std::promise<void> open;
            std::shared_future<void> gate = open.get_future().share();
            std::atomic<int> calls{0};
            std::atomic<bool> started{false};
            auto loader = [&](Rig& rig) {
                ++calls;
                started = true;
                gate.wait();
                rig = anchor;
                return true;
            };
            std::shared_ptr<const RigRuntime> preparer, waiter;
            std::thread first([&] { preparer = AcquireRigRuntimeByKey(key, loader); });
            while (!started)
                std::this_thread::yield();
            std::thread second([&] { waiter = AcquireRigRuntimeByKey(key, loader); });
            std::this_thread::sleep_for(20ms);
            if (evict) {
                Loaders newer;
                for (unsigned long long k = 1; k <= 8; ++k)
                    newer.Acquire(key + 1000 * k);
            } else {
                ClearRigRuntimeCache();
            }
            open.set_value();
            first.join();
            second.join();
            if (calls.load() != 1)
                continue;
            ordered = true;
            ASSERT_NE(preparer, nullptr);
            EXPECT_TRUE(preparer->ready) << preparer->error;
            EXPECT_EQ(waiter, preparer);
            Loaders again;
            EXPECT_NE(again.Acquire(key), preparer);
            EXPECT_EQ(again.calls[key], 1);
        }
        EXPECT_TRUE(ordered);
    }
}

TEST(RigRuntimeCache, LeastRecentlyUsedIsEvicted)
{
    ClearRigRuntimeCache();
    Loaders l;
    for (unsigned long long k = 1; k <= 9; ++k)
        l.Acquire(k);  // the ninth evicts 1
    for (unsigned long long k = 2; k <= 9; ++k)
        l.Acquire(k);  // all still cached
    for (unsigned long long k = 1; k <= 9; ++k)
        EXPECT_EQ(l.calls[k], 1) << k;
    l.Acquire(1);  // prepared anew, evicting 2 (the least recently used now)
    EXPECT_EQ(l.calls[1], 2);
    l.Acquire(3);
    EXPECT_EQ(l.calls[3], 1);
    l.Acquire(2);
    EXPECT_EQ(l.calls[2], 2);

    // A hit refreshes: after 1 to 8 and 1 again, the ninth evicts 2.
    ClearRigRuntimeCache();
    Loaders m;
    for (unsigned long long k = 1; k <= 8; ++k)
        m.Acquire(k);
    const auto first = m.Acquire(1);
    m.Acquire(9);
    EXPECT_EQ(m.Acquire(1), first);
    EXPECT_EQ(m.calls[1], 1);
    m.Acquire(2);
    EXPECT_EQ(m.calls[2], 2);
}

TEST(RigRuntimeCache, DamagedBytesAreRememberedWithoutDecoding)
{
    ClearRigRuntimeCache();
    std::vector<uint8_t> bytes = EncodeRig(testing::SampleRig());
    bytes.resize(40);  // cut short: does not decode
    for (int round = 0; round < 2; ++round) {
        bool damaged = false;
        EXPECT_EQ(AcquireRigRuntimeFromBytes(bytes.data(), bytes.size(), &damaged), nullptr);
        EXPECT_TRUE(damaged);
    }
    EXPECT_EQ(AcquireRigRuntimeFromBytes(bytes.data(), bytes.size()), nullptr);
    // The entry is the bytes' own key: a loader under that key is never asked.
    int calls = 0;
    bool damaged = false;
    EXPECT_EQ(AcquireRigRuntimeByKey(Fnv1a64(bytes.data(), bytes.size()),
                                     [&](Rig&) {
                                         ++calls;
                                         return true;
                                     },
                                     &damaged),
              nullptr);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(calls, 0);

    // Eleven bytes or no data: empty, not damaged, nothing cached.
    const std::vector<uint8_t> eleven(bytes.begin(), bytes.begin() + 11);
    damaged = true;
    EXPECT_EQ(AcquireRigRuntimeFromBytes(eleven.data(), eleven.size(), &damaged), nullptr);
    EXPECT_FALSE(damaged);
    damaged = true;
    EXPECT_EQ(AcquireRigRuntimeFromBytes(nullptr, 100, &damaged), nullptr);
    EXPECT_FALSE(damaged);
    AcquireRigRuntimeByKey(Fnv1a64(eleven.data(), eleven.size()), [&](Rig&) {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 1);
}

TEST(RigRuntimeCache, RigAndItsBytesShareOneRuntime)
{
    ClearRigRuntimeCache();
    const Rig rig = testing::SampleRig();
    const std::vector<uint8_t> bytes = EncodeRig(rig);
    const auto fromRig = AcquireRigRuntime(rig);
    bool damaged = true;
    const auto fromBytes = AcquireRigRuntimeFromBytes(bytes.data(), bytes.size(), &damaged);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(fromRig, fromBytes);
    EXPECT_TRUE(fromRig->ready) << fromRig->error;
    EXPECT_EQ(fromRig->key, RigFingerprint(rig));
    EXPECT_EQ(fromRig->rig, rig);

    // Clearing leaves a held runtime valid; the next acquisition prepares anew.
    ClearRigRuntimeCache();
    EXPECT_TRUE(fromRig->ready);
    EXPECT_EQ(fromRig->restChains.size(), rig.chains.size());
    const auto again = AcquireRigRuntime(rig);
    EXPECT_NE(again, fromRig);
    EXPECT_TRUE(again->ready);
}

TEST(RigRuntimeCache, FailedPreparationsStayCached)
{
    ClearRigRuntimeCache();
    int calls = 0;
    auto good = [&](Rig&) {
        ++calls;
        return true;
    };
    const auto oom = AcquireRigRuntimeByKey(5, [](Rig&) -> bool { throw std::bad_alloc(); });
    ASSERT_NE(oom, nullptr);
    EXPECT_FALSE(oom->ready);
    EXPECT_EQ(oom->error, "out of memory while preparing the mesh");
    EXPECT_EQ(oom->key, 5u);
    EXPECT_EQ(AcquireRigRuntimeByKey(5, good), oom);
    const auto odd = AcquireRigRuntimeByKey(6, [](Rig&) -> bool { throw 42; });
    EXPECT_EQ(odd->error, "out of memory while preparing the mesh");
    EXPECT_EQ(calls, 0);

    // A rig that cannot be prepared: not ready with the preparation's text.
    Rig noMesh;
    const auto failed = AcquireRigRuntime(noMesh);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->ready);
    EXPECT_EQ(failed->error, "no mesh");
    EXPECT_EQ(AcquireRigRuntime(noMesh), failed);
}

TEST(RigRuntimeCache, RigWhoseBytesWereDamagedStillGetsARuntime)
{
    ClearRigRuntimeCache();
    Rig invalid = Anchor();
    invalid.pins[0].triangle = 5;  // bytes decode but do not validate
    const std::vector<uint8_t> bytes = EncodeRig(invalid);
    bool damaged = false;
    EXPECT_EQ(AcquireRigRuntimeFromBytes(bytes.data(), bytes.size(), &damaged), nullptr);
    EXPECT_TRUE(damaged);
    const auto runtime = AcquireRigRuntime(invalid);
    ASSERT_NE(runtime, nullptr);
    EXPECT_FALSE(runtime->ready);
    EXPECT_EQ(runtime->error, "damaged");
}

} // namespace
} // namespace zub

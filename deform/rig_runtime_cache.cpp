#include "deform/rig_runtime_cache.h"

#include "common/hash.h"
#include "rig/rig_format.h"

#include <future>
#include <mutex>
#include <vector>

namespace zub {

namespace {

constexpr size_t kCacheCapacity = 8;
// Stored bytes shorter than this cannot hold a rig's header fields.
constexpr unsigned long long kMinRigBytes = 12;
constexpr const char* kDamaged = "damaged";
constexpr const char* kOutOfMemory = "out of memory while preparing the mesh";

using Result = std::shared_future<std::shared_ptr<const RigRuntime>>;

struct Entry {
    uint64_t key = 0;
    Result result;
    uint64_t stamp = 0;   // the use clock at the last lookup or insertion
    uint64_t serial = 0;  // tells this entry from a later one of the same key
};

struct Cache {
    std::mutex mutex;
    uint64_t clock = 0;  // never reset
    uint64_t serial = 0;
    std::vector<Entry> entries;  // insertion order
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

std::shared_ptr<RigRuntime> Prepare(const std::function<bool(Rig&)>& loader)
{
    Rig rig;
    if (loader(rig))
        return BuildRigRuntime(rig);
    auto runtime = std::make_shared<RigRuntime>();
    runtime->error = kDamaged;
    return runtime;
}

// The runtime for the key, whatever its state; the shared result of every
// entry is always completed, with a runtime or (only when not even a
// runtime reporting the failure could be made) with the exception, in
// which case the entry is dropped again.
std::shared_ptr<const RigRuntime> Acquire(uint64_t key, const std::function<bool(Rig&)>& loader)
{
    std::promise<std::shared_ptr<const RigRuntime>> promise;
    Result result;
    uint64_t serial = 0;
    bool prepare = false;
    {
        Cache& cache = TheCache();
        Result evicted;  // released after the lock
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (Entry& e : cache.entries)
            if (e.key == key) {
                e.stamp = ++cache.clock;
                result = e.result;
                break;
            }
        if (!result.valid()) {
            result = promise.get_future().share();
            cache.entries.reserve(kCacheCapacity + 1);  // nothing below can throw once this holds
            if (cache.entries.size() >= kCacheCapacity) {
                size_t oldest = 0;
                for (size_t i = 1; i < cache.entries.size(); ++i)
                    if (cache.entries[i].stamp < cache.entries[oldest].stamp)
                        oldest = i;
                evicted = std::move(cache.entries[oldest].result);
                cache.entries.erase(cache.entries.begin() + std::ptrdiff_t(oldest));
            }
            serial = ++cache.serial;
            cache.entries.push_back({key, result, ++cache.clock, serial});
            prepare = true;
        }
    }

    if (prepare) {
        std::shared_ptr<RigRuntime> runtime;
        std::exception_ptr failure;
        try {
            runtime = Prepare(loader);
        } catch (...) {
            try {
                runtime = std::make_shared<RigRuntime>();
                runtime->error = kOutOfMemory;
            } catch (...) {
                runtime.reset();
                failure = std::current_exception();
            }
        }
        if (runtime) {
            runtime->key = key;
            promise.set_value(std::move(runtime));
        } else {
            // Waiting callers get the exception; nobody keeps it.
            promise.set_exception(failure);
            Cache& cache = TheCache();
            Result dropped;
            std::lock_guard<std::mutex> lock(cache.mutex);
            for (size_t i = 0; i < cache.entries.size(); ++i)
                if (cache.entries[i].serial == serial) {
                    dropped = std::move(cache.entries[i].result);
                    cache.entries.erase(cache.entries.begin() + std::ptrdiff_t(i));
                    break;
                }
        }
    }
    return result.get();
}

} // namespace

std::shared_ptr<const RigRuntime> AcquireRigRuntimeByKey(unsigned long long key,
                                                         const std::function<bool(Rig&)>& loader, bool* damaged)
{
    if (damaged)
        *damaged = false;
    std::shared_ptr<const RigRuntime> runtime = Acquire(key, loader);
    if (!runtime->ready && runtime->error == kDamaged) {
        if (damaged)
            *damaged = true;
        return nullptr;
    }
    return runtime;
}

std::shared_ptr<const RigRuntime> AcquireRigRuntimeFromBytes(const unsigned char* data, unsigned long long size,
                                                             bool* damaged)
{
    if (damaged)
        *damaged = false;
    if (!data || size < kMinRigBytes)
        return nullptr;
    const uint64_t key = Fnv1a64(data, size_t(size));
    return AcquireRigRuntimeByKey(key, [&](Rig& rig) { return DecodeRig(data, size, rig, nullptr); }, damaged);
}

std::shared_ptr<const RigRuntime> AcquireRigRuntime(const Rig& rig)
{
    // Never empty for a rig: even a key remembered as damaged bytes gives
    // its not-ready runtime.
    return Acquire(RigFingerprint(rig), [&](Rig& into) {
        into = rig;
        return true;
    });
}

void ClearRigRuntimeCache()
{
    std::vector<Entry> released;
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        released.swap(cache.entries);
    }
    while (!released.empty())
        released.pop_back();
}

} // namespace zub

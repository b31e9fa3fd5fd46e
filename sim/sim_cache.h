// sim_cache.h: the process-wide cache of chain-set snapshots.
//
// A simulation pass (sim_timeline.h) stores snapshots of its chain set under
// 128-bit keys over the settings and every frame's inputs, and a later pass
// with the same settings and inputs resumes from the newest one it finds.
// One mutex guards everything; it is never held while a simulation steps or
// a key is hashed. A budget in bytes (64 MiB at first use, 0 meaning off)
// bounds the entries, each costing 8 bytes per value plus 96; the least
// recently used go first.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zub {

// Built by absorbing 64-bit words with AbsorbWord (common/hash.h).
struct SimKey {
    uint64_t first = 0;
    uint64_t second = 0;

    bool operator==(const SimKey&) const = default;
};

// Value-to-word rules of the keys: a double by its bits, both zeros as 0;
// a signed integer sign-extended; a count as itself; a flag as 0 or 1.
void Absorb(SimKey& key, uint64_t word);
void AbsorbDouble(SimKey& key, double v);
void AbsorbInt(SimKey& key, int64_t v);

struct SimCacheStats {
    uint64_t entries = 0;
    uint64_t totalBytes = 0;
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t framesStepped = 0;
};

inline constexpr uint64_t kDefaultSimCacheBudget = 64ull << 20;
inline constexpr uint64_t kSimCacheEntryOverhead = 96;

class SimCache {
public:
    using Snapshot = std::shared_ptr<const std::vector<double>>;

    // The one cache of the process, made on first use.
    static SimCache& Instance();

    uint64_t Budget() const;
    // The snapshot stored under the key (then the most recently used), or
    // null. Takes no allocation under the lock.
    Snapshot Lookup(const SimKey& key);
    // Stores a copy unless the key is present (then only refreshed) or the
    // copy alone would exceed the budget; evicts from the least recently used.
    void Store(const SimKey& key, const std::vector<double>& snapshot);
    void Count(bool hit, uint64_t framesStepped);
    // A non-zero budget evicts down to it; 0 empties the cache and turns it off.
    void SetBudget(uint64_t bytes);
    SimCacheStats Stats() const;
    // Keys from the most to the least recently used.
    std::vector<SimKey> KeysByRecency() const;

private:
    struct Entry {
        SimKey key;
        Snapshot snapshot;
    };
    struct KeyHash {
        size_t operator()(const SimKey& k) const { return size_t(k.first); }
    };
    static uint64_t Cost(const std::vector<double>& s) { return 8 * uint64_t(s.size()) + kSimCacheEntryOverhead; }
    void EvictLocked(std::vector<Snapshot>& dropped);

    SimCache();

    mutable std::mutex mutex_;
    uint64_t budget_ = kDefaultSimCacheBudget;
    uint64_t total_ = 0;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
    uint64_t framesStepped_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<SimKey, std::list<Entry>::iterator, KeyHash> index_;
};

void SetSimCacheBudget(uint64_t bytes);
SimCacheStats GetSimCacheStats();

} // namespace zub

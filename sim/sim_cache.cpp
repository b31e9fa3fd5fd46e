/*
 * Keeps chain-set snapshots in a least-recently-used list, with a hash index from key to list
 * position, all guarded by one mutex. It also provides the helpers that fold words into a SimKey.
 * Lookup and Store move a found entry to the front. Store adds a new entry at the front, then
 * evicts from the back until the total cost fits the budget. Snapshots are shared pointers to
 * immutable vectors, so a caller still holding one keeps it alive after it is evicted.
 */
#include "sim/sim_cache.h"

#include "common/hash.h"

#include <bit>

namespace zub {

void Absorb(SimKey& key, uint64_t word)
{
    AbsorbWord(key.first, key.second, word);
}

void AbsorbDouble(SimKey& key, double v)
{
    // Both zeros absorb as 0, so -0.0 and 0.0 give the same key. Every other value absorbs its
    // exact bit pattern.
    Absorb(key, v == 0.0 ? 0u : std::bit_cast<uint64_t>(v));
}

void AbsorbInt(SimKey& key, int64_t v)
{
    Absorb(key, uint64_t(v));
}

SimCache::SimCache()
{
    // Keeps the bucket count at least equal to the entry count.
    index_.max_load_factor(1.0f);
}

SimCache& SimCache::Instance()
{
    static SimCache cache;
    return cache;
}

uint64_t SimCache::Budget() const
{
    std::lock_guard lock(mutex_);
    return budget_;
}

SimCache::Snapshot SimCache::Lookup(const SimKey& key)
{
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // splice relinks the node at the front without copying, so the iterator stored in index_ stays
    // valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->snapshot;
}

void SimCache::EvictLocked(std::vector<Snapshot>& dropped)
{
    while (total_ > budget_ && !entries_.empty()) {
        Entry& last = entries_.back();
        // The cost is recomputed from the snapshot's size and matches what Store added to total_.
        total_ -= Cost(*last.snapshot);
        index_.erase(last.key);
        // Evicted snapshots are moved into the caller's vector, so their memory is released when
        // that vector is destroyed, after the lock is let go.
        dropped.push_back(std::move(last.snapshot));
        entries_.pop_back();
    }
}

void SimCache::Store(const SimKey& key, const std::vector<double>& snapshot)
{
    const uint64_t cost = Cost(snapshot);
    auto refreshOrRefuse = [&] {
        // Refuses when the cache is off or the snapshot alone costs more than the whole budget.
        // For example, with a budget of 528, a 100-value snapshot costs 800 + 96 = 896 and is
        // refused.
        if (budget_ == 0 || cost > budget_)
            return true;
        const auto it = index_.find(key);
        if (it == index_.end())
            return false;
        entries_.splice(entries_.begin(), entries_, it->second);
        return true;
    };
    {
        std::lock_guard lock(mutex_);
        if (refreshOrRefuse())
            return;
    }
    // The copy is made outside the lock; another pass may store the same
    // key meanwhile, and then only its place is refreshed.
    Snapshot copy = std::make_shared<const std::vector<double>>(snapshot);
    std::vector<Snapshot> dropped;
    {
        std::lock_guard lock(mutex_);
        // Checked again because the lock was released during the copy: the budget may have
        // changed, or another thread may have stored this key.
        if (refreshOrRefuse())
            return;
        entries_.push_front({key, std::move(copy)});
        index_.emplace(key, entries_.begin());
        total_ += cost;
        EvictLocked(dropped);
    }
}

void SimCache::Count(bool hit, uint64_t stepped)
{
    std::lock_guard lock(mutex_);
    ++(hit ? hits_ : misses_);
    framesStepped_ += stepped;
}

void SimCache::SetBudget(uint64_t bytes)
{
    std::vector<Snapshot> dropped;
    // The old list is swapped out here and destroyed only after the lock is released.
    std::list<Entry> cleared;
    {
        std::lock_guard lock(mutex_);
        budget_ = bytes;
        if (bytes == 0) {
            cleared.swap(entries_);
            index_.clear();
            total_ = 0;
        } else {
            EvictLocked(dropped);
        }
    }
}

SimCacheStats SimCache::Stats() const
{
    std::lock_guard lock(mutex_);
    return {uint64_t(entries_.size()), total_, hits_, misses_, framesStepped_};
}

std::vector<SimKey> SimCache::KeysByRecency() const
{
    std::lock_guard lock(mutex_);
    std::vector<SimKey> keys;
    for (const Entry& e : entries_)
        keys.push_back(e.key);
    return keys;
}

void SetSimCacheBudget(uint64_t bytes)
{
    SimCache::Instance().SetBudget(bytes);
}

SimCacheStats GetSimCacheStats()
{
    return SimCache::Instance().Stats();
}

} // namespace zub

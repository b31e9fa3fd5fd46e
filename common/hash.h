// The hash steps shared by the rig cache key, the simulation's seeds and the
// snapshot keys. Each is used by name wherever it appears, so that the same
// input gives the same value on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zub {

// FNV-1a over bytes. The rig fingerprint starts from its own value in place
// of the standard offset basis.
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;
inline constexpr uint64_t kRigHashStart = 0x14650fb0739d0383ull;

inline uint64_t Fnv1a64(const uint8_t* bytes, size_t count, uint64_t h = kRigHashStart)
{
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= kFnvPrime;
    }
    return h;
}

} // namespace zub

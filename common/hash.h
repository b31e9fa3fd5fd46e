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

// The 32-bit mixing step behind every pseudo-random value of the simulation
// (noise offsets, chain noise seeds, wave phases).
inline uint32_t MixHash32(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    return v;
}

// The noise lattice's variant: the same step with one more final shift.
inline uint32_t LatticeHash32(uint32_t v)
{
    v = MixHash32(v);
    v ^= v >> 16;
    return v;
}

// SplitMix64's finaliser.
inline uint64_t SplitMix64Finalise(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Absorbs one word into a 128-bit key (first, second): the snapshot keys
// are built from these steps.
inline void AbsorbWord(uint64_t& first, uint64_t& second, uint64_t v)
{
    first = SplitMix64Finalise(first ^ v);
    second = SplitMix64Finalise(second + (first >> 9) + v * 0x9e3779b97f4a7c15ull);
}

// The outline jitter's hash for point `point` of ring `ring` (both 0-based):
// 32 bits whose low and high halves give the x and y offsets.
inline uint32_t JitterHash(uint64_t point, uint64_t ring)
{
    uint64_t h = ((point + 1) * 0xc2b2ae3d27d4eb4full) ^ ((ring + 1) * 0x9e3779b97f4a7c15ull);
    h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull;
    return uint32_t(h) ^ uint32_t(h >> 32);
}

// The jitter itself: at most 1e-5 in each coordinate.
inline void JitterOffset(uint64_t point, uint64_t ring, double& dx, double& dy)
{
    const uint32_t m = JitterHash(point, ring);
    dx = ((m & 0xffffu) / 65535.0 - 0.5) * 2e-5;
    dy = ((m >> 16) / 65535.0 - 0.5) * 2e-5;
}

} // namespace zub

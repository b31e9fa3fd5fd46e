// noise.h: seeded gradient noise for the chains' turbulence.
//
// Improved gradient noise (eight lattice corners, quintic fade) whose lattice
// gradients come from a hash of the corner and a seed rather than a
// permutation table, so every seed gives its own field and nothing global is
// read. Zero at lattice points, about -1 to 1 elsewhere.
#pragma once

#include <cstdint>

namespace zub {

// Coordinates are used clamped to -1e9..1e9 (not-a-number as -1e9).
double GradientNoise3(double x, double y, double z, uint32_t seed);

} // namespace zub

// skyline_kernels.h: the factorisation and triangular sweeps behind
// zub::SkylineMatrix, on an SSE2 and an AVX2 path.
//
//   const zub::SkylinePath path = zub::FastestSkylinePath();
//   if (!zub::FactorSkyline(matrix, path)) ...
//   zub::SolveSkyline(matrix, xy.data(), 2, path);   // two right-hand sides
//
// Both paths give exactly the bits of the plain row loops (L[i][j] from
// A[i][j] minus its products in ascending k, then divided; each sweep entry
// from its right-hand side minus its products in the plain order). They only
// run independent sequences side by side: several rows of the factor in
// lockstep sharing the loads of the columns to their left, both right-hand
// sides of a sweep at once, and the updates of one backward-sweep row in
// vector lanes. No sum is split or reassociated, so the two paths agree
// with each other and with every other target.
//
// Internal to deform/: SkylineMatrix::Factor and SolveInPlace call these on
// the fastest path; the tests call each path.
#pragma once

#include "deform/mesh_system.h"

namespace zub {

enum class SkylinePath { Sse2, Avx2 };

// Avx2 when the processor and the system offer it, else Sse2.
SkylinePath FastestSkylinePath();

// SkylineMatrix::Factor on a given path (Avx2 only where FastestSkylinePath
// gives it). Fails exactly as the plain loops do: the rows before the
// failing one hold L, the failing row its off-diagonal part.
bool FactorSkyline(SkylineMatrix& m, SkylinePath path);

// With the factored matrix, solves L L^T x = b for `count` right-hand sides
// (1 or 2) stored interleaved: entry i of right-hand side q at b[i * count + q].
void SolveSkyline(const SkylineMatrix& m, double* b, int count, SkylinePath path);

} // namespace zub

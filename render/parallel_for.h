// parallel_for.h: a ParallelFor on threads of its own.
//
// ThreadParallelFor(cap) returns a ParallelFor whose calls hand the indices
// 0 .. n - 1 out one at a time, in increasing order, from one atomic counter
// to short-lived worker threads and to the calling thread, and return after
// every worker has been joined. No thread outlives a call; the returned
// object keeps only its cap and can be called any number of times, from any
// thread.
//
// A worker that cannot be started lowers the parallelism and is not
// reported. An exception thrown by the body stops the handing out of
// further indices and is rethrown on the calling thread once every thread
// has been joined (the first one thrown, when several are).
#pragma once

#include "base/types.h"

#include <cstdint>

namespace zub {

// At most `cap` threads, the caller included; 0 or less: the number of
// logical processors (4 when the system reports none).
ParallelFor ThreadParallelFor(int32_t cap);

// The width ThreadParallelFor gives a call of n indices.
int32_t ParallelWidth(int32_t cap, int32_t n);

} // namespace zub

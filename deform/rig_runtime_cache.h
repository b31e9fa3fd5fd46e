// rig_runtime_cache.h: the process-wide cache of prepared rigs, the only way
// to obtain a zub::RigRuntime.
//
//   auto runtime = zub::AcquireRigRuntimeFromBytes(bytes, size);  // render threads
//   if (!runtime || !runtime->ready) ... pass the layer through
//
//   auto runtime = zub::AcquireRigRuntime(rig);                     // the editor's preview
//   if (!runtime->ready) ... show runtime->error
//
// At most 8 prepared rigs, keyed by the rig's fingerprint (the same for a
// rig and its stored bytes), least recently used dropped first, behind one
// mutex. A rig is prepared outside the lock, once per key: other callers of
// the same key wait for that one preparation and receive the very same
// runtime, while different keys prepare in parallel. A failed preparation
// stays cached like a good one. Runtimes never change once published; a
// holder's pointer keeps one alive after the cache has dropped it.
//
// Any thread may call. Only running out of memory throws (when even the
// not-ready runtime that reports it cannot be made, or before anything is
// cached).
#pragma once

#include "deform/rig_runtime.h"
#include "rig/rig.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zub {

// The rig's runtime, ready or not (a not-ready one carries its error text:
// the preparation's message, "out of memory while preparing the mesh", or
// "damaged" when these very bytes were stored and found damaged). Never
// empty.
std::shared_ptr<const RigRuntime> AcquireRigRuntime(const Rig& rig);

// The runtime of stored rig bytes. Empty, with *damaged false, for no data
// or fewer than 12 bytes (nothing is cached); empty with *damaged true
// (when given) for bytes that do not decode or validate, which are
// remembered and never decoded again while cached. Otherwise the runtime,
// ready or not.
std::shared_ptr<const RigRuntime> AcquireRigRuntimeFromBytes(const unsigned char* data, unsigned long long size,
                                                             bool* damaged = nullptr);

// The cache itself: the loader fills a default rig and returns false when
// it cannot (the runtime then reports "damaged", and the call returns empty
// with *damaged set). It is called only when this call prepares the key,
// and only within it.
std::shared_ptr<const RigRuntime> AcquireRigRuntimeByKey(unsigned long long key,
                                                         const std::function<bool(Rig&)>& loader,
                                                         bool* damaged = nullptr);

// Drops every cached runtime. Runtimes held elsewhere stay valid, and a
// preparation in progress still hands its result to its waiting callers,
// but does not cache it.
void ClearRigRuntimeCache();

} // namespace zub

/*
 * Implements the host-handle side of the two arbitrary-data parameters. It serializes and parses
 * the Root Data byte form, makes, reads and refills handles through the handle suite, and answers
 * each ARBITRARY_CALLBACK selector. The handle functions and the callback acquire the suite
 * themselves; the internal helpers take the raw suite pointer. LockedHandle pairs each lock with
 * its unlock, so no early return leaves a handle locked. Reads trim a value to its total-length
 * word at offset 8, so copies, flat sizes and comparisons work on the declared bytes whether or
 * not they decode.
 */
#include "host/arbitrary_data.h"

#include "rig/rig_format.h"

#include "common/byte_io.h"
#include "common/suites.h"

#include "hostapi/pf_suites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zub {

namespace {

// The array size of five counts the literal's terminating zero.
constexpr char kRootDataMagic[5] = "ZURN";
constexpr size_t kTotalLengthOffset = 8;
// Twelve bytes reach to the end of the length word itself, so a smaller word cannot describe its
// own value and the whole handle is kept instead.
constexpr size_t kMinTrustedLength = 12;  // a length word below this is not trusted
// Even an empty value gets a handle; unflattening zero bytes, for example, yields four zero bytes.
constexpr size_t kMinHandleBytes = 4;

HandleSuite AcquireHandleSuite(const PF_InData* in_data)
{
    return HandleSuite(in_data, kPFHandleSuite, kPFHandleSuiteVersion2);
}

// The block of a locked handle, unlocked when the guard goes.
class LockedHandle {
public:
    // The guard locks only when suite, lock function and handle are all there; otherwise block_
    // stays null and get() reports the failure.
    LockedHandle(const PF_HandleSuite2* suite, PF_Handle handle) : suite_(suite), handle_(handle)
    {
        if (suite_ && suite_->host_lock_handle && handle_)
            block_ = static_cast<uint8_t*>(suite_->host_lock_handle(handle_));
    }
    // No copies, so each successful lock is unlocked exactly once.
    LockedHandle(const LockedHandle&) = delete;
    LockedHandle& operator=(const LockedHandle&) = delete;
    ~LockedHandle()
    {
        // Only a block that was locked is unlocked; a non-null block_ implies a non-null suite_.
        if (block_ && suite_->host_unlock_handle)
            suite_->host_unlock_handle(handle_);
    }
    uint8_t* get() const { return block_; }

private:
    const PF_HandleSuite2* suite_;
    PF_Handle handle_;
    uint8_t* block_ = nullptr;
};

PF_Handle NewHandle(const PF_HandleSuite2* suite, const uint8_t* bytes, size_t length)
{
    if (!suite || !suite->host_new_handle || !suite->host_lock_handle)
        return nullptr;
    const size_t size = std::max(length, kMinHandleBytes);
    PF_Handle handle = suite->host_new_handle(size);
    if (!handle)
        return nullptr;
    {
        // The scope ends the lock before the dispose below, so a handle is never disposed while
        // locked; on the early return the guard unlocks before the caller gets the handle.
        LockedHandle locked(suite, handle);
        if (locked.get()) {
            // The spare bytes of a short value are flattened, compared and
            // saved like the rest: they must not be whatever the host left.
            std::memset(locked.get(), 0, size);
            if (length > 0)
                std::memcpy(locked.get(), bytes, length);
            return handle;
        }
    }
    // A handle that cannot be locked is disposed rather than leaked.
    if (suite->host_dispose_handle)
        suite->host_dispose_handle(handle);
    return nullptr;
}

std::vector<uint8_t> ReadBytes(const PF_HandleSuite2* suite, PF_Handle handle)
{
    if (!suite || !handle || !suite->host_get_handle_size)
        return {};
    const uint64_t size = suite->host_get_handle_size(handle);
    if (size == 0)
        return {};
    LockedHandle locked(suite, handle);
    if (!locked.get())
        return {};
    uint64_t count = size;
    // For example, a 40-byte handle with word 30 reads 30 bytes, with word 100 reads 40, and with
    // word 5 reads all 40; a 10-byte handle always reads all 10.
    if (size >= kMinTrustedLength) {
        const uint32_t total = LoadU32(locked.get() + kTotalLengthOffset);
        if (total >= kMinTrustedLength)
            count = std::min<uint64_t>(size, total);
    }
    return std::vector<uint8_t>(locked.get(), locked.get() + count);
}

// The value of a handle the host hands to the callback. A null or empty
// handle is an empty value; a handle that is there but cannot be read is an
// error, never an empty value: flattened, copied or compared as empty it
// would lose the user's rig or links without a word.
PF_Err ReadValue(const PF_HandleSuite2* suite, PF_Handle handle, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!handle)
        return PF_Err_NONE;
    // Missing functions are an error here, unlike in ReadBytes, which would return nothing and
    // make the value look empty.
    if (!suite->host_get_handle_size || !suite->host_lock_handle)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // A zero-size handle is a real empty value. Past this check, an empty result from ReadBytes
    // can only mean the lock failed.
    if (suite->host_get_handle_size(handle) == 0)
        return PF_Err_NONE;
    bytes = ReadBytes(suite, handle);
    return bytes.empty() ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
}

std::vector<uint8_t> DefaultBytesFor(A_short arbId)
{
    // Any id other than Rig Data gets the Root Data default; the callback passes only the two ids.
    return arbId == kRigDataArbId ? DefaultRigBytes() : DefaultRootDataBytes();
}

// Stores a new handle into the host's out-pointer.
PF_Err HandOver(const PF_HandleSuite2* suite, PF_Handle handle, PF_ArbitraryH* out)
{
    // A null handle from NewHandle is reported as out of memory.
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    // With nowhere to store it, the new handle is disposed so it does not leak.
    if (!out) {
        if (suite->host_dispose_handle)
            suite->host_dispose_handle(handle);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *out = handle;
    return PF_Err_NONE;
}

PF_Err NewFromBytes(const PF_HandleSuite2* suite, const std::vector<uint8_t>& bytes, PF_ArbitraryH* out)
{
    return HandOver(suite, NewHandle(suite, bytes.data(), bytes.size()), out);
}

// A new handle holding the value of `from`.
PF_Err CopyValue(const PF_HandleSuite2* suite, PF_Handle from, PF_ArbitraryH* out)
{
    std::vector<uint8_t> bytes;
    if (const PF_Err err = ReadValue(suite, from, bytes))
        return err;
    return NewFromBytes(suite, bytes, out);
}

}  // namespace

std::vector<uint8_t> DefaultRootDataBytes() { return SerializeRootData(RootData{}); }

std::vector<uint8_t> SerializeRootData(const RootData& rootData)
{
    std::vector<uint8_t> out;
    AppendTag(out, kRootDataMagic);
    AppendU32(out, kRootDataVersion);
    // For example, one link named "ab" gives 24 + 28 + 2 = 54 as the final word.
    AppendU32(out, 0);  // total length, filled in last
    AppendI32(out, rootData.compItemId);
    AppendI32(out, rootData.layerId);
    AppendU32(out, uint32_t(rootData.links.size()));
    for (const RootLink& link : rootData.links) {
        AppendI32(out, link.chain);
        AppendI32(out, link.slot);
        AppendF64(out, link.x);
        AppendF64(out, link.y);
        AppendU32(out, uint32_t(link.name.size()));
        out.insert(out.end(), link.name.begin(), link.name.end());
    }
    // The length is stored after every append, because appends may reallocate the vector and only
    // now is out.data() final.
    StoreU32(out.data() + kTotalLengthOffset, uint32_t(out.size()));
    return out;
}

bool ParseRootData(const uint8_t* bytes, size_t length, RootData& rootData)
{
    // Offsets and limits in 64 bits: no sum below can wrap.
    const uint64_t given = length;
    // Each size check comes before the read it guards: 8 bytes for the tag, 12 for the version, 16
    // for the length word, 24 for the ids and link count.
    if (!bytes || given < 8 || !TagIs(bytes, kRootDataMagic))
        return false;
    if (given < 12 || LoadU32(bytes + 4) != kRootDataVersion)
        return false;
    if (given < 16)
        return false;
    const uint64_t total = LoadU32(bytes + kTotalLengthOffset);
    // The total may be shorter than the buffer; every link read below is bounded by the total, not
    // by the buffer.
    if (total > given)
        return false;
    if (given < kRootDataHeaderBytes)
        return false;
    const uint32_t count = LoadU32(bytes + 20);
    if (count > kMaxRootLinks)
        return false;
    rootData.compItemId = LoadI32(bytes + 12);
    rootData.layerId = LoadI32(bytes + 16);
    rootData.links.clear();

    uint64_t o = kRootDataHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        // A link's fixed part (chain 4, slot 4, x 8, y 8, name length 4) must lie below the total
        // before its name length at o + 24 is read.
        if (o + kRootLinkFixedBytes > total)
            return false;
        const uint32_t n = LoadU32(bytes + o + 24);
        // The name must fit as well: for the first link, at o = 24 with n = 5, the total must be
        // at least 57.
        if (n > kMaxRootNameBytes || o + kRootLinkFixedBytes + n > total)
            return false;
        RootLink link;
        link.chain = LoadI32(bytes + o);
        link.slot = LoadI32(bytes + o + 4);
        link.x = LoadF64(bytes + o + 8);
        link.y = LoadF64(bytes + o + 16);
        // Casting the slot to unsigned turns a negative slot into a huge one, so a single
        // comparison rejects both negative slots and slots above 7.
        if (link.chain < 0 || uint32_t(link.slot) > kMaxRootSlot || std::isnan(link.x) || std::isnan(link.y))
            return false;
        const char* name = reinterpret_cast<const char*>(bytes + o + kRootLinkFixedBytes);
        link.name.assign(name, name + n);
        rootData.links.push_back(std::move(link));
        // The next link starts right after this link's name bytes.
        o += kRootLinkFixedBytes + n;
    }
    return true;
}

PF_Handle NewHandleFromBytes(const PF_InData* in_data, const uint8_t* bytes, size_t length)
{
    const HandleSuite suite = AcquireHandleSuite(in_data);
    return NewHandle(suite.get(), bytes, length);
}

std::vector<uint8_t> ReadHandleBytes(const PF_InData* in_data, PF_Handle handle)
{
    if (!handle)
        return {};
    const HandleSuite suite = AcquireHandleSuite(in_data);
    return ReadBytes(suite.get(), handle);
}

bool StoreBytesInHandle(const PF_InData* in_data, PF_Handle* handle, const std::vector<uint8_t>& bytes)
{
    if (!handle)
        return false;
    const HandleSuite suite = AcquireHandleSuite(in_data);
    if (!suite)
        return false;
    if (!*handle) {
        *handle = NewHandle(suite.get(), bytes.data(), bytes.size());
        return *handle != nullptr;
    }
    // The resize may move the handle, so *handle is checked again after it.
    if (!suite->host_resize_handle || suite->host_resize_handle(bytes.size(), handle) != PF_Err_NONE || !*handle)
        return false;
    LockedHandle locked(suite.get(), *handle);
    if (!locked.get())
        return false;
    if (!bytes.empty())
        std::memcpy(locked.get(), bytes.data(), bytes.size());
    return true;
}

RootData ReadRootData(const PF_InData* in_data, PF_Handle handle)
{
    const std::vector<uint8_t> bytes = ReadHandleBytes(in_data, handle);
    RootData rootData;
    // Any failure returns a fresh RootData, so callers never see the partial links a failed parse
    // leaves behind.
    if (bytes.empty() || !ParseRootData(bytes.data(), bytes.size(), rootData))
        return RootData{};
    return rootData;
}

std::string ArbitraryKeyframeText(A_short arbId, const std::vector<uint8_t>& bytes)
{
    if (arbId == kRigDataArbId) {
        std::string text = "Corvintallish rig";
        Rig rig;
        if (DecodeRig(bytes.data(), bytes.size(), rig))
            text += ": " + std::to_string(rig.chains.size()) + " chains, " + std::to_string(rig.pins.size()) +
                    " pins, " + std::to_string(rig.triangles.size() / 3) + " triangles";
        return text;
    }
    std::string text = "Corvintallish root nulls";
    RootData rootData;
    if (ParseRootData(bytes.data(), bytes.size(), rootData))
        text += ": " + std::to_string(rootData.links.size());
    return text;
}

PF_Err ArbitraryCallback(PF_InData* in_data, PF_ArbParamsExtra* extra)
{
    if (!extra)
        return PF_Err_BAD_CALLBACK_PARAM;
    const A_short id = extra->id;
    // Other ids are answered without error and without touching any handle.
    if (id != kRigDataArbId && id != kRootDataArbId)
        return PF_Err_NONE;
    const HandleSuite acquired = AcquireHandleSuite(in_data);
    if (!acquired)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_HandleSuite2* suite = acquired.get();

    switch (extra->which_function) {
    case PF_Arbitrary_NEW_FUNC:
        return NewFromBytes(suite, DefaultBytesFor(id), extra->u.new_func_params.arbPH);

    case PF_Arbitrary_DISPOSE_FUNC:
        // A null value handle has nothing to dispose.
        if (extra->u.dispose_func_params.arbH && suite->host_dispose_handle)
            suite->host_dispose_handle(extra->u.dispose_func_params.arbH);
        return PF_Err_NONE;

    case PF_Arbitrary_COPY_FUNC:
        return CopyValue(suite, extra->u.copy_func_params.src_arbH, extra->u.copy_func_params.dst_arbPH);

    case PF_Arbitrary_FLAT_SIZE_FUNC: {
        const auto& p = extra->u.flat_size_func_params;
        std::vector<uint8_t> bytes;
        if (const PF_Err err = ReadValue(suite, p.arbH, bytes))
            return err;
        // A size past UINT32_MAX is refused before the cast to A_u_long.
        if (!p.flat_data_sizePLu || bytes.size() > UINT32_MAX)
            return PF_Err_BAD_CALLBACK_PARAM;
        *p.flat_data_sizePLu = A_u_long(bytes.size());
        return PF_Err_NONE;
    }

    case PF_Arbitrary_FLATTEN_FUNC: {
        const auto& p = extra->u.flatten_func_params;
        std::vector<uint8_t> bytes;
        if (const PF_Err err = ReadValue(suite, p.arbH, bytes))
            return err;
        // Both checks come before any write, so a buffer that is too small, or missing, stays
        // untouched.
        if (bytes.size() > p.buf_sizeLu)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        if (!bytes.empty()) {
            if (!p.flat_dataPV)
                return PF_Err_INTERNAL_STRUCT_DAMAGED;
            std::memcpy(p.flat_dataPV, bytes.data(), bytes.size());
        }
        return PF_Err_NONE;
    }

    case PF_Arbitrary_UNFLATTEN_FUNC: {
        const auto& p = extra->u.unflatten_func_params;
        const auto* data = static_cast<const uint8_t*>(p.flat_dataPV);
        // A null data pointer becomes an empty value with four zero bytes; otherwise the host's
        // buffer size is taken as given, untrimmed.
        return HandOver(suite, NewHandle(suite, data, data ? p.buf_sizeLu : 0), p.arbPH);
    }

    case PF_Arbitrary_INTERP_FUNC:
        // The parameters hold their value until the next keyframe.
        return CopyValue(suite, extra->u.interp_func_params.left_arbH, extra->u.interp_func_params.interpPH);

    case PF_Arbitrary_COMPARE_FUNC: {
        const auto& p = extra->u.compare_func_params;
        if (!p.compareP)
            return PF_Err_BAD_CALLBACK_PARAM;
        std::vector<uint8_t> a, b;
        if (const PF_Err err = ReadValue(suite, p.a_arbH, a))
            return err;
        if (const PF_Err err = ReadValue(suite, p.b_arbH, b))
            return err;
        *p.compareP = a == b ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
        return PF_Err_NONE;
    }

    case PF_Arbitrary_PRINT_SIZE_FUNC: {
        const auto& p = extra->u.print_size_func_params;
        if (!p.print_sizePLu)
            return PF_Err_BAD_CALLBACK_PARAM;
        *p.print_sizePLu = A_u_long(ArbitraryKeyframeText(id, ReadBytes(suite, p.arbH)).size() + 1);
        return PF_Err_NONE;
    }

    case PF_Arbitrary_PRINT_FUNC: {
        const auto& p = extra->u.print_func_params;
        if (!p.print_bufferPC || p.print_sizeLu == 0)
            return PF_Err_NONE;
        const std::string text = ArbitraryKeyframeText(id, ReadBytes(suite, p.arbH));
        // The text is cut to leave room for the zero: with a 10-byte buffer, at most 9 characters
        // are copied.
        const size_t n = std::min<size_t>(text.size(), p.print_sizeLu - 1);
        std::memcpy(p.print_bufferPC, text.data(), n);
        p.print_bufferPC[n] = 0;
        return PF_Err_NONE;
    }

    case PF_Arbitrary_SCAN_FUNC:
        // Keyframe text is never parsed back into a value.
        return PF_Err_CANNOT_PARSE_KEYFRAME_TEXT;

    default:
        // Unknown selectors succeed without doing anything.
        return PF_Err_NONE;
    }
}

}  // namespace zub

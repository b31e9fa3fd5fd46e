// arbitrary_data.h: the two hidden arbitrary-data parameters of the main
// effect and the host handles that hold them.
//
// Rig Data (arbitrary id 3) holds the rig's byte form ("ZUBR", rig_format.h);
// Root Data (arbitrary id 31) holds the root-null links in the "ZURN" form
// below. The host owns the handles, saves them with the project and asks the
// plug-in through ARBITRARY_CALLBACK to make, copy, flatten, compare and
// describe them; the other commands read and write them with the handle
// functions here.
//
//   std::vector<uint8_t> bytes = zub::ReadHandleBytes(in_data, params[6]->u.arb_d.value);
//   zub::RootData links = zub::ReadRootData(in_data, params[43]->u.arb_d.value);
//
// Both byte forms carry their total length as an unsigned 32-bit word at
// offset 8; the handle functions rely on that and on nothing else, so a
// value that does not decode is still copied, flattened and compared as
// bytes. Every handle function acquires "PF Handle Suite" 2 for its call.
//
// "ZURN", version 1, little-endian, no padding:
//   0 "ZURN" | 4 version 1 | 8 total length | 12 comp item id | 16 layer id |
//   20 link count (at most 8) | 24 links, each: chain, slot, x, y (doubles),
//   name length n (at most 4096), n bytes of UTF-8 name.
#pragma once

#include "hostapi/effect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zub {

inline constexpr A_short kRigDataArbId = 3;
inline constexpr A_short kRootDataArbId = 31;

inline constexpr uint32_t kRootDataVersion = 1;
inline constexpr size_t kRootDataHeaderBytes = 24;
inline constexpr size_t kRootLinkFixedBytes = 28;
inline constexpr uint32_t kMaxRootLinks = 8;
inline constexpr uint32_t kMaxRootSlot = 7;
inline constexpr uint32_t kMaxRootNameBytes = 4096;

// One root null that drives a chain's root.
struct RootLink {
    int32_t chain = 0;  // rig chain index; never negative
    int32_t slot = 0;   // 0 to 7: the "Root Null" slider that holds the null's layer index
    double x = 0.0;     // the chain root in layer pixels when the link was made; never NaN
    double y = 0.0;
    std::string name;   // the null layer's name, UTF-8

    bool operator==(const RootLink&) const = default;
};

// The content of the Root Data parameter.
struct RootData {
    int32_t compItemId = 0;  // the composition the links were made in (0: unknown)
    int32_t layerId = 0;     // the effect's layer there (0: unknown)
    std::vector<RootLink> links;

    bool operator==(const RootData&) const = default;
};

// The 24 bytes of an empty Root Data.
std::vector<uint8_t> DefaultRootDataBytes();

// Writes every link and name as given; callers keep to 8 links and names of
// at most 4096 bytes, which is what ParseRootData accepts.
std::vector<uint8_t> SerializeRootData(const RootData& rootData);

// True when the bytes are a valid Root Data; on false `rootData` may hold
// what was read so far and is to be discarded. Reads nothing at or past the
// total length (which may be less than `length`); bytes after it and after
// the last link are ignored.
bool ParseRootData(const uint8_t* bytes, size_t length, RootData& rootData);

// ---- handles ----

// A new handle of max(length, 4) bytes, zero-filled, then holding a copy of
// the bytes; null when the suite is missing or the host gives no handle.
PF_Handle NewHandleFromBytes(const PF_InData* in_data, const uint8_t* bytes, size_t length);

// A copy of the handle's bytes, trimmed to the total-length word at offset 8
// when the handle holds at least 12 bytes and the word is at least 12; no
// bytes for a null handle, a missing suite, an empty handle or one that
// cannot be locked.
std::vector<uint8_t> ReadHandleBytes(const PF_InData* in_data, PF_Handle handle);

// *handle becomes exactly these bytes: a new handle when it is null,
// otherwise resized and filled. False when the suite is missing, the resize
// fails or the handle cannot be locked.
bool StoreBytesInHandle(const PF_InData* in_data, PF_Handle* handle, const std::vector<uint8_t>& bytes);

// The Root Data a parameter's value handle holds; empty when there are no
// bytes or they do not parse.
RootData ReadRootData(const PF_InData* in_data, PF_Handle handle);

// The keyframe text of a value: "Corvintallish rig: 3 chains, 6 pins, 4
// triangles" or "Corvintallish root nulls: 2", without the counts when the
// bytes do not decode.
std::string ArbitraryKeyframeText(A_short arbId, const std::vector<uint8_t>& bytes);

// ARBITRARY_CALLBACK for Rig Data and Root Data; any other id answers 0. A
// value handle that cannot be locked fails copy, flat size, flatten,
// interpolate and compare with 4 rather than pass for an empty value.
PF_Err ArbitraryCallback(PF_InData* in_data, PF_ArbParamsExtra* extra);

}  // namespace zub

// rig_format.h: the rig's byte form, the content of the Rig Data parameter.
//
//   std::vector<uint8_t> bytes = zub::EncodeRig(rig);
//   zub::Rig back; std::string why;
//   if (!zub::DecodeRig(bytes.data(), bytes.size(), back, &why)) ...
//
// Little-endian: a 64-byte header ("ZUBR", version 1, total length, the
// header fields and counts), the body (vertices, triangles, pins, chains,
// ring sizes, ring points) and an optional extension block "ZUBE" of tagged
// chunks ("WGT1" weights as bytes, "JNT1" tip joins). The reader skips chunks
// it does not know and never reads at or past the total length, so bytes
// after it are ignored. Saved projects keep this form: never change it.
#pragma once

#include "rig/rig.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zub {

inline constexpr size_t kRigHeaderBytes = 64;
inline constexpr uint32_t kRigVersion = 1;

// The exact record, total length included. Does not validate.
std::vector<uint8_t> EncodeRig(const Rig& rig);

// `rig` is reset to the default rig on entry and receives the decoded rig
// only on success. On failure *error (when given) gets a short message.
bool DecodeRig(const uint8_t* bytes, uint64_t count, Rig& rig, std::string* error = nullptr);

// The 64 bytes of the default rig.
std::vector<uint8_t> DefaultRigBytes();

// FNV-1a (with the rig's own start value) over EncodeRig(rig): the key of the
// prepared-rig cache, equal to the hash of the stored bytes.
uint64_t RigFingerprint(const Rig& rig);

} // namespace zub

// Little-endian reading and writing of the fixed-width fields of our byte
// forms (the rig record, the Root Data record). Stored bytes need not be
// aligned, so every access goes byte by byte; no type punning.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zub {

inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t LoadI32(const uint8_t* p) { return int32_t(LoadU32(p)); }
inline float LoadF32(const uint8_t* p) { return std::bit_cast<float>(LoadU32(p)); }
inline uint64_t LoadU64(const uint8_t* p) { return uint64_t(LoadU32(p)) | uint64_t(LoadU32(p + 4)) << 32; }
inline double LoadF64(const uint8_t* p) { return std::bit_cast<double>(LoadU64(p)); }

inline void StoreU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    StoreU32(out.data() + at, v);
}
inline void AppendI32(std::vector<uint8_t>& out, int32_t v) { AppendU32(out, uint32_t(v)); }
inline void AppendF32(std::vector<uint8_t>& out, float v) { AppendU32(out, std::bit_cast<uint32_t>(v)); }
inline void AppendU64(std::vector<uint8_t>& out, uint64_t v)
{
    AppendU32(out, uint32_t(v));
    AppendU32(out, uint32_t(v >> 32));
}
inline void AppendF64(std::vector<uint8_t>& out, double v) { AppendU64(out, std::bit_cast<uint64_t>(v)); }
inline void AppendTag(std::vector<uint8_t>& out, const char (&tag)[5])
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, tag, 4);
}

inline bool TagIs(const uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

} // namespace zub

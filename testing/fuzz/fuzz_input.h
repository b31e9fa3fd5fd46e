// fuzz_input.h: what a libFuzzer target needs to read its input and to
// report a broken invariant.
//
//   zub::FuzzReader in(data, size);
//   const int32_t width = in.I8();          // 0 once the input runs out
//   const double expansion = in.F64();
//   zub::FuzzRequire(mesh.triangles.size() % 3 == 0, "whole triangles");
//
// Fields are little-endian and read front to back, so a target's seed
// program writes them with FuzzWriter (fuzz_seeds.h) in the same order.
#pragma once

#include "common/byte_io.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace zub {

class FuzzReader {
public:
    FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    size_t Left() const { return size_ - at_; }

    uint8_t U8() { return uint8_t(Load(1)); }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() { return uint16_t(Load(2)); }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() { return uint32_t(Load(4)); }
    int32_t I32() { return int32_t(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(Load(8)); }

    // The next n bytes, fewer when the input runs out.
    std::vector<uint8_t> Bytes(size_t n)
    {
        n = n < Left() ? n : Left();
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    std::vector<uint8_t> Rest() { return Bytes(Left()); }

private:
    // Little-endian; bytes past the end read as 0.
    uint64_t Load(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            if (at_ < size_)
                v |= uint64_t(data_[at_++]) << (8 * i);
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A broken invariant ends the run with the reason; libFuzzer keeps the input.
inline void FuzzRequire(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The targets' own strict reading of UTF-8, to hold the code under test
// against: shortest forms only, nothing above U+10FFFF, the surrogate range
// only when `surrogates` allows it. False for anything else.
inline bool StrictUtf8CodePoints(std::string_view s, bool surrogates, std::vector<uint32_t>& out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        int n = -1;  // continuation bytes
        if (b < 0x80)
            n = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            n = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 3;
        if (n < 0 || s.size() - i <= size_t(n))
            return false;
        uint32_t cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            if ((uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return true;
}

} // namespace zub

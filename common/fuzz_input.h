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

} // namespace zub

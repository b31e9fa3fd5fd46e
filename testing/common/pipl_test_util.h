// A PiPL as the host must find it, written out property by property, for
// the byte tests of both plug-ins and the tests that read the resource back
// from a built .aex.
#pragma once

#include "common/byte_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zub::testing {

struct ExpectedProperty {
    std::string key;            // as the four characters read forwards
    uint32_t length;            // the length field
    std::vector<uint8_t> data;  // the data as stored, padding included
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(uint8_t(b));
    return out;
}

inline std::vector<uint8_t> Padded(std::vector<uint8_t> data)
{
    while (data.size() % 4 != 0)
        data.push_back(0);
    return data;
}

inline std::vector<uint8_t> LengthByteText(const char* text)
{
    std::vector<uint8_t> data{uint8_t(std::strlen(text))};
    data.insert(data.end(), text, text + std::strlen(text));
    return Padded(data);
}

// Walks the resource bytes and compares every field with the properties;
// nothing may follow the last one.
inline void ExpectPiplLayout(const std::vector<uint8_t>& bytes, const std::vector<ExpectedProperty>& expected)
{
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(LoadU32(bytes.data() + 2), 0u);
    EXPECT_EQ(LoadU32(bytes.data() + 6), uint32_t(expected.size()));
    size_t at = 10;
    for (const ExpectedProperty& p : expected) {
        SCOPED_TRACE("property " + p.key);
        ASSERT_LE(at + 16 + p.data.size(), bytes.size());
        EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "MIB8");
        // Stored as a little-endian integer: the characters come reversed.
        const std::string key{char(bytes[at + 7]), char(bytes[at + 6]), char(bytes[at + 5]), char(bytes[at + 4])};
        EXPECT_EQ(key, p.key);
        EXPECT_EQ(LoadU32(bytes.data() + at + 8), 0u);
        EXPECT_EQ(LoadU32(bytes.data() + at + 12), p.length);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at + 16, bytes.begin() + at + 16 + p.data.size()), p.data);
        at += 16 + p.data.size();
    }
    EXPECT_EQ(at, bytes.size());
}

}  // namespace zub::testing

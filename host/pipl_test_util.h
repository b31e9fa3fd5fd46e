// The main plug-in's PiPL as the host must find it, written out property by
// property, for the native byte test and the test that reads the resource
// back from the built .aex.
#pragma once

#include "host/plugin_info.h"

#include "common/byte_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zub::testing {

struct ExpectedProperty {
    std::string key;              // as the four characters read forwards
    uint32_t length;              // the length field
    std::vector<uint8_t> data;    // the data as stored, padding included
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

inline std::vector<ExpectedProperty> MainPiplProperties()
{
    const std::vector<uint8_t> url = LengthByteText(kSupportUrl);
    return {
        {"kind", 4, Bytes({'T', 'K', 'F', 'e'})},
        {"name", 16, Bytes({13, 'C', 'o', 'r', 'v', 'i', 'n', 't', 'a', 'l', 'l', 'i', 's', 'h', 0, 0})},
        {"catg", 12, Bytes({9, 'W', 'r', 'e', 'n', 'f', 'o', 'l', 'l', 'y', 0, 0})},
        {"8664", 12, Bytes({'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0})},
        {"ePVR", 4, Bytes({2, 0, 0, 0})},
        {"eSVR", 4, Bytes({13, 0, 28, 0})},
        {"eVER", 4, Bytes({0x01, 0x06, 0x17, 0x00})},
        {"eINF", 2, Bytes({0, 0, 0, 0})},
        {"eGLO", 4, Bytes({0x06, 0x82, 0x00, 0x06})},
        {"eGL2", 4, Bytes({0x08, 0x14, 0x22, 0x0A})},
        {"eMNA", 24, LengthByteText("Wrenfolly Corvintallish")},
        {"aeFL", 4, Bytes({8, 0, 0, 0})},
        {"eURL", uint32_t(url.size()), url},
    };
}

// Walks the resource bytes and compares every field with the table above;
// nothing may follow the last property.
inline void ExpectMainPiplLayout(const std::vector<uint8_t>& bytes)
{
    const std::vector<ExpectedProperty> expected = MainPiplProperties();
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(LoadU32(bytes.data() + 2), 0u);
    EXPECT_EQ(LoadU32(bytes.data() + 6), 13u);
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

// pipl.h: the bytes of a plug-in's PiPL resource (type "PIPL", id 16000),
// which the host reads from the plug-in file without running it.
//
//   std::vector<uint8_t> bytes = zub::BuildPipl(info);
//
// The layout: a 16-bit 1, a 32-bit 0, a 32-bit property count (13), then the
// properties kind, name, catg, 8664 (the x64 entry point), ePVR, eSVR, eVER,
// eINF, eGLO, eGL2, eMNA, aeFL and eURL. Each property is the vendor '8BIM',
// its key, a 32-bit 0, a 32-bit data length and the data zero-padded to a
// multiple of 4; all little-endian, four-character codes as 32-bit integers
// (so '8BIM' appears in the file as "MIB8"). Strings carry a length byte
// first (the entry point a terminating zero instead) and their length field
// counts the padding; eINF's (2) does not.
//
// Both plug-ins describe themselves with a PiplInfo; the build turns each
// description into its resource, and the tests read the same description.
// Nothing here checks the values: names must fit a length byte.
#pragma once

#include <cstdint>
#include <vector>

namespace zub {

struct PiplInfo {
    const char* name;
    const char* category;
    const char* entryPoint;
    const char* matchName;
    const char* supportUrl;
    uint32_t version;    // eVER, the host's packed version word
    uint32_t outFlags;   // eGLO
    uint32_t outFlags2;  // eGL2
};

inline constexpr uint32_t kPiplResourceId = 16000;
inline constexpr uint16_t kPiplResourceLanguage = 1033;
inline constexpr uint32_t kPiplPropertyCount = 13;

// The four-character code as the host's 32-bit integer: 'abcd' is
// 'a' << 24 | 'b' << 16 | 'c' << 8 | 'd'.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

std::vector<uint8_t> BuildPipl(const PiplInfo& info);

}  // namespace zub

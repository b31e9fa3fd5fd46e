// The main plug-in's PiPL as the host must find it, written out property by
// property, for the native byte test and the test that reads the resource
// back from the built .aex.
#pragma once

#include "host/plugin_info.h"

#include "testing/common/pipl_test_util.h"

#include <vector>

namespace zub::testing {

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

inline void ExpectMainPiplLayout(const std::vector<uint8_t>& bytes)
{
    ExpectPiplLayout(bytes, MainPiplProperties());
}

}  // namespace zub::testing

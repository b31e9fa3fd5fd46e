#include "common/pipl.h"

#include "common/byte_io.h"

#include <cstring>

namespace zub {

namespace {

constexpr uint16_t kPiplVersion = 1;  // the leading 16-bit word
constexpr uint32_t kEffectApiMajor = 13;
constexpr uint32_t kEffectApiMinor = 28;
constexpr uint32_t kPiplFormatMajor = 2;  // ePVR 2.0
constexpr uint32_t kReservedInfo = 8;     // aeFL

struct Writer {
    std::vector<uint8_t> out;

    void Header(const char (&key)[5], uint32_t length)
    {
        AppendU32(out, FourCC("8BIM"));
        AppendU32(out, FourCC(key));
        AppendU32(out, 0);
        AppendU32(out, length);
    }
    // Zero bytes up to the padded length of data that started at `from`.
    void PadFrom(size_t from)
    {
        while ((out.size() - from) % 4 != 0)
            out.push_back(0);
    }
    void Word(const char (&key)[5], uint32_t value)
    {
        Header(key, 4);
        AppendU32(out, value);
    }
    void TwoHalves(const char (&key)[5], uint16_t first, uint16_t second)
    {
        Word(key, uint32_t(first) | uint32_t(second) << 16);
    }
    // A length byte and the text, padded; the length counts the padding.
    void Pascal(const char (&key)[5], const char* text)
    {
        const size_t n = std::strlen(text);
        const uint32_t padded = uint32_t((1 + n + 3) / 4 * 4);
        Header(key, padded);
        const size_t from = out.size();
        out.push_back(uint8_t(n));
        out.insert(out.end(), text, text + n);
        PadFrom(from);
    }
    // The text and a terminating zero, padded; the length counts the padding.
    void CString(const char (&key)[5], const char* text)
    {
        const size_t n = std::strlen(text);
        const uint32_t padded = uint32_t((n + 1 + 3) / 4 * 4);
        Header(key, padded);
        const size_t from = out.size();
        out.insert(out.end(), text, text + n);
        out.push_back(0);
        PadFrom(from);
    }
};

}  // namespace

std::vector<uint8_t> BuildPipl(const PiplInfo& info)
{
    Writer w;
    w.out.push_back(uint8_t(kPiplVersion));
    w.out.push_back(uint8_t(kPiplVersion >> 8));
    AppendU32(w.out, 0);
    AppendU32(w.out, kPiplPropertyCount);

    w.Word("kind", FourCC("eFKT"));
    w.Pascal("name", info.name);
    w.Pascal("catg", info.category);
    w.CString("8664", info.entryPoint);
    w.TwoHalves("ePVR", kPiplFormatMajor, 0);
    w.TwoHalves("eSVR", kEffectApiMajor, kEffectApiMinor);
    w.Word("eVER", info.version);
    // eINF: two data bytes, padded, but the length says 2.
    w.Header("eINF", 2);
    AppendU32(w.out, 0);
    w.Word("eGLO", info.outFlags);
    w.Word("eGL2", info.outFlags2);
    w.Pascal("eMNA", info.matchName);
    w.Word("aeFL", kReservedInfo);
    w.Pascal("eURL", info.supportUrl);
    return w.out;
}

}  // namespace zub

// utf8.h: code points written as UTF-8, for the text of layer names, the
// canvas's elided text and the scripts' strings.
//
//   std::string out;
//   zub::AppendUtf8(out, 0x2026);   // "\xE2\x80\xA6"
//
// Each code point takes the shortest form, one to four bytes. A surrogate
// is written as it is, in three bytes (how an unpaired half of a UTF-16
// name travels on); the caller keeps values at or below U+10FFFF.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zub {

inline void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

inline std::string EncodeUtf8(std::span<const int32_t> cps)
{
    std::string out;
    for (const int32_t cp : cps)
        AppendUtf8(out, uint32_t(cp));
    return out;
}

}  // namespace zub

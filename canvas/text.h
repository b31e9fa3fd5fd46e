// text.h: UTF-8 text on the canvas, in the two embedded Inter weights.
//
//   double w = canvas.MeasureText(0, "3 chains", 11.5);
//   canvas.DrawText(1, x, baseline, "Corvintallish", 13.0, 0xFFEEE8E8);
//   std::string fit = canvas.ElideText(0, layerName, 11.5, 120.0);   // "Lay…"
//
// Font 1 is Inter SemiBold, any other value Inter Medium. Malformed UTF-8
// decodes to "?"; code points the fonts lack measure and draw as their
// glyph 0. Glyphs sit on whole rows and at quarter-pixel columns; the clip
// applies to every glyph pixel. The text calls themselves are members of
// zub::Canvas (canvas.h) and zub::Font (font.h).
#pragma once

#include "canvas/canvas.h"
#include "canvas/font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zub {

// Code points of a UTF-8 text; a bad sequence becomes U+003F and decoding
// resumes at the offending byte. Overlong forms and surrogates pass as
// decoded.
std::vector<int32_t> DecodeUtf8(std::string_view text);

// The ellipsis U+2026 that ElideText appends.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace zub

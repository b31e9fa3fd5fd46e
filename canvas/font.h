// font.h: the two embedded weights of Inter, their metrics and a glyph
// cache that several threads may share.
//
//   const zub::Font& medium = zub::Font::Get(0);   // 1: SemiBold, else Medium
//   double w = medium.Advance('A', 11.5);
//   auto glyph = zub::Font::Get(1).Glyph('A', 13.0, 2);   // shifted 2/4 pixel
//
// Sizes are em sizes in pixels; the scale is size / units per em in single
// precision. A font that did not parse measures with fallbacks (ascent 0.8,
// descent -0.2, advance 0.5 times the size, no kerning) and draws nothing.
// The cache holds at most 4097 bitmaps a font and is emptied whole when an
// insertion finds more than 4096; bitmaps are immutable and stay valid
// while a caller holds them. Text itself is text.h's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace zub {

struct Font {
    struct Impl;  // the parsed font and its hhea metrics

    // Coverage of one glyph: 0 no ink, 255 full ink.
    struct GlyphBitmap {
        int32_t width = 0;
        int32_t height = 0;
        int32_t x0 = 0;  // left edge from the pen
        int32_t y0 = 0;  // top edge from the baseline, y down
        std::vector<uint8_t> coverage;  // width x height, row by row
    };

    std::shared_ptr<Impl> impl;
    bool loaded = false;
    std::mutex mutex;  // guards cache only
    std::map<uint64_t, std::shared_ptr<const GlyphBitmap>> cache;

    // Parses an OpenType or TrueType file read in place; data that does not
    // parse leaves the font not loaded.
    explicit Font(const uint8_t* fontData);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // The process-wide fonts: 1 Inter SemiBold, any other value Inter Medium.
    static Font& Get(int which);

    double Ascent(double size) const;
    double Descent(double size) const;  // negative
    double Advance(int codepoint, double size) const;
    double Kerning(int codepoint1, int codepoint2, double size) const;
    // The glyph rendered with a horizontal shift of quarter / 4 pixel
    // (quarter clamped to 0..3), cached per code point, size in eighths of
    // a pixel and quarter. An empty bitmap for a size that is not finite,
    // not above 0 or beyond the key's range.
    std::shared_ptr<const GlyphBitmap> Glyph(int codepoint, double size, int quarter);
    // The advance of a UTF-8 text: advances plus the kerning of each pair.
    double MeasureText(std::string_view text, double size) const;
};

// The text gamma table, lround(255 (i / 255)^0.82): built on the first call,
// thread-safe, read-only after.
const uint8_t* BuildTextGamma();

}  // namespace zub

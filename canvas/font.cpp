#include "canvas/font.h"

#include "base/maths.h"
#include "canvas/font_data.h"

#include <algorithm>
#include <cmath>

// stb_truetype's signed-distance fields (which the canvas never asks for)
// would take powers and angles from the C library: ours keep every glyph
// path free of the platform's maths.
#define STBTT_sqrt(x) std::sqrt(x)
#define STBTT_pow(x, y) zub::Pow(x, y)
#define STBTT_fmod(x, y) std::fmod(x, y)
#define STBTT_cos(x) zub::Cos(x)
#define STBTT_acos(x) zub::Atan2(std::sqrt((1.0 - (x)) * (1.0 + (x))), (x))
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace zub {

struct Font::Impl {
    stbtt_fontinfo info{};
    int32_t ascender = 0;
    int32_t descender = 0;
    int32_t lineGap = 0;
};

namespace {

// The glyph key: quarter in bits 0-1, size in eighths of a pixel in bits
// 2-23, code point in bits 24-44.
constexpr int64_t kKeyEighths = 0x3FFFFF;
constexpr int32_t kKeyCodepoint = 0x1FFFFF;
constexpr size_t kCacheLimit = 4096;

float ScaleOf(const Font::Impl& impl, double size)
{
    return stbtt_ScaleForMappingEmToPixels(&impl.info, float(size));
}

}  // namespace

Font::Font(const uint8_t* fontData) : impl(std::make_shared<Impl>())
{
    if (!fontData)
        return;
    // Data that is not a font gives -1: never initialise at a negative
    // offset, which would read before the data.
    const int offset = stbtt_GetFontOffsetForIndex(fontData, 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, fontData, offset))
        return;
    // The hhea ascender, descender and line gap.
    int ascender = 0, descender = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&impl->info, &ascender, &descender, &lineGap);
    impl->ascender = ascender;
    impl->descender = descender;
    impl->lineGap = lineGap;
    loaded = true;
}

Font::~Font() = default;

Font& Font::Get(int which)
{
    // Both are built on the first call, Medium first, and live until unload.
    static Font medium(kInterMediumOtf);
    static Font semiBold(kInterSemiBoldOtf);
    return which == 1 ? semiBold : medium;
}

double Font::Ascent(double size) const
{
    if (!loaded)
        return 0.8 * size;
    return double(float(impl->ascender) * ScaleOf(*impl, size));
}

double Font::Descent(double size) const
{
    if (!loaded)
        return -0.2 * size;
    return double(float(impl->descender) * ScaleOf(*impl, size));
}

double Font::Advance(int codepoint, double size) const
{
    if (!loaded)
        return 0.5 * size;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl->info, stbtt_FindGlyphIndex(&impl->info, codepoint), &advance, &bearing);
    return double(float(advance) * ScaleOf(*impl, size));
}

double Font::Kerning(int codepoint1, int codepoint2, double size) const
{
    if (!loaded)
        return 0.0;
    const int kern = stbtt_GetCodepointKernAdvance(&impl->info, codepoint1, codepoint2);
    return double(float(kern) * ScaleOf(*impl, size));
}

std::shared_ptr<const Font::GlyphBitmap> Font::Glyph(int codepoint, double size, int quarter)
{
    // A size outside the key would share its bits with another glyph's.
    if (!std::isfinite(size) || !(size > 0.0) || !(size * 8.0 < kKeyEighths + 0.5))
        return std::make_shared<const GlyphBitmap>();
    quarter = std::clamp(quarter, 0, 3);
    // Likewise a code point beyond the key's 21 bits: it is drawn as code
    // point 0, which no font maps, so as glyph 0 like any missing one.
    if (codepoint < 0 || codepoint > kKeyCodepoint)
        codepoint = 0;
    const uint64_t key =
        uint64_t(quarter) | uint64_t(std::lround(size * 8.0) & kKeyEighths) << 2 | uint64_t(codepoint) << 24;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
    }

    // Rendered outside the lock, so threads render different glyphs at once.
    auto bitmap = std::make_shared<GlyphBitmap>();
    if (loaded) {
        const int glyph = stbtt_FindGlyphIndex(&impl->info, codepoint);
        const float scale = ScaleOf(*impl, size);
        const float shift = float(quarter) * 0.25f;
        int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&impl->info, glyph, scale, scale, shift, 0.0f, &ix0, &iy0, &ix1, &iy1);
        bitmap->width = std::max(0, ix1 - ix0);
        bitmap->height = std::max(0, iy1 - iy0);
        bitmap->x0 = ix0;
        bitmap->y0 = iy0;
        if (bitmap->width > 0 && bitmap->height > 0) {
            bitmap->coverage.assign(size_t(bitmap->width) * size_t(bitmap->height), 0);
            stbtt_MakeGlyphBitmapSubpixel(&impl->info, bitmap->coverage.data(), bitmap->width, bitmap->height,
                                          bitmap->width, scale, scale, shift, 0.0f, glyph);
        } else {
            bitmap->width = 0;
            bitmap->height = 0;
        }
    }

    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() > kCacheLimit)
        cache.clear();
    cache[key] = bitmap;  // a bitmap another thread stored meanwhile is replaced
    return bitmap;
}

const uint8_t* BuildTextGamma()
{
    static const auto table = [] {
        std::vector<uint8_t> t(256);
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = uint8_t(std::clamp(std::lround(Pow(i / 255.0, 0.82) * 255.0), 0L, 255L));
        return t;
    }();
    return table.data();
}

}  // namespace zub

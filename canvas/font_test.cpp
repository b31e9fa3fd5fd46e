/*
 * Checks the embedded font files and Font. A small OpenType reader verifies each file's tables,
 * metrics, names, character map and pair lookup straight from its bytes. Further tests compare
 * Font's metrics with those numbers and check the fallbacks for data that does not parse. They
 * also check the glyph cache's keying, limits and emptying, that threads sharing one font get the
 * same bitmaps as a font of their own, and the text gamma table.
 */
#include "canvas/font.h"

#include "canvas/font_data.h"
#include "canvas/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zub {
namespace {

// [SECTION] A small reader of the OpenType tables the checks need.

struct OpenType {
    const uint8_t* data;
    size_t size;

    // Big-endian reads that give 0 at or past the end of the data instead of reading beyond it;
    // U32 joins two U16 reads.
    uint32_t U16(size_t at) const { return at + 2 <= size ? uint32_t(data[at] << 8 | data[at + 1]) : 0; }
    int32_t S16(size_t at) const { return int16_t(uint16_t(U16(at))); }
    uint32_t U32(size_t at) const { return U16(at) << 16 | U16(at + 2); }
    std::string Tag(size_t at) const { return std::string(reinterpret_cast<const char*>(data + at), 4); }

    // The table directory: a count at byte 4 and 16-byte records from byte 12, each beginning with
    // its tag and holding the table's offset at record byte 8.
    std::vector<std::string> Tables() const
    {
        std::vector<std::string> tags;
        for (uint32_t k = 0; k < U16(4); ++k)
            tags.push_back(Tag(12 + 16 * size_t(k)));
        return tags;
    }

    size_t Table(const std::string& tag) const
    {
        for (uint32_t k = 0; k < U16(4); ++k)
            if (Tag(12 + 16 * size_t(k)) == tag)
                return U32(12 + 16 * size_t(k) + 8);
        ADD_FAILURE() << "no table " << tag;
        return 0;
    }

    // The glyph of a code point in the platform 3 encoding 1 map (format 4).
    uint32_t GlyphOf(uint32_t cp) const
    {
        // Only the first platform 3 encoding 1 subtable is read; a code point no segment covers
        // gives 0 without trying other subtables.
        const size_t cmap = Table("cmap");
        for (uint32_t k = 0; k < U16(cmap + 2); ++k) {
            const size_t rec = cmap + 4 + 8 * size_t(k);
            if (U16(rec) != 3 || U16(rec + 2) != 1)
                continue;
            const size_t sub = cmap + U32(rec + 4);
            EXPECT_EQ(U16(sub), 4u);
            const uint32_t segments = U16(sub + 6) / 2;
            // The format 4 arrays follow one another at 2 bytes per segment, with 2 padding bytes
            // between the end codes and the start codes.
            const size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                         ranges = deltas + 2 * segments;
            for (uint32_t s = 0; s < segments; ++s) {
                if (cp > U16(ends + 2 * s) || cp < U16(starts + 2 * s))
                    continue;
                const uint32_t range = U16(ranges + 2 * s);
                // A range offset of 0 maps by the delta alone, modulo 65536. Otherwise the offset
                // counts in bytes from its own word into the glyph array, and a 0 found there
                // stays 0 instead of taking the delta.
                if (range == 0)
                    return (cp + U16(deltas + 2 * s)) & 0xFFFF;
                const uint32_t glyph = U16(ranges + 2 * s + range + 2 * (cp - U16(starts + 2 * s)));
                return glyph ? (glyph + U16(deltas + 2 * s)) & 0xFFFF : 0;
            }
            return 0;
        }
        return 0;
    }

    // A name record of platform 3 (UTF-16BE), as ASCII.
    std::string Name(uint32_t id) const
    {
        const size_t name = Table("name");
        // Strings are read from the storage offset at byte 4. Records are 12 bytes from byte 6,
        // with platform at 0, name id at 6, length at 8 and string offset at 10.
        const size_t strings = name + U16(name + 4);
        for (uint32_t k = 0; k < U16(name + 2); ++k) {
            const size_t rec = name + 6 + 12 * size_t(k);
            if (U16(rec) != 3 || U16(rec + 6) != id)
                continue;
            std::string out;
            for (uint32_t b = 0; b < U16(rec + 8); b += 2)
                out += char(U16(strings + U16(rec + 10) + b));
            return out;
        }
        return {};
    }

    uint32_t AdvanceOf(uint32_t glyph) const
    {
        // Glyphs at or beyond the hhea count of long metrics take the last entry's advance.
        const uint32_t metrics = U16(Table("hhea") + 34);
        return U16(Table("hmtx") + 4 * size_t(glyph < metrics ? glyph : metrics - 1));
    }
};

const OpenType kFiles[] = {{kInterMediumOtf, kInterMediumOtfSize}, {kInterSemiBoldOtf, kInterSemiBoldOtfSize}};

std::vector<uint32_t> DrawnCodepoints()
{
    // 95 printable ASCII code points, plus 95 from 0xA0 to 0xFF with 0xAD left out, plus 16
    // others, for 206 in all.
    std::vector<uint32_t> cps;
    for (uint32_t c = 0x20; c <= 0x7E; ++c)
        cps.push_back(c);
    for (uint32_t c = 0xA0; c <= 0xFF; ++c)
        if (c != 0xAD)
            cps.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x2190u, 0x2191u,
                       0x2192u, 0x2193u, 0x21E7u, 0x2212u, 0x2318u, 0x2325u})
        cps.push_back(c);
    return cps;
}

TEST(EmbeddedFonts, Files)
{
    const std::multiset<std::string> tables{"CFF ", "GDEF", "GPOS", "GSUB", "OS/2", "cmap",
                                            "head", "hhea", "hmtx", "maxp", "name", "post"};
    const char* families[] = {"Inter Medium", "Inter SemiBold"};
    const char* postscript[] = {"Inter-Medium", "Inter-SemiBold"};
    const uint32_t weights[] = {500, 600};
    const std::vector<uint32_t> cps = DrawnCodepoints();
    ASSERT_EQ(cps.size(), 206u);
    for (int f = 0; f < 2; ++f) {
        const OpenType& font = kFiles[f];
        SCOPED_TRACE(families[f]);
        EXPECT_EQ(font.Tag(0), "OTTO");
        const std::vector<std::string> found = font.Tables();
        EXPECT_EQ(std::multiset<std::string>(found.begin(), found.end()), tables);
        // 2048 units per em, so size 2048 gives the file's own values in the metrics test.
        EXPECT_EQ(font.U16(font.Table("head") + 18), 2048u);
        const size_t hhea = font.Table("hhea");
        EXPECT_EQ(font.S16(hhea + 4), 1984);
        EXPECT_EQ(font.S16(hhea + 6), -494);
        EXPECT_EQ(font.S16(hhea + 8), 0);
        // 207 glyphs: one for each of the 206 drawn code points, plus glyph 0.
        EXPECT_EQ(font.U16(font.Table("maxp") + 4), 207u);
        EXPECT_EQ(font.U16(font.Table("OS/2") + 4), weights[f]);
        EXPECT_EQ(font.Name(1), families[f]);
        EXPECT_EQ(font.Name(6), postscript[f]);

        // Every drawn code point has a glyph of its own; nothing else does.
        std::set<uint32_t> glyphs;
        for (uint32_t cp : cps) {
            const uint32_t g = font.GlyphOf(cp);
            EXPECT_NE(g, 0u) << std::hex << cp;
            glyphs.insert(g);
        }
        EXPECT_EQ(glyphs.size(), 206u);
        EXPECT_EQ(font.GlyphOf(0xAD), 0u);
        EXPECT_EQ(font.GlyphOf(0x100), 0u);

        // The pair adjustments sit inside one extension lookup.
        const size_t gpos = font.Table("GPOS");
        // The lookup list offset sits at GPOS byte 8. Its one lookup must have type 9 and two
        // subtables, and the word at byte 2 of each subtable must be 2.
        const size_t lookups = gpos + font.U16(gpos + 8);
        ASSERT_EQ(font.U16(lookups), 1u);
        const size_t lookup = lookups + font.U16(lookups + 2);
        EXPECT_EQ(font.U16(lookup), 9u);
        EXPECT_EQ(font.U16(lookup + 4), 2u);
        for (uint32_t s = 0; s < 2; ++s)
            EXPECT_EQ(font.U16(lookup + font.U16(lookup + 6 + 2 * s) + 2), 2u);
    }
}

TEST(EmbeddedFonts, MetricsAndKerning)
{
    Font& medium = Font::Get(0);
    // Any value but 1 gives Medium, including negative values and values above 1.
    EXPECT_EQ(&Font::Get(-1), &medium);
    EXPECT_EQ(&Font::Get(2), &medium);
    EXPECT_NE(&Font::Get(1), &medium);
    for (int which : {0, 1}) {
        Font& font = Font::Get(which);
        ASSERT_TRUE(font.loaded);
        const OpenType& file = kFiles[which];
        const uint32_t advance = file.AdvanceOf(file.GlyphOf('A'));
        // At size 2048 the scale is 2048 / 2048 = 1, so the advance equals the file's units. At
        // 11.5 the expected value repeats the single-precision product that Font computes.
        EXPECT_EQ(font.Advance('A', 2048), double(advance));
        EXPECT_EQ(font.Advance('A', 11.5), double(float(advance) * (11.5f / 2048.0f)));
        EXPECT_EQ(font.Ascent(2048), 1984.0);
        EXPECT_EQ(font.Descent(2048), -494.0);
        // Missing code points measure as glyph 0.
        EXPECT_EQ(font.Advance(0x100, 20), font.Advance(0x4E00, 20));
        // The shipped files keep their pairs where the library does not look.
        for (auto [a, b] : {std::pair{'A', 'V'}, std::pair{'T', 'o'}, std::pair{'L', 'T'}})
            EXPECT_EQ(font.Kerning(a, b, 100), 0.0);
        // With no kerning found, a text's width is just the sum of its advances.
        EXPECT_EQ(font.MeasureText("AV", 10), font.Advance('A', 10) + font.Advance('V', 10));
    }
    // The two weights must differ in metrics, so Get(1) is not Medium again.
    EXPECT_NE(Font::Get(0).Advance('m', 100), Font::Get(1).Advance('m', 100));
}

TEST(EmbeddedFonts, NotAFont)
{
    // Sixty-four bytes that do not start a font, and a null pointer: both leave the font not
    // loaded.
    const uint8_t junk[64] = {'j', 'u', 'n', 'k', 1, 2, 3, 4};
    for (const uint8_t* data : {junk, static_cast<const uint8_t*>(nullptr)}) {
        Font font(data);
        EXPECT_FALSE(font.loaded);
        // Fallbacks at size 10: three advances of 5 each, ascent 8, descent -2.
        EXPECT_EQ(font.MeasureText("abc", 10), 15.0);
        EXPECT_EQ(font.Ascent(10), 8.0);
        EXPECT_EQ(font.Descent(10), -2.0);
        EXPECT_EQ(font.Kerning('A', 'V', 10), 0.0);
        const auto glyph = font.Glyph('A', 12, 0);
        EXPECT_EQ(glyph->width, 0);
        EXPECT_TRUE(glyph->coverage.empty());
        // A valid size keys into the cache even when nothing renders, so the empty bitmap is
        // stored.
        EXPECT_EQ(font.cache.size(), 1u);
    }
}

TEST(EmbeddedFonts, GlyphCache)
{
    Font font(kInterMediumOtf);
    const auto a = font.Glyph('a', 12.0, 1);
    EXPECT_GT(a->width, 0);
    EXPECT_EQ(a->coverage.size(), size_t(a->width) * size_t(a->height));
    EXPECT_LT(a->y0, 0);
    // 12.04 x 8 = 96.32 and 12.1 x 8 = 96.8 round to 96 and 97 eighths, so only the first shares
    // the key.
    EXPECT_EQ(font.Glyph('a', 12.04, 1), a);  // both 96 eighths
    EXPECT_NE(font.Glyph('a', 12.1, 1), a);
    // Quarters are clamped before they reach the key.
    EXPECT_EQ(font.Glyph('a', 12.0, 9), font.Glyph('a', 12.0, 3));
    EXPECT_EQ(font.Glyph('a', 12.0, -4), font.Glyph('a', 12.0, 0));
    // A shift of three quarters changes the coverage, so distinct quarters hold distinct bitmaps.
    EXPECT_NE(font.Glyph('a', 12.0, 3)->coverage, font.Glyph('a', 12.0, 0)->coverage);

    const auto space = font.Glyph(' ', 12, 0);
    EXPECT_EQ(space->width, 0);
    EXPECT_EQ(space->height, 0);
    EXPECT_TRUE(space->coverage.empty());
    // An empty glyph at a valid size is cached like any other, so the same pointer comes back.
    EXPECT_EQ(font.Glyph(' ', 12, 0), space);

    // Sizes the key cannot hold give an empty bitmap that is not cached; a
    // code point beyond 21 bits draws glyph 0, never another glyph.
    const size_t cached = font.cache.size();
    // 600000 x 8 = 4800000 exceeds the 22-bit eighths limit of 4194303, as 1e300 does. These sizes
    // return before the cache is touched, so its size stays put.
    for (double size : {0.0, -3.0, std::nan(""), double(INFINITY), 600000.0, 1e300}) {
        const auto empty = font.Glyph('a', size, 0);
        EXPECT_EQ(empty->width, 0) << size;
        EXPECT_TRUE(empty->coverage.empty());
    }
    EXPECT_EQ(font.cache.size(), cached);
    // Both compare with 0x4E00, a code point taken to be missing from the file, so each must
    // render glyph 0.
    EXPECT_EQ(font.Glyph(0x200000 + 'a', 12.0, 1)->coverage, font.Glyph(0x4E00, 12.0, 1)->coverage);
    EXPECT_EQ(font.Glyph(-1, 12.0, 1)->coverage, font.Glyph(0x4E00, 12.0, 1)->coverage);

    // Filled to 4097 entries (spaces are cheap), the next insertion empties
    // the cache first; bitmaps held stay valid.
    for (int eighths = 1; font.cache.size() < 4097; ++eighths)
        font.Glyph(' ', 100 + eighths / 8.0, 0);
    // A hit inserts nothing, so the cache stays at 4097 and returns the original pointer.
    const auto held = font.Glyph('a', 12.0, 1);
    EXPECT_EQ(held, a);
    EXPECT_EQ(font.cache.size(), 4097u);
    // This miss finds 4097 > 4096, so the cache is cleared and then holds only 'b'.
    const auto b = font.Glyph('b', 12.0, 0);
    EXPECT_EQ(font.cache.size(), 1u);
    // held keeps its bitmap alive through the clear; a fresh render of 'a' is a new object with
    // the same coverage.
    EXPECT_GT(held->width, 0);
    EXPECT_EQ(held->coverage, a->coverage);
    EXPECT_NE(font.Glyph('a', 12.0, 1), a);
    EXPECT_EQ(font.Glyph('a', 12.0, 1)->coverage, a->coverage);
}

// Eight threads fetch the same glyphs at three sizes and four quarters from one shared font,
// racing on the same keys. Each result must equal the bitmap from a separate font, so an entry
// replaced by another thread's render must still be identical.
TEST(EmbeddedFonts, ThreadsGetIdenticalBitmaps)
{
    const std::string letters = "Corvintallish 0123456789 {WF}";
    Font reference(kInterSemiBoldOtf);
    Font shared(kInterSemiBoldOtf);
    std::vector<std::vector<std::shared_ptr<const Font::GlyphBitmap>>> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (char c : letters)
                    for (int q = 0; q < 4; ++q)
                        got[t].push_back(shared.Glyph(c, 9.0 + round, q));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& list : got) {
        size_t k = 0;
        for (int round = 0; round < 3; ++round)
            for (char c : letters)
                for (int q = 0; q < 4; ++q, ++k) {
                    const auto want = reference.Glyph(c, 9.0 + round, q);
                    ASSERT_EQ(list[k]->coverage, want->coverage) << c << " " << q;
                    ASSERT_EQ(list[k]->x0, want->x0);
                    ASSERT_EQ(list[k]->y0, want->y0);
                }
    }
}

TEST(EmbeddedFonts, TextGamma)
{
    const uint8_t* gamma = BuildTextGamma();
    EXPECT_EQ(gamma, BuildTextGamma());
    // Spot values of lround(255 (i / 255)^0.82): midtones rise, 64 to 82 and 128 to 145, while 0
    // and 255 stay fixed.
    for (auto [i, v] : {std::pair{0, 0}, std::pair{64, 82}, std::pair{128, 145}, std::pair{192, 202},
                        std::pair{254, 254}, std::pair{255, 255}})
        EXPECT_EQ(gamma[i], v) << i;
    // The table must never decrease from one entry to the next.
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(gamma[i], gamma[i - 1]) << i;
}

}  // namespace
}  // namespace zub

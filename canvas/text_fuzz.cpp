// Text as it comes from outside (layer names): UTF-8 decoding, measuring,
// drawing into a small canvas and eliding, for any bytes.
//
// Decoding consumes every byte and gives code points that encode and decode
// back to themselves, the very bytes when the text is well-formed UTF-8;
// measuring is finite and the same for the text and for its re-encoding;
// drawing returns that advance (up to rounding) and leaves valid
// premultiplied pixels; an
// elided text is the text when it fits, else a prefix of its code points
// with the ellipsis that measures within the width (or the ellipsis alone).
//
// Input: uint8 font, uint8 size (4 + n / 4), the pen's x and baseline and the
// width to elide to (each a uint8 kind: below 0xF0 an int8 in pixels, else a
// raw double), uint32 colour, uint8 canvas width and height (mod 65), then
// the text.
#include "canvas/canvas.h"
#include "canvas/text.h"

#include "testing/fuzz/fuzz_input.h"

#include "base/utf8.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace {

using zub::FuzzRequire;

double Coordinate(zub::FuzzReader& in)
{
    return in.U8() < 0xF0 ? double(in.I8()) : in.F64();
}

// Well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool WellFormed(const std::string& s)
{
    std::vector<uint32_t> cps;
    return zub::StrictUtf8CodePoints(s, false, cps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zub::FuzzReader in(data, size);
    const int font = in.U8() % 3;
    const double textSize = 4 + in.U8() / 4.0;
    const double x = Coordinate(in), baseline = Coordinate(in), maxWidth = Coordinate(in);
    const uint32_t colour = in.U32();
    const int width = in.U8() % 65, height = in.U8() % 65;
    const std::vector<uint8_t> bytes = in.Rest();
    const std::string text(bytes.begin(), bytes.end());

    const std::vector<int32_t> cps = zub::DecodeUtf8(text);
    FuzzRequire(cps.size() <= text.size(), "at most a code point a byte");
    for (int32_t cp : cps)
        FuzzRequire(cp >= 0 && cp < 0x200000, "code points of at most 21 bits");
    const std::string again = zub::EncodeUtf8(cps);
    FuzzRequire(zub::DecodeUtf8(again) == cps, "code points encode and decode back");
    if (WellFormed(text))
        FuzzRequire(again == text, "well-formed UTF-8 decodes exactly");

    zub::Canvas canvas;
    const double measured = canvas.MeasureText(font, text, textSize);
    FuzzRequire(std::isfinite(measured), "a finite advance");
    FuzzRequire(canvas.MeasureText(font, again, textSize) == measured, "the same advance for the re-encoded text");

    canvas.Resize(width, height);
    canvas.Clear(0);
    const double drawn = canvas.DrawText(font, x, baseline, text, textSize, colour);
    // The pen runs from x, so the sum may round differently.
    FuzzRequire(std::fabs(drawn - measured) <= 1e-9 * (std::fabs(x) + std::fabs(measured)) ||
                    (!std::isfinite(x) && drawn == measured),
                "drawing returns the advance");
    for (int32_t i = 0; i < width * height; ++i) {
        const uint32_t p = canvas.pixels[i], a = p >> 24;
        FuzzRequire((p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a, "premultiplied pixels");
    }

    const std::string elided = canvas.ElideText(font, text, textSize, maxWidth);
    if (maxWidth >= measured) {
        FuzzRequire(elided == text, "a text that fits stays whole");
        return 0;
    }
    const std::string_view ellipsis = zub::kEllipsis;
    FuzzRequire(elided.size() >= ellipsis.size() &&
                    std::string_view(elided).substr(elided.size() - ellipsis.size()) == ellipsis,
                "an elided text ends with the ellipsis");
    const std::vector<int32_t> kept = zub::DecodeUtf8(elided.substr(0, elided.size() - ellipsis.size()));
    FuzzRequire((kept.size() < cps.size() || kept.empty()) && kept.size() <= cps.size() &&
                    std::equal(kept.begin(), kept.end(), cps.begin()),
                "an elided text keeps a shorter prefix of the code points");
    FuzzRequire(kept.empty() || canvas.MeasureText(font, elided, textSize) <= maxWidth, "an elided text fits");
    return 0;
}

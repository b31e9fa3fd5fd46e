#include "canvas/text.h"

#include "canvas/blend.h"

#include "base/utf8.h"

#include <algorithm>
#include <cmath>

namespace zub {

using namespace canvas_detail;

namespace {

constexpr int32_t kReplacement = '?';
constexpr int32_t kEllipsisCodepoint = 0x2026;

// Pen positions and baselines farther out than this cannot reach a canvas;
// keeping them out keeps every pixel index inside 32 bits.
constexpr double kTextReach = 1e9;

}  // namespace

std::vector<int32_t> DecodeUtf8(std::string_view text)
{
    std::vector<int32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int follow = 0;
        int32_t cp = 0;
        if (lead >= 0xC0 && lead <= 0xDF) {
            follow = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            follow = 3;
            cp = lead & 0x07;
        } else {  // a stray continuation byte, or 0xF8 to 0xFF
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int accepted = 0;
        for (; accepted < follow && j < text.size() && (uint8_t(text[j]) & 0xC0) == 0x80; ++accepted, ++j)
            cp = cp << 6 | (uint8_t(text[j]) & 0x3F);
        // A missing continuation byte: "?" for what was accepted, then go
        // on at the offending byte.
        out.push_back(accepted == follow ? cp : kReplacement);
        i = j;
    }
    return out;
}

double Font::MeasureText(std::string_view text, double size) const
{
    const std::vector<int32_t> cps = DecodeUtf8(text);
    double width = 0.0;
    for (size_t k = 0; k < cps.size(); ++k) {
        width += Advance(cps[k], size);
        if (k + 1 < cps.size())
            width += Kerning(cps[k], cps[k + 1], size);
    }
    return width;
}

double Canvas::MeasureText(int font, std::string_view text, double size) const
{
    return Font::Get(font).MeasureText(text, size);
}

double Canvas::DrawText(int font, double x, double baselineY, std::string_view text, double size, uint32_t colour)
{
    Font& face = Font::Get(font);
    // floor and lround of NaN name no pixel, and far out the pen would
    // lose the advance: such text is only measured.
    if (!(std::fabs(x) < kTextReach) || !(std::fabs(baselineY) < kTextReach))
        return face.MeasureText(text, size);
    const std::vector<int32_t> cps = DecodeUtf8(text);
    const uint8_t* gamma = BuildTextGamma();
    const int64_t baseline = std::lround(baselineY);
    const IRect clip = CurrentClip();
    double pen = x;
    for (size_t k = 0; k < cps.size(); ++k) {
        if (pixels && std::fabs(pen) < kTextReach) {
            const double left = std::floor(pen);
            const int quarter = std::clamp(int(std::trunc((pen - left) * 4.0)), 0, 3);
            const auto glyph = face.Glyph(cps[k], size, quarter);
            const int64_t gx = int64_t(left) + glyph->x0, gy = baseline + glyph->y0;
            for (int32_t r = 0; r < glyph->height; ++r) {
                const int64_t y = gy + r;
                if (y < clip.top || y >= clip.bottom)
                    continue;
                const uint8_t* coverage = glyph->coverage.data() + size_t(r) * size_t(glyph->width);
                uint32_t* row = pixels + size_t(y) * size_t(width);
                for (int32_t c = 0; c < glyph->width; ++c) {
                    const int64_t px = gx + c;
                    if (coverage[c] != 0 && px >= clip.left && px < clip.right)
                        BlendCoverage(row[px], colour, gamma[coverage[c]] / 255.0);
                }
            }
        }
        pen += face.Advance(cps[k], size);
        if (k + 1 < cps.size())
            pen += face.Kerning(cps[k], cps[k + 1], size);
    }
    return pen - x;
}

std::string Canvas::ElideText(int font, std::string_view text, double size, double maxWidth) const
{
    const Font& face = Font::Get(font);
    if (maxWidth >= face.MeasureText(text, size))
        return std::string(text);
    const std::vector<int32_t> cps = DecodeUtf8(text);
    const size_t n = cps.size();
    const double ellipsis = face.Advance(kEllipsisCodepoint, size);
    // through[k]: the width of the first k code points, summed as
    // MeasureText sums them up to the last one's advance, so that each
    // candidate's width below is exactly what measuring it would give.
    std::vector<double> through(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k)
        through[k + 1] = (k == 0 ? 0.0 : through[k] + face.Kerning(cps[k - 1], cps[k], size)) + face.Advance(cps[k], size);
    for (size_t keep = n; keep-- > 0;) {
        const double w = keep == 0 ? 0.0 + ellipsis
                                   : through[keep] + face.Kerning(cps[keep - 1], kEllipsisCodepoint, size) + ellipsis;
        if (maxWidth >= w) {
            std::string out;
            for (size_t k = 0; k < keep; ++k)
                AppendUtf8(out, uint32_t(cps[k]));
            out += kEllipsis;
            return out;
        }
    }
    return std::string(kEllipsis);
}

}  // namespace zub

/*
 * Builds the header strip of a controls panel: a rounded panel, a badge, an optional product word
 * with a version digit, and a right-aligned status pill. LayOutControlsHeader uses only the width,
 * the scale and the status record to pick the status text, its pill colours, and whether the word
 * and the pill fit. It picks the text by trying phrasings from most to least wordy against the
 * room left, then elides it. DrawControlsHeader paints the fixed parts and then calls the layout
 * with the canvas's own size.
 */
#include "canvas/controls_header.h"

#include "canvas/text.h"

#include <string>
#include <vector>

namespace zub {

namespace {

// The canvas text calls treat font 1 as the semibold face and any other value as the medium one.
constexpr int kMedium = 0;
constexpr int kSemiBold = 1;

constexpr const char* kSeparator = " \xC2\xB7 ";  // space, middle dot, space
constexpr const char* kBadge = "{WF}";
constexpr const char* kProductWord = "Corvintallish";
constexpr const char* kVersionDigit = "2";

constexpr uint32_t kPanelFill = 0xFF221E1E;
constexpr uint32_t kPanelEdge = 0xFF4A4242;
constexpr uint32_t kBadgeColour = 0xFF2173FF;
constexpr uint32_t kBadgeText = 0xFFFFFFFF;
constexpr uint32_t kProductColour = 0xFFEEE8E8;
constexpr uint32_t kDigitColour = 0xFF468CFF;

// Layout lengths in scale pixels.
constexpr double kStatusSize = 11.5;
constexpr double kWordSize = 13.0;
constexpr double kBadgeSize = 10.5;
// The product word is drawn only when the header is wider than this many scale pixels.
constexpr double kMinWordWidth = 240.0;
constexpr double kMinStatusRoom = 30.0;

struct Pill {
    uint32_t fill;
    uint32_t text;
};
// kAlert is used for damaged rig data, kInfo for states that still need setup, kNeutral for plain
// rig counts, and kAccent for global following or a linked rig.
constexpr Pill kAlert{0xFF28286E, 0xFFDCDCFF};
constexpr Pill kInfo{0xFF70482E, 0xFFFFECE1};
constexpr Pill kNeutral{0xFF3C3434, 0xFFDAD2D2};
constexpr Pill kAccent{0xFF2173FF, 0xFFFFFFFF};

std::string Join(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += kSeparator;
        out += part;
    }
    return out;
}

// Counts may be anything the caller put in the record: widened, so that
// n - anchors and rank + 1 cannot overflow.
std::string Count(int64_t n)
{
    return std::to_string(n);
}

// What the status text is fitted with: the canvas's text measure at the
// status size and the width left for it.
struct FitContext {
    double scale;
    double avail;

    // This uses the same font and size as the final elide and draw, so a width judged here matches
    // the painted width.
    double Width(const std::string& text) const { return Canvas().MeasureText(kMedium, text, kStatusSize * scale); }
};

// The first candidate that fits, else the last; "" for none.
std::string FitFirstText(const FitContext& fit, const std::vector<std::string>& candidates)
{
    for (const std::string& text : candidates)
        if (fit.Width(text) <= fit.avail)
            return text;
    return candidates.empty() ? std::string() : candidates.back();
}

// A global layer with 3 of 5 candidates following in Replace mode tries "Global Controls · Replace
// · 3 of 5 follow" first and "3 of 5 follow" last.
void ChooseGlobalText(const FitContext& fit, const HeaderStatus& s, std::string& text, Pill& pill)
{
    const std::string mode = s.adjust ? "Adjust" : "Replace";
    const std::string f = Count(s.followers), c = Count(s.candidates);
    if (s.candidates == 0) {
        text = FitFirstText(fit, {Join({"Global Controls", mode, "no Corvintallish layers yet"}),
                                  Join({"Global", mode, "no layers yet"}), Join({mode, "no layers yet"}),
                                  Join({mode, "no layers"}), "no layers yet"});
        pill = kInfo;
    } else if (s.followers == s.candidates && s.candidates > 0) {
        const std::string suffix = s.candidates == 1 ? " layer follows" : " layers follow";
        text = FitFirstText(fit, {Join({"Global Controls", mode, f + suffix}), Join({"Global", mode, f + suffix}),
                                  Join({mode, f + " follow"}), Join({"Global", f + " follow"}), f + " follow"});
        pill = kAccent;
    } else {
        const std::string of = f + " of " + c + " follow";
        text = FitFirstText(fit, {Join({"Global Controls", mode, of}), Join({"Global", mode, of}), Join({mode, of}), of});
        pill = kAccent;
    }
}

void ChooseMainText(const FitContext& fit, const HeaderStatus& s, std::string& text, Pill& pill)
{
    // Anchors are subtracted, so 5 chains with 2 anchors reads "3 chains".
    const int64_t n = int64_t(s.chains) - int64_t(s.anchors);
    const std::string chainPart = Count(n) + (n == 1 ? " chain" : " chains");
    if (s.damaged) {
        text = Join({"Rig data damaged", "Edit Rig to rebuild"});
        pill = kAlert;
    } else if (s.triangles == 0) {
        text = Join({"No rig yet", "click Edit Rig"});
        pill = kInfo;
    } else if (s.chains == 0) {
        text = Join({"Mesh ready", "add pins in Edit Rig"});
        pill = kInfo;
    } else {
        const std::string pinPart = kSeparator + Count(s.pins) + " pins";
        const std::string anchorPart =
            s.anchors != 0 ? kSeparator + Count(s.anchors) + (s.anchors == 1 ? " anchor" : " anchors") : "";
        // For example, "3 chains · 2 anchors · 12 pins". When that is too wide, the anchor part is
        // dropped without measuring again, and elision trims whatever still overflows.
        text = chainPart + anchorPart + pinPart;
        if (fit.Width(text) > fit.avail)
            text = chainPart + pinPart;
        pill = kNeutral;
    }
    // A damaged rig never gets the Global prefix.
    if (!s.linked || s.damaged)
        return;
    const std::string g = "Global #" + Count(int64_t(s.globalRank) + 1);
    const std::string gm = s.adjust ? Join({g, "Adjust"}) : g;
    if (s.chains > 0)
        text = FitFirstText(fit, {Join({gm, text}), Join({gm, chainPart}), gm, g});
    else
        text = FitFirstText(fit, {Join({gm, text}), gm, g});
    pill = kAccent;
}

}  // namespace

// With the product word, the status starts 12s after the version digit, which ends at 57s + nw +
// vw. avail leaves a 10s right margin and 8s of pill padding on each side. At width 320 and scale
// 1, avail is 225 - nw - vw.
HeaderContent LayOutControlsHeader(int width, int /*height*/, double scale, const HeaderStatus& status)
{
    const double s = scale;
    const double w = width;
    const Canvas measure;
    HeaderContent content;
    content.productWord = w > kMinWordWidth * s;
    if (content.productWord) {
        const double nw = measure.MeasureText(kSemiBold, kProductWord, kWordSize * s);
        const double vw = measure.MeasureText(kMedium, kVersionDigit, kWordSize * s);
        content.statusX = 69 * s + nw + vw;
    } else {
        content.statusX = 52 * s;
    }
    content.avail = w - 10 * s - content.statusX - 16 * s;

    const FitContext fit{s, content.avail};
    Pill pill = kNeutral;
    if (status.isGlobal)
        ChooseGlobalText(fit, status, content.text, pill);
    else
        ChooseMainText(fit, status, content.text, pill);
    content.pillFill = pill.fill;
    content.pillText = pill.text;
    content.pill = content.avail > kMinStatusRoom * s;
    if (content.pill)
        content.shown = measure.ElideText(kMedium, content.text, kStatusSize * s, content.avail);
    return content;
}

void DrawControlsHeader(Canvas& canvas, int width, int height, double scale, const HeaderStatus& status)
{
    // The canvas is resized only when its size differs. Clear then makes everything outside the
    // rounded panel transparent.
    if (canvas.width != width || canvas.height != height)
        canvas.Resize(width, height);
    canvas.Clear(0);
    const double s = scale;
    const double w = canvas.width, h = canvas.height;
    const double cy = h / 2;

    canvas.FillRoundRect(2 * s, 2 * s, w - 4 * s, h - 4 * s, 5 * s, kPanelFill);
    canvas.StrokeRoundRect(2 * s, 2 * s, w - 4 * s, h - 4 * s, 5 * s, s, kPanelEdge);

    canvas.FillRoundRect(12 * s, cy - 10 * s, 32 * s, 20 * s, 4.5 * s, kBadgeColour);
    const double badgeWidth = canvas.MeasureText(kSemiBold, kBadge, kBadgeSize * s);
    canvas.DrawText(kSemiBold, 12 * s + (32 * s - badgeWidth) / 2, cy + 3.8 * s, kBadge, kBadgeSize * s, kBadgeText);

    // The layout is given the canvas's size after any Resize, so its choices match the pixels
    // drawn.
    const HeaderContent content = LayOutControlsHeader(canvas.width, canvas.height, scale, status);
    if (content.productWord) {
        const double nw = canvas.MeasureText(kSemiBold, kProductWord, kWordSize * s);
        canvas.DrawText(kSemiBold, 52 * s, cy + 4.6 * s, kProductWord, kWordSize * s, kProductColour);
        canvas.DrawText(kMedium, 57 * s + nw, cy + 4.6 * s, kVersionDigit, kWordSize * s, kDigitColour);
    }
    if (!content.pill)
        return;
    // The elided text is measured again so the pill fits around it, with the pill's right edge at
    // w - 10s.
    const double tw = canvas.MeasureText(kMedium, content.shown, kStatusSize * s);
    const double left = w - 10 * s - tw - 16 * s;
    canvas.FillRoundRect(left, cy - 10 * s, tw + 16 * s, 20 * s, 10 * s, content.pillFill);
    canvas.DrawText(kMedium, left + 8 * s, cy + 4 * s, content.shown, kStatusSize * s, content.pillText);
}

}  // namespace zub

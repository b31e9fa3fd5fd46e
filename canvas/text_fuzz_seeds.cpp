// The text target's seed inputs: plain and accented names, CJK and emoji,
// broken, overlong and surrogate sequences, a name too long for its width,
// and a pen far outside the canvas.
#include "testing/fuzz/fuzz_seeds.h"

#include <limits>
#include <string>

namespace {

struct Text {
    uint8_t font = 0;
    uint8_t size = 30;  // 4 + 30 / 4 = 11.5 pixels
    int8_t x = 2, baseline = 14, width = 60;
    double rawX = 0;  // used when set: a pen position that is not a small integer
    uint32_t colour = 0xFFE8E8E8;
    uint8_t canvasWidth = 64, canvasHeight = 20;
};

std::vector<uint8_t> Seed(const Text& t, const std::string& text)
{
    zub::FuzzWriter out;
    out.U8(t.font).U8(t.size);
    if (t.rawX != 0)
        out.U8(0xFF).F64(t.rawX);
    else
        out.U8(0).U8(uint8_t(t.x));
    out.U8(0).U8(uint8_t(t.baseline)).U8(0).U8(uint8_t(t.width));
    out.U32(t.colour).U8(t.canvasWidth).U8(t.canvasHeight).Text(text);
    return out.bytes;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{
    Text plain;
    Text bold;
    bold.font = 1;
    bold.size = 36;
    Text narrow;
    narrow.width = 20;
    Text far;
    far.rawX = 1e12;
    Text nan;
    nan.rawX = std::numeric_limits<double>::quiet_NaN();
    Text empty;
    empty.canvasWidth = 0;

    seeds.Add("ascii", Seed(plain, "Hair Chain 3"));
    seeds.Add("accents", Seed(bold, "Caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m"));
    seeds.Add("cjk_emoji", Seed(plain, "\xE5\xB1\xA4 \xF0\x9F\x90\x8D layer"));
    seeds.Add("elided", Seed(narrow, "Corvintallish Global Controls"));
    seeds.Add("broken", Seed(plain, "a\xC3(b\xE2\x82z\xF0\x9F\x90 \x80\xBF\xFE\xFF"));
    seeds.Add("overlong_surrogate", Seed(narrow, "\xC0\xAF \xE0\x80\xAF \xED\xA0\x80\xED\xB0\x80 \xF7\xBF\xBF\xBF"));
    seeds.Add("far_pen", Seed(far, "far away"));
    seeds.Add("nan_pen", Seed(nan, "not a number"));
    seeds.Add("no_canvas", Seed(empty, "nowhere"));
    return true;
}

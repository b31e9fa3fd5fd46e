// The script text target's seed inputs: names with quotes, backslashes,
// line breaks and comment closers, non-ASCII and broken UTF-8, and UTF-16
// with pairs, lone surrogates and a zero.
#include "testing/fuzz/fuzz_seeds.h"

#include <string>

namespace {

std::vector<uint8_t> Seed(uint16_t limit, uint8_t row, int32_t compItemId, const std::string& text)
{
    zub::FuzzWriter out;
    out.U16(limit).U8(row).I32(compItemId).Text(text);
    return out.bytes;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{
    seeds.Add("plain", Seed(400, 0, 12, "Global Controls"));
    seeds.Add("quotes", Seed(400, 7, 3, "a\"b\\c'); app.quit(); ('\r\n*/ //"));
    seeds.Add("unicode", Seed(400, 44, -1, "Caf\xC3\xA9 \xE5\xB1\xA4 \xF0\x9F\x90\x8D"));
    seeds.Add("broken", Seed(400, 45, 0, "\xC3(\xE2\x82\xF0\x9F\x90\x80\xBF\xFE\xED\xA0\x80"));
    seeds.Add("utf16_pairs", Seed(400, 1, 5, std::string("\x3D\xD8\x0D\xDC" "A\x00" "\x00\xD8" "B\x00", 10)));
    seeds.Add("utf16_zero", Seed(400, 2, 5, std::string("L\x00" "\x00\x00" "M\x00", 6)));
    seeds.Add("utf16_limit_in_pair", Seed(1, 3, 5, std::string("\x3D\xD8\x0D\xDC", 4)));
    return true;
}

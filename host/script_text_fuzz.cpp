// Names from outside (layer names, UTF-16 from the host) on their way into
// expressions and scripts.
//
// JsQuote gives one double-quoted literal of printable ASCII whose escapes
// are whole \uXXXX units, spelling the very text when it is UTF-8 (three-byte
// surrogates included); CommentSafeName gives at most 60 printable bytes;
// Utf16ToUtf8 reads no unit past the readable ones and writes UTF-8 that
// reads back as the units it took; and a name reaches every expression and
// script (the Global Controls link's and the root nulls') only as its
// JsQuote literal or its CommentSafeName, so no name can change what the text
// does.
//
// Input: uint16 UTF-16 limit, uint8 row, int32 composition id, then the text
// (also read as little-endian UTF-16 units).
#include "common/global_link.h"
#include "host/root_nulls.h"

#include "testing/fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using zub::FuzzRequire;

int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The UTF-16 units a JsQuote literal spells; checks its form on the way.
std::u16string Unquote(const std::string& literal)
{
    FuzzRequire(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "one double-quoted literal");
    std::u16string units;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        FuzzRequire(c >= 0x20 && c <= 0x7E && c != '"', "printable ASCII, no bare quote");
        if (c != '\\') {
            units += char16_t(c);
            continue;
        }
        FuzzRequire(i + 6 < literal.size() && literal[i + 1] == 'u', "only \\u escapes");
        int v = 0;
        for (int k = 2; k < 6; ++k) {
            const int h = Hex(literal[i + size_t(k)]);
            FuzzRequire(h >= 0, "four hex digits");
            v = v * 16 + h;
        }
        units += char16_t(v);
        i += 5;
    }
    return units;
}

// Code points of UTF-8 as UTF-16, or false when it is not well-formed
// (shortest forms, no surrogates, at most U+10FFFF) unless `surrogates`
// lets three-byte surrogates through.
bool Utf8ToUtf16(std::string_view s, bool surrogates, std::u16string& out)
{
    out.clear();
    std::vector<uint32_t> cps;
    if (!zub::StrictUtf8CodePoints(s, surrogates, cps))
        return false;
    for (uint32_t cp : cps) {
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return true;
}

// `text` with every occurrence of a form's first string replaced by its
// second, in one pass from the left (so nothing put in is replaced again).
std::string Substitute(const std::string& text, const std::vector<std::pair<std::string, std::string>>& forms)
{
    std::string out;
    std::vector<size_t> next(forms.size());
    for (size_t f = 0; f < forms.size(); ++f)
        next[f] = text.find(forms[f].first);
    size_t at = 0;
    for (;;) {
        size_t f = 0;
        for (size_t g = 1; g < forms.size(); ++g)
            if (next[g] < next[f])
                f = g;
        if (next[f] == std::string::npos)
            break;
        out.append(text, at, next[f] - at);
        out += forms[f].second;
        at = next[f] + forms[f].first.size();
        for (size_t g = 0; g < forms.size(); ++g)
            if (next[g] != std::string::npos && next[g] < at)
                next[g] = text.find(forms[g].first, at);
    }
    out.append(text, at, std::string::npos);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zub::FuzzReader in(data, size);
    const uint16_t limit = in.U16();
    const int row = in.U8() % 50;
    const int32_t compItemId = in.I32();
    const std::vector<uint8_t> bytes = in.Rest();
    const std::string name(bytes.begin(), bytes.end());

    // A surrogate written in three bytes (as Utf16ToUtf8 writes a lone one
    // from a layer name) stays that unit, so the expression still finds the
    // layer by its very name.
    const std::u16string quoted = Unquote(zub::JsQuote(name));
    std::u16string expected;
    if (Utf8ToUtf16(name, true, expected))
        FuzzRequire(quoted == expected, "UTF-8 is quoted exactly");

    const std::string safe = zub::CommentSafeName(name);
    FuzzRequire(safe.size() == std::min<size_t>(name.size(), zub::kCommentNameBytes), "the name's first 60 bytes");
    for (size_t i = 0; i < safe.size(); ++i)
        FuzzRequire(safe[i] >= 0x20 && safe[i] <= 0x7E && (safe[i] == name[i] || safe[i] == '?'),
                    "printable bytes, others as ?");

    // The bytes as UTF-16 units, exactly as many as there are.
    std::vector<uint16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    const std::string utf8 = zub::Utf16ToUtf8(units.data(), limit, units.size());
    std::u16string back;
    FuzzRequire(Utf8ToUtf16(utf8, true, back), "UTF-8 with at most unpaired surrogates");
    size_t taken = 0;
    while (taken < units.size() && taken < limit && units[taken] != 0)
        ++taken;
    FuzzRequire(back.size() >= taken && back.size() <= taken + 1 && back.size() <= units.size() &&
                    std::equal(back.begin(), back.end(), units.begin()),
                "the units up to a 0 or the limit, a pair completed past it");

    // The name enters the texts only as its literal and its comment form,
    // and scripts carry expressions as literals in turn (each form quoted
    // once more). The placeholder's forms differ from every other text.
    const std::string placeholder = "\x01\"name\x01";
    auto inner = [](const std::string& text) {
        const std::string quoted = zub::JsQuote(text);
        return quoted.substr(1, quoted.size() - 2);
    };
    const std::vector<std::pair<std::string, std::string>> forms = {
        {zub::JsQuote(placeholder), zub::JsQuote(name)},
        {zub::CommentSafeName(placeholder), safe},
        {inner(zub::JsQuote(placeholder)), inner(zub::JsQuote(name))},
        {inner(zub::CommentSafeName(placeholder)), inner(safe)},
    };
    auto as = [&](const std::string& text) { return Substitute(text, forms); };
    FuzzRequire(zub::PlaceExpression(name) == as(zub::PlaceExpression(placeholder)), "the place expression");
    FuzzRequire(zub::LinkExpression(name, row) == as(zub::LinkExpression(placeholder, row)), "the link expression");
    FuzzRequire(zub::RootNullExpression(row, name) == as(zub::RootNullExpression(row, placeholder)),
                "the root null expression");
    FuzzRequire(zub::MotionLinkExpression({"Root Null", name}) ==
                    as(zub::MotionLinkExpression({"Root Null", placeholder})),
                "the Motion Link expression");
    // The scripts are long: one of the three for each input.
    std::string script;
    if (row % 3 == 0) {
        script = zub::LinkLayersScript(compItemId, name);
        FuzzRequire(script == as(zub::LinkLayersScript(compItemId, placeholder)), "the Link Layers script");
    } else if (row % 3 == 1) {
        const std::vector<zub::GlobalInitialValue> initial = {{name, 1.5}, {"Mode", 2.0}};
        const std::vector<zub::GlobalInitialValue> initialPlaceholder = {{placeholder, 1.5}, {"Mode", 2.0}};
        script = zub::GlobalControlsScript(compItemId, name, initial, row % 2 == 0);
        FuzzRequire(script == as(zub::GlobalControlsScript(compItemId, placeholder, initialPlaceholder, row % 2 == 0)),
                    "the Global Controls script");
    } else {
        // The layer's own name, a null to make and a linked null all from outside.
        auto rootNulls = [&](const std::string& text) {
            return zub::RootNullsScript(compItemId, row + 1, compItemId ^ 0x5A5A, text, row % 2 == 0,
                                        {{text, 12.5, -3.25}, {"Root Null 2", 0.0, 0.0}}, {"Root Null 3", text});
        };
        script = rootNulls(name);
        FuzzRequire(script == as(rootNulls(placeholder)), "the root nulls script");
    }
    for (char c : script)
        FuzzRequire(uint8_t(c) < 0x80, "scripts are pure ASCII");
    return 0;
}

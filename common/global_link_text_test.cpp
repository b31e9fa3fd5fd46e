// The link texts: quoting, names in comments, UTF-16 names, the expressions
// and the scripts, byte for byte where their form is fixed.
#include "common/global_link.h"

#include "common/presets.h"
#include "testhost/host_test_util.h"
#include "testhost/injection_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zub {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds the six-character escape that JsQuote writes for the given hex unit.
std::string Escape(const char* hex4) { return std::string("\\u") + hex4; }

TEST(JsQuote, Table)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"abc", "\"abc\""},
        {"", "\"\""},
        {"\r", "\"" + Escape("000D") + "\""},
        {"\xC3\xA9", "\"" + Escape("00E9") + "\""},
        {"\xF0\x9F\x98\x80", "\"" + Escape("D83D") + Escape("DE00") + "\""},
        {"\"", "\"" + Escape("0022") + "\""},
        {"\\", "\"" + Escape("005C") + "\""},
        {"\x7F", "\"" + Escape("007F") + "\""},
        {"~ !", "\"~ !\""},
        {"a\x80z", "\"a" + Escape("FFFD") + "z\""},                      // stray continuation byte
        {"\xFF", "\"" + Escape("FFFD") + "\""},                          // never a lead byte
        {"\xE2\x82", "\"" + Escape("FFFD") + Escape("FFFD") + "\""},     // cut sequence: one per byte
        {"\xF4\x90\x80\x80", "\"" + Escape("FFFD") + "\""},              // above U+10FFFF: one escape
        {"\xF4\x8F\xBF\xBF", "\"" + Escape("DBFF") + Escape("DFFF") + "\""},  // U+10FFFF
        {"\xED\xA0\xBD", "\"" + Escape("D83D") + "\""},                  // a lone surrogate as the host's names carry it
        {std::string("a\0b", 3), "\"a" + Escape("0000") + "b\""},
    };
    // The input is streamed with a failure so that the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(JsQuote(c.in), c.out) << c.in;
}

// Random texts, valid UTF-8 and raw bytes: always pure ASCII; in Node a
// literal of valid UTF-8 evaluates back to the same text.
TEST(JsQuote, RandomTextsArePureAsciiAndValidOnesEvaluateBack)
{
    // A fixed seed draws the same 400 texts on every run. Odd-numbered texts are raw bytes and
    // even-numbered ones are valid UTF-8.
    std::mt19937 random(20240611);
    std::vector<std::string> valid;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const int length = int(random() % 12);
        if (i % 2) {
            for (int k = 0; k < length; ++k)
                text += char(random() % 256);
        } else {
            for (int k = 0; k < length; ++k) {
                uint32_t cp;
                do {
                    static const uint32_t kTops[] = {0x80, 0x800, 0x10000, 0x110000};
                    // Choosing one of four upper bounds spreads the code points over one-, two-,
                    // three- and four-byte UTF-8 lengths.
                    cp = uint32_t(random() % kTops[random() % 4]);
                } while (cp >= 0xD800 && cp <= 0xDFFF);
                uint16_t units[2] = {uint16_t(cp), 0};
                // Code points above the BMP become a surrogate pair, so the valid texts also pass
                // through Utf16ToUtf8.
                if (cp >= 0x10000)
                    units[0] = uint16_t(0xD800 + ((cp - 0x10000) >> 10)), units[1] = uint16_t(0xDC00 + (cp & 0x3FF));
                text += Utf16ToUtf8(units, cp >= 0x10000 ? 2 : 1);
            }
            valid.push_back(text);
        }
        const std::string quoted = JsQuote(text);
        // Every quoted text must be pure ASCII, whether or not its input was valid.
        EXPECT_TRUE(testhost::IsPureAscii(quoted)) << quoted;
    }

    ZUB_REQUIRE_NODE();
    testhost::NodeJob job;
    std::vector<std::string> hex;
    for (const std::string& text : valid) {
        // Each probe evaluates the literal in Node and prints its UTF-8 bytes through utf8hex. The
        // expected line holds the same bytes as quoted lower-case hex, so a literal that evaluates
        // to other text fails.
        job.probes.push_back("utf8hex(" + JsQuote(text) + ")");
        std::string h;
        for (unsigned char c : text) {
            static constexpr char kHex[] = "0123456789abcdef";
            h += kHex[c >> 4];
            h += kHex[c & 15];
        }
        hex.push_back("\"" + h + "\"");
    }
    const auto run = testhost::RunNode(job);
    ASSERT_TRUE(run.ok) << run.error;
    // Output line i is checked against probe i.
    for (size_t i = 0; i < valid.size(); ++i)
        EXPECT_EQ(run.lines[i], hex[i]) << job.probes[i];
}

TEST(CommentSafeName, KeepsSixtyPrintableBytes)
{
    EXPECT_EQ(CommentSafeName("Corvintallish Global Controls"), "Corvintallish Global Controls");
    // \r, \n, DEL and the 0x1F control each become '?'.
    EXPECT_EQ(CommentSafeName("a\rb\n\x7F\x1F"), "a?b???");
    // Each byte of a two-byte character becomes its own '?'.
    EXPECT_EQ(CommentSafeName("\xC3\xA9t\xC3\xA9"), "??t??");
    EXPECT_EQ(CommentSafeName(std::string(70, 'x')), std::string(60, 'x'));
    // A two-byte character cut at byte 60 leaves one question mark.
    EXPECT_EQ(CommentSafeName(std::string(59, 'x') + "\xC3\xA9yz"), std::string(59, 'x') + "?");
    EXPECT_EQ(CommentSafeName(""), "");
}

TEST(Utf16ToUtf8, Table)
{
    const uint16_t pair[] = {0xD83D, 0xDE00, 0};
    // The zero at index 3 stops reading, so 'z' never appears.
    const uint16_t text[] = {'a', 0xE9, 0x20AC, 0, 'z'};
    // An unpaired low half, a high half followed by 'b', and a high half just before the
    // terminator.
    const uint16_t lone[] = {0xDC00, 'a', 0xD800, 'b', 0xD83D, 0};
    const uint16_t reversed[] = {0xDE00, 0xD83D, 0};
    const struct {
        const char* label;
        const uint16_t* units;
        size_t limit, readable;
        std::string out;
    } cases[] = {
        {"one, two and three bytes, stops at 0", text, 10, SIZE_MAX, "a\xC3\xA9\xE2\x82\xAC"},
        {"limit", text, 2, SIZE_MAX, "a\xC3\xA9"},
        {"pair", pair, 10, SIZE_MAX, "\xF0\x9F\x98\x80"},
        {"pair at the limit: its low half is read all the same", pair, 1, SIZE_MAX, "\xF0\x9F\x98\x80"},
        {"pair cut by the readable end", pair, 1, 1, "\xED\xA0\xBD"},
        {"unpaired surrogates in three bytes", lone, 10, SIZE_MAX,
         "\xED\xB0\x80" "a\xED\xA0\x80" "b\xED\xA0\xBD"},
        {"low before high", reversed, 10, SIZE_MAX, "\xED\xB8\x80\xED\xA0\xBD"},
        {"limit 0", text, 0, SIZE_MAX, ""},
        {"null", nullptr, 10, SIZE_MAX, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.units, c.limit, c.readable), c.out) << c.label;
}

TEST(LinkTexts, RowElevenOfTheDefaultLayer)
{
    // Row 11 is Mass. The text is fixed byte for byte, including the lookup by match name and its
    // fallback to the display name.
    EXPECT_EQ(LinkExpression("Corvintallish Global Controls", 11),
              "// Corvintallish: Mass from Corvintallish Global Controls (keep as is)\rtry { var L = "
              "thisComp.layer(\"Corvintallish Global Controls\"), F; try { F = L(\"ADBE Effect Parade\")(\"Wrenfolly "
              "Corvintallish Global\"); } catch (e) { F = L.effect(\"Corvintallish Global Controls\"); } "
              "F(\"Mass\").value } catch (e) { value }");
}

TEST(LinkTexts, PlaceAndLoopExpressions)
{
    const std::string lookup = GlobalControlsLookup("G");
    EXPECT_EQ(lookup,
              "var L = thisComp.layer(\"G\"), F; try { F = L(\"ADBE Effect Parade\")(\"Wrenfolly Corvintallish "
              "Global\"); } catch (e) { F = L.effect(\"Corvintallish Global Controls\"); } ");
    EXPECT_EQ(PlaceExpression("G"),
              "// Corvintallish: this layer's place among the layers that follow G (keep as is)\rtry { " + lookup +
                  "F(\"Physics Mix\"); var n = 0; for (var i = 1; i < index; i++) { try { if "
                  "(thisComp.layer(i)(\"ADBE Effect Parade\")(\"Wrenfolly Corvintallish\")(\"Use Global "
                  "Controls\").value) n++; } catch (e) {} } n } catch (e) { -1 }");
    // The loop row wraps its boolean value as ? 1 : 0.
    EXPECT_EQ(LinkExpression("G", kRowLoop),
              "// Corvintallish: Loop from G (keep as is)\rtry { " + lookup +
                  "(F(\"Loop\").value ? 1 : 0) } catch (e) { value }");
    // Rows out of the table read row 0.
    for (int row : {45, 1000, -1})
        EXPECT_EQ(LinkExpression("G", row), LinkExpression("G", kRowPhysicsMix)) << row;
    // The lookup takes the whole name; the comment only its first 60 bytes.
    const std::string longName(80, 'n');
    // Row 5 is Inertia. The 80-byte name goes into the layer lookup whole but into the comment
    // only up to 60 bytes.
    const std::string text = LinkExpression(longName, 5);
    EXPECT_THAT(text, StartsWith("// Corvintallish: Inertia from " + std::string(60, 'n') + " (keep as is)\r"));
    EXPECT_THAT(text, HasSubstr("thisComp.layer(\"" + longName + "\")"));
    EXPECT_EQ(LinkedStreamExpression("G", kStreamGlobalRank), PlaceExpression("G"));
    // Stream 97 gives row 44.
    EXPECT_EQ(LinkedStreamExpression("G", 97), LinkExpression("G", 44));
}

TEST(LinkTexts, LinkLayersScriptLines)
{
    // A negative comp id is written as it is, sign included.
    const std::string script = LinkLayersScript(-12, "G");
    const std::string fn = LinkFunctionScript("G");
    EXPECT_EQ(script, "(function () {\n" + fn +
                          "  $.global.__zubLinkLayers = function () {\n"
                          "    var C = app.project.itemByID(-12);\n"
                          "    if (!C || !(C instanceof CompItem)) return;\n"
                          "    app.beginUndoGroup(\"Link Layers\");\n"
                          "    try { $.global.__zubLink(C); } finally { app.endUndoGroup(); }\n"
                          "  };\n"
                          "  app.scheduleTask(\"$.global.__zubLinkLayers()\", 20, false);\n"
                          "})();\n");
    // The links table: ids 0053 to 0098 with their texts, on one line.
    EXPECT_THAT(fn, StartsWith("  $.global.__zubLink = function (C) {\n    var links = [[\"Wrenfolly "
                               "Corvintallish-0053\", " +
                               JsQuote(PlaceExpression("G")) + "], [\"Wrenfolly Corvintallish-0054\", " +
                               JsQuote(LinkExpression("G", 0)) + "], "));
    // The table ends with id 0098 and row 44, 46 entries in all. It closes on the same line as the
    // variable list.
    EXPECT_THAT(fn, HasSubstr("[\"Wrenfolly Corvintallish-0098\", " + JsQuote(LinkExpression("G", 44)) +
                              "]], n = 0, i, k, j, fx, e, p;\n"));
    EXPECT_THAT(fn, HasSubstr("            if (p && p.canSetExpression && p.expression.replace(/[\\r\\n]/g, \"\") "
                              "!== links[j][1].replace(/[\\r\\n]/g, \"\")) p.expression = links[j][1];\n"));
    // Pins the link function at 20 lines, which holds only while JsQuote keeps each expression's
    // \r out of the table.
    EXPECT_EQ(std::count(fn.begin(), fn.end(), '\n'), 20);
    EXPECT_TRUE(testhost::IsPureAscii(script));
}

TEST(LinkTexts, GlobalControlsScriptValuesAndCreateFlag)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Shows six significant digits: 1e-7 becomes 1e-07 and 1234567 becomes 1.23457e+06, while NaN
    // and minus infinity become 0.
    const std::string made = GlobalControlsScript(
        7, "G", {{"Mode", 2}, {"Random Seed Offset", 0}, {"a", 0.1}, {"b", 1e-7}, {"c", 1234567}, {"d", -2.5},
                 {"e", nan}, {"f", -inf}},
        true);
    EXPECT_THAT(made, HasSubstr("          var vals = [[\"Mode\", 2], [\"Random Seed Offset\", 0], [\"a\", 0.1], "
                                "[\"b\", 1e-07], [\"c\", 1.23457e+06], [\"d\", -2.5], [\"e\", 0], [\"f\", 0]];\n"));
    EXPECT_THAT(made, HasSubstr("    if (!G && true) {\n"));
    EXPECT_THAT(made, HasSubstr("    var C = app.project.itemByID(7);\n"));
    EXPECT_THAT(made, HasSubstr("        G.name = \"G\";\n"));
    EXPECT_THAT(made, HasSubstr(
                          "          alert(\"Corvintallish Global Controls is not installed: copy CorvintallishGlobal "
                          "next to Corvintallish in the Plug-ins folder and \" +\n                \"restart After "
                          "Effects.\");\n"));
    // With no initial values the array is empty, and the create flag is written as false.
    const std::string used = GlobalControlsScript(7, "G", {}, false);
    EXPECT_THAT(used, HasSubstr("    if (!G && false) {\n"));
    EXPECT_THAT(used, HasSubstr("          var vals = [];\n"));
    EXPECT_THAT(used, StartsWith("(function () {\n" + LinkFunctionScript("G") +
                                 "  $.global.__zubGlobalControls = function () {\n"));
    EXPECT_THAT(used, ::testing::EndsWith("    G.selected = true;\n  };\n  app.scheduleTask("
                                          "\"$.global.__zubGlobalControls()\", 20, false);\n})();\n"));
    // The script is the 20 lines of the link function plus 41 lines of task, so any line added or
    // lost shows up in this count.
    EXPECT_EQ(std::count(used.begin(), used.end(), '\n'), 20 + 41);
}

// Numbers in scripts never follow the process locale.
TEST(LinkTexts, DecimalCommaLocaleChangesNothing)
{
    const std::string before = GlobalControlsScript(3, "G", {{"Mode", 2.5}, {"x", 0.125}}, true);
    // Several names are tried because locale names differ between platforms. When none of them is
    // installed, the test is skipped.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "fr_FR.UTF-8"};
    const char* set = nullptr;
    for (const char* name : names)
        if ((set = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    if (!set)
        GTEST_SKIP() << "no decimal-comma locale here";
    char probe[16];
    // The probe confirms that the chosen locale really writes a decimal comma; otherwise the
    // comparison below would prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string after = GlobalControlsScript(3, "G", {{"Mode", 2.5}, {"x", 0.125}}, true);
    const std::string general = FormatGeneral(0.125, 6);
    // The C locale is restored before the checks, so a failing expectation cannot leave the locale
    // changed for later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(std::string(probe), "0,5") << "the locale " << set << " does not write a decimal comma";
    EXPECT_EQ(after, before);
    EXPECT_EQ(general, "0.125");
}

}  // namespace
}  // namespace zub

/*
 * Builds, once and on first use, the table of hostile layer names, each with its UTF-8 bytes and
 * the UTF-16 name it must come back as, and provides two checks that tests run on generated text.
 */
#include "testhost/injection_names.h"

namespace zub::testhost {

const std::vector<InjectionName>& InjectionNames()
{
    static const std::vector<InjectionName> names = [] {
        std::vector<InjectionName> v = {
            {"quote breaks out", "\"); $.global.x(); (\"", u"\"); $.global.x(); (\""},
            {"single quote breaks out", "'); $.global.x(); ('", u"'); $.global.x(); ('"},
            {"backslashes", "a\\\\b\\\" c\\", u"a\\\\b\\\" c\\"},
            {"CR LF and //", "a\r\n// x\r\n$.global.x();\n", u"a\r\n// x\r\n$.global.x();\n"},
            {"comment close", "*/ $.global.x(); /*", u"*/ $.global.x(); /*"},
            {"line separator", "a\xE2\x80\xA8$.global.x();", u"a\u2028$.global.x();"},
            {"paragraph separator", "a\xE2\x80\xA9$.global.x();", u"a\u2029$.global.x();"},
            {"lone surrogates", "\xED\xB0\x80 a \xED\xA0\xBD", u"\xDC00 a \xD83D"},
            {"astral character", "\xF0\x9F\x98\x80 face", u"\U0001F600 face"},
            // A lead byte takes the quote after it as its continuation; the
            // name ends in a byte that is never valid, so text appended to it
            // stays as it is.
            {"invalid UTF-8", "\x80\xC3\"); $.global.x(); (\"\xFF", u"\xFFFD\u00E2); $.global.x(); (\"\xFFFD"},
        };
        std::string longUtf8;
        std::u16string longName;
        // The long case alternates double quote and backslash, starting with a quote, and every
        // one of its characters needs escaping inside a quoted string.
        for (int i = 0; i < 4096; ++i) {
            longUtf8 += i % 2 ? '\\' : '"';
            longName += i % 2 ? u'\\' : u'"';
        }
        v.push_back({"4096 characters", longUtf8, longName});
        return v;
    }();
    return names;
}

bool IsPureAscii(std::string_view text)
{
    // Each char is cast to unsigned char first, because a plain char holding a byte of 0x80 or
    // above may be negative and would never compare >= 0x80.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool CommentLineIsOneLine(std::string_view expression)
{
    constexpr std::string_view kStart = "// Corvintallish: ";
    constexpr std::string_view kEnd = "(keep as is)";
    // The first line ends at the first carriage return; text with no carriage return, or with any
    // non-ASCII byte, fails at once.
    const size_t cr = expression.find('\r');
    if (cr == std::string_view::npos || !IsPureAscii(expression))
        return false;
    const std::string_view line = expression.substr(0, cr);
    // Both markers are checked only against the first line, and a bare line feed anywhere in that
    // line fails the check.
    return line.substr(0, kStart.size()) == kStart && line.size() >= kEnd.size() &&
           line.substr(line.size() - kEnd.size()) == kEnd && line.find('\n') == std::string_view::npos;
}

}  // namespace zub::testhost

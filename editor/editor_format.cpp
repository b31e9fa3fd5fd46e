// The number texts the editor shows: the same on every machine, whatever
// the locale.
#include "editor/editor.h"

#include <algorithm>
#include <charconv>

namespace zub {

std::string FormatNumber(double x, int32_t decimals)
{
    char buffer[512];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, std::clamp(decimals, 0, 17));
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string{};
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string FormatThousands(int64_t n)
{
    // The magnitude in unsigned arithmetic, so the most negative value works too.
    uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    std::string digits;
    int32_t count = 0;
    do {
        if (count > 0 && count % 3 == 0)
            digits.push_back(',');
        digits.push_back(char('0' + magnitude % 10));
        magnitude /= 10;
        ++count;
    } while (magnitude > 0);
    if (n < 0)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace zub

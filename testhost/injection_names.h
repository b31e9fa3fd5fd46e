// injection_names.h: layer names that try to change what a generated script
// or expression does, for every test that puts a name into one.
//
//   for (const auto& c : zub::testhost::InjectionNames()) {
//       std::string text = MakeScript(c.utf8);
//       EXPECT_TRUE(IsPureAscii(text)) << c.label;
//       ... run it in Node: the sentinel $.global.x is never called and
//       thisComp.layer() receives exactly c.name ...
//   }
//
// Each name comes as the UTF-8 bytes a plug-in would put into a text and as
// the UTF-16 name the host holds, which is what the text must hand back.
// Names with lone surrogates come in the three-byte form the plug-ins'
// UTF-16 conversion writes; the one invalid UTF-8 name has no UTF-16 twin in
// the host and its `name` is what the quoting makes of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zub::testhost {

struct InjectionName {
    const char* label;
    std::string utf8;
    std::u16string name;
};

const std::vector<InjectionName>& InjectionNames();

// Every byte below 0x80.
bool IsPureAscii(std::string_view text);

// The expression's first line (up to its first carriage return) starts with
// "// Corvintallish: ", ends with "(keep as is)" and holds no other line
// break; the text is pure ASCII, so no U+2028 or U+2029 either.
bool CommentLineIsOneLine(std::string_view expression);

}  // namespace zub::testhost

// The expression and script texts of the Global Controls link.
#include "common/global_link.h"

#include "common/presets.h"

#include "base/utf8.h"

#include <charconv>
#include <cmath>

namespace zub {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendEscape(std::string& out, uint32_t unit)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                            kHex[unit & 15]};
    out.append(escape, sizeof escape);
}

// The links table of __zubLink: one [parameter, wanted text] pair per
// linked stream, on one line.
std::string LinksTable(std::string_view name)
{
    std::string table = "[";
    for (int i = 0; i < kLinkedStreamCount; ++i) {
        if (i > 0)
            table += ", ";
        char id[8];
        const auto end = std::to_chars(id, id + sizeof id, kLinkedParamFirstId + i).ptr;
        const std::string digits(id, end);
        table += "[";
        table += JsQuote(std::string(kMainEffectMatchName) + "-" + std::string(4 - digits.size(), '0') + digits);
        table += ", ";
        table += JsQuote(LinkedStreamExpression(name, kStreamGlobalRank + i));
        table += "]";
    }
    table += "]";
    return table;
}

std::string Decimal(int32_t v)
{
    char buffer[16];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

}  // namespace

// Makes a double-quoted script string literal from UTF-8 text. Its body is printable ASCII only,
// with no raw quote and no raw backslash, so the result can sit in generated script source and can
// itself be quoted again.
std::string JsQuote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const size_t n = text.size();
    size_t p = 0;
    while (p < n) {
        const uint32_t b = uint8_t(text[p]);
        // Only the low six bits of a continuation byte count; what a
        // malformed sequence decodes to is escaped like any other character.
        auto low6 = [&](size_t i) { return uint32_t(uint8_t(text[p + i])) & 0x3F; };
        // Starts as the replacement. A byte that is neither ASCII nor a lead byte with enough
        // bytes after it keeps this value and advances one byte, so a cut sequence gives one
        // replacement per byte.
        uint32_t cp = kReplacement;
        size_t length = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC0 && b <= 0xDF && p + 1 < n) {
            cp = (b & 0x1F) << 6 | low6(1);
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF && p + 2 < n) {
            // Three-byte forms are kept as they decode, surrogate values included: ED A0 BD gives
            // 0xD83D, which is escaped as a single unit.
            cp = (b & 0x0F) << 12 | low6(1) << 6 | low6(2);
            length = 3;
        } else if (b >= 0xF0 && b <= 0xF7 && p + 3 < n) {
            cp = (b & 0x07) << 18 | low6(1) << 12 | low6(2) << 6 | low6(3);
            length = 4;
            if (cp > 0x10FFFF)
                cp = kReplacement;
        }
        p += length;
        if (cp >= 0x10000) {
            AppendEscape(out, 0xD800 + ((cp - 0x10000) >> 10));
            AppendEscape(out, 0xDC00 + (cp & 0x3FF));
        } else if (cp < 0x20 || cp > 0x7E || cp == '"' || cp == '\\') {
            AppendEscape(out, cp);
        } else {
            out += char(cp);
        }
    }
    out += '"';
    return out;
}

// Keeps the first kCommentNameBytes bytes and turns each byte outside printable ASCII into '?',
// one byte at a time. The expressions put this name in a // comment ended by \r, so a line end
// left in the name would end the comment early and run the rest as code.
std::string CommentSafeName(std::string_view name)
{
    std::string out(name.substr(0, kCommentNameBytes));
    for (char& c : out)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
            c = '?';
    return out;
}

// Reading stops at limit units, at readable units or at the first zero unit, whichever comes
// first. A null pointer gives an empty string.
std::string Utf16ToUtf8(const uint16_t* units, size_t limit, size_t readable)
{
    std::string out;
    if (!units)
        return out;
    size_t i = 0;
    while (i < limit && i < readable && units[i] != 0) {
        const uint32_t u = units[i];
        // A high surrogate takes its low half whenever that half is within readable, even at or
        // past limit. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A
        // surrogate without a partner goes to AppendUtf8 on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < readable) {
            const uint32_t v = units[i + 1];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u);
        ++i;
    }
    return out;
}

// Leaves F naming the global effect on the layer called name. It looks the effect up by match name
// first and falls back to the display name when that throws. The trailing space lets callers
// append the statement that reads F.
std::string GlobalControlsLookup(std::string_view name)
{
    return "var L = thisComp.layer(" + JsQuote(name) + "), F; try { F = L(\"ADBE Effect Parade\")(" +
           JsQuote(kGlobalEffectMatchName) + "); } catch (e) { F = L.effect(" + JsQuote(kGlobalEffectDisplayName) +
           "); } ";
}

std::string PlaceExpression(std::string_view name)
{
    // The \r ends the comment so that the try runs as code. F("Physics Mix") is read first so that
    // a missing global effect throws and gives -1. Otherwise n counts the layers from index 1 up
    // to index - 1 whose main effect has Use Global Controls on.
    return "// Corvintallish: this layer's place among the layers that follow " + CommentSafeName(name) +
           " (keep as is)\rtry { " + GlobalControlsLookup(name) + "F(" + JsQuote("Physics Mix") +
           "); var n = 0; for (var i = 1; i < index; i++) { try { if (thisComp.layer(i)(\"ADBE Effect Parade\")(" +
           JsQuote(kMainEffectMatchName) + ")(" + JsQuote("Use Global Controls") +
           ").value) n++; } catch (e) {} } n } catch (e) { -1 }";
}

std::string LinkExpression(std::string_view name, int row)
{
    // Rows outside 0 to kGlobalRowCount - 1 read row 0. The unsigned cast turns -1 into a huge
    // value, so it fails the test just as 1000 does.
    const unsigned r = unsigned(row) < unsigned(kGlobalRowCount) ? unsigned(row) : 0u;
    const char* rowName = kGlobalParamTable[r].name;
    std::string value = "F(" + JsQuote(rowName) + ").value";
    if (r == unsigned(kRowLoop))
        value = "(" + value + " ? 1 : 0)";
    // When the lookup or the read throws, the expression gives value, the stream's own value.
    return std::string("// Corvintallish: ") + rowName + " from " + CommentSafeName(name) + " (keep as is)\rtry { " +
           GlobalControlsLookup(name) + value + " } catch (e) { value }";
}

std::string LinkedStreamExpression(std::string_view name, int stream)
{
    // Every other stream maps to row stream - kStreamGlobalMirror.
    return stream == kStreamGlobalRank ? PlaceExpression(name) : LinkExpression(name, stream - kStreamGlobalMirror);
}

// Defines $.global.__zubLink(C), which returns how many main effects the comp holds. Each
// parameter is set inside its own try, so one failure leaves the other links in place.
std::string LinkFunctionScript(std::string_view name)
{
    std::string s;
    s += "  $.global.__zubLink = function (C) {\n";
    s += "    var links = " + LinksTable(name) + ", n = 0, i, k, j, fx, e, p;\n";
    s += "    for (i = 1; i <= C.numLayers; i++) {\n";
    s += "      fx = C.layer(i).property(\"ADBE Effect Parade\");\n";
    s += "      if (!fx) continue;\n";
    s += "      for (k = 1; k <= fx.numProperties; k++) {\n";
    s += "        e = fx.property(k);\n";
    s += "        if (!e || e.matchName !== " + JsQuote(kMainEffectMatchName) + ") continue;\n";
    s += "        n++;\n";
    s += "        for (j = 0; j < links.length; j++) {\n";
    s += "          try {\n";
    s += "            p = e.property(links[j][0]);\n";
    // The expression is rewritten only when the two texts still differ after CR and LF are
    // removed, so a text that differs in line ends alone stays as it is.
    s += "            if (p && p.canSetExpression && p.expression.replace(/[\\r\\n]/g, \"\") !== "
         "links[j][1].replace(/[\\r\\n]/g, \"\")) p.expression = links[j][1];\n";
    s += "            if (p && p.canSetExpression && !p.expressionEnabled) p.expressionEnabled = true;\n";
    s += "          } catch (err) {}\n";
    s += "        }\n";
    s += "      }\n";
    s += "    }\n";
    s += "    return n;\n";
    s += "  };\n";
    return s;
}

// Opens a self-invoking wrapper that holds definitions, then opens $.global.<task>, which returns
// early unless the id names a CompItem. A caller appends the body, which sees the comp as C, and
// must close it with ScriptTaskEnd using the same task name.
std::string ScriptTaskBegin(std::string_view definitions, std::string_view task, int32_t compItemId)
{
    std::string s = "(function () {\n";
    s += definitions;
    s += "  $.global." + std::string(task) + " = function () {\n";
    s += "    var C = app.project.itemByID(" + Decimal(compItemId) + ");\n";
    s += "    if (!C || !(C instanceof CompItem)) return;\n";
    return s;
}

std::string ScriptTaskEnd(std::string_view task)
{
    // Closes the task and the wrapper, then schedules the task once through app.scheduleTask after
    // 20 ms, with no repeat.
    return "  };\n  app.scheduleTask(\"$.global." + std::string(task) + "()\", 20, false);\n})();\n";
}

std::string LinkLayersScript(int32_t compItemId, std::string_view name)
{
    std::string s = ScriptTaskBegin(LinkFunctionScript(name), "__zubLinkLayers", compItemId);
    s += "    app.beginUndoGroup(\"Link Layers\");\n";
    s += "    try { $.global.__zubLink(C); } finally { app.endUndoGroup(); }\n";
    s += ScriptTaskEnd("__zubLinkLayers");
    return s;
}

std::string GlobalControlsScript(int32_t compItemId, std::string_view name,
                                 const std::vector<GlobalInitialValue>& initial, bool create)
{
    // Builds the [name, number] pairs. Numbers go through FormatGeneral with six significant
    // digits, so 1234567 becomes 1.23457e+06 and NaN becomes 0.
    std::string values = "[";
    for (size_t i = 0; i < initial.size(); ++i) {
        if (i > 0)
            values += ", ";
        values += '[';
        values += JsQuote(initial[i].first);
        values += ", ";
        values += FormatGeneral(initial[i].second, 6);
        values += ']';
    }
    values += "]";

    std::string s = ScriptTaskBegin(LinkFunctionScript(name), "__zubGlobalControls", compItemId);
    s += "    var G = null, i, k, fx;\n";
    s += "    for (i = 1; !G && i <= C.numLayers; i++) {\n";
    s += "      fx = C.layer(i).property(\"ADBE Effect Parade\");\n";
    s += "      if (fx) for (k = 1; k <= fx.numProperties; k++) if (fx.property(k).matchName === " +
         JsQuote(kGlobalEffectMatchName) + ") { G = C.layer(i); break; }\n";
    s += "    }\n";
    // The create flag is written into the script as a literal. Without it, a comp that has no
    // global layer reaches if (!G) return and stops.
    s += std::string("    if (!G && ") + (create ? "true" : "false") + ") {\n";
    s += "      app.beginUndoGroup(\"Create Global Controls\");\n";
    s += "      try {\n";
    s += "        G = C.layers.addNull();\n";
    s += "        G.name = " + JsQuote(name) + ";\n";
    s += "        G.comment = \"Corvintallish Global Controls: the Corvintallish layers of this comp follow these "
         "settings\";\n";
    s += "        G.moveToBeginning();\n";
    s += "        var E = null;\n";
    s += "        try { E = G.property(\"ADBE Effect Parade\").addProperty(" + JsQuote(kGlobalEffectMatchName) +
         "); } catch (err) { E = null; }\n";
    // If the global effect could not be added, the new null layer is removed again, and the task
    // then returns at if (!G).
    s += "        if (!E) {\n";
    s += "          G.remove();\n";
    s += "          G = null;\n";
    s += "          alert(\"Corvintallish Global Controls is not installed: copy CorvintallishGlobal next to "
         "Corvintallish in the Plug-ins folder and \" +\n";
    s += "                \"restart After Effects.\");\n";
    s += "        } else {\n";
    s += "          var vals = " + values + ";\n";
    // Each value is set inside its own try, so a name the effect lacks skips only that value.
    s += "          for (k = 0; k < vals.length; k++) { try { E.property(vals[k][0]).setValue(vals[k][1]); } catch "
         "(err) {} }\n";
    s += "        }\n";
    s += "      } catch (err) {\n";
    s += "        alert(\"Corvintallish could not create the Global Controls: \" + err.toString());\n";
    s += "      } finally {\n";
    s += "        app.endUndoGroup();\n";
    s += "      }\n";
    s += "    }\n";
    s += "    if (!G) return;\n";
    s += "    app.beginUndoGroup(\"Link Layers\");\n";
    s += "    try { $.global.__zubLink(C); } finally { app.endUndoGroup(); }\n";
    s += "    for (i = 1; i <= C.numLayers; i++) C.layer(i).selected = false;\n";
    s += "    G.selected = true;\n";
    s += ScriptTaskEnd("__zubGlobalControls");
    return s;
}

namespace {

std::string FormatNumber(double value, std::chars_format format, int precision)
{
    char buffer[400];  // a double in fixed notation with its decimals
    // Non-finite values are written as 0, and a result that does not fit in the buffer gives "0".
    // std::to_chars ignores the locale, so the decimal point is always a dot.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0, format,
                                      precision);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

}  // namespace

std::string FormatGeneral(double value, int precision)
{
    return FormatNumber(value, std::chars_format::general, precision);
}

std::string FormatFixed(double value, int decimals)
{
    return FormatNumber(value, std::chars_format::fixed, decimals);
}

}  // namespace zub

// Projects for the Node model of the host's scripting object model
// (testhost/js/) holding main effects and Global Controls effects with the
// parameters the link texts address, for every test that runs a link
// expression or script.
//
//   std::string project = ProjectJson({CompJson(7, {
//       LayerJson(u"Corvintallish Global Controls", 1, {GlobalEffectJson()}),
//       LayerJson(u"Hair", 2, {MainEffectJson(true)})})});
#pragma once

#include "common/global_link.h"
#include "common/presets.h"
#include "testhost/node_runner.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zub::testing {

inline std::string JoinJson(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out;
}

inline std::string JsonNumber(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The main effect's script name of a parameter id: match name, "-", four digits.
inline std::string MainParamMatchName(int id)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s-%04d", kMainEffectMatchName, id);
    return buffer;
}

// Use Global Controls (id 52), Global Rank (53) and the 45 mirrors (54 to
// 98), each with its value; the mirrors hold their row's default.
inline std::string MainEffectJson(bool useGlobalControls)
{
    std::vector<std::string> params;
    auto param = [&](const std::string& name, int id, double value) {
        params.push_back("{\"name\": " + testhost::JsonString(name) + ", \"matchName\": \"" +
                         MainParamMatchName(id) + "\", \"value\": " + JsonNumber(value) + "}");
    };
    param("Use Global Controls", 52, useGlobalControls ? 1 : 0);
    param("Global Rank", kLinkedParamFirstId, -1);
    for (int r = 0; r < kGlobalRowCount; ++r)
        param(std::string("G ") + kGlobalParamTable[r].name, kLinkedParamFirstId + 1 + r,
              kGlobalParamTable[r].defaultValue);
    return "{\"name\": \"Corvintallish\", \"matchName\": \"" + std::string(kMainEffectMatchName) +
           "\", \"params\": [" + JoinJson(params) + "]}";
}

// The Global Controls effect: one parameter per row, named as the row, with
// the given values (row name to value) or the row's default.
inline std::string GlobalEffectJson(const std::map<std::string, double>& values = {}, bool hideMatchName = false)
{
    std::vector<std::string> params;
    for (int r = 0; r < kGlobalRowCount; ++r) {
        const auto it = values.find(kGlobalParamTable[r].name);
        params.push_back("{\"name\": " + testhost::JsonString(kGlobalParamTable[r].name) + ", \"value\": " +
                         JsonNumber(it != values.end() ? it->second : kGlobalParamTable[r].defaultValue) + "}");
    }
    return "{\"name\": \"" + std::string(kGlobalEffectDisplayName) + "\", \"matchName\": \"" +
           std::string(kGlobalEffectMatchName) + "\"" + (hideMatchName ? ", \"hideMatchName\": true" : "") +
           ", \"params\": [" + JoinJson(params) + "]}";
}

inline std::string LayerJson(const std::u16string& name, int id, const std::vector<std::string>& effects,
                             const std::string& moreFields = "")
{
    return "{\"name\": " + testhost::JsonString(name) + ", \"id\": " + std::to_string(id) + ", \"effects\": [" +
           JoinJson(effects) + "]" + (moreFields.empty() ? "" : ", " + moreFields) + "}";
}

inline std::string CompJson(int id, const std::vector<std::string>& layers)
{
    return "{\"id\": " + std::to_string(id) + ", \"layers\": [" + JoinJson(layers) + "]}";
}

inline std::string ProjectJson(const std::vector<std::string>& comps, const std::string& moreFields = "")
{
    return "{\"comps\": [" + JoinJson(comps) + "]" + (moreFields.empty() ? "" : ", " + moreFields) + "}";
}

// A probe that is true when every linked parameter of the main effect on
// layer `layer` of comp `comp` carries its wanted text for `name`, switched
// on.
inline std::string AllLinkedProbe(int comp, int layer, const std::string& name)
{
    std::string wanted = "[";
    for (int s = 0; s < kLinkedStreamCount; ++s)
        wanted += (s ? ", " : "") + JsQuote(LinkedStreamExpression(name, kStreamGlobalRank + s));
    wanted += "]";
    return wanted + ".every((t, s) => { const p = param(" + std::to_string(comp) + ", " + std::to_string(layer) +
           ", 'Wrenfolly Corvintallish', 'Wrenfolly Corvintallish-' + String(53 + s).padStart(4, '0')); "
           "return p.expressionText === t && p.enabled; })";
}

}  // namespace zub::testing

// global_link.h: how a main effect follows its composition's Global Controls
// layer, and the host access both plug-ins share for it.
//
// A main effect follows through expressions on 46 of its hidden parameters:
// Global Rank (stream 52) gets the place expression, the mirrored value of
// Global Controls row r (stream 53 + r) the link expression of row r. Both
// find the Global Controls layer by name and its effect by match name (by
// display name when that fails), and fall back to -1 or the parameter's own
// value when anything cannot be reached.
//
//   zub::GlobalControlsLayer found;
//   if (zub::FindGlobalControlsLayer(in_data, pluginId, comp, found))
//       zub::LinkAllEffects(in_data, pluginId, comp, found.name, &anew, &failures);
//   std::string script = zub::LinkLayersScript(compItemId, found.name);
//
// Every text put into an expression or a script as a string literal goes
// through JsQuote (pure ASCII, \u escapes), and a name put into a comment
// line through CommentSafeName, so no layer name can change what a text
// does. The expressions and scripts are pure ASCII.
//
// Host access never throws (only running out of memory does), acquires each
// suite for the one call and releases it on every path, and disposes every
// effect reference, stream, stream value and memory handle it obtains.
// Layer and composition handles belong to the host. The script texts only
// define functions on $.global and schedule one of them 20 ms later; the
// caller runs them through AEGP_ExecuteScript.
#pragma once

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub {

// The names both plug-ins, saved projects and the scripts agree on.
inline constexpr const char* kMainEffectMatchName = "Wrenfolly Corvintallish";
inline constexpr const char* kGlobalEffectMatchName = "Wrenfolly Corvintallish Global";
inline constexpr const char* kGlobalEffectDisplayName = "Corvintallish Global Controls";
inline constexpr const char* kEffectParadeMatchName = "ADBE Effect Parade";

// The main effect's streams (the input layer is stream 0) and the parameter
// ids the scripts address them by.
inline constexpr int kStreamUseGlobalControls = 5;
inline constexpr int kStreamGlobalRank = 52;
inline constexpr int kStreamGlobalMirror = 53;  // to 97: Global Controls rows 0 to 44
inline constexpr int kLinkedStreamCount = 46;
inline constexpr int kMainEffectStreamCount = 98;
inline constexpr int kLinkedParamFirstId = 53;  // Global Rank; the mirrors are 54 to 98

// Walk limits.
inline constexpr int kMaxCompLayers = 100000;
inline constexpr int kMaxLayerEffects = 1000;
inline constexpr int kMaxInstalledEffects = 100000;
inline constexpr size_t kLayerNameUnits = 400;
inline constexpr size_t kExpressionUnits = 65536;
inline constexpr size_t kCommentNameBytes = 60;

// ---- texts ----

// The UTF-8 text as a double-quoted script string literal: printable ASCII
// as itself, everything else (quote and backslash included) as \uXXXX, a
// character beyond U+FFFF as a surrogate pair; a byte that starts no
// complete sequence, and a sequence above U+10FFFF, as \uFFFD. Pure ASCII.
std::string JsQuote(std::string_view text);

// The first 60 bytes of a name with every byte outside 0x20..0x7E as "?":
// safe inside a // comment line.
std::string CommentSafeName(std::string_view name);

// UTF-16 units up to a 0 or `limit` units as UTF-8; a surrogate pair is
// joined (its low half read even just past the limit), an unpaired
// surrogate written in three bytes. No unit at or past `readable` is read.
std::string Utf16ToUtf8(const uint16_t* units, size_t limit,
                        size_t readable = std::numeric_limits<size_t>::max());

// The expression prefix that binds L to the Global Controls layer and F to
// its effect.
std::string GlobalControlsLookup(std::string_view name);
// Global Rank's expression: this layer's place among the layers above it
// whose main effect follows, or -1.
std::string PlaceExpression(std::string_view name);
// The expression of Global Controls row `row` (45 and up, or negative,
// count as 0): the Global Controls value (Loop as 1 or 0), else `value`.
std::string LinkExpression(std::string_view name, int row);

// The wanted expression text of linked stream `stream` (52 to 97).
std::string LinkedStreamExpression(std::string_view name, int stream);

// The frame of every script: "(function () {\n", the definitions, then the
// task function $.global.<task> up to its check that composition
// `compItemId` still exists; ScriptTaskEnd closes the task and schedules it
// once, 20 ms later. Running the script only defines and schedules.
std::string ScriptTaskBegin(std::string_view definitions, std::string_view task, int32_t compItemId);
std::string ScriptTaskEnd(std::string_view task);

// Defines $.global.__zubLink(C), the script twin of LinkAllEffects.
std::string LinkFunctionScript(std::string_view name);
// Defines __zubLink and __zubLinkLayers and schedules the latter, which
// links composition `compItemId` in one undo group "Link Layers".
std::string LinkLayersScript(int32_t compItemId, std::string_view name);

// One initial value of a new Global Controls layer: row name and value.
using GlobalInitialValue = std::pair<std::string, double>;

// Defines __zubLink and __zubGlobalControls and schedules the latter: it
// finds the composition's Global Controls layer or, when `create` is set and
// there is none, makes one named `name` with the initial values; then links
// the composition and selects the Global Controls layer.
std::string GlobalControlsScript(int32_t compItemId, std::string_view name,
                                 const std::vector<GlobalInitialValue>& initial, bool create);

// ---- host access ----

// The text of a host memory handle up to its first zero byte (and no
// further than the handle's size); the handle is freed. Empty for a null
// handle; without the Memory suite, empty and the handle left alone.
std::string MemHandleToUtf8(const PF_InData* in_data, AEGP_MemHandle handle);

// The UTF-16 units of a host text handle up to its first zero, at most
// `limit` of them and none past the handle's size; the handle is freed.
// Empty without "AEGP Memory Suite" 1 (the handle then left alone).
std::u16string MemHandleUnits(const PF_InData* in_data, AEGP_MemHandle handle, size_t limit);

// Runs a script through AEGP_ExecuteScript, in UTF-8 (not the platform's
// encoding); the result text is dropped, the error text goes to
// `errorText`, both handles are freed. The call's error code.
A_Err RunScript(const PF_InData* in_data, const AEGP_UtilitySuite13& utility, AEGP_PluginID pluginId,
                const std::string& script, std::string& errorText);

// The layer's name, else its source's name, as UTF-8 (at most 400 UTF-16
// units each). Empty for a null layer, a plug-in id of 0, a missing suite or
// a failing call.
std::string LayerNameUtf8(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_LayerH layer);

// The composition of the effect's own layer, or null; the layer goes to
// `layer` only when both were found.
AEGP_CompH GetOwnComp(const PF_InData* in_data, AEGP_LayerH* layer = nullptr);

// The project item id of a composition, which scripts find it by. False,
// with `itemId` untouched, for a null comp, a missing suite or a failed call.
bool CompItemId(const PF_InData* in_data, AEGP_CompH comp, AEGP_ItemID& itemId);

// Calls visit(index, layer) for the first 100000 layers of a composition,
// top down (0-based indexes; layers that cannot be had are passed over),
// until it returns true. Nothing without a comp, the Layer suite or a
// layer count.
void ForEachCompLayer(const PF_InData* in_data, AEGP_CompH comp,
                      const std::function<bool(A_long index, AEGP_LayerH layer)>& visit);

// Whether the Global Controls effect is installed; true whenever the host
// cannot tell.
bool IsGlobalControlsInstalled(const PF_InData* in_data);

// Whether an effect on a layer is the installed effect of that match name.
bool EffectMatchNameIs(const PF_InData* in_data, AEGP_EffectRefH effect, const char* matchName);

// The first layer from the top that carries the Global Controls effect.
struct GlobalControlsLayer {
    AEGP_LayerH layer = nullptr;
    std::string name;  // UTF-8, LayerNameUtf8
};
// True when such a layer was found and its name is not empty; the walk
// stops at the first one either way.
bool FindGlobalControlsLayer(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp,
                             GlobalControlsLayer& out);

// Stream `stream` of an effect at a composition time, after expressions;
// false, with `out` untouched, when it cannot be read or is not finite.
bool ReadEffectParam(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_EffectRefH effect, int stream,
                     A_Time compTime, double& out);

// Puts `text` (ASCII) as the enabled expression of a stream unless it is
// already there: the one in place is compared with line breaks dropped and
// must be switched on. Returns kExpressionInPlace, kExpressionSet, or
// kExpressionNotSet when the host has no way to set it or refused.
enum ExpressionResult { kExpressionInPlace, kExpressionSet, kExpressionNotSet };
ExpressionResult PutExpression(const AEGP_StreamSuite11& streams, const AEGP_MemorySuite1& memory,
                               AEGP_PluginID pluginId, AEGP_StreamRefH stream, std::string_view text);

// Writes the 46 expressions of one main effect that are not in place; true
// when all 46 are. `changed` is set (never cleared) when any was written.
bool LinkEffect(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_EffectRefH effect, std::string_view name,
                bool* changed = nullptr);

// Links every main effect of a composition (the first 100000 layers, the
// first 1000 effects of each), whether it follows or not, and logs one
// line. Returns the number of main effects.
int LinkAllEffects(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp, std::string_view name,
                   int* linkedAnew = nullptr, int* failures = nullptr);

// The number of main effects of a composition that follow a Global Controls
// layer at a composition time (Use Global Controls above 0.5 and Global Rank
// above -0.5); all main effects go to `all`.
int CountLinkedEffects(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp, A_Time compTime,
                       int* all = nullptr);

// A number as printf's "%.*g" or "%.*f" would write it in the C locale,
// whatever the process locale; a value that is not finite as 0.
std::string FormatGeneral(double value, int precision);
std::string FormatFixed(double value, int decimals);

}  // namespace zub

// root_nulls.h: root nulls, the null layers whose motion drives a chain's
// root, and the Motion Link expression that ties the frame cache to the
// layer's motion and theirs.
//
// The Create Root Nulls button (CreateRootNullsCommand, button_commands.h)
// makes one null per chain of two or more pins, at most 8, through a
// deferred script (__zubRootNulls), and keeps the links in the Root Data
// parameter: chain, slot, root position and the null's name. Slot s has the
// hidden slider Root Null s + 1, whose expression gives the null's layer
// index, so the null is found again after layers were reordered or renamed.
//
//   zub::SetParamExpression(in_data, zub::kParamRootNull1 + slot, zub::RootNullExpression(chain, name));
//   zub::WriteMotionLinkExpression(in_data, names);
//
// Every name put into an expression or script is quoted with JsQuote and
// numbers are written in the C locale. Host access never throws (only
// running out of memory does) and gives back everything it obtains.
#pragma once

#include "host/arbitrary_data.h"
#include "host/layer_queries.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zub {

// One null for the script to make: its name and the chain's root (the
// chain's first pin) in layer pixels.
struct NewRootNull {
    std::string name;
    double x = 0.0;
    double y = 0.0;
};

// The Create Root Nulls command with an explicit AEGP plug-in id (the
// button passes the one GLOBAL_SETUP obtained). Always leaves the host's
// result at success; what went wrong is in out_data's return message.
void CreateRootNulls(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], AEGP_PluginID pluginId);

// Slot s's expression: the 1-based index of the layer named `name`, or 0.
std::string RootNullExpression(int chain, std::string_view name);

// The Motion Link expression: a point that moves with the layer's world
// position, rotation and scale and, for each name, with that null's.
std::string MotionLinkExpression(const std::vector<std::string>& names);

// Puts text as the enabled expression of the effect's own parameter `index`
// unless it is already there (line breaks ignored).
void SetParamExpression(const PF_InData* in_data, int index, std::string_view text);

// The Motion Link expression for these null names (Root Data order), only
// while Motion Link is the hidden 3D point.
void WriteMotionLinkExpression(const PF_InData* in_data, const std::vector<std::string>& names);

// Whether the link's null can be found: through its slot's slider (read at
// the current time, else `slotParam`'s value, else 0) as a layer index, else
// by its stored name. `name` gets the null's current name.
bool ResolveRootNullLayer(PF_InData* in_data, const LayerIds& ids, const RootLink& link,
                          const PF_ParamDef* slotParam, std::string& name);

// The names of a composition's layers (the first 100000).
std::set<std::string> CompLayerNames(const PF_InData* in_data, AEGP_CompH comp);

// base when it is free, else the first free of base (2) to base (9999),
// else base itself. Does not add the result to names.
std::string UniqueLayerName(const std::string& base, const std::set<std::string>& names);

// The whole script: defines __zubRootNulls and schedules it. `index1` is the
// layer's 1-based index; `existing` are the names of nulls already linked.
std::string RootNullsScript(int32_t compItemId, int32_t index1, int32_t layerId, std::string_view layerName,
                            bool is3D, const std::vector<NewRootNull>& make,
                            const std::vector<std::string>& existing);

}  // namespace zub

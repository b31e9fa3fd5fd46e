// Create Root Nulls: the links between chains and null layers, their
// expressions and the script that makes the nulls.
#include "host/root_nulls.h"

#include "host/button_commands.h"
#include "host/params.h"
#include "host/process_state.h"

#include "rig/rig_format.h"

#include "common/global_link.h"
#include "common/log.h"
#include "common/suites.h"

#include <cstdio>

namespace zub {

namespace {

// Messages passed to TellUser (or to RunButtonScript) when Create Root Nulls cannot go on.
constexpr const char* kNoRig = "Set up the rig first (Edit Rig...): every chain's root gets a null.";
constexpr const char* kAnchorsOnly =
    "The rig has anchors only. Root nulls go on chains of two or more pins: add one in Edit Rig...";
constexpr const char* kNoComp = "Corvintallish could not reach the layer's comp to create the nulls.";
constexpr const char* kNotStored = "Corvintallish could not store the root nulls (out of memory).";
constexpr const char* kScriptFailed = "Corvintallish could not create the root nulls";

// UniqueLayerName tries the suffixes " (2)" to " (9999)" before giving up.
constexpr int kMaxUniqueSuffix = 9999;

std::string Decimal(long long v)
{
    // 24 bytes hold any long long: at most 19 digits, a sign and the terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", v);
    return buffer;
}

// The Root Null slider of a slot at the current time; the given
// definition's value (or 0) when it cannot be checked out.
double SlotValue(PF_InData* in_data, int slot, const PF_ParamDef* slotParam)
{
    // Used whenever the live slider cannot be read: no host callback, or a failed checkout.
    const double fallback = slotParam ? slotParam->u.fs_d.value : 0.0;
    if (!in_data || !in_data->inter.checkout_param)
        return fallback;
    PF_ParamDef def{};
    // The slot's slider is kParamRootNull1 + slot, read at the current time.
    if (in_data->inter.checkout_param(in_data->effect_ref, kParamRootNull1 + slot, in_data->current_time,
                                      in_data->time_step, in_data->time_scale, &def) != PF_Err_NONE)
        return fallback;
    const double value = def.u.fs_d.value;
    // Checked back in after the value is copied out, so the parameter is never left checked out.
    if (in_data->inter.checkin_param)
        in_data->inter.checkin_param(in_data->effect_ref, &def);
    return value;
}

}  // namespace

std::string RootNullExpression(int chain, std::string_view name)
{
    // Chains are 0-based and shown 1-based; widening to int64_t keeps chain + 1 from overflowing.
    // The expression gives the named layer's index, or 0 when no such layer exists.
    return "// Corvintallish: finds the null that moves the root of Chain " + Decimal(int64_t(chain) + 1) +
           " (keep as is)\rtry { thisComp.layer(" + JsQuote(name) + ").index } catch (e) { 0 }";
}

std::string MotionLinkExpression(const std::vector<std::string>& names)
{
    // Without nulls the value depends only on three points of this layer in world space, scaled by
    // 0.001, so any change to the layer's transform changes it.
    if (names.empty())
        return "// Corvintallish: links the physics cache to this layer's motion (keep as is)\r"
               "var o = thisLayer.toWorld([0,0,0]), a = thisLayer.toWorld([100,0,0]), b = "
               "thisLayer.toWorld([0,100,0]);\r"
               "[o[0] + (a[1] - b[0]) * 0.001, o[1] + (a[0] - b[1]) * 0.001, (o.length > 2 ? o[2] : 0)]";
    std::string text =
        "// Corvintallish: links the physics cache to this layer's motion and its root nulls (keep as is)\r"
        "var o = thisLayer.toWorld([0,0,0]), a = thisLayer.toWorld([100,0,0]), b = thisLayer.toWorld([0,100,0]), r "
        "= 0, n, p, q;\r";
    // Each null adds a weighted sum of its anchor point and a point 100 pixels to its right in
    // world space; the try makes a missing null add nothing.
    for (const std::string& name : names)
        text += "try { n = thisComp.layer(" + JsQuote(name) +
                "); p = n.toWorld(n.anchorPoint); q = n.toWorld([n.anchorPoint[0] + 100, n.anchorPoint[1]]); r += "
                "p[0] * 0.37 + p[1] * 0.61 + q[0] * 0.23 + q[1] * 0.11 + (p.length > 2 ? p[2] * 0.07 : 0); } catch "
                "(e) {}\r";
    // The nulls' sum r enters x scaled by 0.001, next to the layer's own terms.
    text += "[o[0] + (a[1] - b[0]) * 0.001 + r * 0.001, o[1] + (a[0] - b[1]) * 0.001, (o.length > 2 ? o[2] : 0)]";
    return text;
}

void SetParamExpression(const PF_InData* in_data, int index, std::string_view text)
{
    const AEGP_PluginID pluginId = AegpPluginId();
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    ScopedSuite<AEGP_StreamSuite11> streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    ScopedSuite<AEGP_EffectSuite4> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    ScopedSuite<AEGP_MemorySuite1> memory(in_data, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    // A zero plug-in id or any missing suite or function returns quietly, setting no expression.
    if (pluginId == 0 || !in_data || !pfInterface || !streams || !effects || !memory ||
        !pfInterface->AEGP_GetNewEffectForEffect || !streams->AEGP_GetNewEffectStreamByIndex)
        return;
    AEGP_EffectRefH effect = nullptr;
    // A non-zero result from the call counts as failure.
    if (pfInterface->AEGP_GetNewEffectForEffect(pluginId, in_data->effect_ref, &effect) != 0 || !effect)
        return;
    AEGP_StreamRefH stream = nullptr;
    // The stream is disposed only when it was obtained, and the effect after it on every path past
    // this point.
    if (streams->AEGP_GetNewEffectStreamByIndex(pluginId, effect, index, &stream) == 0 && stream) {
        PutExpression(*streams.get(), *memory.get(), pluginId, stream, text);
        if (streams->AEGP_DisposeStream)
            streams->AEGP_DisposeStream(stream);
    }
    if (effects->AEGP_DisposeEffect)
        effects->AEGP_DisposeEffect(effect);
}

void WriteMotionLinkExpression(const PF_InData* in_data, const std::vector<std::string>& names)
{
    // Written only when MotionLinkIsPoint() holds; otherwise the motion link is left alone.
    if (MotionLinkIsPoint())
        SetParamExpression(in_data, kParamMotionLink, MotionLinkExpression(names));
}

bool ResolveRootNullLayer(PF_InData* in_data, const LayerIds& ids, const RootLink& link,
                          const PF_ParamDef* slotParam, std::string& name)
{
    const AEGP_PluginID pluginId = AegpPluginId();
    // First the layer whose index the slot's slider holds; its current name wins, so a renamed
    // null keeps its link.
    if (const AEGP_LayerH layer = LayerByIndex(in_data, ids, SlotValue(in_data, link.slot, slotParam))) {
        std::string current = LayerNameUtf8(in_data, pluginId, layer);
        if (!current.empty()) {
            name = std::move(current);
            return true;
        }
    }
    // Without a slider match, a link with no stored name cannot be found.
    if (link.name.empty())
        return false;
    bool found = false;
    ForEachCompLayer(in_data, ids.comp, [&](A_long index, AEGP_LayerH layer) {
        // A layer matches only when it is not the effect's own layer and its name equals the
        // stored one exactly.
        found = index != ids.layerIndex && LayerNameUtf8(in_data, pluginId, layer) == link.name;
        return found;
    });
    if (found)
        name = link.name;
    return found;
}

std::set<std::string> CompLayerNames(const PF_InData* in_data, AEGP_CompH comp)
{
    std::set<std::string> names;
    const AEGP_PluginID pluginId = AegpPluginId();
    ForEachCompLayer(in_data, comp, [&](A_long, AEGP_LayerH layer) {
        // Names are gathered into a set, so duplicate layer names collapse into one entry.
        names.insert(LayerNameUtf8(in_data, pluginId, layer));
        return false;
    });
    return names;
}

std::string UniqueLayerName(const std::string& base, const std::set<std::string>& names)
{
    // Example: with "Arm Chain 1" and "Arm Chain 1 (2)" taken, the result is "Arm Chain 1 (3)".
    if (!names.count(base))
        return base;
    for (int n = 2; n <= kMaxUniqueSuffix; ++n) {
        std::string candidate = base + " (" + Decimal(n) + ")";
        if (!names.count(candidate))
            return candidate;
    }
    // When every suffix up to 9999 is taken, the base name comes back even though it is in use.
    return base;
}

std::string RootNullsScript(int32_t compItemId, int32_t index1, int32_t layerId, std::string_view layerName,
                            bool is3D, const std::vector<NewRootNull>& make,
                            const std::vector<std::string>& existing)
{
    const std::string q = JsQuote(layerName);
    const std::string i1 = Decimal(index1);
    std::string makeList = "[";
    for (size_t k = 0; k < make.size(); ++k) {
        makeList += k ? ", " : "";
        // Positions are written with 4 decimals; a 3D layer gets a z of 0.
        makeList += "{name: " + JsQuote(make[k].name) + ", pos: [" + FormatFixed(make[k].x, 4) + ", " +
                    FormatFixed(make[k].y, 4) + (is3D ? ", 0]}" : "]}");
    }
    makeList += "]";
    std::string existingList = "[";
    for (size_t k = 0; k < existing.size(); ++k) {
        existingList += k ? ", " : "";
        existingList += JsQuote(existing[k]);
    }
    existingList += "]";

    std::string s = ScriptTaskBegin("", "__zubRootNulls", compItemId);
    s += "    var L = null, i, k, b;\n";
    // The layer is found first at its 1-based index, then by id, then as the first layer with its
    // name, each only when the name matches; with no match the script changes nothing.
    s += "    if (" + i1 + " <= C.numLayers && C.layer(" + i1 + ").name === " + q + ") L = C.layer(" + i1 + ");\n";
    s += "    if (!L) { try { b = C.layerByID ? C.layerByID(" + Decimal(layerId) + ") : null; if (b && b.name === " +
         q + ") L = b; } catch (e) {} }\n";
    s += "    for (i = 1; !L && i <= C.numLayers; i++) if (C.layer(i).name === " + q + ") L = C.layer(i);\n";
    s += "    if (!L) return;\n";
    s += "    var make = " + makeList + ", existing = " + existingList + ", sel = [];\n";
    // The selection is cleared, then set to the found existing nulls followed by the new ones.
    s += "    for (i = 1; i <= C.numLayers; i++) C.layer(i).selected = false;\n";
    s += "    for (k = 0; k < existing.length; k++)\n";
    s += "      for (i = 1; i <= C.numLayers; i++) if (C.layer(i) !== L && C.layer(i).name === existing[k]) { "
         "sel.push(C.layer(i)); break; }\n";
    s += "    if (make.length) {\n";
    // Made only when there is something to create, so the new nulls undo as one step.
    s += "      app.beginUndoGroup(\"Create Root Nulls\");\n";
    // L is unlocked for the loop and its lock state restored in finally, even when a step throws.
    s += "      var locked = L.locked;\n";
    s += "      try {\n";
    s += "        L.locked = false;\n";
    s += "        for (k = 0; k < make.length; k++) {\n";
    s += "          var n = C.layers.addNull();\n";
    s += "          n.name = make[k].name;\n";
    s += "          n.comment = \"Corvintallish root null\";\n";
    s += "          if (L.threeDLayer) n.threeDLayer = true;\n";
    // Each null goes above L and is parented to L while its position is set, then unparented
    // below.
    s += "          n.moveBefore(L);\n";
    s += "          n.parent = L;\n";
    s += "          n.transform.position.setValue(make[k].pos);\n";
    s += "          n.transform.rotation.setValue(0);\n";
    s += "          n.transform.scale.setValue(n.threeDLayer ? [100, 100, 100] : [100, 100]);\n";
    s += "          if (n.threeDLayer) { n.transform.orientation.setValue([0, 0, 0]); "
         "n.transform.xRotation.setValue(0); n.transform.yRotation.setValue(0); }\n";
    s += "          n.parent = null;\n";
    s += "          sel.push(n);\n";
    s += "        }\n";
    s += "      } catch (err) {\n";
    s += "        alert(\"Corvintallish could not create the root nulls: \" + err.toString());\n";
    s += "      } finally {\n";
    s += "        L.locked = locked;\n";
    s += "        app.endUndoGroup();\n";
    s += "      }\n";
    s += "    }\n";
    s += "    for (k = 0; k < sel.length; k++) sel[k].selected = true;\n";
    s += ScriptTaskEnd("__zubRootNulls");
    return s;
}

void CreateRootNulls(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], AEGP_PluginID pluginId)
{
    if (!in_data || !params)
        return;
    Rig rig;
    const std::vector<uint8_t> rigBytes = ReadHandleBytes(in_data, params[kParamRigData]->u.arb_d.value);
    if (rigBytes.empty() || !DecodeRig(rigBytes.data(), rigBytes.size(), rig) || rig.pins.empty())
        return TellUser(out_data, kNoRig);
    std::vector<int> candidates;
    // Only chains of two or more pins get a null; single-pin anchors do not.
    for (size_t c = 0; c < rig.chains.size(); ++c)
        if (rig.chains[c].pinCount >= 2)
            candidates.push_back(int(c));
    if (candidates.empty())
        return TellUser(out_data, kAnchorsOnly);

    const LayerContext context = QueryLayerContext(in_data);
    const LayerIds ids = QueryLayerIds(in_data, context);
    ScopedSuite<AEGP_UtilitySuite13> utility(in_data, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    // A negative layerIndex means the effect's layer was not found in its comp.
    if (pluginId == 0 || !ids.ok || ids.layerIndex < 0 || !utility || !utility->AEGP_ExecuteScript)
        return TellUser(out_data, kNoComp);

    const std::string layerName = LayerNameUtf8(in_data, pluginId, context.layer);
    RootData rootData = ReadRootData(in_data, params[kParamRootData]->u.arb_d.value);
    // The stored form before any change, compared later so the parameter is written only when
    // something changed.
    const std::vector<uint8_t> oldBytes = SerializeRootData(rootData);
    // Links saved for another comp or layer do not belong to this layer and are dropped.
    if (rootData.compItemId != ids.compItemId || rootData.layerId != ids.layerId)
        rootData.links.clear();
    rootData.compItemId = ids.compItemId;
    rootData.layerId = ids.layerId;

    // Keep the links whose chain and slot are still free and whose null can
    // be found, under the null's current name.
    std::vector<RootLink> links;
    std::vector<std::string> existing;
    bool slotUsed[kRootNullSlots] = {};
    std::vector<bool> chainLinked(rig.chains.size(), false);
    // The first valid link for a chain or slot wins; later duplicates and links whose null cannot
    // be found are dropped.
    for (RootLink& link : rootData.links) {
        if (link.chain < 0 || size_t(link.chain) >= rig.chains.size() || chainLinked[size_t(link.chain)] ||
            link.slot < 0 || link.slot >= kRootNullSlots || slotUsed[link.slot])
            continue;
        std::string name;
        if (!ResolveRootNullLayer(in_data, ids, link, params[kParamRootNull1 + link.slot], name))
            continue;
        // The link takes the null's current name, so a renamed null is stored under its new name.
        link.name = name;
        chainLinked[size_t(link.chain)] = true;
        slotUsed[link.slot] = true;
        existing.push_back(name);
        links.push_back(std::move(link));
    }

    // New names are added to this set as they are chosen, so two new nulls never share a name.
    std::set<std::string> namesInUse = CompLayerNames(in_data, ids.comp);
    std::vector<RootLink> created;
    std::vector<NewRootNull> make;
    int overflow = 0;
    for (int c : candidates) {
        if (chainLinked[size_t(c)])
            continue;
        int slot = 0;
        // The lowest free slot: with slots 0 and 2 used, the chain gets slot 1.
        while (slot < kRootNullSlots && slotUsed[slot])
            ++slot;
        // Chains beyond the last free slot are only counted, for the message at the end.
        if (slot == kRootNullSlots) {
            ++overflow;
            continue;
        }
        // E.g. layer "Arm" and chain index 2 give "Arm Chain 3", made unique in the comp.
        const std::string name = UniqueLayerName(layerName + " Chain " + Decimal(c + 1), namesInUse);
        namesInUse.insert(name);
        // A null starts at the chain's first pin.
        const RigPin& root = rig.pins[size_t(rig.chains[size_t(c)].firstPin)];
        created.push_back({c, slot, double(root.x), double(root.y), name});
        make.push_back({name, double(root.x), double(root.y)});
        slotUsed[slot] = true;
    }
    // Kept links come first, then the new ones in chain order.
    links.insert(links.end(), created.begin(), created.end());
    rootData.links = links;

    const std::vector<uint8_t> newBytes = SerializeRootData(rootData);
    // Any new link changes the bytes, so expressions for created slots are written only in this
    // branch.
    if (newBytes != oldBytes) {
        if (!StoreBytesInHandle(in_data, &params[kParamRootData]->u.arb_d.value, newBytes))
            return TellUser(out_data, kNotStored);
        // Marks the Root Data parameter as changed so the host takes the new value.
        params[kParamRootData]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
        for (const RootLink& link : created)
            SetParamExpression(in_data, kParamRootNull1 + link.slot, RootNullExpression(link.chain, link.name));
        std::vector<std::string> names;
        for (const RootLink& link : rootData.links)
            names.push_back(link.name);
        // The motion link lists every kept and new null, not just the new ones.
        WriteMotionLinkExpression(in_data, names);
    }

    // The script counts layers from 1, hence layerIndex + 1.
    const std::string script = RootNullsScript(ids.compItemId, ids.layerIndex + 1, ids.layerId, layerName,
                                               context.is3D != 0, make, existing);
    // The script runs even when nothing is new, so the existing nulls get selected.
    if (!RunButtonScript(in_data, out_data, *utility.get(), pluginId, script, "Create Root Nulls", kScriptFailed))
        return;
    Log("root nulls: %lu new, %lu there (comp %ld, layer %ld)", static_cast<unsigned long>(make.size()),
        static_cast<unsigned long>(existing.size()),
        static_cast<long>(ids.compItemId), static_cast<long>(ids.layerIndex + 1));
    if (overflow > 0) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "Corvintallish makes root nulls for up to %d chains; %d more chain%s stay%s on the layer.",
                      kRootNullSlots, overflow, overflow == 1 ? "" : "s", overflow == 1 ? "s" : "");
        TellUser(out_data, message);
    }
}

void CreateRootNullsCommand(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    // Uses the plug-in id kept for the process; 0 there makes CreateRootNulls report that it
    // cannot reach the comp.
    CreateRootNulls(in_data, out_data, params, AegpPluginId());
}

}  // namespace zub

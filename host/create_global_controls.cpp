// Create Global Controls and Follow Global Controls.
#include "host/create_global_controls.h"

#include "host/button_commands.h"
#include "host/process_state.h"
#include "host/root_nulls.h"

#include "common/global_link.h"
#include "common/log.h"
#include "common/presets.h"
#include "common/suites.h"

namespace zub {

namespace {

constexpr const char* kNoComp = "Corvintallish could not reach the layer's comp to create the Global Controls.";
constexpr const char* kNotInstalled =
    "Corvintallish Global Controls is not installed: copy CorvintallishGlobal.aex from the Corvintallish download "
    "into the Plug-ins folder, next to Corvintallish, and restart After Effects.";
constexpr const char* kScriptFailed = "Corvintallish could not create the Global Controls";

}  // namespace

// Each early return only sets out_data's return message and changes nothing in the comp. The
// installed check comes only after the comp, plug-in id, utility suite, script call and comp item
// id are all available.
void CreateGlobalControls(PF_InData* in_data, PF_OutData* out_data, AEGP_PluginID pluginId)
{
    const AEGP_CompH comp = GetOwnComp(in_data);
    UtilitySuite utility(in_data, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    AEGP_ItemID itemId = 0;
    if (!comp || pluginId == 0 || !utility || !utility->AEGP_ExecuteScript || !CompItemId(in_data, comp, itemId))
        return TellUser(out_data, kNoComp);
    if (!IsGlobalControlsInstalled(in_data))
        return TellUser(out_data, kNotInstalled);

    GlobalControlsLayer layer;
    const bool found = FindGlobalControlsLayer(in_data, pluginId, comp, layer);
    // A found Global Controls layer keeps its own name; otherwise the default name is made unique
    // against the comp's layer names, so a taken "Corvintallish Global Controls" gives
    // "Corvintallish Global Controls (2)".
    const std::string name =
        found ? layer.name : UniqueLayerName(kGlobalEffectDisplayName, CompLayerNames(in_data, comp));
    // Every main effect names the layer now, even one that is only about to be made.
    int linkedAnew = 0;
    // Linking runs before the script, so the links stay in place even when the script then fails.
    const int count = LinkAllEffects(in_data, pluginId, comp, name, &linkedAnew);
    std::vector<GlobalInitialValue> initial;
    // Initial values (Mode 2, Random Seed Offset 0) go only with a layer the script must make; a
    // found layer keeps its settings.
    if (!found)
        initial = {{kGlobalParamTable[kRowMode].name, 2.0}, {kGlobalParamTable[kRowRandomSeedOffset].name, 0.0}};
    const std::string script = GlobalControlsScript(itemId, name, initial, !found);

    if (!RunButtonScript(in_data, out_data, *utility.get(), pluginId, script, "Create Global Controls",
                         kScriptFailed))
        return;
    Log("global controls: %s \"%s\", %d Corvintallish effects in the comp (%d linked anew)",
        found ? "using" : "making", name.c_str(), count, linkedAnew);
    // A redisplay is requested only after the script ran with no error code and no error text.
    if (out_data)
        out_data->out_flags |= PF_OutFlag_REFRESH_UI;
}

void FollowGlobalControls(PF_InData* in_data, AEGP_PluginID pluginId)
{
    GlobalControlsLayer layer;
    const AEGP_CompH comp = GetOwnComp(in_data);
    // Returns quietly when the comp has no Global Controls layer, so switching the option on
    // without one leaves this effect unlinked.
    if (pluginId == 0 || !comp || !FindGlobalControlsLayer(in_data, pluginId, comp, layer))
        return;
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    ScopedSuite<AEGP_EffectSuite4> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    if (!pfInterface || !effects || !pfInterface->AEGP_GetNewEffectForEffect || !effects->AEGP_DisposeEffect)
        return;
    AEGP_EffectRefH effect = nullptr;
    // The AEGP effect reference is obtained from this effect's own ref and is disposed right after
    // linking, whatever LinkEffect did.
    if (pfInterface->AEGP_GetNewEffectForEffect(pluginId, in_data->effect_ref, &effect) != 0 || !effect)
        return;
    bool changed = false;
    LinkEffect(in_data, pluginId, effect, layer.name, &changed);
    effects->AEGP_DisposeEffect(effect);
    // Logs only when LinkEffect reported a change, so a repeat call on an effect that is already
    // linked stays silent.
    if (changed)
        Log("global controls: this layer follows \"%s\"", layer.name.c_str());
}

void CreateGlobalControlsCommand(PF_InData* in_data, PF_OutData* out_data)
{
    CreateGlobalControls(in_data, out_data, AegpPluginId());
}

void FollowGlobalControls(PF_InData* in_data) { FollowGlobalControls(in_data, AegpPluginId()); }

}  // namespace zub

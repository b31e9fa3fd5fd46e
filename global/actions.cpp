#include "global/actions.h"

#include "global/params.h"

#include "common/global_link.h"
#include "common/log.h"
#include "common/param_array.h"
#include "common/param_toolkit.h"
#include "common/physics_settings.h"
#include "common/presets.h"
#include "common/suites.h"
#include "common/user_message.h"
#include "common/work_area.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zub {

namespace {

constexpr const char* kNoComp = "Corvintallish Global Controls could not reach its comp.";
constexpr const char* kNoMainEffects =
    "There are no Corvintallish layers in this comp yet: apply Corvintallish to a layer, then click Link Layers "
    "again.";

// Sliders within this of their default mean no change.
constexpr double kNoChangeTolerance = 1e-9;

// The float sliders Adjust puts back to their defaults: Physics Mix, the
// physics settings and Random Seed. The offsets, the loop, Reaction Delay
// and Wave Timing Offset keep theirs.
bool AdjustResetsRow(int row)
{
    return row == kRowPhysicsMix || row == kRowRandomSeed || SettingOfGlobalRow(row) >= 0;
}

// Preset popup value v (2 and up) shows preset row v - 1.
void ApplyPhysicsPreset(PF_ParamDef* params[], A_long value)
{
    if (value >= 2 && value <= kDynamicsPresetCount)
        ApplyPreset(params, kGlobalPhysicsMembers, kDynamicsPresets[value - 1].values, kGlobalParamPreset,
                    value - 1);
}

void ApplyForcesPreset(PF_ParamDef* params[], A_long value)
{
    if (value >= 2 && value <= kForcesPresetCount)
        ApplyPreset(params, kGlobalForcesMembers, kForcesPresets[value - 1].values, kGlobalParamForcesPreset,
                    value - 1);
}

// Mode became Adjust: every undriven slider that would change a follower's
// value goes back to the value that means no change.
void ResetForAdjust(PF_InData* in_data, PF_ParamDef* params[], AEGP_PluginID pluginId)
{
    int reset = 0;
    for (int row = 0; row < kGlobalRowCount; ++row) {
        if (!AdjustResetsRow(row))
            continue;
        const int index = GlobalParamIndexOfRow(row);
        const PF_ParamDef* p = ParamAt(params, index);
        if (!p || p->param_type != PF_Param_FLOAT_SLIDER)
            continue;
        const double value = p->u.fs_d.value;
        const double dflt = kGlobalParamTable[row].defaultValue;
        // A value that is not a number differs too.
        const bool differs = std::isnan(value) || std::fabs(value - dflt) > kNoChangeTolerance;
        if (!differs || IsParamDriven(in_data, index, pluginId))
            continue;
        WriteSlider(params, index, dflt);
        ++reset;
    }
    // An offset of 1 from the Random Seed is the new layer's default, and
    // still a change in Adjust.
    const PF_ParamDef* seedOffset = ParamAt(params, kGlobalParamRandomSeedOffset);
    if (seedOffset && std::fabs(seedOffset->u.fs_d.value - 1.0) <= kNoChangeTolerance &&
        !IsParamDriven(in_data, kGlobalParamRandomSeedOffset, pluginId)) {
        WriteSlider(params, kGlobalParamRandomSeedOffset, 0.0);
        ++reset;
    }
    const Dynamics d = GlobalDynamicsFromParams(params);
    SetPopupIfDifferent(params, kGlobalParamPreset, FindPhysicsPreset(d) + 1);
    SetPopupIfDifferent(params, kGlobalParamForcesPreset, FindForcesPreset(d) + 1);
    Log("global: Mode Adjust, %d controls to no change", reset);
}

void LoopFromWorkArea(PF_InData* in_data, PF_ParamDef* params[])
{
    if (CheckboxAt(params, kGlobalParamLoop, 0) == 0 ||
        !LoopAtDefaults(SliderAt(params, kGlobalParamLoopStart, 0.0), SliderAt(params, kGlobalParamLoopDuration, 2.0)))
        return;
    double start = 0.0, duration = 0.0;
    if (!WorkAreaLoop(in_data, start, duration))
        return;
    WriteSlider(params, kGlobalParamLoopStart, start);
    WriteSlider(params, kGlobalParamLoopDuration, duration);
}

// The link script for the composition: defines the link function and runs
// it 20 ms later, so that effects the expressions could not reach are
// linked too.
void RunLinkScript(PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp, const std::string& name)
{
    UtilitySuite utility(in_data, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    AEGP_ItemID itemId = 0;
    if (!utility || !utility->AEGP_ExecuteScript || !CompItemId(in_data, comp, itemId))
        return;
    std::string errorText;
    const A_Err err = RunScript(in_data, *utility.get(), pluginId, LinkLayersScript(itemId, name), errorText);
    if (err != 0 || !errorText.empty())
        Log("global: link script error %d: %s", static_cast<int>(err), errorText.c_str());
}

// Keyframes counted by "AEGP Keyframe Suite" 5, or 4 when 5 or its entry is
// missing.
bool HasKeyframes(const PF_InData* in_data, AEGP_StreamRefH stream)
{
    A_long keyframes = 0;
    ScopedSuite<AEGP_KeyframeSuite5> five(in_data, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5);
    if (five && five->AEGP_GetStreamNumKFs)
        return five->AEGP_GetStreamNumKFs(stream, &keyframes) == 0 && keyframes > 0;
    ScopedSuite<AEGP_KeyframeSuite4> four(in_data, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4);
    return four && four->AEGP_GetStreamNumKFs && four->AEGP_GetStreamNumKFs(stream, &keyframes) == 0 &&
           keyframes > 0;
}

// An enabled expression with a unit above 32 among its first 65536: spaces
// and control characters alone do not make an expression.
bool HasExpression(const PF_InData* in_data, const AEGP_StreamSuite11& streams, AEGP_PluginID pluginId,
                   AEGP_StreamRefH stream)
{
    ScopedSuite<AEGP_MemorySuite1> memory(in_data, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    // The text is fetched only when it can be freed.
    if (!memory || !memory->AEGP_FreeMemHandle || !streams.AEGP_GetExpressionState || !streams.AEGP_GetExpression)
        return false;
    A_Boolean enabled = false;
    AEGP_MemHandle text = nullptr;
    if (streams.AEGP_GetExpressionState(pluginId, stream, &enabled) != 0 || !enabled ||
        streams.AEGP_GetExpression(pluginId, stream, &text) != 0 || !text)
        return false;
    const std::u16string units = MemHandleUnits(in_data, text, kExpressionUnits);
    return std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 32; });
}

}  // namespace

Dynamics GlobalDynamicsFromParams(PF_ParamDef* const params[])
{
    // The presets' settings: the others keep the record's defaults.
    Dynamics d;
    for (int setting = 0; setting < kPhysicsSettingCount; ++setting)
        if (PresetOfSetting(setting) != kNoPreset)
            d.*kPhysicsSettings[setting].member =
                SliderAt(params, GlobalParamOfSetting(setting), d.*kPhysicsSettings[setting].member);
    return d;
}

bool IsParamDriven(const PF_InData* in_data, int index, AEGP_PluginID pluginId)
{
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    ScopedSuite<AEGP_StreamSuite11> streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    ScopedSuite<AEGP_EffectSuite4> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    // References are taken only when they can be given back.
    if (!in_data || pluginId == 0 || !pfInterface || !streams || !effects ||
        !pfInterface->AEGP_GetNewEffectForEffect || !effects->AEGP_DisposeEffect ||
        !streams->AEGP_GetNewEffectStreamByIndex || !streams->AEGP_DisposeStream)
        return false;
    AEGP_EffectRefH effect = nullptr;
    if (pfInterface->AEGP_GetNewEffectForEffect(pluginId, in_data->effect_ref, &effect) != 0 || !effect)
        return false;
    AEGP_StreamRefH stream = nullptr;
    bool driven = false;
    if (streams->AEGP_GetNewEffectStreamByIndex(pluginId, effect, index, &stream) == 0 && stream) {
        driven = HasKeyframes(in_data, stream) || HasExpression(in_data, *streams.get(), pluginId, stream);
        streams->AEGP_DisposeStream(stream);
    }
    effects->AEGP_DisposeEffect(effect);
    return driven;
}

void GlobalLinkLayers(PF_InData* in_data, PF_OutData* out_data, bool quiet, AEGP_PluginID pluginId)
{
    AEGP_LayerH layer = nullptr;
    const AEGP_CompH comp = GetOwnComp(in_data, &layer);
    const std::string name = layer ? LayerNameUtf8(in_data, pluginId, layer) : std::string();
    if (pluginId == 0 || !comp || name.empty()) {
        if (!quiet)
            TellUser(out_data, kNoComp);
        return;
    }
    int linkedAnew = 0, failures = 0;
    if (LinkAllEffects(in_data, pluginId, comp, name, &linkedAnew, &failures) == 0) {
        if (!quiet)
            TellUser(out_data, kNoMainEffects);
        return;
    }
    // The expressions are in place; the script is for a click, or for
    // effects the expressions could not reach.
    if (quiet && failures == 0)
        return;
    RunLinkScript(in_data, pluginId, comp, name);
    if (out_data)
        out_data->out_flags |= PF_OutFlag_REFRESH_UI;
}

PF_Err GlobalUserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              const PF_UserChangedParamExtra* extra, AEGP_PluginID pluginId)
{
    PF_ParamDef* changed = ChangedParam(params, extra, kGlobalParamCount);
    if (!changed)
        return PF_Err_NONE;
    const int index = extra->param_index;

    switch (index) {
    case kGlobalParamLayers:
        if (ButtonClicked(params, index))
            GlobalLinkLayers(in_data, out_data, false, pluginId);
        break;
    case kGlobalParamMode:
        if (changed->u.pd.value == 2)
            ResetForAdjust(in_data, params, pluginId);
        GlobalLinkLayers(in_data, out_data, true, pluginId);
        if (out_data)
            out_data->out_flags |= PF_OutFlag_REFRESH_UI;
        break;
    case kGlobalParamPreset:
        ApplyPhysicsPreset(params, changed->u.pd.value);
        break;
    case kGlobalParamForcesPreset:
        ApplyForcesPreset(params, changed->u.pd.value);
        break;
    case kGlobalParamLoop:
        LoopFromWorkArea(in_data, params);
        break;
    default:
        // A slider of a preset's setting may leave the preset.
        if (const PresetTable table = PresetOfSetting(SettingOfGlobalRow(GlobalRowOfParamIndex(index)));
            table == kPhysicsPreset)
            FollowPresetSliders(params, kGlobalParamPreset, kDynamicsPresetCount,
                                FindPhysicsPreset(GlobalDynamicsFromParams(params)));
        else if (table == kForcesPreset)
            FollowPresetSliders(params, kGlobalParamForcesPreset, kForcesPresetCount,
                                FindForcesPreset(GlobalDynamicsFromParams(params)));
        break;
    }
    return PF_Err_NONE;
}

}  // namespace zub

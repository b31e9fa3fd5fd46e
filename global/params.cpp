#include "global/params.h"

#include "common/header_drawing.h"
#include "common/log.h"
#include "common/presets.h"
#include "common/suites.h"

#include "hostapi/pf_suites.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zub {

namespace {

constexpr const char* kHeaderName = "Wrenfolly";
constexpr const char* kModeItems = "Replace|Adjust";
constexpr const char* kOffsetModeItems = "Layer Order|Random";
constexpr const char* kLoopLabel = "Seamless loop";

// "Custom" and the names of rows 1 on of a preset table.
template <class Preset, size_t N>
std::string PresetItems(const Preset (&rows)[N])
{
    std::string items = "Custom";
    for (size_t row = 1; row < N; ++row)
        items = items + "|" + rows[row].name;
    return items;
}

PF_ParamDef Definition(PF_ParamType type, const char* name, A_long id, PF_ParamFlags flags,
                       PF_ParamUIFlags uiFlags = 0)
{
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = type;
    std::snprintf(def.name, sizeof def.name, "%s", name);
    def.uu.id = id;
    def.flags = flags;
    def.ui_flags = uiFlags;
    return def;
}

PF_Err AddParam(PF_InData* in_data, PF_ParamDef def)
{
    PF_Err err = PF_Err_INVALID_CALLBACK;
    if (in_data->inter.add_param)
        err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    if (err != PF_Err_NONE)
        Log("global: add_param \"%s\" (type %d, id %d) failed: %d", def.name, static_cast<int>(def.param_type),
            static_cast<int>(def.uu.id), static_cast<int>(err));
    return err;
}

PF_ParamDef Checkbox(const char* name, const char* label, bool on, A_long id, PF_ParamFlags flags,
                     PF_ParamUIFlags uiFlags = 0)
{
    PF_ParamDef def = Definition(PF_Param_CHECKBOX, name, id, flags, uiFlags);
    def.u.bd.value = on ? 1 : 0;
    def.u.bd.dephault = on ? 1 : 0;
    def.u.bd.nameptr = label;
    return def;
}

PF_ParamDef Popup(const char* name, const char* items, int choices, int dflt, A_long id, PF_ParamFlags flags)
{
    PF_ParamDef def = Definition(PF_Param_POPUP, name, id, flags);
    def.u.pd.value = dflt;
    def.u.pd.num_choices = A_short(choices);
    def.u.pd.dephault = A_short(dflt);
    def.u.pd.namesptr = items;
    return def;
}

bool IsPresetMember(int index)
{
    return std::find(std::begin(kGlobalPhysicsMembers), std::end(kGlobalPhysicsMembers), index) !=
               std::end(kGlobalPhysicsMembers) ||
           std::find(std::begin(kGlobalForcesMembers), std::end(kGlobalForcesMembers), index) !=
               std::end(kGlobalForcesMembers);
}

PF_ParamFlags RowFlags(int index)
{
    switch (index) {
    case kGlobalParamMode:
    case kGlobalParamLoop:
        return PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    case kGlobalParamLoopStart:
    case kGlobalParamLoopDuration:
        return PF_ParamFlag_CANNOT_TIME_VARY;
    default:
        return IsPresetMember(index) ? PF_ParamFlag_SUPERVISE : 0;
    }
}

// The parameter of table row `row` at `index`.
PF_ParamDef RowDefinition(int row, int index)
{
    const GlobalParamRow& r = kGlobalParamTable[row];
    const A_long id = GlobalParamId(index);
    const PF_ParamFlags flags = RowFlags(index);
    switch (r.kind) {
    case kRowPopup:
        return Popup(r.name, row == kRowMode ? kModeItems : kOffsetModeItems, 2, int(r.defaultValue), id, flags);
    case kRowCheckbox:
        return Checkbox(r.name, kLoopLabel, int(r.defaultValue) != 0, id, flags);
    default: {
        PF_ParamDef def = Definition(PF_Param_FLOAT_SLIDER, r.name, id, flags);
        def.u.fs_d.value = r.defaultValue;
        def.u.fs_d.valid_min = PF_FpShort(r.validMin);
        def.u.fs_d.valid_max = PF_FpShort(r.validMax);
        def.u.fs_d.slider_min = PF_FpShort(r.sliderMin);
        def.u.fs_d.slider_max = PF_FpShort(r.sliderMax);
        def.u.fs_d.dephault = PF_FpShort(r.defaultValue);
        def.u.fs_d.precision = A_short(r.precision);
        def.u.fs_d.display_flags = A_short(r.displayFlags);
        return def;
    }
    }
}

// The parameters of the indices no row fills.
PF_ParamDef OtherDefinition(int index)
{
    const A_long id = GlobalParamId(index);
    switch (index) {
    case kGlobalParamPreset:
        return Popup("Preset", GlobalPhysicsPresetItems(), kDynamicsPresetCount, 1, id, PF_ParamFlag_SUPERVISE);
    case kGlobalParamDynamicsGroup:
        return Definition(PF_Param_GROUP_START, "Dynamics", id, 0);
    case kGlobalParamForcesGroup:
        return Definition(PF_Param_GROUP_START, "Forces", id, PF_ParamFlag_START_COLLAPSED);
    case kGlobalParamForcesPreset:
        return Popup("Forces Preset", GlobalForcesPresetItems(), kForcesPresetCount, 1, id, PF_ParamFlag_SUPERVISE);
    default:  // the two group ends
        return Definition(PF_Param_GROUP_END, "", id, 0);
    }
}

// A parameter with a checkbox of the same id in its place when refused; the
// second refusal is the command's error.
PF_Err AddWithFallback(PF_InData* in_data, const PF_ParamDef& def, const PF_ParamDef& fallback)
{
    if (AddParam(in_data, def) == PF_Err_NONE)
        return PF_Err_NONE;
    return AddParam(in_data, fallback);
}

static_assert(GlobalParamIndexOfRow(kRowMode) == kGlobalParamMode);
static_assert(GlobalParamIndexOfRow(kRowRandomSeedOffset) == kGlobalParamRandomSeedOffset);
static_assert(GlobalParamIndexOfRow(kGlobalRowCount) == -1);

}  // namespace

const char* GlobalPhysicsPresetItems()
{
    static const std::string items = PresetItems(kDynamicsPresets);
    return items.c_str();
}

const char* GlobalForcesPresetItems()
{
    static const std::string items = PresetItems(kForcesPresets);
    return items.c_str();
}

PF_Err GlobalParamsSetup(PF_InData* in_data, PF_OutData* out_data)
{
    if (!in_data || !out_data)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    PF_ParamDef header = Definition(PF_Param_NO_DATA, kHeaderName, GlobalParamId(kGlobalParamHeader), 0,
                                    PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL);
    header.ui_width = 300;
    header.ui_height = 38;
    if (const PF_Err err = AddWithFallback(
            in_data, header, Checkbox(kHeaderName, "", false, GlobalParamId(kGlobalParamHeader), 0, PF_PUI_INVISIBLE)))
        return err;

    PF_ParamDef button =
        Definition(PF_Param_BUTTON, "Layers", GlobalParamId(kGlobalParamLayers), PF_ParamFlag_SUPERVISE);
    button.u.button_d.namesptr = "Link Layers";
    if (const PF_Err err = AddWithFallback(
            in_data, button,
            Checkbox("Layers", "Link", false, GlobalParamId(kGlobalParamLayers), PF_ParamFlag_SUPERVISE)))
        return err;

    for (int index = kGlobalParamMode; index < kGlobalParamCount; ++index) {
        const int row = GlobalRowOfParamIndex(index);
        const PF_ParamDef def = row >= 0 ? RowDefinition(row, index) : OtherDefinition(index);
        if (const PF_Err err = AddParam(in_data, def))
            return err;
    }

    if (const PF_Err uiErr = RegisterHeaderUi(in_data))
        Log("global: register_ui failed: %d", static_cast<int>(uiErr));

    out_data->num_params = kGlobalParamCount;
    Log("global: params set up (%d)", kGlobalParamCount);
    return PF_Err_NONE;
}

bool GlobalModeIsAdjust(PF_ParamDef* const params[])
{
    const PF_ParamDef* mode = params ? params[kGlobalParamMode] : nullptr;
    return mode && mode->u.pd.value == 2;
}

PF_Err GlobalUpdateParamsUi(PF_InData* in_data, PF_ParamDef* params[])
{
    ScopedSuite<PF_ParamUtilsSuite3> utils(in_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    if (!utils || !utils->PF_UpdateParamUI || !params)
        return PF_Err_NONE;
    const bool adjust = GlobalModeIsAdjust(params);
    for (const int index : {kGlobalParamPreset, kGlobalParamForcesPreset}) {
        if (!params[index])
            continue;
        PF_ParamDef copy = *params[index];
        if (adjust)
            copy.ui_flags |= PF_PUI_DISABLED;
        else
            copy.ui_flags &= ~PF_PUI_DISABLED;
        utils->PF_UpdateParamUI(in_data->effect_ref, index, &copy);
    }
    return PF_Err_NONE;
}

}  // namespace zub

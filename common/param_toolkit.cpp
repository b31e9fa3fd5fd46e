/*
 * Builds the PF_ParamDef records both plug-ins register, and acts on the host's parameter array
 * afterwards. Each builder starts from Definition, which zeroes the record, so any field a builder
 * leaves alone reaches the host as zero. AddParam hands a finished definition to the host's
 * add_param. The preset functions pair a list of slider indices with a row of values and keep the
 * popup's shown item in step with what the sliders hold. The rest find, grey out or reset single
 * parameters while the host reports changes or updates the panel.
 */
#include "common/param_toolkit.h"

#include "common/param_array.h"
#include "common/presets.h"

#include "hostapi/pf_suites.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zub {

PF_ParamDef Definition(PF_ParamType type, const char* name, A_long id, PF_ParamFlags flags, PF_ParamUIFlags uiFlags)
{
    PF_ParamDef def;
    // Zeroing first means every field the builders skip, union members included, is zero rather
    // than indeterminate.
    std::memset(&def, 0, sizeof def);
    def.param_type = type;
    // snprintf cuts a long name to fit the array and its terminator, and going through "%s" keeps
    // a '%' in the name literal.
    std::snprintf(def.name, sizeof def.name, "%s", name ? name : "");
    def.uu.id = id;
    def.flags = flags;
    def.ui_flags = uiFlags;
    return def;
}

SliderValues RowSliderValues(const GlobalParamRow& row)
{
    return {row.validMin,     row.validMax,  row.sliderMin,   row.sliderMax,
            row.defaultValue, row.precision, row.displayFlags};
}

PF_ParamDef SliderDefinition(const char* name, const SliderValues& values, A_long id, PF_ParamFlags flags,
                             PF_ParamUIFlags uiFlags)
{
    PF_ParamDef def = Definition(PF_Param_FLOAT_SLIDER, name, id, flags, uiFlags);
    // The current value keeps the full double, while the range and default fields take the host's
    // own field types.
    def.u.fs_d.value = values.dflt;
    def.u.fs_d.valid_min = PF_FpShort(values.validMin);
    def.u.fs_d.valid_max = PF_FpShort(values.validMax);
    def.u.fs_d.slider_min = PF_FpShort(values.sliderMin);
    def.u.fs_d.slider_max = PF_FpShort(values.sliderMax);
    def.u.fs_d.dephault = PF_FpShort(values.dflt);
    def.u.fs_d.precision = A_short(values.precision);
    def.u.fs_d.display_flags = A_short(values.displayFlags);
    return def;
}

PF_ParamDef PopupDefinition(const char* name, const char* items, int itemCount, int dflt, A_long id,
                            PF_ParamFlags flags)
{
    PF_ParamDef def = Definition(PF_Param_POPUP, name, id, flags);
    def.u.pd.value = dflt;
    def.u.pd.num_choices = A_short(itemCount);
    def.u.pd.dephault = A_short(dflt);
    // Only the pointer is stored, so `items` must outlive the parameter; the preset item functions
    // below return such strings.
    def.u.pd.namesptr = items;
    return def;
}

PF_ParamDef CheckboxDefinition(const char* name, const char* label, bool on, A_long id, PF_ParamFlags flags,
                               PF_ParamUIFlags uiFlags)
{
    PF_ParamDef def = Definition(PF_Param_CHECKBOX, name, id, flags, uiFlags);
    def.u.bd.value = on ? 1 : 0;
    def.u.bd.dephault = on ? 1 : 0;
    def.u.bd.nameptr = label;
    return def;
}

PF_ParamDef GroupStartDefinition(const char* name, A_long id, bool collapsed)
{
    return Definition(PF_Param_GROUP_START, name, id, collapsed ? PF_ParamFlag_START_COLLAPSED : 0);
}

PF_ParamDef GroupEndDefinition(A_long id) { return Definition(PF_Param_GROUP_END, "", id); }

PF_Err AddParam(PF_InData* in_data, PF_ParamDef& def, RefusalLog logRefusal)
{
    // Starting as INVALID_CALLBACK makes a missing in_data or add_param report that error, and it
    // is logged like a refusal.
    PF_Err err = PF_Err_INVALID_CALLBACK;
    if (in_data && in_data->inter.add_param)
        err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    if (err != PF_Err_NONE && logRefusal)
        logRefusal(def, err);
    return err;
}

const char* PhysicsPresetItems()
{
    // A function-local static is built on the first call only, so every call returns the same
    // pointer, valid until static destruction.
    static const std::string items = PresetItems(kDynamicsPresets);
    return items.c_str();
}

const char* ForcesPresetItems()
{
    static const std::string items = PresetItems(kForcesPresets);
    return items.c_str();
}

void ApplyPreset(PF_ParamDef* params[], std::span<const int> sliders, std::span<const double> values, int popup,
                 int row)
{
    // Pairs stop at the shorter list: extra sliders keep their values and extra values are
    // dropped.
    const size_t count = std::min(sliders.size(), values.size());
    for (size_t k = 0; k < count; ++k)
        WriteSlider(params, sliders[k], values[k]);
    // Popup item 1 is Custom, so table row k is item k + 1; row 2 shows as item 3.
    SetPopupIfDifferent(params, popup, row + 1);
}

void FollowPresetSliders(PF_ParamDef* params[], int popup, int rowCount, int heldRow)
{
    // A missing popup reads as 1, Custom, and so returns below without a write.
    const A_long shown = PopupAt(params, popup, 1);
    if (shown < 2 || shown > rowCount)
        return;
    // With rowCount 5, shown item 3 and heldRow 2, the popup stays; heldRow 0 or 4 sends it back
    // to item 1.
    if (heldRow + 1 != shown)
        WritePopup(params, popup, 1);
}

void SetPopupIfDifferent(PF_ParamDef* params[], int index, A_long value)
{
    if (ParamAt(params, index) && PopupAt(params, index, value) != value)
        WritePopup(params, index, value);
}

PF_ParamDef* ChangedParam(PF_ParamDef* params[], const PF_UserChangedParamExtra* extra, int count)
{
    if (!extra || !params)
        return nullptr;
    const int index = extra->param_index;
    // Index 0 is the input layer, so the range starts at 1; an entry inside the range may still be
    // null and is returned as it is.
    return index >= 1 && index < count ? params[index] : nullptr;
}

void ShowParamDisabled(const PF_InData* in_data, const PF_ParamUtilsSuite3& utils, PF_ParamDef* const params[],
                       int index, bool disabled)
{
    const PF_ParamDef* current = ParamAt(params, index);
    if (!in_data || !current || !utils.PF_UpdateParamUI)
        return;
    // The change goes on a copy, so the definition in the host's array keeps its flags; every
    // other UI flag passes through unchanged.
    PF_ParamDef copy = *current;
    if (disabled)
        copy.ui_flags |= PF_PUI_DISABLED;
    else
        copy.ui_flags &= ~PF_PUI_DISABLED;
    utils.PF_UpdateParamUI(in_data->effect_ref, index, &copy);
}

bool ButtonClicked(PF_ParamDef* params[], int index)
{
    const PF_ParamDef* p = ParamAt(params, index);
    if (!p)
        return false;
    // Any type other than a checkbox counts as clicked whenever the host reports a change of it.
    if (p->param_type != PF_Param_CHECKBOX)
        return true;
    if (p->u.bd.value == 0)
        return false;
    // Clearing the tick, with the changed flag, leaves the box unticked so that the next tick
    // registers as another click.
    WriteCheckbox(params, index, 0);
    return true;
}

}  // namespace zub

/*
 * Builds the Global Controls parameter list at PARAMS_SETUP and keeps the two preset popups
 * enabled or greyed at UPDATE_PARAMS_UI. Setup first adds the header and the Layers button, each
 * with a same-id checkbox fallback. It then walks the indices from Mode to the end, taking
 * parameters with a table row from kGlobalParamTable and the rest (preset popups, group starts and
 * ends) from OtherDefinition. After the button, any refused parameter ends setup with the host's
 * error. Ids come from GlobalParamId, so each index keeps its id, and refusals are logged with the
 * "global: " prefix.
 */
#include "global/params.h"

#include "canvas/header_drawing.h"
#include "common/log.h"
#include "common/param_toolkit.h"
#include "common/physics_settings.h"
#include "common/presets.h"
#include "common/suites.h"

#include "hostapi/pf_suites.h"

namespace zub {

namespace {

constexpr const char* kHeaderName = "Wrenfolly";
constexpr const char* kModeItems = "Replace|Adjust";
constexpr const char* kOffsetModeItems = "Layer Order|Random";
constexpr const char* kLoopLabel = "Seamless loop";

// This plug-in's own refusal line: all its lines begin with "global: ".
void LogRefusal(const PF_ParamDef& def, PF_Err err)
{
    // The line gives the parameter's name, type, id and the host's error.
    Log("global: add_param \"%s\" (type %d, id %d) failed: %d", def.name, static_cast<int>(def.param_type),
        static_cast<int>(def.uu.id), static_cast<int>(err));
}

PF_Err Add(PF_InData* in_data, PF_ParamDef def) { return AddParam(in_data, def, &LogRefusal); }

bool IsPresetMember(int index)
{
    // The chain goes index to row to setting to preset. A slider is a preset member when its
    // setting maps to a preset other than kNoPreset.
    return PresetOfSetting(SettingOfGlobalRow(GlobalRowOfParamIndex(index))) != kNoPreset;
}

PF_ParamFlags RowFlags(int index)
{
    // Mode and Loop are supervised and cannot vary over time. Loop Start and Loop Duration only
    // cannot vary. Any other row is supervised only when a preset popup sets it.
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
        // Mode gets the "Replace|Adjust" items and any other popup row gets the offset items. Both
        // lists have 2 entries.
        return PopupDefinition(r.name, row == kRowMode ? kModeItems : kOffsetModeItems, 2, int(r.defaultValue), id,
                               flags);
    case kRowCheckbox:
        return CheckboxDefinition(r.name, kLoopLabel, int(r.defaultValue) != 0, id, flags);
    default:
        // Every row kind other than popup and checkbox is built as a slider from the row's values.
        return SliderDefinition(r.name, RowSliderValues(r), id, flags);
    }
}

// The parameters of the indices no row fills.
PF_ParamDef OtherDefinition(int index)
{
    const A_long id = GlobalParamId(index);
    switch (index) {
    case kGlobalParamPreset:
        // Both preset popups start on item 1 and are supervised.
        return PopupDefinition("Preset", PhysicsPresetItems(), kDynamicsPresetCount, 1, id, PF_ParamFlag_SUPERVISE);
    case kGlobalParamDynamicsGroup:
        return GroupStartDefinition("Dynamics", id, false);
    case kGlobalParamForcesGroup:
        // The two group starts differ only in their name and the third argument, false for
        // Dynamics and true for Forces.
        return GroupStartDefinition("Forces", id, true);
    case kGlobalParamForcesPreset:
        return PopupDefinition("Forces Preset", ForcesPresetItems(), kForcesPresetCount, 1, id,
                               PF_ParamFlag_SUPERVISE);
    // The default branch covers indices 26 and 53, the ends of the Dynamics and Forces groups.
    default:  // the two group ends
        return GroupEndDefinition(id);
    }
}

// A parameter with a checkbox of the same id in its place when refused; the
// second refusal is the command's error.
PF_Err AddWithFallback(PF_InData* in_data, const PF_ParamDef& def, const PF_ParamDef& fallback)
{
    if (Add(in_data, def) == PF_Err_NONE)
        return PF_Err_NONE;
    // The first refusal is logged by Add. The fallback's own result, error or not, becomes the
    // caller's result.
    return Add(in_data, fallback);
}

// These compile-time checks pin the ends of the mapping: row 44 maps to index 3, the last row to
// index 52, and one past the rows to -1.
static_assert(GlobalParamIndexOfRow(kRowMode) == kGlobalParamMode);
static_assert(GlobalParamIndexOfRow(kRowRandomSeedOffset) == kGlobalParamRandomSeedOffset);
static_assert(GlobalParamIndexOfRow(kGlobalRowCount) == -1);

}  // namespace

PF_Err GlobalParamsSetup(PF_InData* in_data, PF_OutData* out_data)
{
    if (!in_data || !out_data)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    // The header carries no data and is drawn by the plug-in's own control, 300 by 38. If refused,
    // it becomes an invisible checkbox so that index 1 and its id stay taken.
    PF_ParamDef header = Definition(PF_Param_NO_DATA, kHeaderName, GlobalParamId(kGlobalParamHeader), 0,
                                    PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL);
    header.ui_width = 300;
    header.ui_height = 38;
    if (const PF_Err err = AddWithFallback(
            in_data, header,
            CheckboxDefinition(kHeaderName, "", false, GlobalParamId(kGlobalParamHeader), 0, PF_PUI_INVISIBLE)))
        return err;

    PF_ParamDef button =
        Definition(PF_Param_BUTTON, "Layers", GlobalParamId(kGlobalParamLayers), PF_ParamFlag_SUPERVISE);
    button.u.button_d.namesptr = "Link Layers";
    if (const PF_Err err = AddWithFallback(
            in_data, button,
            CheckboxDefinition("Layers", "Link", false, GlobalParamId(kGlobalParamLayers), PF_ParamFlag_SUPERVISE)))
        return err;

    // The loop starts at Mode because indices 1 and 2 are already added. GlobalRowOfParamIndex
    // returns -1 for the popups and group markers, which routes them to OtherDefinition.
    for (int index = kGlobalParamMode; index < kGlobalParamCount; ++index) {
        const int row = GlobalRowOfParamIndex(index);
        const PF_ParamDef def = row >= 0 ? RowDefinition(row, index) : OtherDefinition(index);
        if (const PF_Err err = Add(in_data, def))
            return err;
    }

    // A failed UI registration is only logged. The parameters are already added, so setup still
    // succeeds, without the custom header.
    if (const PF_Err uiErr = RegisterHeaderUi(in_data))
        Log("global: register_ui failed: %d", static_cast<int>(uiErr));

    // The count includes the input layer at index 0: 53 added parameters plus the input make 54.
    out_data->num_params = kGlobalParamCount;
    Log("global: params set up (%d)", kGlobalParamCount);
    return PF_Err_NONE;
}

bool GlobalModeIsAdjust(PF_ParamDef* const params[])
{
    const PF_ParamDef* mode = params ? params[kGlobalParamMode] : nullptr;
    // Popup values start at 1, so with items "Replace|Adjust" a value of 2 is Adjust. A null array
    // or a null Mode entry reads as Replace.
    return mode && mode->u.pd.value == 2;
}

PF_Err GlobalUpdateParamsUi(PF_InData* in_data, PF_ParamDef* params[])
{
    ParamUtilsSuite utils(in_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    // A missing suite, a missing update call or a null array leaves the UI unchanged and still
    // answers PF_Err_NONE.
    if (!utils || !utils->PF_UpdateParamUI || !params)
        return PF_Err_NONE;
    const bool adjust = GlobalModeIsAdjust(params);
    // Both preset popups are disabled while Mode is Adjust and enabled otherwise, on every update.
    for (const int index : {kGlobalParamPreset, kGlobalParamForcesPreset})
        ShowParamDisabled(in_data, *utils.get(), params, index, adjust);
    return PF_Err_NONE;
}

}  // namespace zub

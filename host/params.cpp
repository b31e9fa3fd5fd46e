/*
 * Defines the effect's parameter list and the handlers that keep it consistent. ParamsSetup adds
 * each parameter in index order: a drawn header, three buttons, the rig data, the table of visible
 * settings, a hidden Motion Link point, the root data, and hidden root-null, rank and Global
 * Controls mirror sliders. A refused header, button or Motion Link point is replaced by a checkbox
 * with the same id, and atomics record which ones were replaced. UpdateParamsUi and
 * UserChangedParam react to the mirror and to edits: they disable driven settings, run buttons,
 * and keep the preset popups in step with their sliders. ReadDynamicsParams, WriteDynamicsParams
 * and ReadGlobalMirror convert between the param array and the settings structs.
 */
#include "host/params.h"

#include "host/arbitrary_data.h"
#include "host/button_commands.h"
#include "host/global_merge.h"

#include "rig/rig_format.h"

#include "canvas/header_drawing.h"
#include "common/global_link.h"
#include "common/log.h"
#include "common/numeric.h"
#include "common/param_array.h"
#include "common/param_toolkit.h"
#include "common/physics_settings.h"
#include "common/suites.h"
#include "common/work_area.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/pf_suites.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace zub {

namespace {

// What the last PARAMS_SETUP found. The four fallback flags feed only its
// log line; the Motion Link flag decides whether its expression is written.
std::atomic<bool> g_bannerFallback{false};
std::atomic<bool> g_editFallback{false};
std::atomic<bool> g_nullFallback{false};
std::atomic<bool> g_globalFallback{false};
// Starts true, so MotionLinkIsPoint reports the point until a setup has stored otherwise.
std::atomic<bool> g_motionLinkIsPoint{true};

// Ties kParamCount to 98, so changing the parameter count without updating this check fails the
// build.
static_assert(kParamCount - 1 == 97, "97 parameters follow the input layer");
// A slider write is skipped when the new value is within this distance of the current value.
constexpr double kValueTolerance = 1e-9;

// ---- the popup items ----

constexpr const char* kQualityItems = "Draft|Normal|High|Best";
constexpr const char* kOverlapItems = "Moving parts in front|Moving parts behind";

// ---- adding definitions ----

void LogRefusal(const PF_ParamDef& def, PF_Err err)
{
    // Passed to AddParam as its refusal logger, so each refused definition is logged with its
    // name, type, flags and id.
    Log("add_param \"%s\" (type %d, flags 0x%x, ui 0x%x, id %d) failed: %d", def.name,
        static_cast<int>(def.param_type), static_cast<unsigned>(def.flags), static_cast<unsigned>(def.ui_flags),
        static_cast<int>(def.uu.id), static_cast<int>(err));
}

PF_Err AddSlider(PF_InData* in_data, const char* name, const SliderValues& values, A_long id, PF_ParamFlags flags,
                 PF_ParamUIFlags uiFlags)
{
    PF_ParamDef def = SliderDefinition(name, values, id, flags, uiFlags);
    return AddParam(in_data, def);
}

PF_Err AddCheckbox(PF_InData* in_data, const char* name, const char* label, bool on, A_long id, PF_ParamFlags flags,
                   PF_ParamUIFlags uiFlags = 0)
{
    PF_ParamDef def = CheckboxDefinition(name, label, on, id, flags, uiFlags);
    return AddParam(in_data, def);
}

void DisposeHandle(const PF_InData* in_data, PF_Handle handle)
{
    HandleSuite suite(in_data, kPFHandleSuite, kPFHandleSuiteVersion2);
    // Does nothing when the suite, its dispose entry or the handle is missing.
    if (suite && suite->host_dispose_handle && handle)
        suite->host_dispose_handle(handle);
}

// A hidden arbitrary-data parameter whose default handle holds `bytes`.
PF_Err AddArbitrary(PF_InData* in_data, const char* name, A_long id, A_short arbId, const std::vector<uint8_t>& bytes,
                    const char* noHandleLine)
{
    // The handle is made before the definition, so a failed allocation ends setup with out of
    // memory and nothing is added.
    PF_Handle dflt = NewHandleFromBytes(in_data, bytes.data(), bytes.size());
    if (!dflt) {
        Log("%s", noHandleLine);
        return PF_Err_OUT_OF_MEMORY;
    }
    PF_ParamDef def = Definition(PF_Param_ARBITRARY_DATA, name, id, 0, PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI);
    def.ui_width = 1;
    def.ui_height = 1;
    def.u.arb_d.id = arbId;
    def.u.arb_d.dephault = dflt;
    const PF_Err err = AddParam(in_data, def);
    if (err != PF_Err_NONE)
        DisposeHandle(in_data, dflt);  // the host did not take it
    return err;
}

// The table of parameters 7 to 41, in order.
enum class Kind { Slider, Popup, Checkbox, GroupStart, GroupEnd };

// One row of the visible-settings table. AddSpec reads only the fields of the row's kind, and the
// rest stay empty.
struct Spec {
    Kind kind;
    const char* name;
    A_long id;
    PF_ParamFlags flags;
    SliderValues slider;     // sliders
    // For popups, a 1-based item; for checkboxes, 0 or 1.
    int dflt;                // popups and checkboxes
    // Called by AddSpec for the item text when the popup is added.
    const char* (*items)();  // popups
    int itemCount;
    const char* label;       // checkboxes
};

constexpr PF_ParamFlags kSup = PF_ParamFlag_SUPERVISE;
constexpr PF_ParamFlags kNoTime = PF_ParamFlag_CANNOT_TIME_VARY;

Spec Popup(const char* name, A_long id, const char* (*items)(), int count, int dflt, PF_ParamFlags flags)
{
    return {Kind::Popup, name, id, flags, {}, dflt, items, count, nullptr};
}
Spec Checkbox(const char* name, A_long id, const char* label, bool on, PF_ParamFlags flags)
{
    return {Kind::Checkbox, name, id, flags, {}, on ? 1 : 0, nullptr, 0, label};
}
Spec GroupStart(const char* name, A_long id, bool collapsed)
{
    // Collapsed is carried in flags as START_COLLAPSED, and AddSpec reads it back from there.
    return {Kind::GroupStart, name, id, collapsed ? PF_ParamFlag_START_COLLAPSED : 0, {}, 0, nullptr, 0, nullptr};
}
Spec GroupEnd(A_long id) { return {Kind::GroupEnd, "", id, 0, {}, 0, nullptr, 0, nullptr}; }

// A slider with Global Controls row `row`'s name, ranges, default and
// decimal places.
Spec RowSlider(int row, A_long id, PF_ParamFlags flags)
{
    const GlobalParamRow& r = kGlobalParamTable[row];
    return {Kind::Slider, r.name, id, flags, RowSliderValues(r), 0, nullptr, 0, nullptr};
}

// A physics setting's slider; the preset popup that holds it watches it.
Spec SettingSlider(int setting)
{
    const PhysicsSetting& s = kPhysicsSettings[setting];
    // Supervised only when the setting belongs to a preset, so moving it reaches UserChangedParam,
    // which can then change that preset's popup.
    return RowSlider(s.globalRow, s.paramId, PresetOfSetting(setting) != kNoPreset ? kSup : 0);
}

const char* QualityItems() { return kQualityItems; }
const char* OverlapItems() { return kOverlapItems; }

const Spec* VisibleSettings(size_t& count)
{
    // Built on the first call and returned by pointer, with its length in count. The order here is
    // the order in which the parameters are added. Quality defaults to item 2 of 4, and Overlap to
    // item 1.
    static const Spec specs[] = {
        RowSlider(kRowPhysicsMix, 4, 0),
        Popup("Preset", 40, &PhysicsPresetItems, kDynamicsPresetCount, 1, kSup),
        Checkbox("Loop", 47, "Seamless loop", false, kSup | kNoTime),
        RowSlider(kRowLoopStart, 48, kNoTime),
        RowSlider(kRowLoopDuration, 49, kNoTime),
        GroupStart("Dynamics", 5, false),
        SettingSlider(kSettingInertia),
        SettingSlider(kSettingStrength),
        SettingSlider(kSettingDamping),
        SettingSlider(kSettingMass),
        SettingSlider(kSettingStretch),
        SettingSlider(kSettingTipFalloff),
        SettingSlider(kSettingMaxBend),
        GroupEnd(13),
        GroupStart("Forces", 14, true),
        Popup("Forces Preset", 41, &ForcesPresetItems, kForcesPresetCount, 1, kSup),
        SettingSlider(kSettingWaveAmplitude),
        SettingSlider(kSettingWaveFrequency),
        SettingSlider(kSettingWaveDelay),
        SettingSlider(kSettingWaveFalloff),
        SettingSlider(kSettingWaveOffset),
        SettingSlider(kSettingGravityX),
        SettingSlider(kSettingGravityY),
        SettingSlider(kSettingWindX),
        SettingSlider(kSettingWindY),
        SettingSlider(kSettingTurbulence),
        SettingSlider(kSettingTurbulenceSize),
        SettingSlider(kSettingTurbulenceSpeed),
        RowSlider(kRowRandomSeed, 22, 0),
        GroupEnd(23),
        GroupStart("Render", 24, true),
        Popup("Quality", 25, &QualityItems, 4, 2, 0),
        Popup("Overlap", 26, &OverlapItems, 2, 1, 0),
        Checkbox("Show Rig", 27, "Mesh and pins", false, 0),
        GroupEnd(28),
    };
    count = sizeof specs / sizeof specs[0];
    return specs;
}

PF_Err AddSpec(PF_InData* in_data, const Spec& s)
{
    switch (s.kind) {
    case Kind::Slider: {
        const SliderValues& v = s.slider;
        // Passes the slider's full SliderValues on, with no UI flags.
        return AddFloatSlider(in_data, s.name, v.validMin, v.validMax, v.sliderMin, v.sliderMax, v.dflt, v.precision,
                              v.displayFlags, s.id, s.flags);
    }
    case Kind::Popup:
        return AddPopup(in_data, s.name, s.items(), s.itemCount, s.dflt, s.id, s.flags);
    case Kind::Checkbox:
        return AddCheckbox(in_data, s.name, s.label, s.dflt != 0, s.id, s.flags);
    case Kind::GroupStart:
        return AddGroupStart(in_data, s.name, s.id, (s.flags & PF_ParamFlag_START_COLLAPSED) != 0);
    case Kind::GroupEnd:
        return AddGroupEnd(in_data, s.id);
    }
    // Reached only for a kind outside the enum, and adds nothing.
    return PF_Err_NONE;
}

// ---- reading and writing the array ----

// The sliders of a preset row's values, in the order of the row.
constexpr auto kPhysicsSliders = SlidersOfSettings(kPhysicsPresetSettings, ParamOfSetting);
constexpr auto kForcesSliders = SlidersOfSettings(kForcesPresetSettings, ParamOfSetting);

// The settings a Global Controls layer can drive: the physics settings and
// the others its rows carry.
constexpr bool Driven(int index)
{
    switch (index) {
    case kParamPhysicsMix:
    case kParamPreset:
    case kParamLoop:
    case kParamLoopStart:
    case kParamLoopDuration:
    case kParamForcesPreset:
    case kParamRandomSeed:
        return true;
    default:
        // Any index that maps to a physics setting counts as driven too.
        return SettingOfParam(index) >= 0;
    }
}

constexpr int DrivenCount()
{
    int n = 0;
    for (int index = 0; index < kParamCount; ++index)
        n += Driven(index) ? 1 : 0;
    return n;
}
// Fixes the driven count, so adding or removing a driven setting fails the build until this check
// is updated.
static_assert(DrivenCount() == 26);

void RunButton(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int index)
{
    // Only the three button indices run a command; any other index does nothing.
    switch (index) {
    case kParamEditRig:
        EditRigCommand(in_data, out_data, params);
        break;
    case kParamRootNulls:
        CreateRootNullsCommand(in_data, out_data, params);
        break;
    case kParamGlobalControls:
        CreateGlobalControlsCommand(in_data, out_data);
        break;
    default:
        break;
    }
}

// Picks the word for the setup log line: the fallback word when a fallback was used, otherwise the
// word passed in.
const char* OkOr(bool fallback, const char* ok) { return fallback ? "stand-in" : ok; }

}  // namespace

// Reads the flag stored by the last ParamsSetup.
bool MotionLinkIsPoint() noexcept { return g_motionLinkIsPoint.load(); }

// ---- adding ----

PF_Err AddParam(PF_InData* in_data, PF_ParamDef& def) { return AddParam(in_data, def, &LogRefusal); }

PF_Err AddFloatSlider(PF_InData* in_data, const char* name, double validMin, double validMax, double sliderMin,
                      double sliderMax, double dflt, int precision, int displayFlags, A_long id, PF_ParamFlags flags)
{
    return AddSlider(in_data, name, {validMin, validMax, sliderMin, sliderMax, dflt, precision, displayFlags}, id,
                     flags, 0);
}

PF_Err AddPopup(PF_InData* in_data, const char* name, const char* items, int itemCount, int dflt, A_long id,
                PF_ParamFlags flags)
{
    PF_ParamDef def = PopupDefinition(name, items, itemCount, dflt, id, flags);
    return AddParam(in_data, def);
}

PF_Err AddGroupStart(PF_InData* in_data, const char* name, A_long id, bool collapsed)
{
    PF_ParamDef def = GroupStartDefinition(name, id, collapsed);
    return AddParam(in_data, def);
}

PF_Err AddGroupEnd(PF_InData* in_data, A_long id)
{
    PF_ParamDef def = GroupEndDefinition(id);
    return AddParam(in_data, def);
}

PF_Err AddFallbackCheckbox(PF_InData* in_data, const char* name, A_long id, bool labelled, bool supervised,
                           const char* label)
{
    Log("using a stand-in for \"%s\"", name);
    // A labelled fallback is visible with its label, and supervised when asked, so a click reaches
    // UserChangedParam as a button's would. An unlabelled fallback is hidden.
    return AddCheckbox(in_data, name, labelled ? label : "", false, id, supervised ? PF_ParamFlag_SUPERVISE : 0,
                       labelled ? 0 : PF_PUI_INVISIBLE);
}

// ---- PARAMS_SETUP ----

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[])
{
    // Without in_data or out_data, nothing is added.
    if (!in_data || !out_data)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    // The header, drawn by the plug-in; a hidden checkbox when refused.
    {
        PF_ParamDef header = Definition(PF_Param_NO_DATA, "Wrenfolly", 1, 0, PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL);
        header.ui_width = 300;
        header.ui_height = 38;
        const bool refused = AddParam(in_data, header) != PF_Err_NONE;
        // The fallback keeps id 1 in the same slot, so the indices of later parameters do not
        // shift.
        g_bannerFallback.store(refused);
        if (refused)
            if (const PF_Err err = AddFallbackCheckbox(in_data, "Wrenfolly", 1, false, false, ""))
                return err;
    }

    // The three buttons; a refused one becomes a checkbox that acts as one.
    const struct {
        const char* name;
        A_long id;
        const char* label;
        const char* fallbackName;
        const char* fallbackLabel;
        std::atomic<bool>* flag;
    } buttons[] = {
        {"Rig", 2, "Edit Rig...", "Edit Rig", "Open", &g_editFallback},
        {"Root Nulls", 30, "Create Root Nulls", "Root Nulls", "Create", &g_nullFallback},
        {"Global Controls", 51, "Create Global Controls", "Global Controls", "Create", &g_globalFallback},
    };
    for (const auto& b : buttons) {
        PF_ParamDef def = Definition(PF_Param_BUTTON, b.name, b.id, PF_ParamFlag_SUPERVISE);
        def.u.button_d.namesptr = b.label;
        const bool refused = AddParam(in_data, def) != PF_Err_NONE;
        // Each button's flag records only that button's refusal.
        b.flag->store(refused);
        if (refused)
            if (const PF_Err err = AddFallbackCheckbox(in_data, b.fallbackName, b.id, true, true, b.fallbackLabel))
                return err;
    }

    // Defaults on, and is supervised so that turning it on reaches UserChangedParam.
    if (const PF_Err err = AddCheckbox(in_data, "Use Global Controls", "On", true, 52, PF_ParamFlag_SUPERVISE))
        return err;
    if (const PF_Err err = AddArbitrary(in_data, "Rig Data", 3, kRigDataArbId, DefaultRigBytes(),
                                        "no handle for the rig parameter's default"))
        return err;

    size_t count = 0;
    const Spec* specs = VisibleSettings(count);
    // The first failing spec ends setup with its error.
    for (size_t i = 0; i < count; ++i)
        if (const PF_Err err = AddSpec(in_data, specs[i]))
            return err;

    // Motion Link: a hidden point whose expression ties the frame cache to
    // the layer's motion; a hidden checkbox when refused (no expression).
    {
        PF_ParamDef point = Definition(PF_Param_POINT_3D, "Motion Link", 29, 0, PF_PUI_INVISIBLE);
        const bool accepted = AddParam(in_data, point) == PF_Err_NONE;
        // Stored before the fallback is added, so a failing fallback still leaves the flag false.
        g_motionLinkIsPoint.store(accepted);
        if (!accepted)
            if (const PF_Err err = AddFallbackCheckbox(in_data, "Motion Link", 29, false, false, ""))
                return err;
    }

    if (const PF_Err err = AddArbitrary(in_data, "Root Data", 31, kRootDataArbId, DefaultRootDataBytes(),
                                        "no handle for the root data parameter's default"))
        return err;

    // One hidden slider per root-null slot, with ids from 32 and a range of 0 to 1000000 with no
    // decimals. The test drives use 0 for no layer and a 1-based layer index otherwise.
    for (int slot = 0; slot < kRootNullSlots; ++slot) {
        char name[32];
        std::snprintf(name, sizeof name, "Root Null %d", slot + 1);
        if (const PF_Err err = AddSlider(in_data, name, {0, 1000000, 0, 1000, 0, 0, 0}, 32 + slot, 0, PF_PUI_INVISIBLE))
            return err;
    }
    if (const PF_Err err =
            AddSlider(in_data, "Global Rank", {-1, 1000000, -1, 1000, -1, 3, 0}, kGlobalRankId, 0, PF_PUI_INVISIBLE))
        return err;
    for (int row = 0; row < kGlobalRowCount; ++row) {
        // snprintf cuts a long row name off at the host's name limit.
        char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
        std::snprintf(name, sizeof name, "G %s", kGlobalParamTable[row].name);
        // Mirror sliders hold the Global Controls rows, within ±1000000 with 3 decimals, each
        // defaulting to its row's default.
        const SliderValues values{-1000000, 1000000, 0, 1000, kGlobalParamTable[row].defaultValue, 3, 0};
        if (const PF_Err err = AddSlider(in_data, name, values, kGlobalMirrorFirstId + row, 0, PF_PUI_INVISIBLE))
            return err;
    }

    // A failed UI registration is only logged, and setup still succeeds.
    if (const PF_Err uiErr = RegisterHeaderUi(in_data))
        Log("register_ui failed: %d (the banner will not be drawn)", static_cast<int>(uiErr));

    // Set to the full count because every slot was added, either by its definition or by a
    // fallback.
    out_data->num_params = kParamCount;
    Log("params set up (%d; banner %s, edit %s, null %s, global %s, link %s)", static_cast<int>(kParamCount),
        OkOr(g_bannerFallback, "ok"), OkOr(g_editFallback, "button"), OkOr(g_nullFallback, "button"),
        OkOr(g_globalFallback, "button"), OkOr(!g_motionLinkIsPoint, "ok"));
    return PF_Err_NONE;
}

// ---- UPDATE_PARAMS_UI ----

PF_Err UpdateParamsUi(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[])
{
    if (!in_data || !params)
        return PF_Err_NONE;
    // values stays at the table defaults whenever the mirror is not read.
    double values[kGlobalRowCount];
    for (int row = 0; row < kGlobalRowCount; ++row)
        values[row] = kGlobalParamTable[row].defaultValue;
    int32_t rank = -1;
    const bool linked = ReadGlobalMirror(params, values, rank);
    const bool adjust = linked && IsAdjustMode(values);
    // The Global Controls loop counts only in adjust mode and only above 0.5, so a NaN row counts
    // as off.
    const bool globalLoop = adjust && std::isfinite(values[kRowLoop]) && values[kRowLoop] > 0.5;

    ParamUtilsSuite utils(in_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    // Without the param-utils suite nothing can be updated, and that is not treated as an error.
    if (!utils || !utils->PF_UpdateParamUI)
        return PF_Err_NONE;

    for (int index = 0; index < kParamCount; ++index) {
        if (!Driven(index))
            continue;
        // Unlinked, every driven setting is enabled; linked outside adjust mode, all of them are
        // disabled. For example, linked in adjust mode with the global loop row at 1, exactly
        // Loop, Loop Start and Loop Duration are disabled.
        bool disabled = linked;
        // Adjust mode moves the local values instead of replacing them; only
        // the loop is taken over, and only while the Global Controls loop.
        if (adjust) {
            const bool loopSetting =
                index == kParamLoop || index == kParamLoopStart || index == kParamLoopDuration;
            disabled = loopSetting && globalLoop;
        }
        // Called for every driven index, so a setting disabled last time is enabled again when no
        // longer taken over.
        ShowParamDisabled(in_data, *utils.get(), params, index, disabled);
    }
    return PF_Err_NONE;
}

// ---- USER_CHANGED_PARAM ----

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra)
{
    PF_ParamDef* changed = ChangedParam(params, extra, kParamCount);
    // A change that ChangedParam cannot resolve is ignored.
    if (!changed)
        return PF_Err_NONE;
    const int index = extra->param_index;

    switch (index) {
    case kParamEditRig:
    case kParamRootNulls:
    case kParamGlobalControls:
        // The command runs only when ButtonClicked reports a click.
        if (ButtonClicked(params, index))
            RunButton(in_data, out_data, params, index);
        break;
    case kParamUseGlobalControls:
        // Only turning it on follows the Global Controls; either way, the host is asked to refresh
        // the UI.
        if (changed->u.bd.value != 0)
            FollowGlobalControls(in_data);
        if (out_data)
            out_data->out_flags |= PF_OutFlag_REFRESH_UI;
        break;
    case kParamPreset:
        // Popup values are 1-based, so subtracting 1 gives the preset row; item 3 applies row 2.
        ApplyPhysicsPreset(params, int(changed->u.pd.value) - 1);
        break;
    case kParamLoop:
        // Only turning the loop on takes the work area; turning it off changes nothing.
        if (changed->u.bd.value != 0)
            LoopFromWorkArea(in_data, params);
        break;
    case kParamForcesPreset:
        ApplyForcesPreset(params, int(changed->u.pd.value) - 1);
        break;
    default:
        // A slider of a preset's setting may leave the preset.
        if (const PresetTable table = PresetOfSetting(SettingOfParam(index)); table == kPhysicsPreset)
            SyncPhysicsPresetPopup(params);
        else if (table == kForcesPreset)
            SyncForcesPresetPopup(params);
        break;
    }
    return PF_Err_NONE;
}

// ---- presets ----

void ApplyPhysicsPreset(PF_ParamDef* params[], int row)
{
    // Row 0 (popup item 1) and out-of-range rows apply nothing.
    if (row >= 1 && row < kDynamicsPresetCount)
        ApplyPreset(params, kPhysicsSliders, kDynamicsPresets[row].values, kParamPreset, row);
}

void ApplyForcesPreset(PF_ParamDef* params[], int row)
{
    if (row >= 1 && row < kForcesPresetCount)
        ApplyPreset(params, kForcesSliders, kForcesPresets[row].values, kParamForcesPreset, row);
}

void SyncPhysicsPresetPopup(PF_ParamDef* params[])
{
    // Finds the preset, if any, that the current sliders match, and lets FollowPresetSliders set
    // the popup from that.
    FollowPresetSliders(params, kParamPreset, kDynamicsPresetCount,
                        FindPhysicsPreset(ReadDynamicsParams(params).dynamics));
}

void SyncForcesPresetPopup(PF_ParamDef* params[])
{
    FollowPresetSliders(params, kParamForcesPreset, kForcesPresetCount,
                        FindForcesPreset(ReadDynamicsParams(params).dynamics));
}

void LoopFromWorkArea(PF_InData* in_data, PF_ParamDef* params[])
{
    // Sliders that cannot be read count as the defaults, 0 s and 2 s.
    double loopStart = SliderAt(params, kParamLoopStart, 0.0), loopDuration = SliderAt(params, kParamLoopDuration, 2.0);
    // The sliders are rewritten only when LoopAtDefaults accepts the current values and
    // WorkAreaLoop supplies new ones; otherwise nothing is written or logged.
    if (!in_data || !LoopAtDefaults(loopStart, loopDuration) || !WorkAreaLoop(in_data, loopStart, loopDuration))
        return;
    WriteSlider(params, kParamLoopStart, loopStart);
    WriteSlider(params, kParamLoopDuration, loopDuration);
    Log("loop from the work area: %.3f s for %.3f s", loopStart, loopDuration);
}

// ---- settings ----

LayerSettings ReadDynamicsParams(PF_ParamDef* const params[])
{
    LayerSettings s;
    Dynamics& d = s.dynamics;
    for (const PhysicsSetting& setting : kPhysicsSettings)
        d.*setting.member = SliderAt(params, setting.paramIndex, d.*setting.member);
    d.randomSeed = RoundToInt32(SliderAt(params, kParamRandomSeed, d.randomSeed));
    // Quality items 1 to 4 become 0 to 3; values outside that range are clamped first, so 7 reads
    // as 3.
    d.quality = int32_t(std::clamp<A_long>(PopupAt(params, kParamQuality, 2), 1, 4) - 1);
    d.waveTimeShift = 0.0;
    // Physics Mix is a percentage, so 50 gives 0.5.
    s.mix = SliderAt(params, kParamPhysicsMix, 100.0) / 100.0;
    // Only item 2 of Overlap, the second popup item, sets overlapBehind.
    s.overlapBehind = PopupAt(params, kParamOverlap, 1) == 2 ? 1 : 0;
    s.showRig = CheckboxAt(params, kParamShowRig, 0) != 0;
    s.loop = CheckboxAt(params, kParamLoop, 0) != 0;
    // Loop start is held to 0–3600 s and duration to 0.05–120 s; a duration of 0.01 reads as 0.05.
    s.loopStart = Clamp(SliderAt(params, kParamLoopStart, 0.0), 0.0, 3600.0);
    s.loopDuration = Clamp(SliderAt(params, kParamLoopDuration, 2.0), 0.05, 120.0);
    // The linked fields get their unlinked values; nothing here reads the mirror.
    s.linked = false;
    s.globalRank = -1;
    s.reactionDelay = 0.0;
    s.adjustMode = false;
    return s;
}

int WriteDynamicsParams(PF_ParamDef* params[], const Dynamics& dynamics, int presetIndex)
{
    int written = 0;
    for (int i = 0; i < kPhysicsValueCount; ++i) {
        const int index = kPhysicsSettings[i].paramIndex;
        const double value = dynamics.*kPhysicsSettings[i].member;
        // A slider is written only if it exists, the value is finite, and the value differs from
        // the current one by more than kValueTolerance. A NaN current value makes that comparison
        // false, so it is skipped too.
        if (!ParamAt(params, index) || !std::isfinite(value) ||
            !(std::fabs(value - SliderAt(params, index, 0.0)) > kValueTolerance))
            continue;
        WriteSlider(params, index, value);
        ++written;
    }
    // Rows 1 to count-1 select popup item row + 1, and anything else selects item 1: preset 3
    // shows item 4, while 0 or -1 shows item 1.
    SetPopupIfDifferent(params, kParamPreset,
                        presetIndex >= 1 && presetIndex < kDynamicsPresetCount ? presetIndex + 1 : 1);
    // Counts slider writes only; the popup is not counted.
    return written;
}

bool ReadGlobalMirror(PF_ParamDef* const params[], double (&values)[kGlobalRowCount], int32_t& rank)
{
    // Unlinked while Use Global Controls is off.
    if (CheckboxAt(params, kParamUseGlobalControls, 0) == 0)
        return false;
    const double r = SliderAt(params, kParamGlobalRank, -1.0);
    // A rank that is NaN, infinite or not above -0.5, such as the default -1, means no mirror, and
    // values and rank stay as the caller set them.
    if (!std::isfinite(r) || !(r > -0.5))
        return false;
    for (int row = 0; row < kGlobalRowCount; ++row)
        values[row] = SliderAt(params, kParamGlobalMirror + row, kGlobalParamTable[row].defaultValue);
    // Capped at 1000000 before rounding, so 2.4 gives 2.
    rank = RoundToInt32(std::min(r, 1000000.0));
    return true;
}

}  // namespace zub

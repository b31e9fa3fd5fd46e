// param_toolkit.h: what both plug-ins build their parameters with, and how
// both act on them in USER_CHANGED_PARAM and UPDATE_PARAMS_UI.
//
//   PF_ParamDef def = zub::SliderDefinition("Mass", {0.05, 50, 0.1, 10, 1, 2, 0}, 9, PF_ParamFlag_SUPERVISE);
//   if (const PF_Err err = zub::AddParam(in_data, def, &LogRefusal))   // LogRefusal: the plug-in's own line
//       return err;
//   zub::ApplyPreset(params, sliders, zub::kDynamicsPresets[row].values, popup, row);
//
// A definition is all zero but for what its builder sets; its name is cut
// to the host's 31 characters, and a null name is empty. The parameters to
// change are given as indices into the array the host passed (the whole
// array), so any table of settings can feed them. Values are written as
// param_array.h writes them, with PF_ChangeFlag_CHANGED_VALUE.
#pragma once

#include "common/presets.h"
#include "hostapi/effect.h"

#include <cstddef>
#include <span>
#include <string>

struct PF_ParamUtilsSuite3;

namespace zub {

// ---- definitions ----

PF_ParamDef Definition(PF_ParamType type, const char* name, A_long id, PF_ParamFlags flags = 0,
                       PF_ParamUIFlags uiFlags = 0);

// A float slider's numbers: its ranges, default (the value too), decimal
// places and display flags.
struct SliderValues {
    double validMin, validMax, sliderMin, sliderMax, dflt;
    int precision;
    int displayFlags;
};

// A Global Controls row's numbers, which both plug-ins' sliders of the
// row's setting show.
SliderValues RowSliderValues(const GlobalParamRow& row);

PF_ParamDef SliderDefinition(const char* name, const SliderValues& values, A_long id, PF_ParamFlags flags = 0,
                             PF_ParamUIFlags uiFlags = 0);
// `items`: the choices joined by '|'; the host keeps pointing at them.
PF_ParamDef PopupDefinition(const char* name, const char* items, int itemCount, int dflt, A_long id,
                            PF_ParamFlags flags = 0);
PF_ParamDef CheckboxDefinition(const char* name, const char* label, bool on, A_long id, PF_ParamFlags flags = 0,
                               PF_ParamUIFlags uiFlags = 0);
PF_ParamDef GroupStartDefinition(const char* name, A_long id, bool collapsed);
PF_ParamDef GroupEndDefinition(A_long id);

// ---- adding ----

// Writes the plug-in's own log line for a definition the host refused.
using RefusalLog = void (*)(const PF_ParamDef& def, PF_Err err);

// Adds `def` after the last parameter (index -1) and returns the host's
// error, PF_Err_INVALID_CALLBACK without add_param; a refusal goes to
// `logRefusal`.
PF_Err AddParam(PF_InData* in_data, PF_ParamDef& def, RefusalLog logRefusal);

// ---- preset popups ----

inline constexpr const char* kCustomItem = "Custom";

// A preset popup's choices: "Custom" and the names of rows 1 on, joined by
// '|'. Item k + 1 shows row k; item 1, Custom, holds no values.
template <class Row, size_t N>
std::string PresetItems(const Row (&rows)[N])
{
    std::string items = kCustomItem;
    for (size_t row = 1; row < N; ++row)
        items.append("|").append(rows[row].name);
    return items;
}

// The two popups' choices, built once: the host keeps pointing at them
// until the plug-in unloads.
const char* PhysicsPresetItems();
const char* ForcesPresetItems();

// Writes values[k] into slider sliders[k], then shows `row` in `popup`
// (item row + 1) unless it does already. The caller picks a row that
// carries values.
void ApplyPreset(PF_ParamDef* params[], std::span<const int> sliders, std::span<const double> values, int popup,
                 int row);

// A popup that shows a preset row (item 2 to rowCount) its sliders no
// longer hold goes back to Custom. `heldRow`: the row the sliders hold, 0
// for none.
void FollowPresetSliders(PF_ParamDef* params[], int popup, int rowCount, int heldRow);

// Writes `value` into a popup that is there and shows another item.
void SetPopupIfDifferent(PF_ParamDef* params[], int index, A_long value);

// ---- USER_CHANGED_PARAM ----

// The parameter the host says the user changed, in an array of `count`;
// null without the record or the array, for the input layer (index 0),
// for an index outside the array and for a missing entry.
PF_ParamDef* ChangedParam(PF_ParamDef* params[], const PF_UserChangedParamExtra* extra, int count);

// ---- the panel ----

// Greys parameter `index` out, or back in: a copy of its definition with
// PF_PUI_DISABLED set or cleared goes to the suite's PF_UpdateParamUI.
// Nothing for a parameter the array lacks.
void ShowParamDisabled(const PF_InData* in_data, const PF_ParamUtilsSuite3& utils, PF_ParamDef* const params[],
                       int index, bool disabled);

// ---- buttons ----

// Whether a change of parameter `index` is a click: always for a button;
// for the checkbox that stands in for a refused one, only a tick, which is
// taken back at once so that the box acts as a button.
bool ButtonClicked(PF_ParamDef* params[], int index);

}  // namespace zub

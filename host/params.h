// params.h: the main effect's parameter list, its presets and its behaviour
// in the Effect Controls panel.
//
//   PARAMS_SETUP        ParamsSetup adds the 97 parameters after the input
//                       layer in a fixed order with fixed ids (saved projects,
//                       expressions and scripts depend on both: never change
//                       an index or an id). A header, button or Motion Link
//                       point that the host refuses becomes a checkbox with
//                       the same id.
//   UPDATE_PARAMS_UI    UpdateParamsUi greys out the local settings that a
//                       Global Controls layer drives.
//   USER_CHANGED_PARAM  UserChangedParam runs the buttons, applies the two
//                       preset popups, fills Loop from the work area and sets
//                       a popup back to "Custom" when its sliders leave the
//                       preset.
//
// Every value written into the parameter array also gets
// PF_ChangeFlag_CHANGED_VALUE so the host takes it. The functions that take
// a parameter array expect the whole array (kParamCount entries).
#pragma once

#include "host/layer_settings.h"

#include "common/physics_settings.h"
#include "common/presets.h"

#include "hostapi/effect.h"

#include <cstdint>

namespace zub {

// Indices into the parameter array (0 is the input layer).
inline constexpr int kParamInput = 0;
inline constexpr int kParamHeader = 1;
inline constexpr int kParamEditRig = 2;
inline constexpr int kParamRootNulls = 3;
inline constexpr int kParamGlobalControls = 4;
inline constexpr int kParamUseGlobalControls = 5;
inline constexpr int kParamRigData = 6;
inline constexpr int kParamPhysicsMix = 7;
inline constexpr int kParamPreset = 8;
inline constexpr int kParamLoop = 9;
inline constexpr int kParamLoopStart = 10;
inline constexpr int kParamLoopDuration = 11;
inline constexpr int kParamDynamicsGroup = 12;
// 13 to 19 and 23 to 34: the physics settings' sliders, Inertia to Max Bend,
// then Wave Amplitude to Wave Offset, Gravity X and Y, Wind X and Y,
// Turbulence, Turbulence Size and Turbulence Speed. The catalogue
// (common/physics_settings.h) gives each one's index and id.
inline constexpr int kParamDynamicsEnd = 20;
inline constexpr int kParamForcesGroup = 21;
inline constexpr int kParamForcesPreset = 22;
inline constexpr int kParamRandomSeed = 35;
inline constexpr int kParamForcesEnd = 36;
inline constexpr int kParamRenderGroup = 37;
inline constexpr int kParamQuality = 38;
inline constexpr int kParamOverlap = 39;
inline constexpr int kParamShowRig = 40;
inline constexpr int kParamRenderEnd = 41;
inline constexpr int kParamMotionLink = 42;
inline constexpr int kParamRootData = 43;
inline constexpr int kParamRootNull1 = 44;  // to 51: "Root Null 1" to "Root Null 8"
inline constexpr int kParamGlobalRank = 52;
inline constexpr int kParamGlobalMirror = 53;  // to 97: "G <row name>" for Global Controls rows 0 to 44
inline constexpr int kParamCount = 98;

// The slider of a physics setting (kSettingInertia ...).
constexpr int ParamOfSetting(int setting) { return kPhysicsSettings[setting].paramIndex; }

inline constexpr int kRootNullSlots = 8;

// The ids saved projects keep, where other code needs them.
inline constexpr A_long kGlobalRankId = 53;
inline constexpr A_long kGlobalMirrorFirstId = 54;

// ---- commands ----

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
PF_Err UpdateParamsUi(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra);

// ---- what PARAMS_SETUP found ----

// True while the Motion Link parameter is the hidden 3D point (the host took
// it at the last PARAMS_SETUP); only then is its expression written.
bool MotionLinkIsPoint() noexcept;

// ---- adding parameters (index -1, the next free one) ----
// Each returns the host's error and logs a refusal as
// "add_param "%s" (type %d, flags 0x%x, ui 0x%x, id %d) failed: %d".

PF_Err AddParam(PF_InData* in_data, PF_ParamDef& def);
PF_Err AddFloatSlider(PF_InData* in_data, const char* name, double validMin, double validMax, double sliderMin,
                      double sliderMax, double dflt, int precision, int displayFlags, A_long id, PF_ParamFlags flags);
PF_Err AddPopup(PF_InData* in_data, const char* name, const char* items, int itemCount, int dflt, A_long id,
                PF_ParamFlags flags);
PF_Err AddGroupStart(PF_InData* in_data, const char* name, A_long id, bool collapsed);
PF_Err AddGroupEnd(PF_InData* in_data, A_long id);
// A checkbox in place of a refused parameter, same id: labelled shows it with
// the label, otherwise it is hidden with an empty label.
PF_Err AddFallbackCheckbox(PF_InData* in_data, const char* name, A_long id, bool labelled, bool supervised,
                           const char* label);

// ---- presets and settings on the parameter array ----

// Physics rows 1 to 5, forces rows 1 to 4; any other row changes nothing.
void ApplyPhysicsPreset(PF_ParamDef* params[], int row);
void ApplyForcesPreset(PF_ParamDef* params[], int row);
// When Loop Start and Loop Duration are still 0 and 2: the composition's
// work area, through AEGP.
void LoopFromWorkArea(PF_InData* in_data, PF_ParamDef* params[]);
// A popup that shows a preset the sliders no longer hold goes back to Custom.
void SyncPhysicsPresetPopup(PF_ParamDef* params[]);
void SyncForcesPresetPopup(PF_ParamDef* params[]);

LayerSettings ReadDynamicsParams(PF_ParamDef* const params[]);
// Writes the first nine values (Inertia to Gravity Y) that are finite and
// differ from their slider by more than 1e-9, then Preset (index 1 to 5 as
// itself + 1, anything else as Custom) when it differs. Returns the number
// of sliders written.
int WriteDynamicsParams(PF_ParamDef* params[], const Dynamics& dynamics, int presetIndex);
// False unless Use Global Controls is on and Global Rank is finite and above
// -0.5; then the 45 mirrored values and the rank (rounded, at most 1000000).
bool ReadGlobalMirror(PF_ParamDef* const params[], double (&values)[kGlobalRowCount], int32_t& rank);

}  // namespace zub

// params.h: the Global Controls effect's parameters and its Effect Controls
// behaviour.
//
//   PARAMS_SETUP      GlobalParamsSetup adds 53 parameters after the input
//                     layer, built from the rows of kGlobalParamTable
//                     (common/presets.h) with fixed indices and ids (saved
//                     projects keep the ids; never change one). The main
//                     effects read these parameters by their row names, so
//                     the names are the contract between the plug-ins. A
//                     header or Link Layers button that the host refuses
//                     becomes a checkbox with the same id.
//   UPDATE_PARAMS_UI  GlobalUpdateParamsUi greys out both preset popups
//                     while Mode is Adjust.
//
// Index layout (0 is the input layer):
//    1 header "Wrenfolly"          2 "Layers" (Link Layers)   3 Mode (row 44, id 53)
//    4 Physics Mix, 5 Offset Mode (rows 0, 1)                 6 Preset
//    7 Loop, 8 Loop Start, 9 Loop Duration (rows 2 to 4)
//   10 group "Dynamics"  11..25 rows 5..19   26 its end
//   27 group "Forces" (collapsed)  28 Forces Preset  29..52 rows 20..43  53 its end
// The header's and the button's ids are their indices, Mode's is 53 and
// every other id is the index minus 1.
#pragma once

#include "common/physics_settings.h"
#include "hostapi/effect.h"

#include <array>
#include <cstdint>

namespace zub {

inline constexpr int kGlobalParamHeader = 1;
inline constexpr int kGlobalParamLayers = 2;
inline constexpr int kGlobalParamMode = 3;
inline constexpr int kGlobalParamPhysicsMix = 4;
inline constexpr int kGlobalParamPreset = 6;
inline constexpr int kGlobalParamLoop = 7;
inline constexpr int kGlobalParamLoopStart = 8;
inline constexpr int kGlobalParamLoopDuration = 9;
inline constexpr int kGlobalParamDynamicsGroup = 10;
inline constexpr int kGlobalParamDynamicsEnd = 26;
inline constexpr int kGlobalParamForcesGroup = 27;
inline constexpr int kGlobalParamForcesPreset = 28;
inline constexpr int kGlobalParamRandomSeedOffset = 52;
inline constexpr int kGlobalParamForcesEnd = 53;
inline constexpr int kGlobalParamCount = 54;

inline constexpr A_long kGlobalModeId = 53;

// The parameter index of a Global Controls table row (0 to 44), -1 for
// none.
constexpr int GlobalParamIndexOfRow(int row)
{
    if (row < 0 || row > 44)
        return -1;
    if (row == 44)  // Mode
        return kGlobalParamMode;
    if (row <= 1)  // Physics Mix, Offset Mode
        return row + 4;
    if (row <= 4)  // Loop, Loop Start, Loop Duration
        return row + 5;
    if (row <= 19)  // Inertia to Reaction Delay
        return row + 6;
    return row + 9;  // Wave Amplitude to Random Seed Offset
}

// The table row a parameter index shows, -1 for the header, the button,
// the preset popups, the groups and anything out of range.
constexpr int GlobalRowOfParamIndex(int index)
{
    for (int row = 0; row <= 44; ++row)
        if (GlobalParamIndexOfRow(row) == index)
            return row;
    return -1;
}

// The id a parameter index is added with.
constexpr A_long GlobalParamId(int index)
{
    if (index == kGlobalParamMode)
        return kGlobalModeId;
    return index <= kGlobalParamLayers ? A_long(index) : A_long(index - 1);
}

// The slider of a physics setting (common/physics_settings.h).
constexpr int GlobalParamOfSetting(int setting) { return GlobalParamIndexOfRow(kPhysicsSettings[setting].globalRow); }

// The sliders each preset popup sets, in the order of its rows' values.
// They are exactly the supervised sliders.
inline constexpr auto kGlobalPhysicsMembers = SlidersOfSettings(kPhysicsPresetSettings, GlobalParamOfSetting);
inline constexpr auto kGlobalForcesMembers = SlidersOfSettings(kForcesPresetSettings, GlobalParamOfSetting);

PF_Err GlobalParamsSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalUpdateParamsUi(PF_InData* in_data, PF_ParamDef* params[]);

// Whether Mode (index 3) shows Adjust; false when it is not in the array.
bool GlobalModeIsAdjust(PF_ParamDef* const params[]);

}  // namespace zub

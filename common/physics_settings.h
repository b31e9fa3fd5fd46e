// physics_settings.h: the one catalogue of the physics settings, the doubles
// of a Dynamics that the user sets through a parameter.
//
//   for (const zub::PhysicsSetting& s : zub::kPhysicsSettings)
//       d.*s.member = zub::SliderAt(params, s.paramIndex, d.*s.member);
//
// Entries come in the record's order: the nine physics values Inertia to
// Gravity Y (what the physics presets hold, the rig editor's rows and what
// Edit Rig writes back), Wind X, Wind Y, Turbulence, Turbulence Size and
// Turbulence Speed (with the nine, what the chains simulate), then the five
// wave values. An entry names its Global Controls row, which gives its name,
// ranges, default and decimal places to the main effect's slider, the
// Global Controls slider and the editor alike; the row that offsets it per
// layer; the main effect's parameter; the preset table whose rows hold it;
// and, for the nine, how the editor's row drags and what it explains.
//
// A new setting needs a Dynamics member (with the row's default), its Global
// Controls rows, a main-effect parameter and an entry here; the lists that
// read the physics values take it from here.
#pragma once

#include "base/types.h"
#include "common/presets.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zub {

enum PhysicsSettingIndex : int {
    kSettingInertia,
    kSettingStrength,
    kSettingDamping,
    kSettingMass,
    kSettingStretch,
    kSettingTipFalloff,
    kSettingMaxBend,
    kSettingGravityX,
    kSettingGravityY,
    kSettingWindX,
    kSettingWindY,
    kSettingTurbulence,
    kSettingTurbulenceSize,
    kSettingTurbulenceSpeed,
    kSettingWaveAmplitude,
    kSettingWaveFrequency,
    kSettingWaveDelay,
    kSettingWaveFalloff,
    kSettingWaveOffset,
    kPhysicsSettingCount
};

// Inertia to Gravity Y.
inline constexpr int kPhysicsValueCount = kSettingWindX;
// The settings the chains simulate; the waves after them act only on what
// is shown.
inline constexpr int kChainSettingCount = kSettingWaveAmplitude;

// The preset table whose rows hold a setting; its popup follows the
// setting's slider (a supervised slider in both plug-ins).
enum PresetTable : int32_t {
    kNoPreset = 0,
    kPhysicsPreset = 1,  // kDynamicsPresets
    kForcesPreset = 2,   // kForcesPresets
};

// One physics value row of the rig editor; its name, slider range, typed
// range and decimals are the Global Controls row's.
struct PhysicsEditorRow {
    double step;           // quantum of a dragged value (a logarithmic row's depends on the value)
    const char* unit;      // "" for none
    bool logarithmic;
    const char* tooltip;
};

struct PhysicsSetting {
    double Dynamics::*member;
    int globalRow;       // its kGlobalParamTable row
    int offsetRow;       // the row that offsets it per layer; -1 none
    int paramIndex;      // the main effect's parameter
    int32_t paramId;     // and its id, which saved projects keep
    PresetTable preset;
    PhysicsEditorRow editor;  // the first kPhysicsValueCount only
};

inline constexpr PhysicsSetting kPhysicsSettings[kPhysicsSettingCount] = {
    // member                     row offset index id  preset
    {&Dynamics::inertia,          5,  6,     13,   6,  kPhysicsPreset,
     {1, "", false, "Inertia: how much the chains lag behind the layer's motion."}},
    {&Dynamics::strength,         7,  8,     14,   7,  kPhysicsPreset,
     {0.5, "", false, "Strength: how strongly the chains spring back to their drawn shape."}},
    {&Dynamics::damping,          9,  10,    15,   8,  kPhysicsPreset,
     {1, "", false, "Damping: how quickly the swing calms down."}},
    {&Dynamics::mass,             11, 12,    16,   9,  kPhysicsPreset,
     {0.05, "", true, "Mass: heavier chains swing slower and longer."}},
    {&Dynamics::stretch,          13, 14,    17,   10, kPhysicsPreset,
     {1, "", false, "Stretch: lets the chains stretch along their length (0: they keep it)."}},
    {&Dynamics::tipFalloff,       15, 16,    18,   11, kPhysicsPreset,
     {1, "", false, "Tip Falloff: makes the tips looser than the roots."}},
    {&Dynamics::maxBend,          17, 18,    19,   12, kPhysicsPreset,
     {1, "\xC2\xB0", false,
      "Max Bend: the largest bend between neighbouring segments, and away from the drawn direction."}},
    {&Dynamics::gravityX,         30, -1,    28,   15, kPhysicsPreset,
     {0.5, "", false, "Gravity X: a constant pull sideways in the comp (positive: right)."}},
    {&Dynamics::gravityY,         31, -1,    29,   16, kPhysicsPreset,
     {0.5, "", false, "Gravity Y: a constant pull in the comp (positive: down)."}},
    {&Dynamics::windX,            32, 33,    30,   17, kForcesPreset,  {}},
    {&Dynamics::windY,            34, 35,    31,   18, kForcesPreset,  {}},
    {&Dynamics::turbulence,       36, 37,    32,   19, kForcesPreset,  {}},
    {&Dynamics::turbulenceSize,   38, 39,    33,   20, kNoPreset,      {}},
    {&Dynamics::turbulenceSpeed,  40, 41,    34,   21, kNoPreset,      {}},
    {&Dynamics::waveAmplitude,    20, 21,    23,   42, kForcesPreset,  {}},
    {&Dynamics::waveFrequency,    22, 23,    24,   43, kForcesPreset,  {}},
    {&Dynamics::waveDelay,        24, 25,    25,   44, kForcesPreset,  {}},
    {&Dynamics::waveFalloff,      26, 27,    26,   45, kForcesPreset,  {}},
    {&Dynamics::waveOffset,       28, -1,    27,   46, kForcesPreset,  {}},
};

namespace physics_settings_detail {

constexpr size_t CountIn(PresetTable table)
{
    size_t n = 0;
    for (const PhysicsSetting& s : kPhysicsSettings)
        n += s.preset == table ? 1 : 0;
    return n;
}

template <size_t N>
constexpr std::array<int, N> SettingsIn(PresetTable table)
{
    std::array<int, N> out{};
    size_t n = 0;
    for (int i = 0; i < kPhysicsSettingCount; ++i)
        if (kPhysicsSettings[i].preset == table)
            out[n++] = i;
    return out;
}

}  // namespace physics_settings_detail

// Every member of a preset table has a value in each of its rows.
static_assert(physics_settings_detail::CountIn(kPhysicsPreset) == kPhysicsPresetValueCount);
static_assert(physics_settings_detail::CountIn(kForcesPreset) == kForcesPresetValueCount);

// The settings a preset row's values belong to, in the row's order.
inline constexpr std::array<int, kPhysicsPresetValueCount> kPhysicsPresetSettings =
    physics_settings_detail::SettingsIn<kPhysicsPresetValueCount>(kPhysicsPreset);
inline constexpr std::array<int, kForcesPresetValueCount> kForcesPresetSettings =
    physics_settings_detail::SettingsIn<kForcesPresetValueCount>(kForcesPreset);

// What `sliderOf` gives for each of `settings`, in order: the sliders of a
// preset row's values in either plug-in.
template <size_t N, class SliderOf>
constexpr std::array<int, N> SlidersOfSettings(const std::array<int, N>& settings, SliderOf sliderOf)
{
    std::array<int, N> sliders{};
    for (size_t k = 0; k < N; ++k)
        sliders[k] = sliderOf(settings[k]);
    return sliders;
}

// The physics presets hold the nine physics values, in their order.
static_assert(kPhysicsPresetValueCount == kPhysicsValueCount && kPhysicsPresetSettings.front() == 0 &&
              kPhysicsPresetSettings.back() == kPhysicsValueCount - 1);

// The setting shown by the main effect's parameter `index`, or by Global
// Controls row `row`; -1 for none.
constexpr int SettingOfParam(int index)
{
    for (int i = 0; i < kPhysicsSettingCount; ++i)
        if (kPhysicsSettings[i].paramIndex == index)
            return i;
    return -1;
}

constexpr int SettingOfGlobalRow(int row)
{
    for (int i = 0; i < kPhysicsSettingCount; ++i)
        if (kPhysicsSettings[i].globalRow == row)
            return i;
    return -1;
}

// The preset table whose rows hold `setting`; kNoPreset for -1.
constexpr PresetTable PresetOfSetting(int setting)
{
    return setting >= 0 && setting < kPhysicsSettingCount ? kPhysicsSettings[setting].preset : kNoPreset;
}

}  // namespace zub

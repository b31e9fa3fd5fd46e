// presets.h: the constant tables both plug-ins and the rig editor share.
//
//   kGlobalParamTable   the 45 Global Controls rows. The main effect mirrors
//                       each in a hidden "G <name>" parameter; the Global
//                       Controls effect builds its parameters from them; the
//                       link expressions read the Global Controls effect's
//                       parameters by these names, so the names are the
//                       contract between the two plug-ins. Never rename.
//   kDynamicsPresets    Custom, Cloth, Hair, Wet Hair, Chains, Wire.
//   kForcesPresets      Custom, Wind, Gentle Breeze, Underwater, Chain.
//
// Row 0 of each preset table is "Custom": it carries no values and is never
// matched or applied. FindPhysicsPreset and FindForcesPreset tell which row a
// set of settings matches.
#pragma once

#include "base/types.h"

#include <cstdint>

namespace zub {

enum GlobalRowKind : int32_t {
    kRowSlider = 0,
    kRowPopup = 1,     // values are the item numbers from 1
    kRowCheckbox = 2,  // 0 or 1
};

inline constexpr int32_t kDisplayPercent = 1;

struct GlobalParamRow {
    const char* name;
    int32_t kind;  // GlobalRowKind
    double validMin, validMax;
    double sliderMin, sliderMax;
    double defaultValue;
    int32_t precision;     // decimal places shown
    int32_t displayFlags;  // kDisplayPercent or 0
    // The range the merged setting of a value row is held to; 0..0 for the
    // offset rows, which are not held by themselves.
    double clampMin, clampMax;
    int32_t baseRow;  // for an offset row, the row it offsets; else -1
};

inline constexpr int kGlobalRowCount = 45;

// Rows with a meaning of their own elsewhere.
inline constexpr int kRowPhysicsMix = 0;
inline constexpr int kRowOffsetMode = 1;
inline constexpr int kRowLoop = 2;
inline constexpr int kRowLoopStart = 3;
inline constexpr int kRowLoopDuration = 4;
inline constexpr int kRowReactionDelay = 19;
inline constexpr int kRowWaveTimingOffset = 29;
inline constexpr int kRowRandomSeed = 42;
inline constexpr int kRowRandomSeedOffset = 43;
inline constexpr int kRowMode = 44;  // 1 Replace, 2 Adjust

extern const GlobalParamRow kGlobalParamTable[kGlobalRowCount];

// The values of a preset row are those of the settings the catalogue
// (common/physics_settings.h) puts in its table, in the catalogue's order:
// Inertia, Strength, Damping, Mass, Stretch, Tip Falloff, Max Bend, Gravity X,
// Gravity Y; and Wind X, Wind Y, Turbulence, Wave Amplitude, Wave Frequency,
// Wave Delay, Wave Falloff, Wave Offset.
inline constexpr int kPhysicsPresetValueCount = 9;
inline constexpr int kForcesPresetValueCount = 8;

struct DynamicsPreset {
    const char* name;
    const char* description;
    double values[kPhysicsPresetValueCount];
};

struct ForcesPreset {
    const char* name;
    const char* description;
    double values[kForcesPresetValueCount];
};

inline constexpr int kDynamicsPresetCount = 6;
inline constexpr int kForcesPresetCount = 5;

extern const DynamicsPreset kDynamicsPresets[kDynamicsPresetCount];
extern const ForcesPreset kForcesPresets[kForcesPresetCount];

// Settings match a row when every compared value lies within this of it.
inline constexpr double kPresetTolerance = 1e-6;

// The first of physics rows 1 to 5 whose seven dynamics values and Gravity Y
// match, with Gravity X at 0; 0 when none.
int FindPhysicsPreset(const Dynamics& dynamics);

// 0 unless Wind X, Wind Y and Turbulence are 0; then the first of forces
// rows 1 to 4 whose five wave values match; 0 when none.
int FindForcesPreset(const Dynamics& dynamics);

}  // namespace zub

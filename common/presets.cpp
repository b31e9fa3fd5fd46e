/*
 * Defines the shared parameter and preset tables and matches a Dynamics against the preset rows.
 * Each preset row lists its values in the order of a settings list from the catalogue,
 * kPhysicsPresetSettings or kForcesPresetSettings. HoldsRow maps each position through that list
 * to a Dynamics member pointer and compares the member with the row's value within
 * kPresetTolerance. The two Find functions walk the rows from 1, skipping Custom, and return the
 * first row that holds, or 0.
 */
#include "common/presets.h"

#include "common/physics_settings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zub {

namespace {

// The clamp range of Wave Timing Offset, wide enough that the table itself never limits that
// merged value.
constexpr double kBig = 1000000000.0;

// The bound is inclusive: a difference of 0.9e-6 matches and 1.1e-6 does not. A NaN makes the
// comparison false, so a NaN setting matches no row.
bool Near(double a, double b) { return std::fabs(a - b) <= kPresetTolerance; }

// Whether each of a preset table's settings lies near the row's value, or
// near 0 for those in `atZero`.
template <size_t N>
bool HoldsRow(const Dynamics& d, const std::array<int, N>& settings, const double (&values)[N],
              std::initializer_list<int> atZero)
{
    // Both `settings` and `values` deduce N, so a settings list and a row of different lengths
    // fail to compile instead of reading past either array.
    for (size_t k = 0; k < N; ++k) {
        // A setting in `atZero` is compared with 0 whatever the row holds at that position.
        const bool zero = std::find(atZero.begin(), atZero.end(), settings[k]) != atZero.end();
        // settings[k] indexes the catalogue, whose member pointer selects the field of `d` that
        // values[k] belongs to.
        if (!Near(d.*kPhysicsSettings[settings[k]].member, zero ? 0.0 : values[k]))
            return false;
    }
    return true;
}

}  // namespace

// Row 29's clamp column (plus or minus 1e9) is not what holds the merged
// value: the merge holds Wave Timing Offset to -100..100 frames itself.
const GlobalParamRow kGlobalParamTable[kGlobalRowCount] = {
    // name                         kind valid          slider        default prec disp clamp           base
    {"Physics Mix",                  0, 0, 100,        0, 100,       100,  1, 1, 0, 100,        -1},
    {"Offset Mode",                  1, 1, 2,          1, 2,         1,    0, 0, 1, 2,          -1},
    {"Loop",                         2, 0, 1,          0, 1,         0,    0, 0, 0, 1,          -1},
    {"Loop Start (seconds)",         0, 0, 3600,       0, 10,        0,    2, 0, 0, 3600,       -1},
    {"Loop Duration (seconds)",      0, 0.05, 120,     0.5, 10,      2,    2, 0, 0.05, 120,     -1},
    {"Inertia",                      0, 0, 100,        0, 100,       85,   1, 0, 0, 100,        -1},
    {"Inertia Offset",               0, -100, 100,     -10, 10,      0,    2, 0, 0, 0,          5},
    {"Strength",                     0, 0, 100,        0, 100,       20,   1, 0, 0, 100,        -1},
    {"Strength Offset",              0, -100, 100,     -10, 10,      0,    2, 0, 0, 0,          7},
    {"Damping",                      0, 0, 100,        0, 100,       15,   1, 0, 0, 100,        -1},
    {"Damping Offset",               0, -100, 100,     -10, 10,      0,    2, 0, 0, 0,          9},
    {"Mass",                         0, 0.05, 50,      0.1, 10,      1,    2, 0, 0.05, 50,      -1},
    {"Mass Offset",                  0, -50, 50,       -1, 1,        0,    3, 0, 0, 0,          11},
    {"Stretch",                      0, 0, 100,        0, 100,       0,    1, 0, 0, 100,        -1},
    {"Stretch Offset",               0, -100, 100,     -10, 10,      0,    2, 0, 0, 0,          13},
    {"Tip Falloff",                  0, 0, 100,        0, 100,       25,   1, 0, 0, 100,        -1},
    {"Tip Falloff Offset",           0, -100, 100,     -10, 10,      0,    2, 0, 0, 0,          15},
    {"Max Bend",                     0, 0, 180,        0, 180,       65,   1, 0, 0, 180,        -1},
    {"Max Bend Offset",              0, -180, 180,     -20, 20,      0,    2, 0, 0, 0,          17},
    {"Reaction Delay (frames)",      0, 0, 100,        0, 5,         0,    2, 0, 0, 100,        -1},
    {"Wave Amplitude",               0, 0, 180,        0, 90,        0,    1, 0, 0, 180,        -1},
    {"Wave Amplitude Offset",        0, -180, 180,     -20, 20,      0,    2, 0, 0, 0,          20},
    {"Wave Frequency",               0, 0, 20,         0, 4,         1,    2, 0, 0, 20,         -1},
    {"Wave Frequency Offset",        0, -20, 20,       -0.5, 0.5,    0,    3, 0, 0, 0,          22},
    {"Wave Delay",                   0, 0, 10,         0, 3,         0.5,  2, 0, 0, 10,         -1},
    {"Wave Delay Offset",            0, -10, 10,       -0.5, 0.5,    0,    3, 0, 0, 0,          24},
    {"Wave Falloff",                 0, -100, 100,     -100, 100,    60,   1, 0, -100, 100,     -1},
    {"Wave Falloff Offset",          0, -200, 200,     -20, 20,      0,    2, 0, 0, 0,          26},
    {"Wave Offset",                  0, 0, 100,        0, 100,       30,   1, 0, 0, 100,        -1},
    {"Wave Timing Offset (frames)",  0, -100, 100,     -10, 10,      0,    2, 0, -kBig, kBig,   -1},
    {"Gravity X",                    0, -1000, 1000,   -100, 100,    0,    1, 0, -1000, 1000,   -1},
    {"Gravity Y",                    0, -1000, 1000,   -100, 100,    0,    1, 0, -1000, 1000,   -1},
    {"Wind X",                       0, -1000, 1000,   -100, 100,    0,    1, 0, -1000, 1000,   -1},
    {"Wind X Offset",                0, -1000, 1000,   -20, 20,      0,    2, 0, 0, 0,          32},
    {"Wind Y",                       0, -1000, 1000,   -100, 100,    0,    1, 0, -1000, 1000,   -1},
    {"Wind Y Offset",                0, -1000, 1000,   -20, 20,      0,    2, 0, 0, 0,          34},
    {"Turbulence",                   0, 0, 1000,       0, 100,       0,    1, 0, 0, 1000,       -1},
    {"Turbulence Offset",            0, -1000, 1000,   -20, 20,      0,    2, 0, 0, 0,          36},
    {"Turbulence Size",              0, 1, 10000,      10, 2000,     200,  0, 0, 1, 10000,      -1},
    {"Turbulence Size Offset",       0, -10000, 10000, -100, 100,    0,    1, 0, 0, 0,          38},
    {"Turbulence Speed",             0, -100, 100,     0, 10,        1,    2, 0, -100, 100,     -1},
    {"Turbulence Speed Offset",      0, -100, 100,     -1, 1,        0,    3, 0, 0, 0,          40},
    {"Random Seed",                  0, 0, 100000,     0, 1000,      1,    0, 0, 0, 100000,     -1},
    {"Random Seed Offset",           0, -1000, 1000,   0, 10,        1,    0, 0, 0, 0,          42},
    {"Mode",                         1, 1, 2,          1, 2,         1,    0, 0, 1, 2,          -1},
};

// Nine values a row, in the physics settings order; row 0 is all zeros and is never compared,
// because both lookups start at row 1.
const DynamicsPreset kDynamicsPresets[kDynamicsPresetCount] = {
    // name, description, Inertia, Strength, Damping, Mass, Stretch, Tip Falloff, Max Bend, Gravity X, Gravity Y
    {"Custom", "Your own Dynamics settings", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Cloth", "Soft and heavy: drapes, folds, settles without bouncing", {90, 7, 34, 1.6, 6, 40, 110, 0, 14}},
    {"Hair", "Light and lively: trails, swings past and settles", {85, 15, 16, 0.8, 0, 45, 80, 0, 8}},
    {"Wet Hair", "Heavy and clumped: hangs, swings little, stops fast", {80, 24, 50, 1.8, 0, 30, 55, 0, 30}},
    {"Chains", "Heavy links: hang straight down and swing long", {95, 2.5, 6, 4, 0, 10, 130, 0, 32}},
    {"Wire", "Stiff and springy: snaps back and vibrates", {92, 40, 3, 1, 0, 0, 45, 0, 1}},
};

// Eight values a row; the first three, Wind X, Wind Y and Turbulence, are 0 in every row and are
// compared with 0 anyway.
const ForcesPreset kForcesPresets[kForcesPresetCount] = {
    // name, description, Wind X, Wind Y, Turbulence, Wave Amplitude, Frequency, Delay, Falloff, Offset
    {"Custom", "Your own Forces settings", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"Wind", "Strands ripple in a steady wind, the waves running from the root to the tip",
     {0, 0, 0, 38, 1.1, 0.55, 60, 35}},
    {"Gentle Breeze", "A slow, light sway", {0, 0, 0, 14, 0.45, 0.7, 70, 50}},
    {"Underwater", "Long, slow undulation, like seaweed in a current", {0, 0, 0, 34, 0.28, 1.6, 30, 60}},
    {"Chain", "A hanging chain swinging from its root, like a pendulum", {0, 0, 0, 18, 0.5, 0.06, -70, 20}},
};

// Gravity X takes no part in a physics preset: the settings match only with
// it at 0, whatever the row holds.
int FindPhysicsPreset(const Dynamics& d)
{
    // Starts at 1 so Custom is never matched; the first row that holds wins, so two identical rows
    // would always report the lower one.
    for (int row = 1; row < kDynamicsPresetCount; ++row)
        if (HoldsRow(d, kPhysicsPresetSettings, kDynamicsPresets[row].values, {kSettingGravityX}))
            return row;
    // 0, Custom, also stands for settings that match no preset.
    return 0;
}

// Likewise wind and turbulence for a forces preset: its rows are waves.
int FindForcesPreset(const Dynamics& d)
{
    // The three wind and turbulence settings must be 0, so any wind or turbulence rules out every
    // row.
    for (int row = 1; row < kForcesPresetCount; ++row)
        if (HoldsRow(d, kForcesPresetSettings, kForcesPresets[row].values,
                     {kSettingWindX, kSettingWindY, kSettingTurbulence}))
            return row;
    return 0;
}

}  // namespace zub

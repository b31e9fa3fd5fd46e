/*
 * Pins the published contents of the Global Controls table and both preset tables value by value,
 * and checks the two lookups against rows built back from the tables. The row helpers write a
 * table row's values into a Dynamics through the same catalogue member pointers the lookups read,
 * so each lookup should return the row it was built from. Further cases move one setting slightly,
 * past the tolerance, to NaN, or change a setting outside the compared list, to show which changes
 * break a match and which do not.
 */
#include "common/presets.h"

#include "common/physics_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zub {
namespace {

// The row names are the contract with the Global Controls plug-in and with
// the expressions in saved projects.
TEST(GlobalParamTable, RowNamesKindsAndBaseRows)
{
    // An independent copy of the names, so renaming a table row fails here.
    const char* names[kGlobalRowCount] = {
        "Physics Mix", "Offset Mode", "Loop", "Loop Start (seconds)", "Loop Duration (seconds)", "Inertia",
        "Inertia Offset", "Strength", "Strength Offset", "Damping", "Damping Offset", "Mass", "Mass Offset",
        "Stretch", "Stretch Offset", "Tip Falloff", "Tip Falloff Offset", "Max Bend", "Max Bend Offset",
        "Reaction Delay (frames)", "Wave Amplitude", "Wave Amplitude Offset", "Wave Frequency",
        "Wave Frequency Offset", "Wave Delay", "Wave Delay Offset", "Wave Falloff", "Wave Falloff Offset",
        "Wave Offset", "Wave Timing Offset (frames)", "Gravity X", "Gravity Y", "Wind X", "Wind X Offset", "Wind Y",
        "Wind Y Offset", "Turbulence", "Turbulence Offset", "Turbulence Size", "Turbulence Size Offset",
        "Turbulence Speed", "Turbulence Speed Offset", "Random Seed", "Random Seed Offset", "Mode",
    };
    for (int r = 0; r < kGlobalRowCount; ++r) {
        const GlobalParamRow& row = kGlobalParamTable[r];
        SCOPED_TRACE(r);
        EXPECT_STREQ(row.name, names[r]);
        // Every name must fit in 31 characters.
        EXPECT_LE(std::string(row.name).size(), 31u);
        // Rows 1 and 44 are popups, row 2 the checkbox and every other row a slider.
        const int expectedKind = (r == 1 || r == 44) ? kRowPopup : r == 2 ? kRowCheckbox : kRowSlider;
        EXPECT_EQ(row.kind, expectedKind);
        // Only Physics Mix shows as a percent.
        EXPECT_EQ(row.displayFlags, r == 0 ? kDisplayPercent : 0);
        // The default lies within the valid range, and so does the slider range.
        EXPECT_LE(row.validMin, row.defaultValue);
        EXPECT_GE(row.validMax, row.defaultValue);
        EXPECT_LE(row.validMin, row.sliderMin);
        EXPECT_GE(row.validMax, row.sliderMax);
        const std::string name = row.name;
        // A name ending in " Offset" marks an offset row, except "Wave Offset", which is a value
        // row of its own.
        const bool offset = name.size() > 7 && name.substr(name.size() - 7) == " Offset" && name != "Wave Offset";
        if (offset) {
            // An offset row follows the row it offsets and is not held itself.
            ASSERT_GE(row.baseRow, 0);
            EXPECT_EQ(row.baseRow, r - 1);
            // The offset row's name must be its base row's name plus " Offset", e.g. "Mass" and
            // "Mass Offset".
            EXPECT_EQ(name, std::string(kGlobalParamTable[row.baseRow].name) + " Offset");
            // Offset rows carry the 0..0 clamp, since they are not held by themselves.
            EXPECT_EQ(row.clampMin, 0.0);
            EXPECT_EQ(row.clampMax, 0.0);
        } else {
            EXPECT_EQ(row.baseRow, -1);
            // Wave Timing Offset is skipped here: its clamp column is plus or minus 1e9, not its
            // valid range of -100 to 100.
            if (r != kRowWaveTimingOffset) {
                EXPECT_EQ(row.clampMin, row.validMin);
                EXPECT_EQ(row.clampMax, row.validMax);
            }
        }
    }
}

// Every value of every row as published: the Global Controls plug-in builds
// its sliders from them and the main effect's mirrors take their defaults.
TEST(GlobalParamTable, EveryRowsValues)
{
    struct Row {
        int kind;
        double validMin, validMax, sliderMin, sliderMax, dflt;
        int precision, display;
        double clampMin, clampMax;
        int base;
    };
    // Written out again column by column, so any change to a value of the table shows up here.
    const Row rows[kGlobalRowCount] = {
        {0, 0, 100, 0, 100, 100, 1, 1, 0, 100, -1},          // Physics Mix
        {1, 1, 2, 1, 2, 1, 0, 0, 1, 2, -1},                  // Offset Mode
        {2, 0, 1, 0, 1, 0, 0, 0, 0, 1, -1},                  // Loop
        {0, 0, 3600, 0, 10, 0, 2, 0, 0, 3600, -1},           // Loop Start (seconds)
        {0, 0.05, 120, 0.5, 10, 2, 2, 0, 0.05, 120, -1},     // Loop Duration (seconds)
        {0, 0, 100, 0, 100, 85, 1, 0, 0, 100, -1},           // Inertia
        {0, -100, 100, -10, 10, 0, 2, 0, 0, 0, 5},           // Inertia Offset
        {0, 0, 100, 0, 100, 20, 1, 0, 0, 100, -1},           // Strength
        {0, -100, 100, -10, 10, 0, 2, 0, 0, 0, 7},           // Strength Offset
        {0, 0, 100, 0, 100, 15, 1, 0, 0, 100, -1},           // Damping
        {0, -100, 100, -10, 10, 0, 2, 0, 0, 0, 9},           // Damping Offset
        {0, 0.05, 50, 0.1, 10, 1, 2, 0, 0.05, 50, -1},       // Mass
        {0, -50, 50, -1, 1, 0, 3, 0, 0, 0, 11},              // Mass Offset
        {0, 0, 100, 0, 100, 0, 1, 0, 0, 100, -1},            // Stretch
        {0, -100, 100, -10, 10, 0, 2, 0, 0, 0, 13},          // Stretch Offset
        {0, 0, 100, 0, 100, 25, 1, 0, 0, 100, -1},           // Tip Falloff
        {0, -100, 100, -10, 10, 0, 2, 0, 0, 0, 15},          // Tip Falloff Offset
        {0, 0, 180, 0, 180, 65, 1, 0, 0, 180, -1},           // Max Bend
        {0, -180, 180, -20, 20, 0, 2, 0, 0, 0, 17},          // Max Bend Offset
        {0, 0, 100, 0, 5, 0, 2, 0, 0, 100, -1},              // Reaction Delay (frames)
        {0, 0, 180, 0, 90, 0, 1, 0, 0, 180, -1},             // Wave Amplitude
        {0, -180, 180, -20, 20, 0, 2, 0, 0, 0, 20},          // Wave Amplitude Offset
        {0, 0, 20, 0, 4, 1, 2, 0, 0, 20, -1},                // Wave Frequency
        {0, -20, 20, -0.5, 0.5, 0, 3, 0, 0, 0, 22},          // Wave Frequency Offset
        {0, 0, 10, 0, 3, 0.5, 2, 0, 0, 10, -1},              // Wave Delay
        {0, -10, 10, -0.5, 0.5, 0, 3, 0, 0, 0, 24},          // Wave Delay Offset
        {0, -100, 100, -100, 100, 60, 1, 0, -100, 100, -1},  // Wave Falloff
        {0, -200, 200, -20, 20, 0, 2, 0, 0, 0, 26},          // Wave Falloff Offset
        {0, 0, 100, 0, 100, 30, 1, 0, 0, 100, -1},           // Wave Offset
        {0, -100, 100, -10, 10, 0, 2, 0, -1e9, 1e9, -1},     // Wave Timing Offset (frames)
        {0, -1000, 1000, -100, 100, 0, 1, 0, -1000, 1000, -1},  // Gravity X
        {0, -1000, 1000, -100, 100, 0, 1, 0, -1000, 1000, -1},  // Gravity Y
        {0, -1000, 1000, -100, 100, 0, 1, 0, -1000, 1000, -1},  // Wind X
        {0, -1000, 1000, -20, 20, 0, 2, 0, 0, 0, 32},        // Wind X Offset
        {0, -1000, 1000, -100, 100, 0, 1, 0, -1000, 1000, -1},  // Wind Y
        {0, -1000, 1000, -20, 20, 0, 2, 0, 0, 0, 34},        // Wind Y Offset
        {0, 0, 1000, 0, 100, 0, 1, 0, 0, 1000, -1},          // Turbulence
        {0, -1000, 1000, -20, 20, 0, 2, 0, 0, 0, 36},        // Turbulence Offset
        {0, 1, 10000, 10, 2000, 200, 0, 0, 1, 10000, -1},    // Turbulence Size
        {0, -10000, 10000, -100, 100, 0, 1, 0, 0, 0, 38},    // Turbulence Size Offset
        {0, -100, 100, 0, 10, 1, 2, 0, -100, 100, -1},       // Turbulence Speed
        {0, -100, 100, -1, 1, 0, 3, 0, 0, 0, 40},            // Turbulence Speed Offset
        {0, 0, 100000, 0, 1000, 1, 0, 0, 0, 100000, -1},     // Random Seed
        {0, -1000, 1000, 0, 10, 1, 0, 0, 0, 0, 42},          // Random Seed Offset
        {1, 1, 2, 1, 2, 1, 0, 0, 1, 2, -1},                  // Mode
    };
    for (int i = 0; i < kGlobalRowCount; ++i) {
        const Row& e = rows[i];
        const GlobalParamRow& r = kGlobalParamTable[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.kind, e.kind);
        // Exact comparison of doubles holds because both tables are built from the same literals.
        EXPECT_EQ(r.validMin, e.validMin);
        EXPECT_EQ(r.validMax, e.validMax);
        EXPECT_EQ(r.sliderMin, e.sliderMin);
        EXPECT_EQ(r.sliderMax, e.sliderMax);
        EXPECT_EQ(r.defaultValue, e.dflt);
        EXPECT_EQ(r.precision, e.precision);
        EXPECT_EQ(r.displayFlags, e.display);
        EXPECT_EQ(r.clampMin, e.clampMin);
        EXPECT_EQ(r.clampMax, e.clampMax);
        EXPECT_EQ(r.baseRow, e.base);
    }
}

// Names, descriptions (the editor shows them) and values of both preset
// tables as published.
TEST(Presets, EveryRowAsPublished)
{
    struct Physics {
        const char* name;
        const char* description;
        double values[9];
    };
    // A separate copy of the physics presets, including Custom's zeros, so any edit to a name,
    // description or value fails this check.
    const Physics physics[kDynamicsPresetCount] = {
        {"Custom", "Your own Dynamics settings", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Cloth", "Soft and heavy: drapes, folds, settles without bouncing", {90, 7, 34, 1.6, 6, 40, 110, 0, 14}},
        {"Hair", "Light and lively: trails, swings past and settles", {85, 15, 16, 0.8, 0, 45, 80, 0, 8}},
        {"Wet Hair", "Heavy and clumped: hangs, swings little, stops fast", {80, 24, 50, 1.8, 0, 30, 55, 0, 30}},
        {"Chains", "Heavy links: hang straight down and swing long", {95, 2.5, 6, 4, 0, 10, 130, 0, 32}},
        {"Wire", "Stiff and springy: snaps back and vibrates", {92, 40, 3, 1, 0, 0, 45, 0, 1}},
    };
    for (int row = 0; row < kDynamicsPresetCount; ++row) {
        const DynamicsPreset& p = kDynamicsPresets[row];
        SCOPED_TRACE(physics[row].name);
        EXPECT_STREQ(p.name, physics[row].name);
        EXPECT_STREQ(p.description, physics[row].description);
        for (int i = 0; i < kPhysicsPresetValueCount; ++i)
            EXPECT_EQ(p.values[i], physics[row].values[i]) << i;
    }

    struct Forces {
        const char* name;
        const char* description;
        double values[8];
    };
    // The forces presets, copied the same way.
    const Forces forces[kForcesPresetCount] = {
        {"Custom", "Your own Forces settings", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"Wind", "Strands ripple in a steady wind, the waves running from the root to the tip",
         {0, 0, 0, 38, 1.1, 0.55, 60, 35}},
        {"Gentle Breeze", "A slow, light sway", {0, 0, 0, 14, 0.45, 0.7, 70, 50}},
        {"Underwater", "Long, slow undulation, like seaweed in a current", {0, 0, 0, 34, 0.28, 1.6, 30, 60}},
        {"Chain", "A hanging chain swinging from its root, like a pendulum", {0, 0, 0, 18, 0.5, 0.06, -70, 20}},
    };
    for (int row = 0; row < kForcesPresetCount; ++row) {
        const ForcesPreset& p = kForcesPresets[row];
        SCOPED_TRACE(forces[row].name);
        EXPECT_STREQ(p.name, forces[row].name);
        EXPECT_STREQ(p.description, forces[row].description);
        for (int i = 0; i < kForcesPresetValueCount; ++i)
            EXPECT_EQ(p.values[i], forces[row].values[i]) << i;
    }
}

// Settings outside the preset list keep the values a default Dynamics gives them.
Dynamics WithPhysics(int row)
{
    // Writes each of the nine values through the catalogue member pointer its position names, the
    // same path FindPhysicsPreset reads.
    Dynamics d;
    for (int k = 0; k < kPhysicsPresetValueCount; ++k)
        d.*kPhysicsSettings[kPhysicsPresetSettings[k]].member = kDynamicsPresets[row].values[k];
    return d;
}

Dynamics WithForces(int row)
{
    Dynamics d;
    // The same for the eight forces values, through kForcesPresetSettings.
    for (int k = 0; k < kForcesPresetValueCount; ++k)
        d.*kPhysicsSettings[kForcesPresetSettings[k]].member = kForcesPresets[row].values[k];
    return d;
}

TEST(Presets, TheRowsTheEditorAndTheForcesTestMotionsRelyOn)
{
    const DynamicsPreset& hair = kDynamicsPresets[2];
    EXPECT_STREQ(hair.name, "Hair");
    // Hair is pinned by position, row 2, because the row is picked by its index, not by its name.
    const double hairValues[9] = {85, 15, 16, 0.8, 0, 45, 80, 0, 8};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(hair.values[i], hairValues[i]) << i;
    const ForcesPreset& wind = kForcesPresets[1];
    const ForcesPreset& under = kForcesPresets[3];
    EXPECT_EQ(std::string(wind.name) + "/" + under.name, "Wind/Underwater");
    // Wave Amplitude, Frequency, Delay, Falloff and Offset.
    const double windWaves[5] = {38, 1.1, 0.55, 60, 35}, underWaves[5] = {34, 0.28, 1.6, 30, 60};
    for (int k = 0; k < 5; ++k) {
        // The offset 3 skips Wind X, Wind Y and Turbulence, so k runs over the five wave values.
        EXPECT_EQ(wind.values[3 + k], windWaves[k]) << k;
        EXPECT_EQ(under.values[3 + k], underWaves[k]) << k;
    }
}

TEST(Presets, FindPhysicsPreset)
{
    // Each row built from the table must find itself.
    for (int row = 1; row < kDynamicsPresetCount; ++row)
        EXPECT_EQ(FindPhysicsPreset(WithPhysics(row)), row);
    // A default Dynamics matches none of rows 1 to 5.
    EXPECT_EQ(FindPhysicsPreset(Dynamics{}), 0);

    Dynamics d = WithPhysics(2);
    // Damping moves from 16 to 16.0000009, a difference of 9e-7, still within 1e-6.
    d.damping += 0.9e-6;
    EXPECT_EQ(FindPhysicsPreset(d), 2) << "within 1e-6";
    // The difference is now 1.1e-6, past the tolerance, so Hair no longer matches.
    d.damping += 0.2e-6;
    EXPECT_EQ(FindPhysicsPreset(d), 0);
    d = WithPhysics(2);
    // Gravity X is compared with 0 whatever the row holds, so any non-zero value rules out every
    // row.
    d.gravityX = 5;
    EXPECT_EQ(FindPhysicsPreset(d), 0);
    d = WithPhysics(2);
    // Wind X is not among the nine physics settings, so it takes no part in the match.
    d.windX = 50;  // forces do not matter
    EXPECT_EQ(FindPhysicsPreset(d), 2);
    // NaN fails every comparison, so no row matches.
    d.mass = std::nan("");
    EXPECT_EQ(FindPhysicsPreset(d), 0);
}

TEST(Presets, FindForcesPreset)
{
    // Each forces row built from the table must find itself.
    for (int row = 1; row < kForcesPresetCount; ++row)
        EXPECT_EQ(FindForcesPreset(WithForces(row)), row);
    Dynamics d = WithForces(1);
    d.windX = 1;
    EXPECT_EQ(FindForcesPreset(d), 0) << "wind rules out every row";
    d = WithForces(4);
    // 2e-6 of turbulence lies beyond the tolerance of 0 that the three zero settings allow.
    d.turbulence = 2e-6;
    EXPECT_EQ(FindForcesPreset(d), 0);
    d = WithForces(4);
    // Chain's falloff is -70; a 1-unit change is far outside the tolerance.
    d.waveFalloff = -69;
    EXPECT_EQ(FindForcesPreset(d), 0);
    d = WithForces(3);
    // Gravity Y is not among the forces settings, so Underwater, row 3, still matches.
    d.gravityY = 30;  // physics do not matter
    EXPECT_EQ(FindForcesPreset(d), 3);
}

}  // namespace
}  // namespace zub

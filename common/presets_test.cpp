#include "common/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zub {
namespace {

// The row names are the contract with the Global Controls plug-in and with
// the expressions in saved projects.
TEST(GlobalParamTable, RowNamesKindsAndBaseRows)
{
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
        EXPECT_LE(std::string(row.name).size(), 31u);
        const int expectedKind = (r == 1 || r == 44) ? kRowPopup : r == 2 ? kRowCheckbox : kRowSlider;
        EXPECT_EQ(row.kind, expectedKind);
        EXPECT_EQ(row.displayFlags, r == 0 ? kDisplayPercent : 0);
        EXPECT_LE(row.validMin, row.defaultValue);
        EXPECT_GE(row.validMax, row.defaultValue);
        EXPECT_LE(row.validMin, row.sliderMin);
        EXPECT_GE(row.validMax, row.sliderMax);
        const std::string name = row.name;
        const bool offset = name.size() > 7 && name.substr(name.size() - 7) == " Offset" && name != "Wave Offset";
        if (offset) {
            // An offset row follows the row it offsets and is not held itself.
            ASSERT_GE(row.baseRow, 0);
            EXPECT_EQ(row.baseRow, r - 1);
            EXPECT_EQ(name, std::string(kGlobalParamTable[row.baseRow].name) + " Offset");
            EXPECT_EQ(row.clampMin, 0.0);
            EXPECT_EQ(row.clampMax, 0.0);
        } else {
            EXPECT_EQ(row.baseRow, -1);
            if (r != kRowWaveTimingOffset) {
                EXPECT_EQ(row.clampMin, row.validMin);
                EXPECT_EQ(row.clampMax, row.validMax);
            }
        }
    }
}

TEST(GlobalParamTable, RowsWithValuesOfTheirOwn)
{
    struct Row {
        int row;
        double validMin, validMax, sliderMin, sliderMax, dflt;
        int precision;
        double clampMin, clampMax;
    };
    const Row rows[] = {
        {0, 0, 100, 0, 100, 100, 1, 0, 100},
        {4, 0.05, 120, 0.5, 10, 2, 2, 0.05, 120},
        {11, 0.05, 50, 0.1, 10, 1, 2, 0.05, 50},
        {12, -50, 50, -1, 1, 0, 3, 0, 0},
        {19, 0, 100, 0, 5, 0, 2, 0, 100},
        {23, -20, 20, -0.5, 0.5, 0, 3, 0, 0},
        {24, 0, 10, 0, 3, 0.5, 2, 0, 10},
        {27, -200, 200, -20, 20, 0, 2, 0, 0},
        {29, -100, 100, -10, 10, 0, 2, -1e9, 1e9},
        {38, 1, 10000, 10, 2000, 200, 0, 1, 10000},
        {39, -10000, 10000, -100, 100, 0, 1, 0, 0},
        {40, -100, 100, 0, 10, 1, 2, -100, 100},
        {43, -1000, 1000, 0, 10, 1, 0, 0, 0},
        {44, 1, 2, 1, 2, 1, 0, 1, 2},
    };
    for (const Row& e : rows) {
        const GlobalParamRow& r = kGlobalParamTable[e.row];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.validMin, e.validMin);
        EXPECT_EQ(r.validMax, e.validMax);
        EXPECT_EQ(r.sliderMin, e.sliderMin);
        EXPECT_EQ(r.sliderMax, e.sliderMax);
        EXPECT_EQ(r.defaultValue, e.dflt);
        EXPECT_EQ(r.precision, e.precision);
        EXPECT_EQ(r.clampMin, e.clampMin);
        EXPECT_EQ(r.clampMax, e.clampMax);
    }
}

Dynamics WithPhysics(int row)
{
    const DynamicsPreset& p = kDynamicsPresets[row];
    Dynamics d;
    d.inertia = p.inertia;
    d.strength = p.strength;
    d.damping = p.damping;
    d.mass = p.mass;
    d.stretch = p.stretch;
    d.tipFalloff = p.tipFalloff;
    d.maxBend = p.maxBend;
    d.gravityX = p.gravityX;
    d.gravityY = p.gravityY;
    return d;
}

Dynamics WithForces(int row)
{
    const ForcesPreset& p = kForcesPresets[row];
    Dynamics d;
    d.windX = p.windX;
    d.windY = p.windY;
    d.turbulence = p.turbulence;
    d.waveAmplitude = p.waveAmplitude;
    d.waveFrequency = p.waveFrequency;
    d.waveDelay = p.waveDelay;
    d.waveFalloff = p.waveFalloff;
    d.waveOffset = p.waveOffset;
    return d;
}

TEST(Presets, TheRowsTheEditorAndTheForcesTestMotionsRelyOn)
{
    const DynamicsPreset& hair = kDynamicsPresets[2];
    EXPECT_STREQ(hair.name, "Hair");
    const double hairValues[9] = {85, 15, 16, 0.8, 0, 45, 80, 0, 8};
    const double got[9] = {hair.inertia, hair.strength,   hair.damping,  hair.mass,    hair.stretch,
                           hair.tipFalloff, hair.maxBend, hair.gravityX, hair.gravityY};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(got[i], hairValues[i]) << i;
    const ForcesPreset& wind = kForcesPresets[1];
    const ForcesPreset& under = kForcesPresets[3];
    EXPECT_EQ(std::string(wind.name) + "/" + under.name, "Wind/Underwater");
    EXPECT_EQ(wind.waveAmplitude, 38);
    EXPECT_EQ(wind.waveFrequency, 1.1);
    EXPECT_EQ(wind.waveDelay, 0.55);
    EXPECT_EQ(wind.waveFalloff, 60);
    EXPECT_EQ(wind.waveOffset, 35);
    EXPECT_EQ(under.waveAmplitude, 34);
    EXPECT_EQ(under.waveFrequency, 0.28);
    EXPECT_EQ(under.waveDelay, 1.6);
    EXPECT_EQ(under.waveFalloff, 30);
    EXPECT_EQ(under.waveOffset, 60);
}

TEST(Presets, FindPhysicsPreset)
{
    for (int row = 1; row < kDynamicsPresetCount; ++row)
        EXPECT_EQ(FindPhysicsPreset(WithPhysics(row)), row);
    EXPECT_EQ(FindPhysicsPreset(Dynamics{}), 0);

    Dynamics d = WithPhysics(2);
    d.damping += 0.9e-6;
    EXPECT_EQ(FindPhysicsPreset(d), 2) << "within 1e-6";
    d.damping += 0.2e-6;
    EXPECT_EQ(FindPhysicsPreset(d), 0);
    d = WithPhysics(2);
    d.gravityX = 5;
    EXPECT_EQ(FindPhysicsPreset(d), 0);
    d = WithPhysics(2);
    d.windX = 50;  // forces do not matter
    EXPECT_EQ(FindPhysicsPreset(d), 2);
    d.mass = std::nan("");
    EXPECT_EQ(FindPhysicsPreset(d), 0);
}

TEST(Presets, FindForcesPreset)
{
    for (int row = 1; row < kForcesPresetCount; ++row)
        EXPECT_EQ(FindForcesPreset(WithForces(row)), row);
    Dynamics d = WithForces(1);
    d.windX = 1;
    EXPECT_EQ(FindForcesPreset(d), 0) << "wind rules out every row";
    d = WithForces(4);
    d.turbulence = 2e-6;
    EXPECT_EQ(FindForcesPreset(d), 0);
    d = WithForces(4);
    d.waveFalloff = -69;
    EXPECT_EQ(FindForcesPreset(d), 0);
    d = WithForces(3);
    d.gravityY = 30;  // physics do not matter
    EXPECT_EQ(FindForcesPreset(d), 3);
}

}  // namespace
}  // namespace zub

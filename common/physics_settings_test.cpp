#include "common/physics_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zub {
namespace {

// Where a member sits in the record, for comparing places.
ptrdiff_t PlaceOf(double Dynamics::*member)
{
    static const Dynamics d;
    return reinterpret_cast<const char*>(&(d.*member)) - reinterpret_cast<const char*>(&d);
}

// Every double the user sets, once each, in the record's order: everything
// before the wave time shift, which no parameter carries.
TEST(PhysicsSettings, CoverTheRecordInItsOrder)
{
    EXPECT_EQ(kPhysicsSettings[0].member, &Dynamics::inertia);
    EXPECT_EQ(kPhysicsSettings[kPhysicsSettingCount - 1].member, &Dynamics::waveOffset);
    for (int i = 1; i < kPhysicsSettingCount; ++i)
        EXPECT_LT(PlaceOf(kPhysicsSettings[i - 1].member), PlaceOf(kPhysicsSettings[i].member)) << i;
    const ptrdiff_t doubles = (PlaceOf(&Dynamics::waveTimeShift) - PlaceOf(&Dynamics::inertia)) / sizeof(double);
    const ptrdiff_t ints = 2 * sizeof(int32_t) / sizeof(double);  // Random Seed and Quality
    EXPECT_EQ(doubles - ints, kPhysicsSettingCount);
}

// base/ sits below common/, so the record states its defaults itself.
TEST(PhysicsSettings, RecordDefaultsAreTheRows)
{
    const Dynamics d;
    for (const PhysicsSetting& s : kPhysicsSettings)
        EXPECT_EQ(d.*s.member, kGlobalParamTable[s.globalRow].defaultValue) << kGlobalParamTable[s.globalRow].name;
}

// The offset row is the one the table says offsets the setting's row; the
// merge and its inverse rely on it.
TEST(PhysicsSettings, OffsetRowsAreTheTables)
{
    for (const PhysicsSetting& s : kPhysicsSettings) {
        SCOPED_TRACE(kGlobalParamTable[s.globalRow].name);
        EXPECT_EQ(kGlobalParamTable[s.globalRow].baseRow, -1);
        int offsetRow = -1;
        for (int row = 0; row < kGlobalRowCount; ++row)
            if (kGlobalParamTable[row].baseRow == s.globalRow)
                offsetRow = row;
        EXPECT_EQ(s.offsetRow, offsetRow);
    }
}

TEST(PhysicsSettings, PresetRowsHoldTheirSettingsInOrder)
{
    double Dynamics::*const physics[kPhysicsPresetValueCount] = {
        &Dynamics::inertia, &Dynamics::strength, &Dynamics::damping,  &Dynamics::mass,    &Dynamics::stretch,
        &Dynamics::tipFalloff, &Dynamics::maxBend, &Dynamics::gravityX, &Dynamics::gravityY};
    double Dynamics::*const forces[kForcesPresetValueCount] = {
        &Dynamics::windX,         &Dynamics::windY,     &Dynamics::turbulence,  &Dynamics::waveAmplitude,
        &Dynamics::waveFrequency, &Dynamics::waveDelay, &Dynamics::waveFalloff, &Dynamics::waveOffset};
    for (int k = 0; k < kPhysicsPresetValueCount; ++k)
        EXPECT_EQ(kPhysicsSettings[kPhysicsPresetSettings[k]].member, physics[k]) << k;
    for (int k = 0; k < kForcesPresetValueCount; ++k)
        EXPECT_EQ(kPhysicsSettings[kForcesPresetSettings[k]].member, forces[k]) << k;
}

TEST(PhysicsSettings, Lookups)
{
    EXPECT_EQ(SettingOfParam(16), kSettingMass);
    EXPECT_EQ(SettingOfParam(27), kSettingWaveOffset);
    EXPECT_EQ(SettingOfParam(35), -1) << "Random Seed is no double";
    EXPECT_EQ(SettingOfGlobalRow(38), kSettingTurbulenceSize);
    EXPECT_EQ(SettingOfGlobalRow(39), -1) << "an offset row";
    for (int i = 0; i < kPhysicsSettingCount; ++i) {
        EXPECT_EQ(SettingOfParam(kPhysicsSettings[i].paramIndex), i);
        EXPECT_EQ(SettingOfGlobalRow(kPhysicsSettings[i].globalRow), i);
    }
}

}  // namespace
}  // namespace zub

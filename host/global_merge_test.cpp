/*
 * Checks the Global Controls merge against hand-worked cases. Every case starts from all rows at
 * their defaults and one layer whose own values sit away from every default. A table covers
 * Replace and Adjust modes, loop, mix, offsets, delay and seed. Separate tests pin the Random
 * factor's range, its inputs and its exact hash values. They also check that AdjustedOwnValue
 * undoes the Adjust merge.
 */
#include "host/global_merge.h"

#include "common/physics_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace zub {
namespace {

// Stands for a missing or non-finite Global Controls value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Values = double[kGlobalRowCount];

// Every case starts from the row defaults, so each one only changes what it is testing.
void Defaults(Values& v)
{
    for (int row = 0; row < kGlobalRowCount; ++row)
        v[row] = kGlobalParamTable[row].defaultValue;
}

// A layer whose own settings differ from every default, some out of range.
MergedSettings OwnSettings()
{
    MergedSettings own;
    Dynamics& d = own.dynamics;
    d.inertia = 150;
    d.strength = 33;
    d.damping = 44;
    d.mass = 0.01;
    d.stretch = 5;
    d.tipFalloff = 12;
    d.maxBend = 200;
    d.gravityX = -4;
    d.gravityY = 2000;
    d.windX = 3;
    d.windY = -3;
    d.turbulence = 7;
    d.turbulenceSize = 0.5;
    d.turbulenceSpeed = 2;
    d.randomSeed = 7;
    // Quality is never taken from the Global Controls, so it must come through unchanged.
    d.quality = 3;
    d.waveAmplitude = 10;
    d.waveFrequency = 2;
    d.waveDelay = 0.25;
    d.waveFalloff = -20;
    d.waveOffset = 40;
    // The merge recomputes the wave time shift, so this 9 never survives.
    d.waveTimeShift = 9;
    own.mix = 0.5;
    own.loop = true;
    own.loopStart = 5;
    own.loopDuration = 3;
    return own;
}

// The own settings held to the merge's ranges.
MergedSettings OwnClamped()
{
    MergedSettings m = OwnSettings();
    m.dynamics.inertia = 100;
    m.dynamics.mass = 0.05;
    m.dynamics.maxBend = 180;
    m.dynamics.gravityY = 1000;
    m.dynamics.turbulenceSize = 1;
    // The merge resets this value, and the default Wave Timing Offset adds nothing back.
    m.dynamics.waveTimeShift = 0;
    return m;
}

// What Replace mode gives when every row is at its default. The test expects a default-constructed
// Dynamics to hold the row defaults.
MergedSettings RowDefaults()
{
    MergedSettings m;
    m.dynamics.quality = 3;  // always the layer's own
    m.mix = 1;
    m.loop = false;
    m.loopStart = 0;
    m.loopDuration = 2;
    return m;
}

// Mix and delay are the results of arithmetic, so they are compared to within rounding.
void ExpectSame(const MergedSettings& got, const MergedSettings& want, const char* what)
{
    EXPECT_EQ(got.dynamics, want.dynamics) << what;
    EXPECT_DOUBLE_EQ(got.mix, want.mix) << what;
    EXPECT_EQ(got.loop, want.loop) << what;
    EXPECT_EQ(got.loopStart, want.loopStart) << what;
    EXPECT_EQ(got.loopDuration, want.loopDuration) << what;
    EXPECT_DOUBLE_EQ(got.reactionDelay, want.reactionDelay) << what;
}

TEST(MergeGlobalControls, Table)
{
    const struct {
        const char* what;
        std::function<void(Values&)> values;
        int32_t rank;
        double frameDuration;
        std::function<MergedSettings()> want;
    } rows[] = {
        {"Replace with defaults gives the row defaults and seed 1 + rank", [](Values&) {}, 2, 1 / 25.0,
         [] {
             MergedSettings m = RowDefaults();
             // The default seed 1, plus a seed offset of 1 times rank 2.
             m.dynamics.randomSeed = 3;
             return m;
         }},
        {"Adjust with defaults keeps the layer's own values, clamped, seed own + rank",
         [](Values& v) { v[kRowMode] = 2; }, 2, 1 / 25.0,
         [] {
             MergedSettings m = OwnClamped();
             // Own seed 7, plus a global seed shift of 0, plus 1 × rank 2.
             m.dynamics.randomSeed = 9;
             return m;
         }},
        {"Mode 1.6 is Adjust", [](Values& v) { v[kRowMode] = 1.6; }, 0, 1 / 25.0, [] { return OwnClamped(); }},
        {"Mode NaN is Replace", [](Values& v) { v[kRowMode] = kNaN; }, 0, 1 / 25.0, [] { return RowDefaults(); }},
        {"Adjust moves own values by the distance from the defaults",
         [](Values& v) {
             v[kRowMode] = 2;
             v[kRowPhysicsMix] = 80;
             v[5] = 80;            // Inertia: -5
             v[7] = 25;            // Strength: +5
             v[9] = 20;            // Damping: +5
             v[kRowRandomSeed] = 4;  // seed: +3
         },
         0, 1 / 25.0,
         [] {
             MergedSettings m = OwnClamped();
             // 0.5 × 100 + (80 - 100) = 30 percent.
             m.mix = 0.3;
             m.dynamics.inertia = 100;  // 150 - 5, clamped
             m.dynamics.strength = 38;
             m.dynamics.damping = 49;
             // 7 + (4 - 1), with no seed offset at rank 0.
             m.dynamics.randomSeed = 10;
             return m;
         }},
        {"Adjust adds the offsets to the layer's own values too",
         [](Values& v) {
             v[kRowMode] = 2;
             v[8] = 5;    // Strength Offset
             v[33] = -1;  // Wind X Offset
         },
         2, 1 / 25.0,
         [] {
             MergedSettings m = OwnClamped();
             // Own Strength 33 + 5 × rank 2 = 43, and own Wind X 3 + (-1) × 2 = 1.
             m.dynamics.strength = 43;
             m.dynamics.windX = 1;
             m.dynamics.randomSeed = 9;
             return m;
         }},
        {"Adjust with Loop off keeps the layer's loop", [](Values& v) { v[kRowMode] = 2, v[kRowLoopStart] = 9; }, 0,
         1 / 25.0, [] { return OwnClamped(); }},
        {"Adjust with Loop on takes the Global Controls' loop",
         [](Values& v) { v[kRowMode] = 2, v[kRowLoop] = 1, v[kRowLoopStart] = 5000, v[kRowLoopDuration] = 0.01; }, 0,
         1 / 25.0,
         [] {
             MergedSettings m = OwnClamped();
             m.loop = true;
             // A start of 5000 is held to 3600, and a duration of 0.01 is raised to 0.05.
             m.loopStart = 3600;
             m.loopDuration = 0.05;
             return m;
         }},
        {"Replace with Loop off turns the loop off; non-finite start and duration give 0 and 2",
         [](Values& v) { v[kRowLoopStart] = kNaN, v[kRowLoopDuration] = kNaN; }, 0, 1 / 25.0,
         [] { return RowDefaults(); }},
        {"Replace mix out of range and non-finite",
         [](Values& v) { v[kRowPhysicsMix] = -5; }, 0, 1 / 25.0,
         [] {
             MergedSettings m = RowDefaults();
             m.mix = 0;
             return m;
         }},
        {"Layer Order at rank 0: no offsets, no delay, no wave shift",
         [](Values& v) {
             v[6] = -10;
             v[kRowReactionDelay] = 3;
             v[kRowWaveTimingOffset] = 5;
         },
         0, 1 / 25.0, [] { return RowDefaults(); }},
        {"Layer Order at rank 3: Inertia Offset -10 lowers Inertia by 30; delay and wave shift scale with the rank",
         [](Values& v) {
             v[6] = -10;
             v[12] = 100;  // Mass Offset: clamped after the offset
             v[kRowReactionDelay] = 3;
             v[kRowWaveTimingOffset] = -4;
         },
         3, 1 / 25.0,
         [] {
             MergedSettings m = RowDefaults();
             // 85 - 10 × 3 = 55. Mass gets 3 × 100 added and is then held to 50. The seed is 1 +
             // 3.
             m.dynamics.inertia = 55;
             m.dynamics.mass = 50;
             m.dynamics.randomSeed = 4;
             // 3 frames × rank 3 = 9 frames at 1/25 s.
             m.reactionDelay = 9 / 25.0;
             m.dynamics.waveTimeShift = (1 / 25.0) * -4.0 * 3.0;
             return m;
         }},
        {"A frame duration of 0 counts as 1/30: 3 frames at rank 1 give 0.1 s",
         [](Values& v) { v[kRowReactionDelay] = 3; }, 1, 0.0,
         [] {
             MergedSettings m = RowDefaults();
             m.dynamics.randomSeed = 2;
             // 3 frames × rank 1 at 1/30 s.
             m.reactionDelay = 0.1;
             return m;
         }},
        {"Delay and wave shift are held to their ranges",
         [](Values& v) { v[kRowReactionDelay] = 500, v[kRowWaveTimingOffset] = 500; }, 2, 0.5,
         [] {
             MergedSettings m = RowDefaults();
             m.dynamics.randomSeed = 3;
             // The delay of 500 is held to 100 frames first, then multiplied by rank 2 to give 200
             // frames of 0.5 s. The wave offset goes 500 → 100 → 100 × 2 × 0.5.
             m.reactionDelay = 100;  // 100 frames x rank 2 x 0.5 s
             m.dynamics.waveTimeShift = 100;
             return m;
         }},
        {"The seed offset scales with the rank in Random mode too, and the seed is held to 0..100000",
         [](Values& v) { v[kRowOffsetMode] = 2, v[kRowRandomSeed] = 99999, v[kRowRandomSeedOffset] = 5; }, 4, 0.04,
         [] {
             MergedSettings m = RowDefaults();
             // 99999 + 5 × 4 = 100019, which is held to 100000.
             m.dynamics.randomSeed = 100000;
             return m;
         }},
    };
    for (const auto& row : rows) {
        Values v;
        Defaults(v);
        row.values(v);
        // A fixed layer id is used, since only the Random rows depend on it.
        ExpectSame(MergeGlobalControls(v, row.rank, 12345u, row.frameDuration, OwnSettings()), row.want(), row.what);
    }
}

TEST(MergeGlobalControls, RandomOffsetsAndDelaySpread)
{
    Values v;
    Defaults(v);
    v[kRowOffsetMode] = 2;
    v[6] = -10;  // Inertia Offset
    v[kRowReactionDelay] = 4;
    v[kRowWaveTimingOffset] = 3;
    // Covers both ends of the id range.
    for (const uint32_t id : {0u, 1u, 77u, 0xffffffffu}) {
        const MergedSettings m = MergeGlobalControls(v, 5, id, 0.04, OwnSettings());
        const double r6 = GlobalOffsetFactor(v, 5, id, 6);
        // The default Inertia of 85, plus the offset of -10 times this layer's factor.
        EXPECT_DOUBLE_EQ(m.dynamics.inertia, 85 - 10 * r6);
        const double r19 = GlobalOffsetFactor(v, 5, id, kRowReactionDelay);
        EXPECT_DOUBLE_EQ(m.reactionDelay, (r19 + 1) * 4 * 0.5 * 0.04);
        EXPECT_GE(m.reactionDelay, 0.0);
        // (r + 1) / 2 is below 1, so the delay never reaches the full 4 frames.
        EXPECT_LT(m.reactionDelay, 4 * 0.04);
        EXPECT_DOUBLE_EQ(m.dynamics.waveTimeShift, 0.04 * 3 * GlobalOffsetFactor(v, 5, id, kRowWaveTimingOffset));
    }
}

TEST(GlobalOffsetFactor, LayerOrderIsTheRank)
{
    Values v;
    Defaults(v);
    // 2.6 rounds to 3 and 1.49 to 1, so none of these modes is Random.
    for (const double mode : {1.0, kNaN, 2.6, 1.49})
        for (const int32_t rank : {-1, 0, 1, 7}) {
            v[kRowOffsetMode] = mode;
            // A negative rank gives a factor of 0, like rank 0.
            EXPECT_EQ(GlobalOffsetFactor(v, rank, 99, 6), rank > 0 ? rank : 0);
        }
}

TEST(GlobalOffsetFactor, RandomIsFixedPerLayerRowAndSeed)
{
    Values v;
    Defaults(v);
    v[kRowOffsetMode] = 1.5;  // rounds to 2
    const double f = GlobalOffsetFactor(v, 3, 1000, 6);
    // The factor must change with the layer id, the row and the seed, but never with the rank.
    EXPECT_EQ(GlobalOffsetFactor(v, 9, 1000, 6), f) << "the rank plays no part";
    EXPECT_NE(GlobalOffsetFactor(v, 3, 1001, 6), f);
    EXPECT_NE(GlobalOffsetFactor(v, 3, 1000, 8), f);
    v[kRowRandomSeed] = 2;
    EXPECT_NE(GlobalOffsetFactor(v, 3, 1000, 6), f);
    v[kRowRandomSeed] = kNaN;  // counts as 1, the default
    // NaN falls back to seed 1, and 1.4 rounds to 1, so both must match the default.
    EXPECT_EQ(GlobalOffsetFactor(v, 3, 1000, 6), f);
    v[kRowRandomSeed] = 1.4;
    EXPECT_EQ(GlobalOffsetFactor(v, 3, 1000, 6), f);

    // Known answers: saved projects keep their layers' offsets only while
    // the hash stays the same. v is the 24-bit value; the factor is v / 2^23 - 1.
    const struct {
        double seed;
        uint32_t layerId;
        int row;
        uint32_t v;
    } known[] = {
        {1, 0, 6, 0x626edd},          {1, 12345, 19, 0xf61bfa}, {0, 0xffffffffu, 29, 0xc521a7},
        {77, 4242, 41, 0x23c233},     {2.5, 99, 21, 490247},    {250000, 7, 43, 0xa530ce},
    };
    for (const auto& k : known) {
        v[kRowRandomSeed] = k.seed;
        EXPECT_EQ(GlobalOffsetFactor(v, 3, k.layerId, k.row), double(k.v) / 8388608.0 - 1.0)
            << k.seed << " " << k.layerId << " " << k.row;
    }

    // Over many layers: in [-1, 1), mean near 0, both signs, few repeats.
    v[kRowRandomSeed] = 1;
    double sum = 0;
    int negative = 0;
    std::set<double> seen;
    for (uint32_t id = 0; id < 10000; ++id) {
        const double r = GlobalOffsetFactor(v, 0, id, 21);
        ASSERT_GE(r, -1.0);
        ASSERT_LT(r, 1.0);
        sum += r;
        negative += r < 0 ? 1 : 0;
        seen.insert(r);
    }
    EXPECT_NEAR(sum / 10000, 0.0, 0.02);
    EXPECT_GT(negative, 4000);
    EXPECT_LT(negative, 6000);
    // At least 99% of the 10000 ids must give distinct factors.
    EXPECT_GT(seen.size(), 9900u);
}

// Edit Rig keeps a value edited under Adjust as the own value the merge
// moves back to it.
TEST(AdjustedOwnValue, KnownValues)
{
    // One mirrored value off its default, the rest at theirs.
    const struct {
        // Sets one row, then asks which own value merges to `merged`.
        const char* what;
        int row;
        double value;
        int32_t rank;
        int setting;
        double merged, own;
    } cases[] = {
        {"Global Inertia 90 (default 85)", 5, 90, 0, kSettingInertia, 80, 75},
        {"Layer Order: rank 3 times the Inertia Offset -10", 6, -10, 3, kSettingInertia, 40, 70},
        {"held to the range", 11, 2, 0, kSettingMass, 0.2, 0.05},
        {"a Global Controls value that is not finite moves nothing", 31, kNaN, 0, kSettingGravityY, 12, 12},
        {"an offset that is not finite is none", 8, kNaN, 2, kSettingStrength, 30, 30},
        {"no offset row", 28, 40, 5, kSettingWaveOffset, 50, 40},
    };
    for (const auto& c : cases) {
        Values v;
        Defaults(v);
        // AdjustedOwnValue is the inverse of the Adjust-mode merge.
        v[kRowMode] = 2;
        v[c.row] = c.value;
        EXPECT_EQ(AdjustedOwnValue(v, c.rank, 7, c.setting, c.merged), c.own) << c.what;
    }
}

// Merge, keep the merged values as own values, merge again: the same
// merged values, for own values anywhere in their ranges, whatever the
// Global Controls values and offsets (also ones that push the merge out of
// range, where it is held).
TEST(AdjustedOwnValue, InvertsTheMerge)
{
    const struct {
        const char* what;
        double offsetMode;
        int32_t rank;
        double ownAt, globalAt, offsetBy;  // ownAt, globalAt: where in the ranges, 0 to 1
    } cases[] = {
        {"Layer Order, rank 0: no offsets", 1, 0, 0.3, 0.7, 1},
        {"Layer Order, rank 3", 1, 3, 0.5, 0.2, -0.5},
        {"Random offsets", 2, 1, 0.9, 0.6, 1},
        {"own values at the bottom of their ranges", 2, 4, 0.0, 0.45, -1},
        {"Global Controls values at the top of theirs", 1, 2, 0.8, 1.0, 1},
        {"offsets that are not finite", 2, 2, 0.4, 0.3, kNaN},
    };
    // Places the fractional part of t within [lo, hi). A whole t gives lo.
    auto at = [](double lo, double hi, double t) { return lo + (hi - lo) * (t - std::floor(t)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Values v;
        Defaults(v);
        v[kRowMode] = 2;
        v[kRowOffsetMode] = c.offsetMode;
        MergedSettings own = OwnSettings();
        for (int i = 0; i < kPhysicsSettingCount; ++i) {
            const PhysicsSetting& s = kPhysicsSettings[i];
            const GlobalParamRow& row = kGlobalParamTable[s.globalRow];
            // Spread over the ranges, each setting somewhere else.
            const double t = c.ownAt + 0.37 * i;
            // ownAt 0 pins every setting exactly at its minimum. The spread would move settings
            // after the first away from it.
            own.dynamics.*s.member = c.ownAt == 0.0 ? row.clampMin : at(row.clampMin, row.clampMax, t);
            // globalAt 1 would wrap to validMin through the fractional part, so the top of the
            // range is set directly.
            v[s.globalRow] = c.globalAt == 1.0 ? row.validMax : at(row.validMin, row.validMax, c.globalAt + 0.29 * i);
            if (s.offsetRow >= 0)
                v[s.offsetRow] = c.offsetBy * kGlobalParamTable[s.offsetRow].sliderMax;
        }
        const MergedSettings merged = MergeGlobalControls(v, c.rank, 4242, 1 / 25.0, own);
        MergedSettings kept = own;
        for (int i = 0; i < kPhysicsSettingCount; ++i) {
            double Dynamics::*const m = kPhysicsSettings[i].member;
            // Keeps each merged value as the own value that the merge moves back to it.
            kept.dynamics.*m = AdjustedOwnValue(v, c.rank, 4242, i, merged.dynamics.*m);
        }
        const MergedSettings again = MergeGlobalControls(v, c.rank, 4242, 1 / 25.0, kept);
        for (int i = 0; i < kPhysicsSettingCount; ++i) {
            double Dynamics::*const m = kPhysicsSettings[i].member;
            const double want = merged.dynamics.*m;
            // The tolerance is relative, with a floor of 1e-9 for values near 0.
            EXPECT_NEAR(again.dynamics.*m, want, 1e-9 * std::max(1.0, std::fabs(want)))
                << kGlobalParamTable[kPhysicsSettings[i].globalRow].name;
        }
    }
}

}  // namespace
}  // namespace zub

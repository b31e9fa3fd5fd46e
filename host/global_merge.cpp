/*
 * Works out a layer's effective physics, mix, loop and timing from the Global Controls values. In
 * Replace mode the global values take the place of the layer's own; in Adjust mode they shift the
 * layer's own values. MergeGlobalControls walks kPhysicsSettings, which pairs each Dynamics member
 * with its global row and its optional offset row. Per-layer offsets come from GlobalOffsetFactor:
 * the rank in Layer Order mode, or a hash of layer id, row and seed in Random mode.
 * AdjustedOwnValue takes the same shift and offset off again for one setting, so an edited merged
 * value can be stored as an own value.
 */
#include "host/global_merge.h"

#include "common/numeric.h"
#include "common/physics_settings.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// clamp(x, lo, hi) = lo when x < lo, else min(hi, x).
double ClampSetting(double x, double lo, double hi) { return x < lo ? lo : std::min(hi, x); }

// An offset row that is 0 or not finite means no offset, and then no factor is computed at all.
bool Usable(double x) { return std::isfinite(x) && x != 0.0; }

// NaN and infinities never match. std::round sends halves away from zero, so 1.5 and 1.6 count as
// 2, while 1.49 counts as 1.
bool RoundsTo(double x, double n) { return std::isfinite(x) && std::round(x) == n; }

// Shift-xor-multiply steps that spread each input bit across the whole word. Unsigned
// multiplication wraps modulo 2^32.
uint32_t Fmix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// Adjust mode moves a layer's own value by the Global Controls value's
// distance from the row default.
double AdjustShift(const double (&values)[kGlobalRowCount], const PhysicsSetting& s)
{
    // A global value that is not finite shifts nothing. Example: Inertia 80 against its default of
    // 85 gives -5.
    const double global = values[s.globalRow];
    return std::isfinite(global) ? global - kGlobalParamTable[s.globalRow].defaultValue : 0.0;
}

// The setting's offset for this layer: its offset row times the layer's
// factor; 0, with no factor computed, when it has no offset row or the row
// is not usable.
double LayerOffset(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId, const PhysicsSetting& s)
{
    // A negative offset row means the setting has no offset companion.
    if (s.offsetRow < 0 || !Usable(values[s.offsetRow]))
        return 0.0;
    return values[s.offsetRow] * GlobalOffsetFactor(values, rank, layerId, s.offsetRow);
}

}  // namespace

double GlobalOffsetFactor(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId, int row)
{
    // Any Offset Mode that does not round to 2, NaN included, is Layer Order: the factor is the
    // rank, and a rank below 1 gives 0.
    if (!RoundsTo(values[kRowOffsetMode], 2.0))
        return rank > 0 ? double(rank) : 0.0;

    // A NaN seed counts as 1. The seed is held to 0..100000 before rounding, so 250000 hashes the
    // same as 100000.
    const uint32_t seed = uint32_t(RoundToInt32(ClampSetting(FiniteOr(values[kRowRandomSeed], 1.0), 0, 100000)));
    uint32_t h = layerId ^ 0x9e3779b9u;
    h ^= (h << 6) + (h >> 2) + uint32_t(row) * 0x632be5abu + 0x806dc17cu;
    h = Fmix(h);
    h ^= (h << 6) + (h >> 2) + seed + 0x7f4a7c15u;
    h = Fmix(h);
    // Known-answer tests pin these mixing steps and their constants, because saved projects keep
    // their random offsets only while the hash is unchanged.
    h ^= (h << 6) + (h >> 2) + layerId * 0x27d4eb2fu + 0x7f4a7c15u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;  // no final shift
    // (h >> 8) is below 2^24, and xoring in h >> 24, which is below 2^8, keeps the result below
    // 2^24.
    const uint32_t v = (h >> 8) ^ (h >> 24);  // 24 bits
    // v / 2^24 lies in [0, 1), so the factor lies in [-1, 1). For example, v = 0 gives -1 and v =
    // 2^23 gives 0.
    return double(v) * (1.0 / 16777216.0) * 2.0 - 1.0;
}

// reactionDelay keeps its default of 0, and quality travels inside dynamics.
MergedSettings OwnMergeSettings(const LayerSettings& own)
{
    MergedSettings out;
    out.dynamics = own.dynamics;
    out.mix = own.mix;
    out.loop = own.loop;
    out.loopStart = own.loopStart;
    out.loopDuration = own.loopDuration;
    return out;
}

bool IsAdjustMode(const double (&values)[kGlobalRowCount]) { return RoundsTo(values[kRowMode], 2.0); }

MergedSettings MergeGlobalControls(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId,
                                   double frameDuration, const MergedSettings& own)
{
    // Starting from own keeps quality and anything else not set below. Delay and wave shift are
    // zeroed because only the Global Controls set them.
    MergedSettings out = own;
    out.reactionDelay = 0.0;
    out.dynamics.waveTimeShift = 0.0;
    const bool adjust = IsAdjustMode(values);

    // Mix, in percent.
    double mix = FiniteOr(values[kRowPhysicsMix], 100.0);
    // Adjust mode adds the global mix's distance from 100 to the own mix in percent. Example: own
    // 0.5 and global 80 give 50 - 20 = 30, which becomes 0.3.
    if (adjust)
        mix = FiniteOr(own.mix * 100.0, 100.0) + FiniteOr(values[kRowPhysicsMix] - 100.0, 0.0);
    out.mix = (mix < 0.0 ? 0.0 : std::min(mix, 100.0)) / 100.0;

    const bool loopOn = std::isfinite(values[kRowLoop]) && values[kRowLoop] > 0.5;
    // In Adjust mode with Loop off, the layer keeps its own loop. Replace mode always takes the
    // global loop, even when it is off.
    if (!adjust || loopOn) {
        out.loop = loopOn;
        out.loopStart = ClampSetting(FiniteOr(values[kRowLoopStart], 0.0), 0.0, 3600.0);
        out.loopDuration = ClampSetting(FiniteOr(values[kRowLoopDuration], 2.0), 0.05, 120.0);
    }

    for (const PhysicsSetting& s : kPhysicsSettings) {
        const GlobalParamRow& row = kGlobalParamTable[s.globalRow];
        const double offset = LayerOffset(values, rank, layerId, s);
        double value;
        if (adjust)
            value = FiniteOr(own.dynamics.*s.member, row.defaultValue) + AdjustShift(values, s) + offset;
        else
            value = FiniteOr(values[s.globalRow], row.defaultValue) + offset;
        out.dynamics.*s.member = ClampSetting(value, row.clampMin, row.clampMax);
    }

    // The seed offset scales with the rank whatever the Offset Mode.
    double seed = FiniteOr(values[kRowRandomSeed], 1.0);
    if (adjust)
        seed = seed - 1.0 + double(own.dynamics.randomSeed);
    seed += FiniteOr(values[kRowRandomSeedOffset], 0.0) * (rank >= 1 ? double(rank) : 0.0);
    out.dynamics.randomSeed = RoundToInt32(ClampSetting(seed, 0.0, 100000.0));

    // A frame duration that is not positive and finite falls back to 1/30 s.
    const double f = frameDuration > 0.0 && std::isfinite(frameDuration) ? frameDuration : 1.0 / 30.0;

    const double delay = ClampSetting(FiniteOr(values[kRowReactionDelay], 0.0), 0.0, 100.0);
    const double r = GlobalOffsetFactor(values, rank, layerId, kRowReactionDelay);
    // Random mode spreads the layers between no delay and the full delay.
    const double frames = RoundsTo(values[kRowOffsetMode], 2.0) ? (r + 1.0) * delay * 0.5 : r * delay;
    out.reactionDelay = ClampSetting(frames, 0.0, 100000.0) * f;

    // Example: -4 frames at rank 3 and 1/25 s give -0.48 s. The product itself is not clamped
    // again.
    out.dynamics.waveTimeShift = f * ClampSetting(FiniteOr(values[kRowWaveTimingOffset], 0.0), -100.0, 100.0) *
                                 GlobalOffsetFactor(values, rank, layerId, kRowWaveTimingOffset);
    return out;
}

double AdjustedOwnValue(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId, int setting,
                        double merged)
{
    const PhysicsSetting& s = kPhysicsSettings[setting];
    // Same shift and offset as the merge, taken off the merged value. Example: global Inertia 90
    // (a shift of +5) and merged 80 give own 75.
    const double shift = AdjustShift(values, s) + LayerOffset(values, rank, layerId, s);
    const GlobalParamRow& row = kGlobalParamTable[s.globalRow];
    return ClampSetting(merged - shift, row.clampMin, row.clampMax);
}

}  // namespace zub

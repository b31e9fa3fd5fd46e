// global_merge.h: a layer's settings under a Global Controls layer.
//
//   zub::MergedSettings s = zub::MergeGlobalControls(values, rank, layerId, frameDuration, own);
//
// `values` are the 45 mirrored Global Controls values in table order
// (kGlobalParamTable), each already finite (the caller put the row's default
// in place of a missing or non-finite one). In Replace mode (Mode row 1) the
// Global Controls values take the place of the layer's own; in Adjust mode
// (Mode row 2) they move the layer's own values by their distance from the
// row defaults. Rows with an offset companion add a per-layer offset, scaled
// by the layer's rank (Offset Mode "Layer Order") or by a pseudo-random
// factor fixed by the layer id, the row and the Random Seed (Offset Mode
// "Random"); Reaction Delay and Wave Timing Offset make the layer react
// later. Pure functions of their arguments, safe on any thread.
#pragma once

#include "base/types.h"
#include "common/presets.h"
#include "host/layer_settings.h"

#include <cstdint>

namespace zub {

struct MergedSettings {
    Dynamics dynamics;
    double mix = 1.0;  // 0 to 1
    bool loop = false;
    double loopStart = 0.0;      // seconds
    double loopDuration = 2.0;   // seconds
    double reactionDelay = 0.0;  // seconds; 0 in the layer's own settings
};

// rank: the layer's rounded Global Rank; layerId: the host's id of the
// layer (0 when none); frameDuration: the composition's, in seconds (not
// positive and finite: 1/30). Quality is always the layer's own.
MergedSettings MergeGlobalControls(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId,
                                   double frameDuration, const MergedSettings& own);

// The merge's inverse in Adjust mode, for physics setting `setting`
// (common/physics_settings.h): the layer's own value that the merge moves
// to `merged`, held to the setting's range. Merging an own value that lies
// in the range, then this, then the merge again gives the first merged
// value back. Edit Rig keeps a value edited in the editor this way.
double AdjustedOwnValue(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId, int setting,
                        double merged);

// A layer's own settings, as the parameters give them, in the merge's form.
MergedSettings OwnMergeSettings(const LayerSettings& own);

// Whether the Global Controls' Mode reads as Adjust (2).
bool IsAdjustMode(const double (&values)[kGlobalRowCount]);

// What multiplies offset row `row` for this layer: the rank (0 below 1) in
// Layer Order mode, else a value in [-1, 1) that depends only on the layer
// id, the row and the Global Controls' Random Seed.
double GlobalOffsetFactor(const double (&values)[kGlobalRowCount], int32_t rank, uint32_t layerId, int row);

}  // namespace zub

// layer_queries.h: where the effect's own layer stands in its composition,
// asked of the host through AEGP.
//
//   zub::LayerContext context = zub::QueryLayerContext(in_data);
//   zub::Affine3 toWorld;
//   if (context.valid && zub::LayerToWorldAffine(in_data, context.layer, context.compTime, toWorld)) ...
//
// Every query acquires the suites it needs for the call and releases them on
// every path. A missing suite, a missing entry or a failing host call gives
// the defaults, an invalid context, ids that are not ok, false or no layer;
// nothing is reported and nothing throws. The queries run on the host's
// render threads as well as on its user-interface thread; the only state
// they keep is the host matrix layout that AffineFromMatrix4 remembers.
#pragma once

#include "base/types.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

#include <cstdint>

namespace zub {

// How the input buffer relates to layer space.
inline constexpr int32_t kSpaceLayer = 0;
inline constexpr int32_t kSpaceCentred = 1;
inline constexpr int32_t kSpaceComp = 2;

// The effect's layer as the host sees it at the current time.
struct LayerContext {
    AEGP_LayerH layer = nullptr;       // null when it was not found
    int32_t space = kSpaceLayer;
    uint8_t is3D = 0;
    double frameDuration = 1.0 / 30.0;  // seconds, the composition's
    A_Time compTime{0, 1};              // the current time in composition time
    int32_t compWidth = 0;
    int32_t compHeight = 0;
    uint8_t valid = 0;                  // 1 once the layer was found
};

struct LayerIds {
    AEGP_CompH comp = nullptr;
    int32_t compItemId = 0;
    int32_t layerId = 0;      // 0 when the host does not give it
    int32_t layerIndex = -1;  // 0-based; -1 when the host does not give it
    bool ok = false;          // comp and comp item id were obtained
};

LayerContext QueryLayerContext(const PF_InData* in_data);

// The layer's to-world transform at compTime; false, with out untouched,
// when the Layer suite, the layer or the host's answer is missing.
bool LayerToWorldAffine(const PF_InData* in_data, AEGP_LayerH layer, A_Time compTime, Affine3& out);

// The host's 4x4 matrix as an Affine3. The host may store the transform for
// row vectors (translation in the fourth row) or for column vectors
// (translation in the fourth column); a matrix with a translation shows
// which, and the last layout seen decides for one without (the row layout
// until then). A non-finite entry gives the identity.
Affine3 AffineFromMatrix4(const A_Matrix4& matrix);

// For tests: forget the layout seen, as at load.
void ForgetMatrixLayout() noexcept;

// Uses only the context's layer and valid flag.
LayerIds QueryLayerIds(const PF_InData* in_data, const LayerContext& context);

// The composition layer whose 1-based index is `value` rounded (halves away
// from zero), for 0.5 <= value < 1e7; never the effect's own layer; else null.
AEGP_LayerH LayerByIndex(const PF_InData* in_data, const LayerIds& ids, double value);

// The host's id of the context's layer; 0 when the context is not valid or
// the host does not give it.
AEGP_LayerIDVal LayerIdOf(const PF_InData* in_data, const LayerContext& context);

}  // namespace zub

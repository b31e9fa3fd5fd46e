/*
 * Asks the host, through AEGP suites acquired per call, where the effect's layer stands: its
 * handle, the space its input is in, the composition's frame duration and size, and the current
 * time in composition time. QueryLayerContext comes first; QueryLayerIds and LayerIdOf take its
 * result, and LayerToWorldAffine takes its layer and compTime. AffineFromMatrix4 turns the host's
 * 4x4 matrix into an Affine3, telling row from column layout by where the translation sits. The
 * only shared state is g_matrixLayout, stored by AffineFromMatrix4 when a matrix shows its layout
 * and reset by ForgetMatrixLayout.
 */
#include "host/layer_queries.h"

#include "common/global_link.h"
#include "common/numeric.h"
#include "common/suites.h"

#include <atomic>
#include <cmath>

namespace zub {

namespace {

// The host matrix layout last seen unambiguously: 1 row vectors, 0 column
// vectors, -1 none yet (taken as rows).
constexpr int32_t kLayoutRows = 1;
constexpr int32_t kLayoutColumns = 0;
constexpr int32_t kLayoutUnknown = -1;
// Atomic because render threads convert matrices at once; a matrix that shows its layout never
// reads this value, so a race only affects matrices without translation.
std::atomic<int32_t> g_matrixLayout{kLayoutUnknown};

// A 2D layer that is collapsed, text or shape is in comp space; a 3D text or shape layer is
// centred; every other layer, including a collapsed 3D AV layer, is in layer space.
int32_t SpaceOf(AEGP_ObjectType type, AEGP_LayerFlags flags)
{
    const bool is3D = (flags & AEGP_LayerFlag_LAYER_IS_3D) != 0;
    const bool collapsed = (flags & AEGP_LayerFlag_COLLAPSE) != 0;
    const bool textOrShape = type == AEGP_ObjectType_TEXT || type == AEGP_ObjectType_VECTOR;
    if (!is3D && (collapsed || textOrShape))
        return kSpaceComp;
    if (is3D && textOrShape)
        return kSpaceCentred;
    return kSpaceLayer;
}

// Frame duration and size of the layer's composition, where the host gives them.
void ReadComp(const PF_InData* in_data, const CompSuite& comps, AEGP_CompH comp, LayerContext& context)
{
    // The default duration stays unless the host answers with a positive value and nonzero scale,
    // e.g. 1001/24000 gives about 0.0417 seconds.
    A_Time duration{0, 1};
    if (comps->AEGP_GetCompFrameDuration && comps->AEGP_GetCompFrameDuration(comp, &duration) == 0 &&
        duration.value > 0 && duration.scale != 0)
        context.frameDuration = double(duration.value) / double(duration.scale);

    AEGP_ItemH item = nullptr;
    // Without an item the size is left at 0, while the frame duration read above is kept.
    if (!comps->AEGP_GetItemFromComp || comps->AEGP_GetItemFromComp(comp, &item) != 0 || !item)
        return;
    // The Item suite is acquired only once an item is found.
    ItemSuite items(in_data, kAEGPItemSuite, kAEGPItemSuiteVersion14);
    A_long width = 0, height = 0;
    if (items && items->AEGP_GetItemDimensions && items->AEGP_GetItemDimensions(item, &width, &height) == 0 &&
        width > 0 && height > 0) {
        context.compWidth = width;
        context.compHeight = height;
    }
}

}  // namespace

LayerContext QueryLayerContext(const PF_InData* in_data)
{
    LayerContext context;
    if (!in_data)
        return context;
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    CompSuite comps(in_data, kAEGPCompSuite, kAEGPCompSuiteVersion25);
    // Any of the three suites missing gives the default context with valid 0.
    if (!pfInterface || !layers || !comps || !pfInterface->AEGP_GetEffectLayer)
        return context;

    AEGP_LayerH layer = nullptr;
    // A failing call or a null layer also gives an invalid context.
    if (pfInterface->AEGP_GetEffectLayer(in_data->effect_ref, &layer) != 0 || !layer)
        return context;
    context.layer = layer;

    AEGP_ObjectType type = AEGP_ObjectType_NONE;
    // A type the host cannot give counts as none, so SpaceOf treats the layer as neither text nor
    // shape.
    if (!layers->AEGP_GetLayerObjectType || layers->AEGP_GetLayerObjectType(layer, &type) != 0)
        type = AEGP_ObjectType_NONE;
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    if (!layers->AEGP_GetLayerFlags || layers->AEGP_GetLayerFlags(layer, &flags) != 0)
        flags = AEGP_LayerFlag_NONE;
    context.is3D = (flags & AEGP_LayerFlag_LAYER_IS_3D) ? 1 : 0;
    context.space = SpaceOf(type, flags);

    AEGP_CompH comp = nullptr;
    // A layer without a parent comp is still valid, with the composition defaults.
    if (layers->AEGP_GetLayerParentComp && layers->AEGP_GetLayerParentComp(layer, &comp) == 0 && comp)
        ReadComp(in_data, comps, comp, context);

    A_Time compTime{0, 0};
    // A missing or failing conversion, or one of scale 0, falls back to in_data's time, a zero
    // time_scale counted as 1, e.g. time 7 at scale 0 gives 7/1.
    if (!pfInterface->AEGP_ConvertEffectToCompTime ||
        pfInterface->AEGP_ConvertEffectToCompTime(in_data->effect_ref, in_data->current_time, in_data->time_scale,
                                                  &compTime) != 0 ||
        compTime.scale == 0)
        compTime = {in_data->current_time, in_data->time_scale != 0 ? in_data->time_scale : 1u};
    context.compTime = compTime;
    context.valid = 1;
    return context;
}

bool LayerToWorldAffine(const PF_InData* in_data, AEGP_LayerH layer, A_Time compTime, Affine3& out)
{
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    if (!layers || !layer || !layers->AEGP_GetLayerToWorldXform)
        return false;
    A_Matrix4 matrix{};
    // compTime is passed by address, so the host reads this function's copy.
    if (layers->AEGP_GetLayerToWorldXform(layer, &compTime, &matrix) != 0)
        return false;
    out = AffineFromMatrix4(matrix);
    return true;
}

Affine3 AffineFromMatrix4(const A_Matrix4& matrix)
{
    const auto& m = matrix.mat;
    // sRow sums the translation entries of the row layout and sCol those of the column layout.
    const double sRow = std::fabs(m[3][0]) + std::fabs(m[3][1]) + std::fabs(m[3][2]);
    const double sCol = std::fabs(m[0][3]) + std::fabs(m[1][3]) + std::fabs(m[2][3]);
    bool rows;
    // A layout is told only when one sum is above 1e-9 and the other at most 1e-12, e.g. a
    // row-layout translation (5, -6, 7) gives sRow 18 and sCol 0; a translation of 1e-10 is in the
    // gap and tells neither.
    if (sRow > 1e-9 && sCol <= 1e-12) {
        rows = true;
        g_matrixLayout.exchange(kLayoutRows);
    } else if (sRow <= 1e-12 && sCol > 1e-9) {
        rows = false;
        g_matrixLayout.exchange(kLayoutColumns);
    } else {
        // Translation in both places, or in neither, takes the remembered layout, and rows while
        // none is remembered.
        rows = g_matrixLayout.load() != kLayoutColumns;
    }

    Affine3 a;
    if (rows) {
        // Row vectors: p' = p m, so the linear part is the transpose.
        a = {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2], m[3][0], m[3][1], m[3][2]};
    } else {
        // Column vectors: p' = m p, so the linear part is read as stored and the translation from
        // the fourth column.
        a = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], m[0][3], m[1][3], m[2][3]};
    }
    // A single non-finite entry among the twelve read gives Affine3{}, the identity.
    for (const double v : {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22, a.tx, a.ty, a.tz})
        if (!std::isfinite(v))
            return Affine3{};
    return a;
}

void ForgetMatrixLayout() noexcept { g_matrixLayout.store(kLayoutUnknown); }

LayerIds QueryLayerIds(const PF_InData* in_data, const LayerContext& context)
{
    LayerIds ids;
    // Only a context in which QueryLayerContext found the layer is used.
    if (!context.valid || !context.layer)
        return ids;
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    if (!layers || !layers->AEGP_GetLayerParentComp)
        return ids;

    AEGP_CompH comp = nullptr;
    AEGP_ItemID itemId = 0;
    if (layers->AEGP_GetLayerParentComp(context.layer, &comp) != 0 || !comp || !CompItemId(in_data, comp, itemId))
        return ids;
    ids.comp = comp;
    ids.compItemId = itemId;

    AEGP_LayerIDVal layerId = 0;
    // A failing id or index leaves 0 or -1 and ok still true; only the comp and its item id are
    // required.
    if (layers->AEGP_GetLayerID && layers->AEGP_GetLayerID(context.layer, &layerId) == 0)
        ids.layerId = int32_t(layerId);
    A_long index = -1;
    if (layers->AEGP_GetLayerIndex && layers->AEGP_GetLayerIndex(context.layer, &index) == 0)
        ids.layerIndex = index;
    ids.ok = true;
    return ids;
}

AEGP_LayerH LayerByIndex(const PF_InData* in_data, const LayerIds& ids, double value)
{
    // Written so that NaN fails the test too.
    if (!ids.comp || !(value >= 0.5 && value < 10000000.0))
        return nullptr;
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    if (!layers || !layers->AEGP_GetCompNumLayers || !layers->AEGP_GetCompLayerByIndex)
        return nullptr;
    // Halves round away from zero, e.g. 2.5 gives 3, the layer at 0-based index 2.
    const int32_t n = RoundToInt32(value);
    A_long count = 0;
    // n - 1 is 0-based, as ids.layerIndex is, so a value that names the effect's own layer gives
    // null.
    if (layers->AEGP_GetCompNumLayers(ids.comp, &count) != 0 || n < 1 || n > count || n - 1 == ids.layerIndex)
        return nullptr;
    AEGP_LayerH layer = nullptr;
    // The host takes the 0-based index.
    if (layers->AEGP_GetCompLayerByIndex(ids.comp, n - 1, &layer) != 0)
        return nullptr;
    return layer;
}

AEGP_LayerIDVal LayerIdOf(const PF_InData* in_data, const LayerContext& context)
{
    if (!context.valid || !context.layer)
        return 0;
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    AEGP_LayerIDVal id = 0;
    // A missing suite, a missing entry or a failing call all give 0.
    if (!layers || !layers->AEGP_GetLayerID || layers->AEGP_GetLayerID(context.layer, &id) != 0)
        return 0;
    return id;
}

}  // namespace zub

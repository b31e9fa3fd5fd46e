// The stand-in host's project: the AEGP suites over its compositions and
// layers.
#include "testhost/host_callbacks.h"
#include "testhost/testhost.h"

#include "hostapi/aegp_suites.h"

#include <cmath>

namespace zub::testhost {

A_Matrix4 IdentityMatrix()
{
    A_Matrix4 m{};
    for (int i = 0; i < 4; ++i)
        m.mat[i][i] = 1.0;
    return m;
}

// The offset goes into the first three columns of the fourth row of an identity, so Translation(5,
// 6, 7) gives mat[3] = {5, 6, 7, 1}.
A_Matrix4 Translation(double x, double y, double z)
{
    A_Matrix4 m = IdentityMatrix();
    m.mat[3][0] = x;
    m.mat[3][1] = y;
    m.mat[3][2] = z;
    return m;
}

// Appends at the back, so the new layer gets the highest index that IndexOf reports; its address
// becomes the layer's handle.
TestLayer& TestComp::AddLayer(AEGP_LayerIDVal id)
{
    TestLayer& added = layers.emplace_back();
    added.comp = this;
    added.id = id;
    return added;
}

// Puts the new layer at index 0, so every layer already in the comp moves up one index in IndexOf
// and GetCompLayerByIndex.
TestLayer& TestComp::AddLayerOnTop(AEGP_LayerIDVal id)
{
    TestLayer& added = layers.emplace_front();
    added.comp = this;
    added.id = id;
    return added;
}

// Matches by address, not by id, so two layers that share an id still get different indexes; a
// layer not in this comp gives -1.
A_long TestComp::IndexOf(const TestLayer* layer) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (&layers[i] == layer)
            return A_long(i);
    return -1;
}

// The stand-in's project callbacks reach the host's private records here.
struct ProjectAccess {
    // Takes the same host mutex that ToWorldQueries and ClearToWorldQueries hold, so a record is
    // never appended while a test copies or clears the list.
    static void RecordToWorld(Host& host, const TestLayer* layer, A_Time time)
    {
        std::lock_guard lock(host.mutex_);
        host.toWorldQueries_.push_back({layer, time});
    }
};

std::vector<ToWorldQuery> Host::ToWorldQueries() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can inspect it while more queries are
    // logged.
    return toWorldQueries_;
}

void Host::ClearToWorldQueries()
{
    std::lock_guard lock(mutex_);
    toWorldQueries_.clear();
}

// The returned comp's address is what CompHandle and ItemHandle hand out for it.
TestComp& Host::AddComp(AEGP_ItemID itemId)
{
    std::lock_guard lock(mutex_);
    TestComp& added = comps.emplace_back();
    added.itemId = itemId;
    return added;
}

namespace {

// A handle is only the record's address, so it stays usable only while that record neither moves
// nor goes away.
AEGP_LayerH LayerHandle(TestLayer* layer) { return reinterpret_cast<AEGP_LayerH>(layer); }
TestLayer* LayerOf(AEGP_LayerH h) { return reinterpret_cast<TestLayer*>(h); }
AEGP_CompH CompHandle(TestComp* comp) { return reinterpret_cast<AEGP_CompH>(comp); }
TestComp* CompOf(AEGP_CompH h) { return reinterpret_cast<TestComp*>(h); }
// A comp's item is the comp itself, seen through another handle type.
AEGP_ItemH ItemHandle(TestComp* comp) { return reinterpret_cast<AEGP_ItemH>(comp); }
TestComp* ItemOf(AEGP_ItemH h) { return reinterpret_cast<TestComp*>(h); }

A_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH)
{
    // An effect reference belongs to this host only when it equals the current host's address cast
    // to PF_ProgPtr; a null current host or any other reference makes Answer's condition false.
    const bool ours = Host::Current() && reinterpret_cast<PF_ProgPtr>(Host::Current()) == effect_ref;
    return Answer("AEGP_GetEffectLayer", ours && layerPH, [&](Host& host) {
        *layerPH = LayerHandle(&host.layer);
        return 0;
    });
}

A_Err ConvertEffectToCompTime(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale, A_Time* comp_timePT)
{
    const bool ours = Host::Current() && reinterpret_cast<PF_ProgPtr>(Host::Current()) == effect_ref;
    return Answer("AEGP_ConvertEffectToCompTime", ours && comp_timePT, [&](Host& host) {
        // Converts the host's effect-to-comp offset from seconds into units of the caller's scale,
        // with rounding: effectToCompSeconds 0.5 at scale 30 shifts by 15, so effect time 10
        // becomes comp time 25 at scale 30.
        const double shift = std::round(host.effectToCompSeconds * double(time_scale));
        *comp_timePT = {A_long(double(what_time) + shift), time_scale};
        return 0;
    });
}

A_Err GetLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* compPH)
{
    // The comp pointer is set by AddLayer and AddLayerOnTop; a layer with no comp yields a null
    // comp handle here, while GetLayerIndex reports an error in that case.
    return Answer("AEGP_GetLayerParentComp", layerH && compPH, [&](Host&) {
        *compPH = CompHandle(LayerOf(layerH)->comp);
        return 0;
    });
}

A_Err GetLayerObjectType(AEGP_LayerH layerH, AEGP_ObjectType* type)
{
    return Answer("AEGP_GetLayerObjectType", layerH && type, [&](Host&) {
        *type = LayerOf(layerH)->objectType;
        return 0;
    });
}

A_Err GetLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags* flags)
{
    return Answer("AEGP_GetLayerFlags", layerH && flags, [&](Host&) {
        *flags = LayerOf(layerH)->flags;
        return 0;
    });
}

A_Err GetLayerToWorldXform(AEGP_LayerH layerH, const A_Time* comp_time, A_Matrix4* transform)
{
    // A zero scale is refused before the division that turns the comp time into seconds for
    // ToWorld.
    return Answer("AEGP_GetLayerToWorldXform", layerH && comp_time && transform && comp_time->scale != 0,
                  [&](Host& host) {
                      // The query is logged before the transform is computed, with the comp time
                      // as given rather than in seconds.
                      ProjectAccess::RecordToWorld(host, LayerOf(layerH), *comp_time);
                      *transform = LayerOf(layerH)->ToWorld(double(comp_time->value) / double(comp_time->scale));
                      return 0;
                  });
}

A_Err ConvertCompToLayerTime(AEGP_LayerH layerH, const A_Time* comp_time, A_Time* layer_time)
{
    return Answer("AEGP_ConvertCompToLayerTime", layerH && comp_time && layer_time && comp_time->scale != 0,
                  [&](Host&) {
                      // Subtracts the layer's start offset in the comp's scale: startSeconds 2 at
                      // scale 24 shifts by 48, so comp time 60 becomes layer time 12, still at
                      // scale 24.
                      const double shift = std::round(LayerOf(layerH)->startSeconds * double(comp_time->scale));
                      *layer_time = {A_long(double(comp_time->value) - shift), comp_time->scale};
                      return 0;
                  });
}

A_Err GetLayerID(AEGP_LayerH layerH, AEGP_LayerIDVal* id)
{
    return Answer("AEGP_GetLayerID", layerH && id, [&](Host&) {
        *id = LayerOf(layerH)->id;
        return 0;
    });
}

A_Err GetLayerIndex(AEGP_LayerH layerH, A_long* index)
{
    return Answer("AEGP_GetLayerIndex", layerH && index, [&](Host&) {
        const TestLayer* layer = LayerOf(layerH);
        *index = layer->comp ? layer->comp->IndexOf(layer) : -1;
        // A layer with no comp, or one missing from its comp's list, writes -1 and fails with
        // kBadArgument.
        return *index < 0 ? kBadArgument : 0;
    });
}

A_Err GetCompNumLayers(AEGP_CompH compH, A_long* count)
{
    return Answer("AEGP_GetCompNumLayers", compH && count, [&](Host&) {
        *count = A_long(CompOf(compH)->layers.size());
        return 0;
    });
}

A_Err GetCompLayerByIndex(AEGP_CompH compH, A_long index, AEGP_LayerH* layerPH)
{
    return Answer("AEGP_GetCompLayerByIndex", compH && layerPH, [&](Host&) {
        TestComp* comp = CompOf(compH);
        // Valid indexes run from 0 to the count from GetCompNumLayers minus one; an index out of
        // range writes nothing and fails.
        if (index < 0 || size_t(index) >= comp->layers.size())
            return kBadArgument;
        *layerPH = LayerHandle(&comp->layers[size_t(index)]);
        return 0;
    });
}

A_Err GetCompWorkAreaStart(AEGP_CompH compH, A_Time* startPT)
{
    return Answer("AEGP_GetCompWorkAreaStart", compH && startPT, [&](Host&) {
        *startPT = CompOf(compH)->workAreaStart;
        return 0;
    });
}

A_Err GetCompWorkAreaDuration(AEGP_CompH compH, A_Time* durationPT)
{
    return Answer("AEGP_GetCompWorkAreaDuration", compH && durationPT, [&](Host&) {
        *durationPT = CompOf(compH)->workAreaDuration;
        return 0;
    });
}

A_Err GetItemFromComp(AEGP_CompH compH, AEGP_ItemH* itemPH)
{
    return Answer("AEGP_GetItemFromComp", compH && itemPH, [&](Host&) {
        *itemPH = ItemHandle(CompOf(compH));
        return 0;
    });
}

A_Err GetCompFrameDuration(AEGP_CompH compH, A_Time* durationPT)
{
    return Answer("AEGP_GetCompFrameDuration", compH && durationPT, [&](Host&) {
        *durationPT = CompOf(compH)->frameDuration;
        return 0;
    });
}

A_Err GetItemID(AEGP_ItemH itemH, AEGP_ItemID* id)
{
    return Answer("AEGP_GetItemID", itemH && id, [&](Host&) {
        *id = ItemOf(itemH)->itemId;
        return 0;
    });
}

A_Err GetItemDimensions(AEGP_ItemH itemH, A_long* width, A_long* height)
{
    return Answer("AEGP_GetItemDimensions", itemH && width && height, [&](Host&) {
        *width = ItemOf(itemH)->width;
        *height = ItemOf(itemH)->height;
        return 0;
    });
}

}  // namespace

void Host::OfferProjectSuites()
{
    // Each suite struct is zero-initialized first, so the functions it does not set stay null;
    // AddSuite then receives the filled struct under its suite name and version.
    AEGP_PFInterfaceSuite1 pfInterface{};
    pfInterface.AEGP_GetEffectLayer = &GetEffectLayer;
    pfInterface.AEGP_ConvertEffectToCompTime = &ConvertEffectToCompTime;
    AddSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterface);

    AEGP_LayerSuite15 layers{};
    layers.AEGP_GetLayerParentComp = &GetLayerParentComp;
    layers.AEGP_GetLayerObjectType = &GetLayerObjectType;
    layers.AEGP_GetLayerFlags = &GetLayerFlags;
    layers.AEGP_GetLayerToWorldXform = &GetLayerToWorldXform;
    layers.AEGP_GetLayerID = &GetLayerID;
    layers.AEGP_GetLayerIndex = &GetLayerIndex;
    layers.AEGP_GetCompNumLayers = &GetCompNumLayers;
    layers.AEGP_GetCompLayerByIndex = &GetCompLayerByIndex;
    layers.AEGP_ConvertCompToLayerTime = &ConvertCompToLayerTime;
    AddSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion15, layers);

    AEGP_CompSuite25 comps{};
    comps.AEGP_GetCompWorkAreaStart = &GetCompWorkAreaStart;
    comps.AEGP_GetCompWorkAreaDuration = &GetCompWorkAreaDuration;
    comps.AEGP_GetItemFromComp = &GetItemFromComp;
    comps.AEGP_GetCompFrameDuration = &GetCompFrameDuration;
    AddSuite(kAEGPCompSuite, kAEGPCompSuiteVersion25, comps);

    AEGP_ItemSuite14 items{};
    items.AEGP_GetItemID = &GetItemID;
    items.AEGP_GetItemDimensions = &GetItemDimensions;
    AddSuite(kAEGPItemSuite, kAEGPItemSuiteVersion14, items);
}

}  // namespace zub::testhost

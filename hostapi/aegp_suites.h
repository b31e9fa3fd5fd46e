/* aegp_suites.h: the project (AEGP) suites the plug-ins acquire through the
 * basic suite.
 *
 * The same rules as pf_suites.h: any suite may be missing, any entry null.
 * Every AEGP call that needs it takes the plug-in id that RegisterWithAEGP
 * gave at GLOBAL_SETUP. Layer, composition and item handles belong to the
 * host; effect and stream references are disposed by whoever asked for them.
 */
#ifndef ZUB_HOSTAPI_AEGP_SUITES_H
#define ZUB_HOSTAPI_AEGP_SUITES_H

#include "hostapi/effect.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;
typedef struct AEGP_Layer* AEGP_LayerH;
typedef struct AEGP_Comp* AEGP_CompH;
typedef struct AEGP_Item* AEGP_ItemH;
typedef struct AEGP_EffectRef* AEGP_EffectRefH;
typedef struct AEGP_MemBlock* AEGP_MemHandle;
typedef double A_FpLong;
typedef A_u_long AEGP_LayerIDVal;
typedef A_long AEGP_ItemID;

/* A 4x4 transform, row-major: mat[row][column]. */
typedef struct A_Matrix4 {
    A_FpLong mat[4][4];
} A_Matrix4;

/* A layer's kind. The host reports such a number; these values are ours. */
typedef A_long AEGP_ObjectType;
enum {
    AEGP_ObjectType_NONE = -1,
    AEGP_ObjectType_AV = 0,     /* footage, solids, precomps, nulls */
    AEGP_ObjectType_LIGHT = 1,
    AEGP_ObjectType_CAMERA = 2,
    AEGP_ObjectType_TEXT = 3,
    AEGP_ObjectType_VECTOR = 4  /* shape layers */
};

/* A layer's switches, as bits. The host reports such bits; these values are
 * ours. */
typedef A_long AEGP_LayerFlags;
enum {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_COLLAPSE = 1 << 0,   /* Collapse Transformations */
    AEGP_LayerFlag_LAYER_IS_3D = 1 << 1
};

/* ---- "AEGP Utility Suite" 13 ----------------------------------------------- */

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion13 13

typedef struct AEGP_UtilitySuite13 {
    /* Once per process: the id every later AEGP call passes. */
    A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                   AEGP_PluginID* plugin_id);
    /* Runs an ExtendScript text; result and error texts come back as memory
     * handles that the caller frees (either pointer may be null). */
    A_Err (*AEGP_ExecuteScript)(AEGP_PluginID plugin_id, const A_char* script, A_Boolean platform_encoding,
                                AEGP_MemHandle* resultPH, AEGP_MemHandle* errorPH);
} AEGP_UtilitySuite13;

/* ---- "AEGP PF Interface Suite" 1: from an effect instance to the project -- */

#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1

typedef struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref, AEGP_EffectRefH* effectPH);
    A_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale,
                                          A_Time* comp_timePT);
} AEGP_PFInterfaceSuite1;

/* ---- "AEGP Layer Suite" 15 -------------------------------------------------- */

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion15 15

typedef struct AEGP_LayerSuite15 {
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
    A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layerH, AEGP_ObjectType* object_type);
    A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags* layer_flags);
    /* Layer space to world (composition) space at a composition time. */
    A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH layerH, const A_Time* comp_time, A_Matrix4* transform);
    A_Err (*AEGP_GetLayerID)(AEGP_LayerH layerH, AEGP_LayerIDVal* id);
    /* 0-based, from the top of the composition. */
    A_Err (*AEGP_GetLayerIndex)(AEGP_LayerH layerH, A_long* layer_index);
    A_Err (*AEGP_GetCompNumLayers)(AEGP_CompH compH, A_long* num_layers);
    A_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH compH, A_long layer_index, AEGP_LayerH* layerPH);
} AEGP_LayerSuite15;

/* ---- "AEGP Comp Suite" 25 --------------------------------------------------- */

#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion25 25

typedef struct AEGP_CompSuite25 {
    A_Err (*AEGP_GetCompWorkAreaStart)(AEGP_CompH compH, A_Time* startPT);
    A_Err (*AEGP_GetCompWorkAreaDuration)(AEGP_CompH compH, A_Time* durationPT);
    A_Err (*AEGP_GetItemFromComp)(AEGP_CompH compH, AEGP_ItemH* itemPH);
    A_Err (*AEGP_GetCompFrameDuration)(AEGP_CompH compH, A_Time* frame_durationPT);
} AEGP_CompSuite25;

/* ---- "AEGP Item Suite" 14 --------------------------------------------------- */

#define kAEGPItemSuite "AEGP Item Suite"
#define kAEGPItemSuiteVersion14 14

typedef struct AEGP_ItemSuite14 {
    A_Err (*AEGP_GetItemID)(AEGP_ItemH itemH, AEGP_ItemID* item_id);
    A_Err (*AEGP_GetItemDimensions)(AEGP_ItemH itemH, A_long* widthPL, A_long* heightPL);
} AEGP_ItemSuite14;

#ifdef __cplusplus
}
#endif

#endif /* ZUB_HOSTAPI_AEGP_SUITES_H */

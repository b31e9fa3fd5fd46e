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
typedef struct AEGP_StreamRef* AEGP_StreamRefH;
typedef A_long AEGP_InstalledEffectKey;
typedef A_long AEGP_EffectIndex;
typedef A_u_longlong AEGP_MemSize;
typedef uint16_t A_UTF16Char;

/* The key before the first installed effect, and after the last. */
#define AEGP_InstalledEffectKey_NONE 0
/* Bytes of a match name buffer: 48 characters and a terminating zero. */
#define AEGP_MAX_EFFECT_MATCH_NAME_SIZE 48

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
    /* The layer's own name and its source's name, each a memory handle of
     * zero-terminated UTF-16 that the caller frees (either pointer may be
     * null); a name not set is empty. */
    A_Err (*AEGP_GetLayerName)(AEGP_PluginID plugin_id, AEGP_LayerH layerH, AEGP_MemHandle* utf_layer_namePH,
                               AEGP_MemHandle* utf_source_namePH);
    /* The layer's own time at a composition time. */
    A_Err (*AEGP_ConvertCompToLayerTime)(AEGP_LayerH layerH, const A_Time* comp_time, A_Time* layer_time);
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

/* ---- "AEGP Effect Suite" 4 ------------------------------------------------- */

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion4 4

typedef struct AEGP_EffectSuite4 {
    A_Err (*AEGP_GetLayerNumEffects)(AEGP_LayerH layerH, A_long* num_effectsPL);
    /* 0-based; the reference is the caller's to dispose. */
    A_Err (*AEGP_GetLayerEffectByIndex)(AEGP_PluginID plugin_id, AEGP_LayerH layerH, AEGP_EffectIndex effect_index,
                                        AEGP_EffectRefH* effectPH);
    A_Err (*AEGP_GetInstalledKeyFromLayerEffect)(AEGP_EffectRefH effectH, AEGP_InstalledEffectKey* keyP);
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
    /* The installed effect after `key` (AEGP_InstalledEffectKey_NONE: the
     * first); NONE after the last. */
    A_Err (*AEGP_GetNextInstalledEffect)(AEGP_InstalledEffectKey key, AEGP_InstalledEffectKey* nextP);
    /* Into a buffer of AEGP_MAX_EFFECT_MATCH_NAME_SIZE + 1 bytes. */
    A_Err (*AEGP_GetEffectMatchName)(AEGP_InstalledEffectKey key, A_char* match_nameZ);
} AEGP_EffectSuite4;

/* ---- "AEGP Stream Suite" 11 ------------------------------------------------ */

#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion11 11

/* Which stream of a layer. The host names its streams by such numbers; the
 * value here is ours. */
typedef A_long AEGP_LayerStream;
enum {
    AEGP_LayerStream_ANCHORPOINT = 1
};

/* The kind of value a stream holds (the host's numbers). */
typedef A_long AEGP_StreamType;
enum {
    AEGP_StreamType_NO_DATA = 0,
    AEGP_StreamType_ThreeD_SPATIAL = 1,
    AEGP_StreamType_ThreeD = 2,
    AEGP_StreamType_TwoD_SPATIAL = 3,
    AEGP_StreamType_TwoD = 4,
    AEGP_StreamType_OneD = 5
};

/* Which clock a stream time counts in. The host takes such a number; these
 * values are ours. */
typedef A_long AEGP_LTimeMode;
enum {
    AEGP_LTimeMode_LayerTime = 0,
    AEGP_LTimeMode_CompTime = 1
};

typedef struct AEGP_TwoDVal {
    A_FpLong x, y;
} AEGP_TwoDVal;

typedef struct AEGP_ThreeDVal {
    A_FpLong x, y, z;
} AEGP_ThreeDVal;

typedef union AEGP_StreamVal2 {
    A_FpLong one_d;
    AEGP_TwoDVal two_d;
    AEGP_ThreeDVal three_d;
} AEGP_StreamVal2;

/* A stream's value at one time; given back with AEGP_DisposeStreamValue. */
typedef struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;

typedef struct AEGP_StreamSuite11 {
    /* Parameter stream `param_index` of an effect (0 is its input layer);
     * the stream is the caller's to dispose. */
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                            PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetEffectNumParamStreams)(AEGP_EffectRefH effectH, A_long* num_paramsPL);
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, AEGP_LTimeMode time_mode,
                                    const A_Time* timePT, A_Boolean pre_expression, AEGP_StreamValue2* valueP);
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    A_Err (*AEGP_GetExpressionState)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, A_Boolean* enabledPB);
    A_Err (*AEGP_SetExpressionState)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, A_Boolean enabledB);
    /* The expression text as a memory handle of zero-terminated UTF-16 that
     * the caller frees. */
    A_Err (*AEGP_GetExpression)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, AEGP_MemHandle* unicodeHZ);
    A_Err (*AEGP_SetExpression)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, const A_UTF16Char* expressionP);
    /* A stream of a layer; the caller's to dispose. */
    A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID plugin_id, AEGP_LayerH layerH, AEGP_LayerStream which_stream,
                                    AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetStreamType)(AEGP_StreamRefH streamH, AEGP_StreamType* stream_type);
} AEGP_StreamSuite11;

/* ---- "AEGP Keyframe Suite" 5 and 4 ---------------------------------------- */

#define kAEGPKeyframeSuite "AEGP Keyframe Suite"
#define kAEGPKeyframeSuiteVersion5 5
#define kAEGPKeyframeSuiteVersion4 4

typedef struct AEGP_KeyframeSuite5 {
    /* The number of keyframes of a stream (0: it does not vary by keyframes). */
    A_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH streamH, A_long* num_kfsPL);
} AEGP_KeyframeSuite5;

/* Version 4, for hosts without 5: the same entry. */
typedef struct AEGP_KeyframeSuite4 {
    A_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH streamH, A_long* num_kfsPL);
} AEGP_KeyframeSuite4;

/* ---- "AEGP Memory Suite" 1: the texts the host hands out ------------------ */

#define kAEGPMemorySuite "AEGP Memory Suite"
#define kAEGPMemorySuiteVersion1 1

typedef struct AEGP_MemorySuite1 {
    A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);
    /* The block stays where it is until unlocked. */
    A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptrToPtr);
    A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);
    A_Err (*AEGP_GetMemHandleSize)(AEGP_MemHandle memH, AEGP_MemSize* sizeP);
} AEGP_MemorySuite1;

/* ---- rendering a layer's image: "AEGP Layer Render Options Suite" 2,
 * "AEGP Render Suite" 8 and "AEGP World Suite" 3 -------------------------- */

typedef struct AEGP_LayerRenderOptions* AEGP_LayerRenderOptionsH;
typedef struct AEGP_FrameReceipt* AEGP_FrameReceiptH;
typedef struct AEGP_World* AEGP_WorldH;

/* A rectangle in pixels, right and bottom exclusive. */
typedef struct A_LRect {
    A_long left, top, right, bottom;
} A_LRect;

/* A world's pixel depth. The host reports such a number; these values are
 * ours. */
typedef A_long AEGP_WorldType;
enum {
    AEGP_WorldType_NONE = 0,
    AEGP_WorldType_8 = 1,  /* A, R, G, B bytes */
    AEGP_WorldType_16 = 2, /* A, R, G, B 16-bit words, 0 to 32768 */
    AEGP_WorldType_32 = 3  /* A, R, G, B floats */
};

/* Asked now and then during a render; *cancelPB true stops it. */
typedef A_Err (*AEGP_RenderCancelFunc)(void* refcon, A_Boolean* cancelPB);

#define kAEGPLayerRenderOptionsSuite "AEGP Layer Render Options Suite"
#define kAEGPLayerRenderOptionsSuiteVersion2 2

typedef struct AEGP_LayerRenderOptionsSuite2 {
    /* Options that render the effect's layer as it enters that effect (the
     * effects above it applied); the caller disposes of them. */
    A_Err (*AEGP_NewFromUpstreamOfEffect)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                         AEGP_LayerRenderOptionsH* optionsPH);
    A_Err (*AEGP_SetWorldType)(AEGP_LayerRenderOptionsH optionsH, AEGP_WorldType type);
    /* Pixels skipped per pixel rendered; 1, 1 is full resolution. */
    A_Err (*AEGP_SetDownsampleFactor)(AEGP_LayerRenderOptionsH optionsH, A_short x, A_short y);
    A_Err (*AEGP_Dispose)(AEGP_LayerRenderOptionsH optionsH);
} AEGP_LayerRenderOptionsSuite2;

#define kAEGPRenderSuite "AEGP Render Suite"
#define kAEGPRenderSuiteVersion8 8

typedef struct AEGP_RenderSuite8 {
    /* Renders the frame and checks it out; the caller checks it in. The
     * cancel function may be null. */
    A_Err (*AEGP_RenderAndCheckoutLayerFrame)(AEGP_LayerRenderOptionsH optionsH, AEGP_RenderCancelFunc cancel,
                                             void* cancel_refcon, AEGP_FrameReceiptH* receiptPH);
    A_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receiptH);
    /* The frame's world, owned by the receipt (never disposed by the caller). */
    A_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receiptH, AEGP_WorldH* worldPH);
    /* Where the world lies in the layer's pixels. */
    A_Err (*AEGP_GetRenderedRegion)(AEGP_FrameReceiptH receiptH, A_LRect* regionP);
} AEGP_RenderSuite8;

#define kAEGPWorldSuite "AEGP World Suite"
#define kAEGPWorldSuiteVersion3 3

typedef struct AEGP_WorldSuite3 {
    A_Err (*AEGP_GetType)(AEGP_WorldH worldH, AEGP_WorldType* typeP);
    A_Err (*AEGP_GetSize)(AEGP_WorldH worldH, A_long* widthPL, A_long* heightPL);
    A_Err (*AEGP_GetRowBytes)(AEGP_WorldH worldH, A_u_long* row_bytesPLu);
    /* The first pixel of the top row, for a world of that type. */
    A_Err (*AEGP_GetBaseAddr8)(AEGP_WorldH worldH, void** base8PP);
    A_Err (*AEGP_GetBaseAddr16)(AEGP_WorldH worldH, void** base16PP);
    A_Err (*AEGP_GetBaseAddr32)(AEGP_WorldH worldH, void** base32PP);
} AEGP_WorldSuite3;

#ifdef __cplusplus
}
#endif

#endif /* ZUB_HOSTAPI_AEGP_SUITES_H */

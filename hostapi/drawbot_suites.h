/* drawbot_suites.h: drawing into the host's Effect Controls panel.
 *
 * A draw event (EVENT with PF_EventExtra) gives a context; "PF Effect Custom
 * UI Suite" 2 turns it into a drawing reference, "DRAWBOT Draw Suite" 1
 * gives the reference's supplier (which makes images) and surface (which
 * draws them), "DRAWBOT Supplier Suite" 1 makes an image from a pixel buffer
 * and releases objects, and "DRAWBOT Surface Suite" 2 (1 lacks the last
 * entry) keeps a state stack, transforms and draws images.
 *
 * The same rules as pf_suites.h: any suite may be missing, any entry null.
 * The event numbers, window type, out flag and pixel layouts below are the
 * host's; the records carry the fields the plug-ins use.
 */
#ifndef ZUB_HOSTAPI_DRAWBOT_SUITES_H
#define ZUB_HOSTAPI_DRAWBOT_SUITES_H

#include "hostapi/effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the event record ------------------------------------------------------ */

typedef A_long PF_EventType;
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 8
};

typedef A_long PF_WindowType;
enum {
    PF_Window_NONE = -1,
    PF_Window_COMP = 0,
    PF_Window_LAYER = 1,
    PF_Window_EFFECT = 2
};

/* evt_out_flags. */
enum {
    PF_EO_NONE = 0,
    PF_EO_HANDLED_EVENT = 1 << 0
};

/* The window an event happens in; opaque beyond its type. */
typedef struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
} PF_Context;
typedef PF_Context* PF_ContextH;

/* Where in the Effect Controls panel: the parameter whose custom UI it is
 * and that control's frame in the panel's pixels. */
typedef struct PF_EffectWindowInfo {
    PF_ParamIndex index;
    PF_Rect area;
    PF_Rect current_frame;
} PF_EffectWindowInfo;

typedef struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EffectWindowInfo effect_win;
    A_long evt_out_flags; /* out: PF_EO_... */
} PF_EventExtra;

/* ---- DRAWBOT objects ------------------------------------------------------- */

typedef struct DRAWBOT_Object* DRAWBOT_ObjectRef;
typedef DRAWBOT_ObjectRef DRAWBOT_DrawRef;
typedef DRAWBOT_ObjectRef DRAWBOT_SupplierRef;
typedef DRAWBOT_ObjectRef DRAWBOT_SurfaceRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;
typedef A_u_char DRAWBOT_Boolean;

typedef A_long DRAWBOT_PixelLayout;
enum {
    kDRAWBOT_PixelLayout_32ARGB_Premul = 5, /* bytes A, R, G, B */
    kDRAWBOT_PixelLayout_32BGRA_Premul = 7  /* bytes B, G, R, A */
};

typedef struct DRAWBOT_PointF32 {
    float x, y;
} DRAWBOT_PointF32;

/* A 2-D affine transform as a 3 x 3 matrix: mat[row][column], points as
 * row vectors (x, y, 1), so the translation sits in the third row. */
typedef struct DRAWBOT_MatrixF32 {
    float mat[3][3];
} DRAWBOT_MatrixF32;

/* ---- "PF Effect Custom UI Suite" 2 ----------------------------------------- */

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion2 2

typedef struct PF_EffectCustomUISuite2 {
    PF_Err (*PF_GetDrawingReference)(PF_ContextH effect_contextH, DRAWBOT_DrawRef* referenceP);
} PF_EffectCustomUISuite2;

/* ---- "DRAWBOT Draw Suite" 1 ------------------------------------------------ */

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1

typedef struct DRAWBOT_DrawbotSuite1 {
    SPErr (*GetSupplier)(DRAWBOT_DrawRef drawref, DRAWBOT_SupplierRef* supplierP);
    SPErr (*GetSurface)(DRAWBOT_DrawRef drawref, DRAWBOT_SurfaceRef* surfaceP);
} DRAWBOT_DrawbotSuite1;

/* ---- "DRAWBOT Supplier Suite" 1 -------------------------------------------- */

#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1

typedef struct DRAWBOT_SupplierSuite1 {
    /* An image of width x height pixels copied from data (rows row_bytes
     * apart); released with ReleaseObject. */
    SPErr (*NewImageFromBuffer)(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                                DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* imageP);
    SPErr (*SupportsPixelLayoutBGRA)(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* supportsP);
    SPErr (*ReleaseObject)(DRAWBOT_ObjectRef object);
} DRAWBOT_SupplierSuite1;

/* ---- "DRAWBOT Surface Suite" 1 and 2 --------------------------------------- */

#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_SurfaceSuite_Version1 1
#define kDRAWBOT_SurfaceSuite_Version2 2

typedef struct DRAWBOT_SurfaceSuite1 {
    SPErr (*PushStateStack)(DRAWBOT_SurfaceRef surface);
    SPErr (*PopStateStack)(DRAWBOT_SurfaceRef surface);
    /* Multiplies the surface's current transform by the matrix. */
    SPErr (*Transform)(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix);
    /* Draws the image with its top-left corner at origin. */
    SPErr (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                       float alpha);
} DRAWBOT_SurfaceSuite1;

typedef struct DRAWBOT_SurfaceSuite2 {
    SPErr (*PushStateStack)(DRAWBOT_SurfaceRef surface);
    SPErr (*PopStateStack)(DRAWBOT_SurfaceRef surface);
    SPErr (*Transform)(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix);
    SPErr (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                       float alpha);
    /* Device pixels per panel pixel (2 on a doubled display). */
    SPErr (*GetTransformToScreenScale)(DRAWBOT_SurfaceRef surface, float* scaleP);
} DRAWBOT_SurfaceSuite2;

#ifdef __cplusplus
}
#endif

#endif /* ZUB_HOSTAPI_DRAWBOT_SUITES_H */

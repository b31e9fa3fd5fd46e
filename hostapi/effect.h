/* effect.h: our declarations of the host's effect API (the records, numbers
 * and entry points a plug-in exchanges with the host).
 *
 * Plain C, usable from C and C++. Written from what the plug-ins need of the
 * host, not copied from any SDK: a record carries the fields the plug-ins and
 * the stand-in host use, in an order of our choosing. Where the host's API
 * fixes a number (commands, errors, flags, parameter type numbers) the value
 * here is that number; where we had to choose one it says so.
 *
 * Host services come in suites, acquired by name and version through the
 * basic suite (SPBasicSuite) and released the same way. A suite is a struct
 * of function pointers; the host may leave any entry null and may offer no
 * suite at all, so callers check before every call. The suites live in
 * pf_suites.h (effect suites) and aegp_suites.h (project suites).
 *
 * This header does not implement anything: testhost/ is a host, host/ and
 * global/ are plug-ins.
 */
#ifndef ZUB_HOSTAPI_EFFECT_H
#define ZUB_HOSTAPI_EFFECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- basic types ---------------------------------------------------------- */

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef uint64_t A_u_longlong;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef int32_t PF_Fixed; /* 16.16 */
typedef int32_t A_Err;
typedef int32_t PF_Err;
typedef int32_t PF_Cmd;
typedef int32_t PF_ParamIndex;
typedef int32_t PF_ParamType;
typedef int32_t PF_ParamFlags;
typedef int32_t PF_ParamUIFlags;
typedef int32_t PF_ChangeFlags;
typedef int32_t PF_OutFlags;
typedef int32_t PF_OutFlags2;
typedef int32_t SPErr;

/* A host time: value / scale seconds. */
typedef struct A_Time {
    A_long value;
    A_u_long scale;
} A_Time;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct PF_Rect {
    A_long left, top, right, bottom;
} PF_Rect;

typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_SpecVersion {
    A_short major;
    A_short minor;
} PF_SpecVersion;

/* A relocatable block of host memory: a pointer to the block's pointer. Made,
 * locked, resized and disposed only through the PF Handle Suite. */
typedef void** PF_Handle;
typedef PF_Handle PF_ArbitraryH;

/* The host's reference to one effect instance for one command; opaque. */
typedef struct PF_ProgressInfo* PF_ProgPtr;

/* ---- errors (the host's numbers) ------------------------------------------ */

enum {
    PF_Err_NONE = 0,
    /* Our name for the host's 3, "a bad argument" (registration without a
     * callback). */
    PF_Err_INVALID_PARAMETER = 3,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512, /* the generic internal failure */
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

/* ---- commands (the host's numbers) ---------------------------------------- */

enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_SMART_RENDER_GPU = 31,
    PF_Cmd_GPU_DEVICE_SETUP = 32,
    PF_Cmd_GPU_DEVICE_SETDOWN = 33,
    PF_Cmd_NUM_CMDS = 34 /* every command number is below this */
};

/* ---- out_flags and out_flags2 (the host's bits) --------------------------- */

enum {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_WIDE_TIME_INPUT = 1 << 1,
    PF_OutFlag_NON_PARAM_VARY = 1 << 2,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
    PF_OutFlag_I_EXPAND_BUFFER = 1 << 9,
    PF_OutFlag_CUSTOM_UI = 1 << 15,
    PF_OutFlag_REFRESH_UI = 1 << 17,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26
};

enum {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1 << 3,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
    PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT = 1 << 17,
    PF_OutFlag2_I_MIX_GUID_DEPENDENCIES = 1 << 21,
    PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 = 1 << 25,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27
};

/* ---- parameters ----------------------------------------------------------- */

/* Parameter type numbers (the host's). */
enum {
    PF_Param_LAYER = 0,
    PF_Param_CHECKBOX = 4,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
    PF_Param_POINT_3D = 18
};

/* PF_ParamDef flags. */
enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_START_COLLAPSED = 1 << 5,
    PF_ParamFlag_SUPERVISE = 1 << 6
};

/* PF_ParamDef ui_flags. */
enum {
    PF_PUI_NONE = 0,
    PF_PUI_CONTROL = 1 << 1,
    PF_PUI_NO_ECW_UI = 1 << 3,
    PF_PUI_DISABLED = 1 << 5,
    PF_PUI_DONT_ERASE_CONTROL = 1 << 7,
    PF_PUI_INVISIBLE = 1 << 9
};

/* uu.change_flags, written by the plug-in during USER_CHANGED_PARAM. */
enum {
    PF_ChangeFlag_NONE = 0,
    PF_ChangeFlag_CHANGED_VALUE = 1
};

/* Float slider display_flags. */
enum {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1
};

enum {
    PF_MAX_EFFECT_PARAM_NAME_LEN = 31, /* a parameter name, without its zero */
    PF_MAX_EFFECT_MSG_LEN = 255        /* return_msg, without its zero */
};

/* A block of pixels the host owns: an input or output image. */
typedef struct PF_LayerDef {
    void* data;     /* first pixel of the top row */
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    PF_RationalScale pix_aspect_ratio;
    A_long origin_x;
    A_long origin_y;
    A_long world_flags;
    void* platform_ref;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

typedef struct PF_CheckBoxDef {
    A_long value;
    A_long dephault;
    const A_char* nameptr; /* the label beside the box */
} PF_CheckBoxDef;

typedef struct PF_PopupDef {
    A_long value; /* 1-based */
    A_short num_choices;
    A_short dephault;
    const A_char* namesptr; /* items separated by '|' */
} PF_PopupDef;

typedef struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpShort valid_min, valid_max;
    PF_FpShort slider_min, slider_max;
    PF_FpShort dephault;
    A_short precision;
    A_short display_flags;
    PF_FpShort curve_tolerance;
    A_Boolean useExponent;
    PF_FpShort exponent;
} PF_FloatSliderDef;

typedef struct PF_ButtonDef {
    A_long value;
    const A_char* namesptr; /* the label on the button */
} PF_ButtonDef;

typedef struct PF_ArbitraryDef {
    A_short id; /* the plug-in's arbitrary id, passed back in ARBITRARY_CALLBACK */
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

typedef struct PF_Point3DDef {
    PF_FpLong x_value, y_value, z_value;
    PF_FpLong x_dephault, y_dephault, z_dephault;
} PF_Point3DDef;

typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_CheckBoxDef bd;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ButtonDef button_d;
    PF_ArbitraryDef arb_d;
    PF_Point3DDef point3d_d;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
    union {
        A_long id;                   /* at add_param: the id saved projects keep */
        PF_ChangeFlags change_flags; /* in a command's parameter array */
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    PF_ParamDefUnion u;
} PF_ParamDef;

/* ---- custom UI registration ------------------------------------------------ */

enum {
    PF_CustomEFlag_NONE = 0,
    PF_CustomEFlag_EFFECT = 1 << 2 /* events in the Effect Controls panel */
};

typedef struct PF_CustomUIInfo {
    A_long events;
    A_long comp_ui_width, comp_ui_height;
    A_long layer_ui_width, layer_ui_height;
    A_long preview_ui_width, preview_ui_height;
} PF_CustomUIInfo;

/* ---- the basic suite ------------------------------------------------------- */

/* Acquire returns 0 and the suite, or an error; every successful acquisition
 * is matched by one release of the same name and version. */
typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

/* ---- PF_InData and PF_OutData --------------------------------------------- */

/* Callbacks for parameters and custom UI; any may be null. */
typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    /* index -1 appends. */
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
} PF_InteractCallbacks;

enum {
    PF_PlatData_MAIN_WND = 0 /* the host's main window (HWND) */
};

typedef struct PF_UtilCallbacks {
    PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, A_long which, void* data);
} PF_UtilCallbacks;

typedef struct PF_InData {
    PF_InteractCallbacks inter;
    const PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_SpecVersion version; /* the effect API version the host speaks */
    A_long appl_id;         /* the host's four-character code */
    A_long num_params;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_u_long time_scale;
    A_long width;  /* the input layer's size */
    A_long height;
    PF_Rect extent_hint;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    const SPBasicSuite* pica_basicP;
} PF_InData;

typedef struct PF_OutData {
    A_u_long my_version;
    A_long num_params;
    PF_OutFlags out_flags;
    PF_OutFlags2 out_flags2;
    A_long width;
    A_long height;
    PF_Point origin;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
} PF_OutData;

/* ---- ARBITRARY_CALLBACK ---------------------------------------------------- */

/* Function selectors (the host's numbers). */
enum {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10
};

enum {
    PF_ArbCompare_EQUAL = 0,
    PF_ArbCompare_LESS = 1,
    PF_ArbCompare_MORE = 2,
    PF_ArbCompare_NOT_EQUAL = 3
};

/* The extra record of ARBITRARY_CALLBACK: which function, for which
 * arbitrary id, and that function's fields. */
typedef struct PF_ArbParamsExtra {
    A_long which_function;
    A_short id;
    A_short padding;
    union {
        struct {
            void* refconPV;
            PF_ArbitraryH* arbPH; /* out */
        } new_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
        } dispose_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH src_arbH;
            PF_ArbitraryH* dst_arbPH; /* out */
        } copy_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* flat_data_sizePLu; /* out */
        } flat_size_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long buf_sizeLu;
            void* flat_dataPV; /* out: buf_sizeLu bytes */
        } flatten_func_params;
        struct {
            void* refconPV;
            A_u_long buf_sizeLu;
            const void* flat_dataPV;
            PF_ArbitraryH* arbPH; /* out */
        } unflatten_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH left_arbH;
            PF_ArbitraryH right_arbH;
            PF_FpLong tF; /* 0 at the left keyframe, 1 at the right */
            PF_ArbitraryH* interpPH; /* out */
        } interp_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH a_arbH;
            PF_ArbitraryH b_arbH;
            A_long* compareP; /* out: PF_ArbCompare_... */
        } compare_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* print_sizePLu; /* out */
        } print_size_func_params;
        struct {
            void* refconPV;
            A_long print_flags;
            PF_ArbitraryH arbH;
            A_u_long print_sizeLu;
            A_char* print_bufferPC; /* out: print_sizeLu bytes */
        } print_func_params;
        struct {
            void* refconPV;
            const A_char* bufPC;
            A_u_long bytes_to_scanLu;
            PF_ArbitraryH* arbPH; /* out */
        } scan_func_params;
    } u;
} PF_ArbParamsExtra;

/* ---- USER_CHANGED_PARAM ---------------------------------------------------- */

typedef struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index; /* the parameter the user changed */
} PF_UserChangedParamExtra;

/* ---- SMART_PRE_RENDER ------------------------------------------------------ */

/* What the host asks an effect (or an effect of a layer) to render. */
typedef struct PF_RenderRequest {
    PF_Rect rect;      /* in output-buffer pixels */
    A_long field;
    A_long channel_mask;
    A_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
} PF_RenderRequest;

/* Which GPU framework the host renders with. The host names them by such
 * numbers; these values are ours. */
typedef A_long PF_GPU_Framework;
enum {
    PF_GPU_Framework_NONE = 0,
    PF_GPU_Framework_CUDA = 1,
    PF_GPU_Framework_OPENCL = 2
};

typedef struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    const void* gpu_data;   /* the effect's GPU data for the device, when the host renders on one */
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_PreRenderInput;

/* Frees the pre-render data; the host calls it when it no longer needs it. */
typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);

/* PF_PreRenderOutput flags (the host's bits). */
enum {
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 1 << 0,
    PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 1 << 1
};

typedef struct PF_PreRenderOutput {
    PF_Rect result_rect;
    PF_Rect max_result_rect;
    A_Boolean solid;
    A_Boolean reserved;
    A_short flags;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

/* What a layer checkout at pre-render time gives. */
typedef struct PF_CheckoutResult {
    PF_Rect result_rect;     /* what the host will render of the request */
    PF_Rect max_result_rect; /* all the layer could give */
    PF_RationalScale par;
    A_long solid;
    A_long ref_width;        /* the layer's size, before downsampling */
    A_long ref_height;
} PF_CheckoutResult;

typedef struct PF_PreRenderCallbacks {
    /* Asks for a rectangle of a layer parameter; checkout_id names it again
     * at render time. */
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step, A_u_long time_scale,
                             PF_CheckoutResult* checkout_result);
    /* Mixes bytes into the key the host caches the frame under. */
    PF_Err (*GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
} PF_PreRenderCallbacks;

typedef struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    const PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

/* ---- SMART_RENDER ---------------------------------------------------------- */

typedef struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;        /* bits per channel of the worlds: 8, 16 or 32 */
    void* pre_render_data;   /* what SMART_PRE_RENDER handed over */
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
    /* The pixels of what was checked out at pre-render time under
     * checkout_id; given back with checkin_layer_pixels. */
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
    /* The world to render into (the host's; never checked in). */
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    const PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

/* ---- GPU_DEVICE_SETUP and GPU_DEVICE_SETDOWN -------------------------------- */

typedef struct PF_GPUDeviceSetupInput {
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_GPUDeviceSetupInput;

typedef struct PF_GPUDeviceSetupOutput {
    void* gpu_data; /* the effect's data for this device; the host keeps it until setdown */
} PF_GPUDeviceSetupOutput;

typedef struct PF_GPUDeviceSetupExtra {
    PF_GPUDeviceSetupInput* input;
    PF_GPUDeviceSetupOutput* output;
} PF_GPUDeviceSetupExtra;

typedef struct PF_GPUDeviceSetdownInput {
    void* gpu_data; /* what setup handed over */
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_GPUDeviceSetdownInput;

typedef struct PF_GPUDeviceSetdownExtra {
    PF_GPUDeviceSetdownInput* input;
} PF_GPUDeviceSetdownExtra;

/* ---- the plug-in's two entry points --------------------------------------- */

typedef void* PF_PluginDataPtr;

/* The host's registration callback: called once per effect the file holds. */
typedef PF_Err (*PF_PluginDataCB2)(PF_PluginDataPtr inPtr, const A_char* inNameZ, const A_char* inMatchNameZ,
                                   const A_char* inCategoryZ, const A_char* inEntryPointNameZ, A_long inKind,
                                   A_long inApiVersionMajor, A_long inApiVersionMinor, A_long inReservedInfo,
                                   const A_char* inSupportURLZ);

/* Exported as "PluginDataEntryFunction2". */
typedef PF_Err (*PF_PluginDataEntryFunction2Ptr)(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inCallback,
                                                 const SPBasicSuite* inBasicSuite, const A_char* inHostName,
                                                 const A_char* inHostVersion);

/* Exported as "EffectMain". params[0] is the input layer. */
typedef PF_Err (*PF_EffectMainPtr)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                   PF_LayerDef* output, void* extra);

/* The effect kind 'eFKT' as the host's 32-bit four-character code. */
#define PF_KIND_EFFECT 0x65464B54

#ifdef __cplusplus
}
#endif

#endif /* ZUB_HOSTAPI_EFFECT_H */

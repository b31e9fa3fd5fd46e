// testhost.h: the stand-in host that drives the plug-ins in tests (native and
// under Wine) and in the demo.
//
//   zub::testhost::Host host;                 // one effect instance
//   host.Run(EffectMain, PF_Cmd_GLOBAL_SETUP);
//   EXPECT_EQ(host.Unreleased(), "");         // every suite given back
//
// It offers the basic suite and a registry of suites (each stored as a copy
// the test may change: remove a suite, null one entry), counts every
// acquisition and release, and can make the k-th call of any callback it
// offers fail with a chosen error (callback names: "AcquireSuite",
// "AEGP_RegisterWithAEGP", "host_new_handle" (then no handle),
// "host_lock_handle" (then null), "host_resize_handle", ...). It fills
// PF_InData and PF_OutData for one effect instance and records the
// registration call.
//
// Handles ("PF Handle Suite" 2) are heap blocks the host counts: a test can
// see how many are alive and locked. A new or grown block starts filled
// with 0xCD, as a host's would hold leftovers.
//
// It is a host for tests: one Host at a time per process (the suites' C
// callbacks find it through Host::Current()), safe to call from several
// threads at once. It is not After Effects and models only what the
// plug-ins ask of a host.
#pragma once

#include "base/float_mode.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/drawbot_suites.h"
#include "hostapi/effect.h"
#include "hostapi/pf_suites.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zub::testhost {

// What AcquireSuite answers for a suite the host does not offer.
inline constexpr SPErr kSuiteNotFound = 0x53214664;  // 'S!Fd'

// The project the effect lives in: compositions holding ordered layers, one
// of which carries the effect. AEGP handles given to the plug-in point at
// these records (an item handle at its composition), so they must stay put:
// comps and layers live in deques and are only ever added at either end.
//
//   zub::testhost::TestComp& c = host.AddComp(7);
//   c.AddLayer(21).Type(AEGP_ObjectType_TEXT).Flags(AEGP_LayerFlag_LAYER_IS_3D);
//   host.layer.Moving([](double t) { return Translation(100 * t, 0, 0); });
struct TestComp;

// A layer's to-world transform at a composition time in seconds.
using ToWorldFunction = std::function<A_Matrix4(double seconds)>;

// The identity, and a translation stored as the host stores it (row layout:
// the translation in the fourth row).
A_Matrix4 IdentityMatrix();
A_Matrix4 Translation(double x, double y, double z);

// One stream: an effect's parameter (one-dimensional: `value`, what the
// host gives after expressions; the stand-in evaluates none) or a layer's
// point (`point`), with its expression text and switch.
struct TestStream {
    double value = 0.0;
    std::u16string expression;
    bool expressionEnabled = false;
    AEGP_StreamType type = AEGP_StreamType_OneD;
    AEGP_ThreeDVal point{0, 0, 0};  // the value of a two- or three-dimensional stream
    A_long keyframes = 0;           // what "AEGP Keyframe Suite" 5 and 4 count
};

// One effect on a layer: the installed effect it is an instance of, and its
// parameter streams (stream 0 is its input layer).
struct TestEffect {
    AEGP_InstalledEffectKey key = AEGP_InstalledEffectKey_NONE;
    std::deque<TestStream> streams;
};

struct TestLayer {
    TestComp* comp = nullptr;
    AEGP_LayerIDVal id = 0;
    AEGP_ObjectType objectType = AEGP_ObjectType_AV;
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    ToWorldFunction toWorld;  // empty: the identity at every time
    std::u16string name;        // the layer's own name; empty: none set
    std::u16string sourceName;  // its source's name
    std::deque<TestEffect> effects;  // in the order the host lists them

    TestLayer& Named(std::u16string layerName, std::u16string source = {})
    {
        name = std::move(layerName);
        sourceName = std::move(source);
        return *this;
    }
    // A new effect at the end of the layer's list with `streamCount`
    // streams, every one 0 and without an expression.
    TestEffect& AddEffect(AEGP_InstalledEffectKey key, int streamCount);
    // The anchor point stream.
    TestStream anchor{0.0, {}, false, AEGP_StreamType_TwoD_SPATIAL, {0, 0, 0}};
    // Where the layer's own time starts in composition time: layer time =
    // composition time - startSeconds.
    double startSeconds = 0.0;

    TestLayer& Type(AEGP_ObjectType type)
    {
        objectType = type;
        return *this;
    }
    TestLayer& Flags(AEGP_LayerFlags f)
    {
        flags = f;
        return *this;
    }
    TestLayer& Moving(ToWorldFunction f)
    {
        toWorld = std::move(f);
        return *this;
    }
    TestLayer& Anchor(double x, double y, double z = 0, AEGP_StreamType type = AEGP_StreamType_TwoD_SPATIAL)
    {
        anchor.point = {x, y, z};
        anchor.type = type;
        return *this;
    }
    TestLayer& Starting(double seconds)
    {
        startSeconds = seconds;
        return *this;
    }
    A_Matrix4 ToWorld(double seconds) const { return toWorld ? toWorld(seconds) : IdentityMatrix(); }
};

struct TestComp {
    AEGP_ItemID itemId = 1;
    A_long width = 1920;
    A_long height = 1080;
    A_Time frameDuration{1, 30};
    A_Time workAreaStart{0, 1};
    A_Time workAreaDuration{10, 1};
    std::deque<TestLayer> layers;  // index 0 is the top layer

    // A new layer at the bottom of the stack, or at the top (index 0, moving
    // every other layer down one).
    TestLayer& AddLayer(AEGP_LayerIDVal id);
    TestLayer& AddLayerOnTop(AEGP_LayerIDVal id);
    // The layer's 0-based index, -1 when it is not in this comp.
    A_long IndexOf(const TestLayer* layer) const;
};

// One add_param call: the definition as given (uu.id holds the id), the
// texts its pointers named, copied at the call, and the host's answer.
struct AddedParam {
    PF_ParamDef def;
    std::string text;  // checkbox or button label, popup items
    PF_Err result = PF_Err_NONE;
};

// One checkout_param call that succeeded.
struct ParamCheckout {
    PF_ParamIndex index;
    A_long time;
    A_long timeStep;
    A_u_long timeScale;
};

// One AEGP_GetLayerToWorldXform call.
struct ToWorldQuery {
    const TestLayer* layer;
    A_Time time;
};

// The effect's input layer as a pre-render checkout sees it.
struct InputLayer {
    PF_Rect bounds{0, 0, 1920, 1080};  // all the layer can give, in output-buffer pixels
    A_long refWidth = 1920;             // its size before downsampling
    A_long refHeight = 1080;
    A_long solid = 0;
};

// One checkout_layer call at pre-render time (failed ones included).
struct LayerCheckout {
    PF_ParamIndex index;
    A_long checkoutId;
    PF_RenderRequest request;
    A_long time;
};

// A world the host hands out: A, R, G, B pixels of 8, 16 or 32 bits per
// channel, each row padded and followed by guard bytes that must survive
// every command.
class TestWorld {
public:
    TestWorld(int32_t width, int32_t height, int32_t depth, int32_t padBytes = 24);
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    PF_EffectWorld world{};  // what the plug-in gets
    int32_t Depth() const { return depth_; }
    int32_t BytesPerPixel() const { return depth_ == 32 ? 16 : depth_ == 16 ? 8 : 4; }
    uint8_t* Row(int32_t y) { return bytes_.data() + size_t(y) * size_t(world.rowbytes); }
    const uint8_t* Row(int32_t y) const { return bytes_.data() + size_t(y) * size_t(world.rowbytes); }
    // A pixel as A, R, G, B from 0 to 1 (16 bits: 0 to 32768), and back.
    void Set(int32_t x, int32_t y, double a, double r, double g, double b);
    void Get(int32_t x, int32_t y, double (&argb)[4]) const;
    // Every byte of every row's pixels (not the padding) set to `value`.
    void Fill(uint8_t value);
    // The pixels of every row, without padding.
    std::vector<uint8_t> Pixels() const;
    bool GuardsIntact() const;

private:
    int32_t depth_;
    std::vector<uint8_t> bytes_;
};

// One PF_UpdateParamUI call.
struct ParamUiUpdate {
    PF_ParamIndex index;
    PF_ParamDef def;
};

// A floating-point mode a host may call in, named.
struct CallMode {
    const char* name;
    FloatMode mode;
};

// The default, the speed flags (flush-to-zero, denormals-are-zero) with
// rounding toward zero, and the directed roundings with divide-by-zero and
// invalid unmasked (a trap, were they to reach a plug-in's arithmetic) and
// the x87 unit rounding down.
std::vector<CallMode> CallModes();

// The registration callback's record; pass its address as inPtr.
struct Registration {
    int calls = 0;
    PF_Err answer = PF_Err_NONE;  // what the callback returns
    std::string name, matchName, category, entryPoint, supportUrl;
    A_long kind = 0, apiMajor = 0, apiMinor = 0, reservedInfo = 0;
};

// A PF_PluginDataCB2 that fills the Registration inPtr points to.
PF_Err RecordRegistration(PF_PluginDataPtr inPtr, const A_char* name, const A_char* matchName,
                          const A_char* category, const A_char* entryPoint, A_long kind, A_long apiMajor,
                          A_long apiMinor, A_long reservedInfo, const A_char* supportUrl);

// The DRAWBOT side of the Effect Controls panel: what the suites answer and
// what the plug-in did with them. Events come on one thread (the host's UI
// thread), so this record takes no lock.
struct DrawbotImage {
    int width = 0, height = 0, rowBytes = 0;
    DRAWBOT_PixelLayout layout = 0;
    std::vector<uint8_t> bytes;  // height x rowBytes, copied when made
    int releases = 0;
};

// One surface call, in order: "push", "pop", "transform" or "draw".
struct DrawbotCall {
    std::string what;
    DRAWBOT_MatrixF32 matrix{};  // transform
    int image = -1;              // draw: the index in images
    DRAWBOT_PointF32 origin{};   // draw
    float alpha = 0.0f;          // draw
};

struct Drawbot {
    float displayScale = 1.0f;         // GetTransformToScreenScale's answer
    DRAWBOT_Boolean supportsBgra = 1;  // SupportsPixelLayoutBGRA's answer
    std::vector<DrawbotImage> images;
    std::vector<DrawbotCall> calls;
    // Releases of anything but a live image (the drawing reference, the
    // supplier and the surface are the host's).
    int badReleases = 0;

    int Count(const std::string& what) const;
    // "" when every image was released once and pushes and pops balance.
    std::string Unbalanced() const;
};

class Host {
public:
    // Offers the basic suite, "AEGP Utility Suite" 13, "PF Handle Suite" 2,
    // "PF Param Utils Suite" 3, "AEGP PF Interface Suite" 1, "AEGP Layer
    // Suite" 15, "AEGP Comp Suite" 25, "AEGP Item Suite" 14, "AEGP Effect
    // Suite" 4, "AEGP Stream Suite" 11, "AEGP Keyframe Suite" 5 and 4 and
    // "AEGP Memory Suite" 1, and the interaction callbacks add_param,
    // register_ui, checkout_param and checkin_param. The project starts as one comp (item id 1) holding one
    // layer (id 1) that carries the effect; no effect is installed.
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The live host, or null.
    static Host* Current();

    PF_InData in_data{};
    PF_OutData out_data{};

    // EffectMain(cmd, &in_data, &out_data, params, output, extra) with a
    // fresh out_data.return_msg and out_flags, and every change flag of the
    // parameter array cleared; params defaults to the effect's own array.
    PF_Err Run(PF_EffectMainPtr effectMain, PF_Cmd cmd, void* extra = nullptr, PF_ParamDef** params = nullptr,
               PF_LayerDef* output = nullptr);
    // USER_CHANGED_PARAM for one parameter of the effect's array.
    PF_Err ChangeParam(PF_EffectMainPtr effectMain, int index);

    // ---- parameters ----
    // Every add_param call, accepted or refused, in order.
    std::vector<AddedParam> added;
    // add_param refuses, with `error`, every definition named `name` (and of
    // type `type`, unless it is -1).
    void RefuseParam(const std::string& name, PF_ParamType type, PF_Err error);
    // The effect's parameter array: the input layer, then every accepted
    // definition. An arbitrary parameter's value is a copy of its default.
    PF_ParamDef** Params() { return paramPointers_.data(); }
    int ParamCount() const { return int(paramPointers_.size()); }
    PF_ParamDef& Param(int index) { return *paramPointers_.at(size_t(index)); }
    // The id each accepted parameter was added with (index 0: 0).
    std::vector<A_long> ParamIds() const;
    // An arbitrary parameter's value becomes a new handle holding `bytes`.
    void SetArbitrary(int index, const std::vector<uint8_t>& bytes);
    // A float slider whose checked-out value depends on the time asked for
    // (seconds = time / scale); the array's own value is unchanged.
    void SliderOverTime(int index, std::function<double(double seconds)> value);
    // Every checkout that succeeded, in order.
    std::vector<ParamCheckout> Checkouts() const;
    void ClearCheckouts();
    int registerUiCalls = 0;
    PF_CustomUIInfo registeredUi{};
    // Every PF_UpdateParamUI call.
    std::vector<ParamUiUpdate> uiUpdates;

    // ---- project ----
    std::deque<TestComp> comps;  // comps.front() holds the effect's layer
    TestComp& comp;              // comps.front()
    TestLayer& layer;            // carries the effect
    // A new, empty comp.
    TestComp& AddComp(AEGP_ItemID itemId);
    // What AEGP_ConvertEffectToCompTime adds to an effect time, in seconds.
    double effectToCompSeconds = 0.0;
    // What AEGP_GetNewEffectForEffect answers for this effect instance; null:
    // the call fails.
    TestEffect* ownEffect = nullptr;

    // ---- installed effects ("AEGP Effect Suite" 4) ----
    struct InstalledEffect {
        AEGP_InstalledEffectKey key;
        std::string matchName;
    };
    std::vector<InstalledEffect> installed;  // in the order the host lists them
    // Installs an effect under a new key (101, 102, ...) and returns it.
    AEGP_InstalledEffectKey Install(const std::string& matchName);

    // ---- texts and references handed out ----
    // Texts (layer names, expressions) come as memory handles of UTF-16 with
    // a terminating zero, or, while this is set, without one.
    bool unterminatedTexts = false;
    // One AEGP_GetNewStreamValue call.
    struct ValueQuery {
        const TestStream* stream;
        AEGP_LTimeMode mode;
        A_Time time;
        bool preExpression;
    };
    std::vector<ValueQuery> valueQueries;
    // Effect references, streams, stream values and memory handles that the
    // host handed out and that were not given back yet, by kind: "effect",
    // "stream", "stream value", "memory".
    int Live(const std::string& kind) const;
    // Disposals and uses of references that are not alive (or of another
    // kind), frees of locked memory handles.
    int BadReferenceCalls() const;
    // The bookkeeping the project callbacks share: a new reference to
    // `target` (a memory handle's target is its own bytes), the target of a
    // live reference of that kind (null for any other), and giving one back
    // (false when it was not alive).
    struct Handed {
        std::string kind;
        void* target = nullptr;
        std::vector<uint8_t> bytes;
        int locks = 0;
    };
    void* HandOut(const std::string& kind, void* target, std::vector<uint8_t> bytes = {});
    Handed* HandedOut(const std::string& kind, void* reference);
    bool TakeBack(const std::string& kind, void* reference);
    // A memory handle holding the text as the host hands texts out.
    AEGP_MemHandle NewTextHandle(const std::u16string& text);
    // Every to-world query, in order.
    std::vector<ToWorldQuery> ToWorldQueries() const;
    void ClearToWorldQueries();

    // ---- suites ----
    // Registers (or replaces) a suite; returns the stored copy, whose entries
    // a test may change.
    template <class S>
    S* AddSuite(const char* name, int32_t version, const S& suite)
    {
        return static_cast<S*>(AddSuiteBytes(name, version, &suite, sizeof suite));
    }
    // The stored copy, or null when not offered.
    template <class S>
    S* Suite(const char* name, int32_t version)
    {
        return static_cast<S*>(FindSuite(name, version));
    }
    // Stops offering a suite (its counts are kept).
    void RemoveSuite(const char* name, int32_t version);
    int Acquired(const char* name, int32_t version) const;
    int Released(const char* name, int32_t version) const;
    // "" when every acquisition was matched by one release, every checkout
    // by a checkin and every reference handed out given back; otherwise
    // what was not.
    std::string Unreleased() const;

    // ---- SMART_PRE_RENDER ----
    // Runs SMART_PRE_RENDER for `request` with preRenderInput (whose
    // output_request it sets) and preRenderCallbacks. checkout_layer answers
    // from `input`: the result is the request's rectangle inside the layer's
    // bounds (it may fail through FailCall("checkout_layer")); GuidMixInPtr
    // records its bytes in guidBytes. A record handed over is kept, counted
    // live, until DeletePreRenderData (or the host's end) deletes it.
    PF_Err PreRender(PF_EffectMainPtr effectMain, const PF_Rect& request);
    InputLayer input;
    PF_PreRenderInput preRenderInput{};
    PF_PreRenderCallbacks preRenderCallbacks{};  // a test may null or replace either entry
    PF_PreRenderOutput preRenderOutput{};        // the last pre-render's
    std::vector<uint8_t> guidBytes;              // the last pre-render's
    std::vector<LayerCheckout> LayerCheckouts() const;
    void ClearLayerCheckouts();
    int LivePreRenderData() const;
    void DeletePreRenderData();

    // ---- SMART_RENDER ----
    // Runs SMART_RENDER on the last pre-render's record with renderInput
    // (whose pre_render_data it sets; its bitdepth follows the output) and
    // renderCallbacks. checkout_layer_pixels gives inputWorld (null: no
    // world) and counts the checkout until checkin_layer_pixels;
    // checkout_output gives outputWorld. Both may fail through FailCall.
    // Afterwards the guard bytes of both worlds are checked: Unreleased()
    // reports damage, and any pixel checkout not checked in.
    PF_Err Render(PF_EffectMainPtr effectMain);
    std::unique_ptr<TestWorld> inputWorld;
    std::unique_ptr<TestWorld> outputWorld;
    PF_SmartRenderInput renderInput{};
    PF_SmartRenderCallbacks renderCallbacks{};
    // The input layer's pixels, placed at input.bounds, at any depth.
    std::shared_ptr<TestWorld> layerPixels;
    // SMART_RENDER as a host runs it after PreRender: an input world cut from
    // layerPixels for the last input checkout (none without layerPixels or
    // for an empty rectangle), an output world of the result rectangle's
    // size, both at `depth`, then Render.
    PF_Err RenderFrame(PF_EffectMainPtr effectMain, int32_t depth);
    // "PF Iterate8 Suite" 1 runs the iterations on this many threads of its own.
    int iterateThreads = 4;
    // The distinct threads the last iterate_generic call ran on.
    int IterateThreadsUsed() const;

    // ---- floating-point mode ----
    // The mode the host calls in, as a host that keeps flush-to-zero or
    // another rounding on for its own work would: set on the calling thread
    // for each EffectMain call (Run and everything built on it), and on the
    // host's worker for each iteration of iterate_generic. Empty: the
    // thread's mode as it is. Either way the host reads the mode back after
    // each call and counts a call that left another one behind (MXCSR's
    // control bits or the x87 control word); Unreleased reports them. The
    // calling thread gets its own mode back after each call.
    std::optional<FloatMode> callMode;

    // ---- GPU ("PF GPU Device Suite" 1) ----
    // Device 0 of the suite: an OpenCL device with a context and command
    // queue the host makes itself on the system's runtime (PoCL here; under
    // Wine through Wine's OpenCL.dll), or a CUDA device of the stand-in
    // driver (testhost/nvcuda, already loaded by the test). The suite is
    // offered once one of them is set up; false with the reason when there
    // is none. Device memory through the suite is counted (Unreleased
    // reports what was not freed) and its k-th allocation may fail
    // (FailCall("AllocateDeviceMemory")).
    bool UseOpenCL(std::string* why = nullptr);
    bool UseCudaStandIn(std::string* why = nullptr);
    PF_GPUDeviceInfo gpuDevice{};  // what GetDeviceInfo answers; a test may change it
    // A GPU world of float B, G, R, A pixels, rows `pitch` pixels apart
    // (width when 0), holding `pixels` (width x height, row by row; zeros
    // when empty). It lives as long as the host.
    PF_EffectWorld* NewGpuWorld(int32_t width, int32_t height, const std::vector<float>& pixels = {},
                                int32_t pitch = 0);
    // Its width x height pixels, row by row.
    std::vector<float> ReadGpuWorld(const PF_EffectWorld* world);
    // GPU_DEVICE_SETUP for device 0 of `framework`; the GPU data handed
    // over is kept in gpuData. GPU_DEVICE_SETDOWN hands it back.
    PF_Err SetUpGpuDevice(PF_EffectMainPtr effectMain, PF_GPU_Framework framework);
    PF_Err SetDownGpuDevice(PF_EffectMainPtr effectMain);
    void* gpuData = nullptr;
    // SMART_RENDER_GPU on the last pre-render's record, gpuData and
    // gpuInput / gpuOutput as the worlds (either may be null).
    PF_Err RenderGpu(PF_EffectMainPtr effectMain);
    PF_EffectWorld* gpuInput = nullptr;
    PF_EffectWorld* gpuOutput = nullptr;
    // SMART_RENDER_GPU as a host runs it after PreRender (RenderFrame's GPU
    // twin): gpuInput cut from layerPixels for the last input checkout,
    // gpuOutput of the result rectangle's size, then RenderGpu.
    PF_Err RenderGpuFrame(PF_EffectMainPtr effectMain);
    // Gives back every GPU world made so far.
    void FreeGpuWorlds();
    int LiveDeviceBuffers() const;

    // ---- the layer's image for the rig editor ----
    // "AEGP Layer Render Options Suite" 2, "AEGP Render Suite" 8 and "AEGP
    // World Suite" 3 are offered from the start. A render hands out
    // renderedLayer (null: the render fails) as a frame of its depth whose
    // region is renderedRegion (all zero: the whole world). Render options
    // and frames are references of the kinds "render options" and "frame"
    // (Live, Unreleased); every render is recorded with its options.
    std::shared_ptr<TestWorld> renderedLayer;
    A_LRect renderedRegion{0, 0, 0, 0};
    struct LayerRender {
        AEGP_WorldType type;
        A_short downX, downY;
    };
    std::vector<LayerRender> layerRenders;
    // What get_platform_data answers for PF_PlatData_MAIN_WND: the host's
    // main window (it may fail through FailCall("get_platform_data")).
    void* mainWindow = nullptr;

    // ---- fault injection ----
    // The k-th call of `call` from now (1 = the next one) returns `error`.
    void FailCall(const std::string& call, int k, int32_t error);
    // Counts a call of `call`; returns the injected error, else 0. Every
    // callback of the stand-in host goes through it.
    int32_t Enter(const char* call);
    int Calls(const std::string& call) const;

    // ---- the Effect Controls header ----
    // "PF Effect Custom UI Suite" 2, "DRAWBOT Draw Suite" 1, "DRAWBOT
    // Supplier Suite" 1 and "DRAWBOT Surface Suite" 2 and 1 are offered from
    // the start. Callback names for FailCall: "PF_GetDrawingReference",
    // "GetSupplier", "GetSurface", "NewImageFromBuffer",
    // "SupportsPixelLayoutBGRA", "ReleaseObject", "PushStateStack",
    // "PopStateStack", "Transform", "DrawImage", "GetTransformToScreenScale".
    Drawbot drawbot;
    PF_Context effectWindow{0x7A756221, PF_Window_EFFECT};  // the Effect Controls panel
    // An event of the panel: the control of parameter `index`, its frame.
    PF_EventExtra PanelEvent(PF_Rect frame, PF_ParamIndex index = 1, PF_EventType type = PF_Event_DRAW);
    // EVENT with this record.
    PF_Err Event(PF_EffectMainPtr effectMain, PF_EventExtra& extra);

    // ---- AEGP ----
    AEGP_PluginID nextPluginId = 0x2A;  // what RegisterWithAEGP hands out
    std::string registeredName;         // the name it was given

    // ---- scripts (AEGP_ExecuteScript) ----
    struct ExecutedScript {
        std::string text;
        bool platformEncoding;
    };
    std::vector<ExecutedScript> scripts;  // every script handed over, in order
    // What the call answers: its result, and the result and error texts it
    // hands back as memory handles (zero-terminated bytes).
    A_Err scriptError = 0;
    std::string scriptResult;
    std::string scriptErrorText;

    // ---- handles ----
    // A handle holding exactly these bytes, as the host would pass a value.
    PF_Handle NewHandle(const std::vector<uint8_t>& bytes);
    // The whole block of a live handle (empty for any other).
    std::vector<uint8_t> HandleBytes(PF_Handle handle) const;
    bool IsLiveHandle(PF_Handle handle) const;
    void DisposeHandle(PF_Handle handle);
    int LiveHandles() const;
    int LockedHandles() const;
    // Disposals, unlocks and resizes of handles that are not alive.
    int BadHandleCalls() const;

    // The basic suite handed to the plug-in (also in in_data.pica_basicP).
    const SPBasicSuite* BasicSuite() const { return &basic_; }

private:
    struct SuiteEntry {
        std::string name;
        int32_t version = 0;
        std::vector<unsigned char> bytes;
        bool offered = false;
        int acquired = 0;
        int released = 0;
    };
    struct HandleBlock {
        std::vector<uint8_t> bytes;
        void* cell = nullptr;  // what the handle points to: the block's address
        int locks = 0;
    };
    struct Fault {
        std::string call;
        int atCount;
        int32_t error;
    };

    void* AddSuiteBytes(const char* name, int32_t version, const void* bytes, size_t size);
    void* FindSuite(const char* name, int32_t version);
    SuiteEntry* Entry(const char* name, int32_t version) const;
    static SPErr AcquireSuiteCallback(const char* name, int32_t version, const void** suite);
    static SPErr ReleaseSuiteCallback(const char* name, int32_t version);
    HandleBlock* Block(PF_Handle handle) const;
    static PF_Handle HostNewHandle(A_u_longlong size);
    static void* HostLockHandle(PF_Handle handle);
    static void HostUnlockHandle(PF_Handle handle);
    static void HostDisposeHandle(PF_Handle handle);
    static A_u_longlong HostGetHandleSize(PF_Handle handle);
    static PF_Err HostResizeHandle(A_u_longlong size, PF_Handle* handle);
    static PF_Err AddParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
    static PF_Err RegisterUiCallback(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
    static PF_Err CheckoutParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                                        A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    static PF_Err CheckinParamCallback(PF_ProgPtr effect_ref, PF_ParamDef* param);
    static PF_Err UpdateParamUiCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def);
    void OfferParamSuites();
    void OfferProjectSuites();
    void OfferEffectSuites();
    void OfferDrawbotSuites();
    void OfferFrameCallbacks();
    void OfferLayerRenderSuites();
    static PF_Err CheckoutLayerCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                                        const PF_RenderRequest* req, A_long what_time, A_long time_step,
                                        A_u_long time_scale, PF_CheckoutResult* result);
    static PF_Err GuidMixInCallback(PF_ProgPtr effect_ref, A_u_long size, const void* bytes);
    static PF_Err CheckoutPixelsCallback(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
    static PF_Err CheckinPixelsCallback(PF_ProgPtr effect_ref, A_long checkout_id);
    static PF_Err CheckoutOutputCallback(PF_ProgPtr effect_ref, PF_EffectWorld** output);
    static PF_Err PixelFormatCallback(const PF_EffectWorld* world, PF_PixelFormat* format);
    static PF_Err IterateGenericCallback(A_long iterations, void* refcon, PF_IterateGenericFunc fn);
    friend struct ProjectAccess;

    SPBasicSuite basic_{};
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<SuiteEntry>> suites_;
    std::map<std::string, int> calls_;
    std::vector<Fault> faults_;
    std::map<PF_Handle, std::unique_ptr<HandleBlock>> handles_;
    int badHandleCalls_ = 0;
    struct Refusal {
        std::string name;
        PF_ParamType type;
        PF_Err error;
    };
    std::vector<Refusal> refusals_;
    std::deque<PF_ParamDef> params_;
    std::vector<PF_ParamDef*> paramPointers_;
    std::vector<A_long> paramIds_;
    int checkouts_ = 0;
    int checkins_ = 0;
    std::vector<ParamCheckout> checkoutLog_;
    std::map<int, std::function<double(double)>> slidersOverTime_;
    std::vector<ToWorldQuery> toWorldQueries_;
    std::vector<LayerCheckout> layerCheckouts_;
    struct HeldRecord {
        void* data;
        PF_DeletePreRenderDataFunc destroy;
    };
    std::vector<HeldRecord> heldRecords_;
    int livePixelCheckouts_ = 0;
    int badPixelCheckins_ = 0;
    int damagedWorlds_ = 0;
    int iterateThreadsUsed_ = 0;
    int floatModeChanges_ = 0;
    // Counts a call that was made in `given` and left `left` behind.
    void NoteFloatMode(const FloatMode& given, const FloatMode& left);
    // call() on this thread in `mode` (none: the thread's own), noted, and
    // the thread's own mode back afterwards.
    template <class Call>
    auto CallInMode(const std::optional<FloatMode>& mode, Call call)
    {
        const FloatMode own = ReadFloatMode();
        const FloatMode given = mode.value_or(own);
        WriteFloatMode(given);
        const auto result = call();
        NoteFloatMode(given, ReadFloatMode());
        WriteFloatMode(own);
        return result;
    }
    friend struct GpuAccess;
    struct GpuWorld {
        PF_EffectWorld world{};
        void* memory = nullptr;
    };
    std::deque<GpuWorld> gpuWorlds_;
    std::vector<void*> deviceBuffers_;  // allocated through the suite, not yet freed
    int badDeviceFrees_ = 0;
    bool gpuRendering_ = false;
    int32_t gpuKind_ = 0;  // 1 CUDA (stand-in), 2 OpenCL
    void ReleaseGpu();
    PF_UserChangedParamExtra changeExtra_{};
    std::map<void*, std::unique_ptr<Handed>> handed_;
    int badReferenceCalls_ = 0;
};

}  // namespace zub::testhost

// The Edit Rig command: the editor's input from the layer, the modal editor,
// and the write-back.
#include "host/edit_rig.h"

#include "host/arbitrary_data.h"
#include "host/button_commands.h"
#include "host/global_merge.h"
#include "host/layer_queries.h"
#include "host/params.h"
#include "host/process_state.h"
#include "host/root_nulls.h"

#include "common/global_link.h"
#include "common/log.h"
#include "common/physics_settings.h"
#include "common/presets.h"
#include "common/row_copy.h"
#include "common/suites.h"
#include "hostapi/pf_suites.h"
#include "rig/rig_format.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace zub {

namespace {

// Texts handed to TellUser when EditRig stops early, cannot store the rig, or leaves Replace-mode
// physics unwritten.
constexpr const char* kNoTransform = "Corvintallish could not read the layer's transform.";
constexpr const char* kNoSize =
    "The layer has no size on this frame (its scale is 0). Move to a frame where it is visible and open the editor "
    "again.";
constexpr const char* kNotStored = "Corvintallish could not store the rig (out of memory).";
constexpr const char* kReplaceKept =
    "This layer follows the comp's Corvintallish Global Controls in Replace mode, so the physics changed in the "
    "editor were not kept: change them on the Global Controls layer, set its Mode to Adjust for per-layer values, "
    "or untick Use Global Controls.";

// A returned physics value within 1e-9 of the shown one counts as unchanged.
constexpr double kEditedTolerance = 1e-9;

// Set while an editor is open (or being prepared) anywhere in the process.
std::atomic<int> gEditorLatch{0};

// EditRig declares this only after claiming the latch. Every exit from there on, including early
// returns and exceptions, then sets the latch back to idle so the next Edit Rig can run.
struct LatchRelease {
    ~LatchRelease() { gEditorLatch.exchange(0); }
};

// ---- the runner seam ---------------------------------------------------------

bool DefaultRunner(void* owner, const EditorInput& input, Rig& rig, std::vector<int32_t>& chainMap,
                   int32_t& presetIndex, Dynamics& dynamics)
{
#ifdef _WIN32
    // Off Windows no editor runs, and the false result makes EditRig stop before anything is
    // written.
    return RunRigEditor(owner, input, rig, &chainMap, &presetIndex, &dynamics);
#else
    (void)owner, (void)input, (void)rig, (void)chainMap, (void)presetIndex, (void)dynamics;
    return false;
#endif
}

std::mutex gRunnerMutex;
RigEditorRunner gRunner;

RigEditorRunner CurrentRunner()
{
    std::lock_guard lock(gRunnerMutex);
    // gRunner stays empty unless a test sets it, and gRunnerMutex guards both the setter and this
    // read. A copy is returned so the editor runs without holding the mutex; an empty gRunner
    // falls back to DefaultRunner.
    return gRunner ? gRunner : RigEditorRunner(&DefaultRunner);
}

// ---- the nine physics values written back ------------------------------------

bool Edited(double returned, double shown)
{
    // Non-finite returned values never count as edits. Example: shown 0.5 and returned
    // 0.5000000001 differ by 1e-10, so the value is not edited.
    return std::isfinite(returned) && std::fabs(returned - shown) > kEditedTolerance;
}

// A NaN counts as changed.
bool Changed(double returned, double shown)
{
    // The comparison is written as a negated <= so that a NaN, which fails every comparison, comes
    // out as changed.
    return !(std::fabs(returned - shown) <= kEditedTolerance);
}

// ---- the layer's image -------------------------------------------------------

int BytesPerChannel(int bits) { return bits == 32 ? 4 : bits == 16 ? 2 : 1; }

// width x height rows of `bits` from `base`, `rowBytes` apart, into the
// input's 8-bit pixels. False when the rows are shorter than their pixels.
bool CopyImage(const uint8_t* base, int64_t rowBytes, int32_t width, int32_t height, int bits, EditorInput& input)
{
    // Four channels per pixel, so a 100-pixel row at 16 bits needs 800 bytes. Rows may be padded,
    // so rowBytes only has to reach that length.
    const int64_t pixelBytes = int64_t(width) * 4 * BytesPerChannel(bits);
    if (!base || width < 1 || height < 1 || rowBytes < pixelBytes)
        return false;
    // The result always has four 8-bit channels per pixel and no row padding, whatever the source
    // depth.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        RowTo8Bit(base + int64_t(y) * rowBytes, bits, width, pixels.data() + size_t(y) * size_t(width) * 4);
    // The input is changed only on success, so a failed copy leaves any earlier image in place.
    input.imageWidth = width;
    input.imageHeight = height;
    input.imagePixels = std::move(pixels);
    return true;
}

// Step one: the layer rendered through AEGP as it enters this effect, 8 bits
// per channel at full resolution. Every reference is given back in the
// reverse order of its making, also when an exception leaves.
bool RenderLayerImage(const PF_InData* in_data, AEGP_PluginID pluginId, EditorInput& input)
{
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    ScopedSuite<AEGP_EffectSuite4> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    ScopedSuite<AEGP_LayerRenderOptionsSuite2> options(in_data, kAEGPLayerRenderOptionsSuite,
                                                       kAEGPLayerRenderOptionsSuiteVersion2);
    ScopedSuite<AEGP_RenderSuite8> render(in_data, kAEGPRenderSuite, kAEGPRenderSuiteVersion8);
    ScopedSuite<AEGP_WorldSuite3> worlds(in_data, kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
    // A missing suite, or a missing function used below, fails the render before any reference is
    // made; EditRig then falls back to CheckoutLayerImage.
    if (!pfInterface || !effects || !options || !render || !worlds || !pfInterface->AEGP_GetNewEffectForEffect ||
        !effects->AEGP_DisposeEffect || !options->AEGP_NewFromUpstreamOfEffect || !options->AEGP_SetWorldType ||
        !options->AEGP_SetDownsampleFactor || !options->AEGP_Dispose || !render->AEGP_RenderAndCheckoutLayerFrame ||
        !render->AEGP_CheckinFrame || !render->AEGP_GetReceiptWorld || !worlds->AEGP_GetType ||
        !worlds->AEGP_GetSize || !worlds->AEGP_GetRowBytes)
        return false;

    AEGP_EffectRefH effect = nullptr;
    if (pfInterface->AEGP_GetNewEffectForEffect(pluginId, in_data->effect_ref, &effect) != 0 || !effect)
        return false;
    // Each guard is declared right after its reference is made. They run in reverse order on every
    // return below: the frame is checked in first, then the options and then the effect are
    // disposed.
    struct EffectRelease {
        const AEGP_EffectSuite4* suite;
        AEGP_EffectRefH effect;
        ~EffectRelease() { suite->AEGP_DisposeEffect(effect); }
    } effectRelease{effects.get(), effect};

    AEGP_LayerRenderOptionsH renderOptions = nullptr;
    if (options->AEGP_NewFromUpstreamOfEffect(pluginId, effect, &renderOptions) != 0 || !renderOptions)
        return false;
    struct OptionsRelease {
        const AEGP_LayerRenderOptionsSuite2* suite;
        AEGP_LayerRenderOptionsH options;
        ~OptionsRelease() { suite->AEGP_Dispose(options); }
    } optionsRelease{options.get(), renderOptions};
    // Eight bits at full resolution are asked for, but the world's actual type is read back below,
    // and 16- and 32-bit worlds are converted too.
    if (options->AEGP_SetWorldType(renderOptions, AEGP_WorldType_8) != 0 ||
        options->AEGP_SetDownsampleFactor(renderOptions, 1, 1) != 0)
        return false;

    AEGP_FrameReceiptH receipt = nullptr;
    if (render->AEGP_RenderAndCheckoutLayerFrame(renderOptions, nullptr, nullptr, &receipt) != 0 || !receipt)
        return false;
    struct FrameRelease {
        const AEGP_RenderSuite8* suite;
        AEGP_FrameReceiptH receipt;
        ~FrameRelease() { suite->AEGP_CheckinFrame(receipt); }
    } frameRelease{render.get(), receipt};

    AEGP_WorldH world = nullptr;
    A_long width = 0, height = 0;
    AEGP_WorldType type = AEGP_WorldType_NONE;
    A_u_long rowBytes = 0;
    if (render->AEGP_GetReceiptWorld(receipt, &world) != 0 || !world ||
        worlds->AEGP_GetSize(world, &width, &height) != 0 || width < 1 || height < 1 ||
        worlds->AEGP_GetType(world, &type) != 0 || worlds->AEGP_GetRowBytes(world, &rowBytes) != 0)
        return false;
    int bits = 0;
    void* base = nullptr;
    // Starting nonzero makes an unknown world type, or a missing base-address function, fail the
    // check below.
    A_Err err = 1;
    if (type == AEGP_WorldType_8 && worlds->AEGP_GetBaseAddr8) {
        bits = 8;
        err = worlds->AEGP_GetBaseAddr8(world, &base);
    } else if (type == AEGP_WorldType_16 && worlds->AEGP_GetBaseAddr16) {
        bits = 16;
        err = worlds->AEGP_GetBaseAddr16(world, &base);
    } else if (type == AEGP_WorldType_32 && worlds->AEGP_GetBaseAddr32) {
        bits = 32;
        err = worlds->AEGP_GetBaseAddr32(world, &base);
    }
    if (err != 0 || !base)
        return false;
    // The rendered region's top-left corner becomes the image origin; the whole world is used when
    // no region can be read.
    A_LRect region{0, 0, width, height};
    if (!render->AEGP_GetRenderedRegion || render->AEGP_GetRenderedRegion(receipt, &region) != 0)
        region = {0, 0, width, height};
    if (!CopyImage(static_cast<const uint8_t*>(base), int64_t(rowBytes), width, height, bits, input))
        return false;
    input.pixelScale = 1.0;
    input.imageOriginX = double(region.left);
    input.imageOriginY = double(region.top);
    return true;
}

// Step two: the effect's input layer checked out at the current time.
void CheckoutLayerImage(const PF_InData* in_data, EditorInput& input)
{
    // Used when there is no plug-in ID or the AEGP render fails. Any failure here returns with the
    // input unchanged.
    if (!in_data->inter.checkout_param)
        return;
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    if (in_data->inter.checkout_param(in_data->effect_ref, kParamInput, in_data->current_time, in_data->time_step,
                                      in_data->time_scale, &def) != PF_Err_NONE)
        return;
    // Once checked out, the parameter is checked back in on every return below, if the host offers
    // a checkin function.
    struct Checkin {
        const PF_InData* in_data;
        PF_ParamDef* def;
        ~Checkin()
        {
            if (in_data->inter.checkin_param)
                in_data->inter.checkin_param(in_data->effect_ref, def);
        }
    } checkin{in_data, &def};

    const PF_LayerDef& layer = def.u.ld;
    if (!layer.data || layer.width <= 0 || layer.height <= 0)
        return;
    const int32_t bits = WorldDepth(in_data, &layer);
    if (!CopyImage(static_cast<const uint8_t*>(layer.data), layer.rowbytes, layer.width, layer.height, bits, input))
        return;

    // The buffer may be downsampled, or expanded by an effect before this one.
    const double sx = std::max<A_long>(in_data->width, 1), sy = std::max<A_long>(in_data->height, 1);
    const double ux = layer.width, uy = layer.height;
    // vx and vy are the layer size over the buffer size on each axis, and n is their geometric
    // mean. A 1920x1080 layer in a 960x540 buffer gives 2 and 2, so n = 2 with origin 0. A
    // 2000x1080 buffer gives 0.96 and 1.0, which differ by more than 2%. In that case n comes from
    // the downsample fraction (1 at full resolution) and the image is centred: origin x = (1920 -
    // 2000) / 2 = -40.
    const double vx = sx / ux, vy = sy / uy;
    double n = std::sqrt(vx * vy);
    if (std::fabs(vx - vy) > 0.02 * n) {
        const A_long num = std::max<A_long>(in_data->downsample_x.num, 1);
        const A_u_long den = in_data->downsample_x.den;
        // A zero denominator gives scale 1, and a numerator below 1 counts as 1.
        n = den == 0 ? 1.0 : double(den) / double(num);
        input.imageOriginX = (sx - ux * n) / 2.0;
        input.imageOriginY = (sy - uy * n) / 2.0;
    } else {
        input.imageOriginX = 0.0;
        input.imageOriginY = 0.0;
    }
    input.pixelScale = n;
}

void* HostMainWindow(const PF_InData* in_data)
{
    // The host's main window becomes the editor's owner; the result is null when the host offers
    // no platform data.
    if (!in_data->utils || !in_data->utils->get_platform_data)
        return nullptr;
    void* window = nullptr;
    if (in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_MAIN_WND, &window) != PF_Err_NONE)
        return nullptr;
    return window;
}

// ---- the write-back ----------------------------------------------------------

// Adjust mode: each value edited in the editor becomes the layer's own value
// that the Global Controls move back to it.
void WriteAdjusted(PF_InData* in_data, PF_ParamDef* params[], const LayerContext& context, const Dynamics& shown,
                   const Dynamics& returned, bool presetChanged)
{
    // Without a readable mirror, the table's default values are used, with the mode row set to 1.0
    // and rank -1.
    double values[kGlobalRowCount];
    int32_t rank = -1;
    if (!ReadGlobalMirror(params, values, rank)) {
        for (int row = 0; row < kGlobalRowCount; ++row)
            values[row] = kGlobalParamTable[row].defaultValue;
        values[kRowMode] = 1.0;
        rank = -1;
    }
    const uint32_t layerId = LayerIdOf(in_data, context);
    // Starts from the layer's own sliders. Only values edited in the editor are replaced, each by
    // what AdjustedOwnValue derives from the returned value, so unedited sliders keep theirs.
    Dynamics own = ReadDynamicsParams(params).dynamics;
    int edited = 0;
    for (int i = 0; i < kPhysicsValueCount; ++i) {
        double Dynamics::*const value = kPhysicsSettings[i].member;
        if (!Edited(returned.*value, shown.*value))
            continue;
        ++edited;
        own.*value = AdjustedOwnValue(values, rank, layerId, i, returned.*value);
    }
    // Nothing is written when no value was edited and the preset did not change.
    if (edited == 0 && !presetChanged)
        return;
    // The preset written is the one FindPhysicsPreset matches to the resulting values, not the one
    // picked in the editor.
    const int written = WriteDynamicsParams(params, own, FindPhysicsPreset(own));
    Log("physics from the editor (Global Controls, Adjust): %d edited, %d sliders changed", edited, written);
}

// The links moved to the new chains' indices; false when they stay as they are.
bool MoveLinks(const std::vector<RootLink>& links, const std::vector<int32_t>& chainMap, std::vector<RootLink>& moved)
{
    // Each link takes the first new index i whose chainMap entry equals its old chain, and links
    // whose chain is not in the map are dropped. Example: chainMap {2, 0} moves a link on chain 0
    // to chain 1 and drops a link on chain 1. The result is true when any link was dropped or
    // renumbered.
    moved.clear();
    for (const RootLink& link : links) {
        for (size_t i = 0; i < chainMap.size(); ++i) {
            if (chainMap[i] == link.chain) {
                RootLink m = link;
                m.chain = int32_t(i);
                moved.push_back(std::move(m));
                break;
            }
        }
    }
    if (moved.size() != links.size())
        return true;
    for (size_t i = 0; i < links.size(); ++i)
        if (moved[i].chain != links[i].chain)
            return true;
    return false;
}

bool HasSwingingChain(const Rig& rig)
{
    // A chain counts as swinging when it has at least two pins.
    return std::any_of(rig.chains.begin(), rig.chains.end(), [](const RigChain& c) { return c.pinCount >= 2; });
}

}  // namespace

// Passing an empty runner makes CurrentRunner use DefaultRunner again.
void SetRigEditorRunnerForTests(RigEditorRunner runner)
{
    std::lock_guard lock(gRunnerMutex);
    gRunner = std::move(runner);
}

// Vertices are mapped in double precision and stored as float, and outline rings are mapped pair
// by pair. A pin bound to a valid triangle is rebuilt from its barycentric weights over that
// triangle's mapped corners. Any other pin is mapped directly.
Rig TransformRigMesh(const Rig& rig, const Affine2& a)
{
    Rig out = rig;
    auto apply = [&a](double x, double y, double& ox, double& oy) {
        ox = a.a * x + a.b * y + a.c;
        oy = a.d * x + a.e * y + a.f;
    };
    // An odd trailing coordinate is not counted as a vertex; it keeps its copied value, as does
    // one at the end of an outline ring.
    const size_t vertexCount = rig.vertices.size() / 2;
    std::vector<double> moved(vertexCount * 2);
    for (size_t v = 0; v < vertexCount; ++v) {
        apply(rig.vertices[2 * v], rig.vertices[2 * v + 1], moved[2 * v], moved[2 * v + 1]);
        out.vertices[2 * v] = float(moved[2 * v]);
        out.vertices[2 * v + 1] = float(moved[2 * v + 1]);
    }
    for (std::vector<float>& ring : out.outlineRings) {
        for (size_t p = 0; p + 1 < ring.size(); p += 2) {
            double x, y;
            apply(ring[p], ring[p + 1], x, y);
            ring[p] = float(x);
            ring[p + 1] = float(y);
        }
    }
    const size_t triangleCount = rig.triangles.size() / 3;
    for (RigPin& pin : out.pins) {
        double x, y;
        // A pin is bound only when its triangle index lies inside the triangle list.
        const bool bound = pin.triangle >= 0 && size_t(pin.triangle) < triangleCount;
        const int32_t* t = bound ? &rig.triangles[size_t(pin.triangle) * 3] : nullptr;
        // A triangle naming a vertex the rig does not have binds nothing.
        if (t && std::all_of(t, t + 3, [&](int32_t i) { return i >= 0 && size_t(i) < vertexCount; })) {
            const double w[3] = {pin.b0, pin.b1, pin.b2};
            x = y = 0.0;
            for (int k = 0; k < 3; ++k) {
                x += moved[size_t(t[k]) * 2] * w[k];
                y += moved[size_t(t[k]) * 2 + 1] * w[k];
            }
        } else {
            apply(pin.x, pin.y, x, y);
        }
        pin.x = float(x);
        pin.y = float(y);
    }
    return out;
}

// Sixteen-bit values scale by 255/32768 with rounding and clamp at 255: 16384 gives (16384*255 +
// 16384) >> 15 = 128, and 32768 or more gives 255. Float values scale by 255 and round half up, so
// 0.5 gives 128. Results below 1, including negatives and NaN, give 0, and results above 255 give
// 255. Any other depth is copied as 8-bit bytes.
void RowTo8Bit(const void* source, int bitsPerChannel, int32_t width, uint8_t* destination)
{
    if (width <= 0)
        return;
    const size_t channels = size_t(width) * 4;
    if (bitsPerChannel == 16) {
        const auto* s = static_cast<const uint8_t*>(source);
        for (size_t i = 0; i < channels; ++i) {
            uint16_t v;
            std::memcpy(&v, s + i * 2, 2);
            destination[i] = uint8_t(std::min<uint32_t>(255, (uint32_t(v) * 255 + 16384) >> 15));
        }
    } else if (bitsPerChannel == 32) {
        const auto* s = static_cast<const uint8_t*>(source);
        for (size_t i = 0; i < channels; ++i) {
            float v;
            std::memcpy(&v, s + i * 4, 4);
            const double t = std::trunc(double(v) * 255.0 + 0.5);
            destination[i] = !(t >= 1.0) ? 0 : t > 255.0 ? 255 : uint8_t(t);
        }
    } else {
        std::memcpy(destination, source, channels);
    }
}

void EditRig(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], AEGP_PluginID pluginId)
{
    int idle = 0;
    // Only a call that finds the latch at 0 goes on. A second Edit Rig while one is open or being
    // prepared returns at once and changes nothing.
    if (!gEditorLatch.compare_exchange_strong(idle, 1))
        return;
    LatchRelease latch;
    // These early returns come after the latch is claimed, so LatchRelease still clears it.
    if (!in_data || !params)
        return;

    // The editor's space.
    const LayerContext context = QueryLayerContext(in_data);
    Affine2 toEditor;
    double halfX = 0.0, halfY = 0.0;
    // In comp space the editor works in world coordinates through the layer-to-world affine. In
    // centred space toEditor stays as constructed, and halfX and halfY later shift only the image
    // origin.
    if (context.space == kSpaceComp) {
        Affine3 m;
        if (!context.valid || !LayerToWorldAffine(in_data, context.layer, context.compTime, m))
            return TellUser(out_data, kNoTransform);
        toEditor = {m.m00, m.m01, m.tx, m.m10, m.m11, m.ty};
    } else if (context.space == kSpaceCentred) {
        halfX = in_data->width / 2.0;
        halfY = in_data->height / 2.0;
    }
    Affine2 fromEditor;
    // The inverse brings the edited rig back to layer space; a transform that cannot be inverted,
    // such as one with scale 0, stops here.
    if (!toEditor.Invert(fromEditor))
        return TellUser(out_data, kNoSize);

    EditorInput input;
    input.pixelScale = 1.0;
    input.placementFlag = context.space == kSpaceCentred ? 1 : 0;
    input.layerWidth = in_data->width;
    input.layerHeight = in_data->height;

    {
        // Empty or undecodable rig data leaves input.rig as it was.
        const std::vector<uint8_t> bytes = ReadHandleBytes(in_data, params[kParamRigData]->u.arb_d.value);
        Rig stored;
        if (!bytes.empty() && DecodeRig(bytes.data(), bytes.size(), stored))
            input.rig = TransformRigMesh(stored, toEditor);
    }

    // The physics values the layer is rendered with.
    const LayerSettings ownSettings = ReadDynamicsParams(params);
    double mirror[kGlobalRowCount];
    int32_t rank = 0;
    // When the layer follows the Global Controls, the editor shows the merged values and the
    // preset they match. Otherwise the 1-based popup is clamped to the preset range and made
    // 0-based: popup 3 gives 2, and popup 0 gives 0.
    const bool following = ReadGlobalMirror(params, mirror, rank);
    bool adjust = false;
    Dynamics shown = ownSettings.dynamics;
    if (following) {
        shown = MergeGlobalControls(mirror, rank, LayerIdOf(in_data, context), context.frameDuration,
                                    OwnMergeSettings(ownSettings))
                    .dynamics;
        adjust = IsAdjustMode(mirror);
        input.presetIndex = FindPhysicsPreset(shown);
    } else {
        const A_long popup = params[kParamPreset] ? params[kParamPreset]->u.pd.value : 1;
        input.presetIndex = int32_t(std::clamp<A_long>(popup, 1, kDynamicsPresetCount)) - 1;
    }
    // shown keeps waveTimeShift at zero, and later edits are compared against it.
    shown.waveTimeShift = 0.0;
    input.dynamics = shown;

    // The layer's image.
    if (pluginId == 0 || !RenderLayerImage(in_data, pluginId, input))
        CheckoutLayerImage(in_data, input);
    // In centred space the origin moves by half the layer size: a 400-pixel-wide layer with origin
    // 0 gives imageOriginX -200.
    input.imageOriginX -= halfX;
    input.imageOriginY -= halfY;
    if (context.valid)
        input.layerName = LayerNameUtf8(in_data, pluginId, context.layer);

    Rig edited;
    std::vector<int32_t> chainMap;
    int32_t presetIndex = input.presetIndex;
    Dynamics dynamics = input.dynamics;
    // A false result from the runner returns before anything is stored or written.
    if (!CurrentRunner()(HostMainWindow(in_data), input, edited, chainMap, presetIndex, dynamics))
        return;

    // The rig.
    const Rig rig = TransformRigMesh(edited, fromEditor);
    if (!StoreBytesInHandle(in_data, &params[kParamRigData]->u.arb_d.value, EncodeRig(rig)))
        return TellUser(out_data, kNotStored);
    Log("rig stored: %d chains, %d pins, %d triangles", int(rig.chains.size()), int(rig.pins.size()),
        int(rig.triangles.size() / 3));
    params[kParamRigData]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;

    // The physics values, as far as the Global Controls mode allows.
    bool replaceChanged = false;
    // Adjust mode writes edited values as the layer's own. Replace mode writes nothing and only
    // records whether a value changed, for the warning at the end. A layer not following the
    // Global Controls gets its sliders and preset written directly.
    if (following && adjust) {
        WriteAdjusted(in_data, params, context, shown, dynamics, presetIndex != input.presetIndex);
    } else if (following) {
        for (int i = 0; i < kPhysicsValueCount; ++i) {
            double Dynamics::*const value = kPhysicsSettings[i].member;
            replaceChanged = replaceChanged || Changed(dynamics.*value, shown.*value);
        }
    } else {
        const int written = WriteDynamicsParams(params, dynamics, presetIndex);
        if (written != 0 || presetIndex != input.presetIndex) {
            const int row = presetIndex >= 0 && presetIndex < kDynamicsPresetCount ? presetIndex : 0;
            Log("physics from the editor: %s, %d sliders changed", kDynamicsPresets[row].name, written);
        }
    }

    // Root-null links follow their chains to the new indices.
    const RootData rootData = ReadRootData(in_data, params[kParamRootData]->u.arb_d.value);
    std::vector<RootLink> links = rootData.links;
    std::vector<RootLink> moved;
    // Links are renumbered only when chainMap has one entry per new chain. If storing fails, the
    // old links are used below.
    if (!links.empty() && chainMap.size() == rig.chains.size() && MoveLinks(links, chainMap, moved)) {
        const RootData changed{rootData.compItemId, rootData.layerId, moved};
        if (StoreBytesInHandle(in_data, &params[kParamRootData]->u.arb_d.value, SerializeRootData(changed))) {
            params[kParamRootData]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
            Log("root nulls: %d of %d links kept", int(moved.size()), int(links.size()));
            links = moved;
        }
    }
    LayerIds ids;
    if (!links.empty()) {
        // Links saved for another comp or layer, or links whose IDs cannot be read, are cleared,
        // so the expression gets no names from them.
        ids = QueryLayerIds(in_data, context);
        if (!ids.ok || rootData.compItemId != ids.compItemId || rootData.layerId != ids.layerId)
            links.clear();  // made for another layer
    }

    // The expression is written when a chain has two or more pins or any link remains. Each name
    // comes from the resolved root-null layer, or from the link's stored name when that fails; an
    // out-of-range slot passes no parameter.
    if (HasSwingingChain(rig) || !links.empty()) {
        std::vector<std::string> names;
        for (const RootLink& link : links) {
            const PF_ParamDef* slot =
                link.slot >= 0 && link.slot < kRootNullSlots ? params[kParamRootNull1 + link.slot] : nullptr;
            std::string name;
            if (!ResolveRootNullLayer(in_data, ids, link, slot, name))
                name = link.name;
            names.push_back(std::move(name));
        }
        WriteMotionLinkExpression(in_data, names);
    }

    // The Replace-mode warning follows the write-back, and REFRESH_UI is set whenever out_data
    // exists.
    FollowGlobalControls(in_data);
    if (replaceChanged)
        TellUser(out_data, kReplaceKept);
    if (out_data)
        out_data->out_flags |= PF_OutFlag_REFRESH_UI;
}

void EditRigCommand(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    // The host's AEGP plug-in ID lets the layer be rendered through AEGP; with ID 0, EditRig uses
    // the checked-out input instead.
    EditRig(in_data, out_data, params, AegpPluginId());
}

}  // namespace zub

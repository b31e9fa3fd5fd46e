// The stand-in host's rendering of a layer's image for the rig editor
// ("AEGP Layer Render Options Suite" 2, "AEGP Render Suite" 8, "AEGP World
// Suite" 3) and the utility callback get_platform_data.
#include "testhost/host_callbacks.h"
#include "testhost/testhost.h"

#include <cstring>

namespace zub::testhost {

namespace {

// Kind tags passed to HandOut, HandedOut and TakeBack; each call here looks a handle up under the
// kind it expects.
constexpr const char* kOptions = "render options";
constexpr const char* kFrame = "frame";

// A render options reference keeps its settings in its bytes.
struct OptionSettings {
    // Until the effect sets them the defaults hold: no world type and a 0,0 downsample factor;
    // effect is the handle the options were made from.
    AEGP_WorldType type = AEGP_WorldType_NONE;
    A_short downX = 0;
    A_short downY = 0;
    const void* effect = nullptr;
};

// Reads the settings in place from the record's bytes, so writes through the result change the
// stored options; a null record, or one whose size differs from OptionSettings, gives null.
OptionSettings* SettingsOf(Host::Handed* handed)
{
    return handed && handed->bytes.size() == sizeof(OptionSettings)
               ? reinterpret_cast<OptionSettings*>(handed->bytes.data())
               : nullptr;
}

A_Err NewFromUpstreamOfEffect(AEGP_PluginID, AEGP_EffectRefH effectH, AEGP_LayerRenderOptionsH* optionsPH)
{
    // Answer is given the call's name, the check that the pointer arguments are non-null, and the
    // body to run with the host.
    return Answer("AEGP_NewFromUpstreamOfEffect", effectH && optionsPH, [&](Host& host) {
        // The effect handle must be one handed out under "effect".
        if (!host.HandedOut("effect", effectH))
            return kBadArgument;
        OptionSettings settings;
        settings.effect = effectH;
        // The settings are copied byte for byte into the record, which HandOut stores with no
        // target.
        std::vector<uint8_t> bytes(sizeof settings);
        std::memcpy(bytes.data(), &settings, sizeof settings);
        *optionsPH = static_cast<AEGP_LayerRenderOptionsH>(host.HandOut(kOptions, nullptr, std::move(bytes)));
        return A_Err(0);
    });
}

A_Err SetWorldType(AEGP_LayerRenderOptionsH optionsH, AEGP_WorldType type)
{
    return Answer("AEGP_SetWorldType", optionsH != nullptr, [&](Host& host) {
        OptionSettings* s = SettingsOf(host.HandedOut(kOptions, optionsH));
        if (!s)
            return kBadArgument;
        // Written into the stored bytes, so the next RenderAndCheckoutLayerFrame on these options
        // sees it.
        s->type = type;
        return A_Err(0);
    });
}

A_Err SetDownsampleFactor(AEGP_LayerRenderOptionsH optionsH, A_short x, A_short y)
{
    return Answer("AEGP_SetDownsampleFactor", optionsH != nullptr, [&](Host& host) {
        OptionSettings* s = SettingsOf(host.HandedOut(kOptions, optionsH));
        if (!s)
            return kBadArgument;
        // Stored as given, with no range check.
        s->downX = x;
        s->downY = y;
        return A_Err(0);
    });
}

A_Err DisposeOptions(AEGP_LayerRenderOptionsH optionsH)
{
    // A failed TakeBack reports a bad argument.
    return Answer("AEGP_DisposeRenderOptions", optionsH != nullptr,
                  [&](Host& host) { return host.TakeBack(kOptions, optionsH) ? A_Err(0) : kBadArgument; });
}

// The cancel function and its data are ignored.
A_Err RenderAndCheckoutLayerFrame(AEGP_LayerRenderOptionsH optionsH, AEGP_RenderCancelFunc, void*,
                                  AEGP_FrameReceiptH* receiptPH)
{
    return Answer("AEGP_RenderAndCheckoutLayerFrame", optionsH && receiptPH, [&](Host& host) {
        OptionSettings* s = SettingsOf(host.HandedOut(kOptions, optionsH));
        // Refused when the options are unknown, the effect they came from is no longer handed out,
        // or no layer world is set.
        if (!s || !host.HandedOut("effect", const_cast<void*>(s->effect)) || !host.renderedLayer)
            return kBadArgument;
        // The type and downsample factors of each render are logged in layerRenders, while the
        // receipt always targets renderedLayer whatever they were.
        host.layerRenders.push_back({s->type, s->downX, s->downY});
        *receiptPH = static_cast<AEGP_FrameReceiptH>(host.HandOut(kFrame, host.renderedLayer.get()));
        return A_Err(0);
    });
}

A_Err CheckinFrame(AEGP_FrameReceiptH receiptH)
{
    return Answer("AEGP_CheckinFrame", receiptH != nullptr,
                  [&](Host& host) { return host.TakeBack(kFrame, receiptH) ? A_Err(0) : kBadArgument; });
}

A_Err GetReceiptWorld(AEGP_FrameReceiptH receiptH, AEGP_WorldH* worldPH)
{
    return Answer("AEGP_GetReceiptWorld", receiptH && worldPH, [&](Host& host) {
        // The receipt's target is the TestWorld pointer itself, and it is returned as the world
        // handle that WorldOf compares against.
        Host::Handed* frame = host.HandedOut(kFrame, receiptH);
        if (!frame)
            return kBadArgument;
        *worldPH = static_cast<AEGP_WorldH>(frame->target);
        return A_Err(0);
    });
}

A_Err GetRenderedRegion(AEGP_FrameReceiptH receiptH, A_LRect* regionP)
{
    return Answer("AEGP_GetRenderedRegion", receiptH && regionP, [&](Host& host) {
        Host::Handed* frame = host.HandedOut(kFrame, receiptH);
        if (!frame)
            return kBadArgument;
        const auto* world = static_cast<const TestWorld*>(frame->target);
        // An all-zero renderedRegion means the whole world, so a 640 by 480 world gives
        // {0,0,640,480}; any other value is returned as it is.
        const A_LRect& r = host.renderedRegion;
        *regionP = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0
                       ? A_LRect{0, 0, world->world.width, world->world.height}
                       : r;
        return A_Err(0);
    });
}

// The world of a live frame, or null.
TestWorld* WorldOf(Host& host, AEGP_WorldH worldH)
{
    // Only the current renderedLayer world is accepted, compared by address; receipts are not
    // consulted.
    TestWorld* world = host.renderedLayer.get();
    return world && static_cast<void*>(world) == static_cast<void*>(worldH) ? world : nullptr;
}

A_Err GetType(AEGP_WorldH worldH, AEGP_WorldType* typeP)
{
    return Answer("AEGP_GetType", worldH && typeP, [&](Host& host) {
        // Depths 32 and 16 map to their own types, and any other depth reports 8-bit.
        const TestWorld* w = WorldOf(host, worldH);
        if (!w)
            return kBadArgument;
        *typeP = w->Depth() == 32 ? AEGP_WorldType_32 : w->Depth() == 16 ? AEGP_WorldType_16 : AEGP_WorldType_8;
        return A_Err(0);
    });
}

A_Err GetSize(AEGP_WorldH worldH, A_long* widthPL, A_long* heightPL)
{
    return Answer("AEGP_GetSize", worldH && widthPL && heightPL, [&](Host& host) {
        const TestWorld* w = WorldOf(host, worldH);
        if (!w)
            return kBadArgument;
        *widthPL = w->world.width;
        *heightPL = w->world.height;
        return A_Err(0);
    });
}

A_Err GetRowBytes(AEGP_WorldH worldH, A_u_long* rowBytesPLu)
{
    return Answer("AEGP_GetRowBytes", worldH && rowBytesPLu, [&](Host& host) {
        const TestWorld* w = WorldOf(host, worldH);
        if (!w)
            return kBadArgument;
        *rowBytesPLu = A_u_long(w->world.rowbytes);
        return A_Err(0);
    });
}

template <int Depth>
A_Err GetBaseAddr(AEGP_WorldH worldH, void** baseP)
{
    // One instance per depth; a world whose Depth differs is a bad argument, so GetBaseAddr8 on a
    // 32-bit world fails.
    return Answer("AEGP_GetBaseAddr", worldH && baseP, [&](Host& host) {
        const TestWorld* w = WorldOf(host, worldH);
        if (!w || w->Depth() != Depth)
            return kBadArgument;
        *baseP = w->world.data;
        return A_Err(0);
    });
}

PF_Err GetPlatformData(PF_ProgPtr effect_ref, A_long which, void* data)
{
    Host* host = Host::Current();
    // Accepted only from the effect the current host is running.
    if (!host || reinterpret_cast<PF_ProgPtr>(host) != effect_ref || !data)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("get_platform_data"))
        return err;
    // Only the main window is answered; data is taken as a void* slot and receives mainWindow.
    if (which != PF_PlatData_MAIN_WND)
        return PF_Err_BAD_CALLBACK_PARAM;
    *static_cast<void**>(data) = host->mainWindow;
    return PF_Err_NONE;
}

// Kept at namespace scope so the pointer stored in in_data.utils stays valid after
// OfferLayerRenderSuites returns.
const PF_UtilCallbacks kUtilCallbacks{&GetPlatformData};

}  // namespace

void Host::OfferLayerRenderSuites()
{
    in_data.utils = &kUtilCallbacks;

    // Zero-initialised, so any entry not set here is null; the same holds for the two suites
    // below.
    AEGP_LayerRenderOptionsSuite2 options{};
    options.AEGP_NewFromUpstreamOfEffect = &NewFromUpstreamOfEffect;
    options.AEGP_SetWorldType = &SetWorldType;
    options.AEGP_SetDownsampleFactor = &SetDownsampleFactor;
    options.AEGP_Dispose = &DisposeOptions;
    AddSuite(kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2, options);

    AEGP_RenderSuite8 render{};
    render.AEGP_RenderAndCheckoutLayerFrame = &RenderAndCheckoutLayerFrame;
    render.AEGP_CheckinFrame = &CheckinFrame;
    render.AEGP_GetReceiptWorld = &GetReceiptWorld;
    render.AEGP_GetRenderedRegion = &GetRenderedRegion;
    AddSuite(kAEGPRenderSuite, kAEGPRenderSuiteVersion8, render);

    AEGP_WorldSuite3 worlds{};
    worlds.AEGP_GetType = &GetType;
    worlds.AEGP_GetSize = &GetSize;
    worlds.AEGP_GetRowBytes = &GetRowBytes;
    worlds.AEGP_GetBaseAddr8 = &GetBaseAddr<8>;
    worlds.AEGP_GetBaseAddr16 = &GetBaseAddr<16>;
    worlds.AEGP_GetBaseAddr32 = &GetBaseAddr<32>;
    AddSuite(kAEGPWorldSuite, kAEGPWorldSuiteVersion3, worlds);
}

}  // namespace zub::testhost

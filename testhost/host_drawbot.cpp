// The stand-in host's Effect Controls panel: "PF Effect Custom UI Suite" 2
// and the DRAWBOT suites, recording what the plug-in draws.
#include "testhost/testhost.h"

#include <cstdint>

namespace zub::testhost {

namespace {

constexpr SPErr kBadArgument = 3;

// Objects are tags, never dereferenced: the drawing reference, supplier and
// surface of the panel, and the images (kImageBase + index).
constexpr uintptr_t kDrawRef = 0xD0A0, kSupplierRef = 0xD0B0, kSurfaceRef = 0xD0C0;
// Each image's tag is kImageBase plus its position in drawbot.images, so the third image made is
// kImageBase + 2; the draw, supplier and surface tags all sit below this base, which is how
// ImageIndex tells them apart from images.
constexpr uintptr_t kImageBase = 0x10000;

DRAWBOT_ObjectRef Tag(uintptr_t value)
{
    return reinterpret_cast<DRAWBOT_ObjectRef>(value);
}

// The image's index, or -1 for anything that is not a live image.
int ImageIndex(const Drawbot& drawbot, DRAWBOT_ObjectRef object)
{
    // Any tag below the base yields -1, and so does an index past the end.
    const uintptr_t value = reinterpret_cast<uintptr_t>(object);
    if (value < kImageBase)
        return -1;
    const uintptr_t index = value - kImageBase;
    // An image stops counting as live once it has been released, so drawing it or releasing it
    // again is refused.
    return index < drawbot.images.size() && drawbot.images[index].releases == 0 ? int(index) : -1;
}

// Every callback: the live host, its arguments checked, the call counted
// (and failed when a test asked for it), then the answer.
template <class Body>
SPErr Answer(const char* call, bool argumentsOk, Body&& body)
{
    // Enter counts the call by name and may return an error a test asked for; in that case the
    // body never runs and no output is written.
    Host* host = Host::Current();
    if (!host || !argumentsOk)
        return kBadArgument;
    if (const SPErr err = host->Enter(call))
        return err;
    return body(*host);
}

PF_Err GetDrawingReference(PF_ContextH contextH, DRAWBOT_DrawRef* referenceP)
{
    // Only the host's own effectWindow counts as a context, which is the contextH that PanelEvent
    // puts into every event it builds.
    const bool ours = Host::Current() && contextH == &Host::Current()->effectWindow;
    return Answer("PF_GetDrawingReference", ours && referenceP, [&](Host&) {
        *referenceP = Tag(kDrawRef);
        return 0;
    });
}

SPErr GetSupplier(DRAWBOT_DrawRef drawref, DRAWBOT_SupplierRef* supplierP)
{
    return Answer("GetSupplier", drawref == Tag(kDrawRef) && supplierP, [&](Host&) {
        *supplierP = Tag(kSupplierRef);
        return 0;
    });
}

SPErr GetSurface(DRAWBOT_DrawRef drawref, DRAWBOT_SurfaceRef* surfaceP)
{
    return Answer("GetSurface", drawref == Tag(kDrawRef) && surfaceP, [&](Host&) {
        *surfaceP = Tag(kSurfaceRef);
        return 0;
    });
}

SPErr NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                         DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* imageP)
{
    // Each pixel takes four bytes, so a row must hold at least 4 * width bytes: width 10 needs
    // row_bytes of 40 or more.
    const bool ok = supplier == Tag(kSupplierRef) && width > 0 && height > 0 && row_bytes >= 4 * width && data &&
                    imageP;
    return Answer("NewImageFromBuffer", ok, [&](Host& host) {
        DrawbotImage image;
        image.width = width;
        image.height = height;
        image.rowBytes = row_bytes;
        image.layout = layout;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The buffer is copied at once, row_bytes * height bytes (40 * 5 = 200), so the plug-in
        // may free its own buffer after the call returns.
        image.bytes.assign(bytes, bytes + size_t(row_bytes) * size_t(height));
        host.drawbot.images.push_back(std::move(image));
        *imageP = Tag(kImageBase + host.drawbot.images.size() - 1);
        return 0;
    });
}

SPErr SupportsPixelLayoutBGRA(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* supportsP)
{
    return Answer("SupportsPixelLayoutBGRA", supplier == Tag(kSupplierRef) && supportsP, [&](Host& host) {
        *supportsP = host.drawbot.supportsBgra;
        return 0;
    });
}

SPErr ReleaseObject(DRAWBOT_ObjectRef object)
{
    // Every reference passes the argument check here, so a release of the draw, supplier or
    // surface tag, of an unknown value, or of an image already released still counts as a call,
    // fails, and raises badReleases.
    return Answer("ReleaseObject", true, [&](Host& host) {
        const int index = ImageIndex(host.drawbot, object);
        if (index < 0) {
            ++host.drawbot.badReleases;
            return kBadArgument;
        }
        ++host.drawbot.images[size_t(index)].releases;
        return 0;
    });
}

SPErr Record(const char* call, DRAWBOT_SurfaceRef surface, DrawbotCall record)
{
    // A call is logged only when it names the panel surface; any other surface fails and leaves
    // the log unchanged.
    return Answer(call, surface == Tag(kSurfaceRef), [&](Host& host) {
        host.drawbot.calls.push_back(record);
        return 0;
    });
}

SPErr PushStateStack(DRAWBOT_SurfaceRef surface)
{
    return Record("PushStateStack", surface, {"push"});
}

SPErr PopStateStack(DRAWBOT_SurfaceRef surface)
{
    return Record("PopStateStack", surface, {"pop"});
}

SPErr Transform(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix)
{
    // A null matrix is refused before Answer runs, so that call is neither counted nor subject to
    // a failure a test asked for.
    if (!matrix)
        return kBadArgument;
    DrawbotCall call{"transform"};
    call.matrix = *matrix;
    return Record("Transform", surface, call);
}

SPErr DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float alpha)
{
    Host* host = Host::Current();
    const int index = host ? ImageIndex(host->drawbot, image) : -1;
    if (index < 0 || !origin)
        return kBadArgument;
    DrawbotCall call{"draw"};
    // The log keeps the image's index, not its tag, so tests can look the image up in
    // drawbot.images.
    call.image = index;
    call.origin = *origin;
    call.alpha = alpha;
    return Record("DrawImage", surface, call);
}

SPErr GetTransformToScreenScale(DRAWBOT_SurfaceRef surface, float* scaleP)
{
    return Answer("GetTransformToScreenScale", surface == Tag(kSurfaceRef) && scaleP, [&](Host& host) {
        *scaleP = host.drawbot.displayScale;
        return 0;
    });
}

// The entries versions 1 and 2 of the Surface suite share.
template <class Suite>
Suite SurfaceEntries()
{
    Suite suite{};
    suite.PushStateStack = &PushStateStack;
    suite.PopStateStack = &PopStateStack;
    suite.Transform = &Transform;
    suite.DrawImage = &DrawImage;
    return suite;
}

}  // namespace

int Drawbot::Count(const std::string& what) const
{
    int n = 0;
    for (const DrawbotCall& call : calls)
        n += call.what == what;
    return n;
}

std::string Drawbot::Unbalanced() const
{
    std::string problems;
    int depth = 0;
    for (const DrawbotCall& call : calls) {
        // The depth rises on each push and falls on each pop. While it stays below zero, every
        // further entry adds the message again: push, pop, pop, draw gives depths 1, 0, -1, -1 and
        // two messages.
        depth += call.what == "push" ? 1 : call.what == "pop" ? -1 : 0;
        if (depth < 0)
            problems += "a pop without its push; ";
    }
    if (depth > 0)
        problems += std::to_string(depth) + " pushes not popped; ";
    // Each image must have exactly one release. Because ReleaseObject refuses a second release, in
    // practice only images left unreleased are reported here.
    for (size_t k = 0; k < images.size(); ++k)
        if (images[k].releases != 1)
            problems += "image " + std::to_string(k) + " released " + std::to_string(images[k].releases) + " times; ";
    if (badReleases)
        problems += std::to_string(badReleases) + " releases of host objects; ";
    return problems;
}

PF_EventExtra Host::PanelEvent(PF_Rect frame, PF_ParamIndex index, PF_EventType type)
{
    PF_EventExtra extra{};
    // Pointing contextH at effectWindow is what lets GetDrawingReference accept the event's
    // context.
    extra.contextH = &effectWindow;
    extra.e_type = type;
    extra.effect_win.index = index;
    extra.effect_win.area = frame;
    extra.effect_win.current_frame = frame;
    return extra;
}

PF_Err Host::Event(PF_EffectMainPtr effectMain, PF_EventExtra& extra)
{
    return Run(effectMain, PF_Cmd_EVENT, &extra);
}

void Host::OfferDrawbotSuites()
{
    PF_EffectCustomUISuite2 customUi{};
    customUi.PF_GetDrawingReference = &GetDrawingReference;
    AddSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2, customUi);

    DRAWBOT_DrawbotSuite1 draw{};
    draw.GetSupplier = &GetSupplier;
    draw.GetSurface = &GetSurface;
    AddSuite(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, draw);

    DRAWBOT_SupplierSuite1 supplier{};
    supplier.NewImageFromBuffer = &NewImageFromBuffer;
    supplier.SupportsPixelLayoutBGRA = &SupportsPixelLayoutBGRA;
    supplier.ReleaseObject = &ReleaseObject;
    AddSuite(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, supplier);

    auto surface2 = SurfaceEntries<DRAWBOT_SurfaceSuite2>();
    // Only version 2 carries the screen scale entry. Version 1 gets the same four shared entries
    // and nothing else.
    surface2.GetTransformToScreenScale = &GetTransformToScreenScale;
    AddSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, surface2);
    AddSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1, SurfaceEntries<DRAWBOT_SurfaceSuite1>());
}

}  // namespace zub::testhost

/*
 * Draws the Effect Controls header through the host's DRAWBOT suites, one draw event at a time.
 * HandleHeaderEvent filters the event with IsHeaderDrawEvent and then calls OpenHeaderTarget. That
 * call acquires the suites into a HeaderTarget, fetches the drawing reference's supplier and
 * surface, and sizes the frame in device pixels at the display scale. The canvas is painted at
 * that size, and HandHeaderToHost wraps its pixels in a host image and draws it under a pushed
 * surface state scaled by 1/scale. The HeaderTarget carries the suite holders and refs between
 * those steps and must have opened successfully before it is handed over.
 */
#include "canvas/header_drawing.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace zub {

namespace {

// A control wider or higher than this many device pixels is not drawn: far
// beyond any panel, and its pixel count would not fit the host's sizes.
constexpr int64_t kMaxDevicePixels = 32768;

// Casts the held suite pointer to T. The holder itself is dereferenced, so it must exist, and T
// must match the version that was acquired.
template <class T>
const T* SuiteOf(const std::unique_ptr<SuiteHolder>& holder)
{
    return static_cast<const T*>(holder->suite);
}

// The display scale: what Surface suite 2 reports when that lies from 1 to
// 4; 1 otherwise.
float DisplayScale(const HeaderTarget& target)
{
    // Surface suite 1 has no scale query, so a target holding version 1 always draws at scale 1.
    if (!target.surfaceTwo)
        return 1.0f;
    const auto* surface = SuiteOf<DRAWBOT_SurfaceSuite2>(target.surface);
    if (!surface->GetTransformToScreenScale)
        return 1.0f;
    float scale = 1.0f;
    if (surface->GetTransformToScreenScale(target.surfaceRef, &scale) != 0)
        return 1.0f;
    // A NaN fails both comparisons, so it falls back to 1 like any value outside 1 to 4. For
    // example, 2 is kept and 0.5 becomes 1.
    return scale >= 1.0f && scale <= 4.0f ? scale : 1.0f;
}

// The surface entries, the same in versions 1 and 2.
struct SurfaceCalls {
    SPErr (*push)(DRAWBOT_SurfaceRef);
    SPErr (*pop)(DRAWBOT_SurfaceRef);
    SPErr (*transform)(DRAWBOT_SurfaceRef, const DRAWBOT_MatrixF32*);
    SPErr (*drawImage)(DRAWBOT_SurfaceRef, DRAWBOT_ImageRef, const DRAWBOT_PointF32*, float);
};

// Lets HandHeaderToHost use one code path for either suite version. It depends on surfaceTwo
// matching the version actually held in target.surface.
SurfaceCalls CallsOf(const HeaderTarget& target)
{
    if (target.surfaceTwo) {
        const auto* s = SuiteOf<DRAWBOT_SurfaceSuite2>(target.surface);
        return {s->PushStateStack, s->PopStateStack, s->Transform, s->DrawImage};
    }
    const auto* s = SuiteOf<DRAWBOT_SurfaceSuite1>(target.surface);
    return {s->PushStateStack, s->PopStateStack, s->Transform, s->DrawImage};
}

}  // namespace

bool IsHeaderDrawEvent(const PF_EventExtra* extra)
{
    // Null extra or a null context returns false before any later field is read. Only indices 0
    // and 1 are accepted.
    return extra && extra->contextH && extra->contextH->w_type == PF_Window_EFFECT &&
           extra->e_type == PF_Event_DRAW && (extra->effect_win.index == 0 || extra->effect_win.index == 1);
}

bool OpenHeaderTarget(const PF_InData* in_data, const PF_EventExtra* extra, bool allowSurfaceOne,
                      HeaderTarget& target)
{
    if (!in_data || !extra)
        return false;
    const SPBasicSuite* basic = BasicSuiteOf(in_data);
    target.customUi = HoldSuite(basic, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2);
    target.draw = HoldSuite(basic, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1);
    target.supplier = HoldSuite(basic, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1);
    // Version 2 is tried first. surfaceTwo is set before the fallback, so it stays false when
    // version 1 is loaded instead.
    target.surface = HoldSuite(basic, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2);
    target.surfaceTwo = target.surface->suite != nullptr;
    if (!target.surfaceTwo && allowSurfaceOne)
        target.surface = HoldSuite(basic, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1);
    // On any failure the holders acquired so far stay in the target and are released with it.
    if (!target.customUi->suite || !target.draw->suite || !target.supplier->suite || !target.surface->suite)
        return false;

    const auto* customUi = SuiteOf<PF_EffectCustomUISuite2>(target.customUi);
    const auto* draw = SuiteOf<DRAWBOT_DrawbotSuite1>(target.draw);
    DRAWBOT_DrawRef drawRef = nullptr;
    if (!customUi->PF_GetDrawingReference || customUi->PF_GetDrawingReference(extra->contextH, &drawRef) != 0 ||
        !drawRef)
        return false;
    if (!draw->GetSupplier || draw->GetSupplier(drawRef, &target.supplierRef) != 0 || !target.supplierRef)
        return false;
    if (!draw->GetSurface || draw->GetSurface(drawRef, &target.surfaceRef) != 0 || !target.surfaceRef)
        return false;

    target.frame = extra->effect_win.current_frame;
    // The subtraction is done in 64 bits so that extreme int32 coordinates cannot overflow.
    const int64_t frameWidth = int64_t(target.frame.right) - target.frame.left;
    const int64_t frameHeight = int64_t(target.frame.bottom) - target.frame.top;
    if (frameWidth <= 4 || frameHeight <= 4 || frameWidth > kMaxDevicePixels || frameHeight > kMaxDevicePixels)
        return false;
    target.scale = DisplayScale(target);
    // Rounded half away from zero, in single precision.
    const int64_t width = std::lround(float(frameWidth) * target.scale);
    const int64_t height = std::lround(float(frameHeight) * target.scale);
    // The frame passed its own check, but scaling can push it past the cap. For example, a
    // 20000-pixel frame at scale 2 gives 40000, which is above 32768, so this returns false.
    if (width > kMaxDevicePixels || height > kMaxDevicePixels)
        return false;
    // Both casts fit in int32: a width is at least 5 (a frame over 4 at a scale of 1 or more) and
    // at most 32768.
    target.width = int32_t(width);
    target.height = int32_t(height);
    return true;
}

bool HandHeaderToHost(const HeaderTarget& target, const uint32_t* pixels)
{
    // Every holder is checked because the target may be only partly opened.
    if (!pixels || !target.supplier || !target.surface || !target.supplier->suite || !target.surface->suite)
        return false;
    const auto* supplier = SuiteOf<DRAWBOT_SupplierSuite1>(target.supplier);
    const SurfaceCalls surface = CallsOf(target);
    if (!supplier->NewImageFromBuffer || !supplier->ReleaseObject || !surface.push || !surface.pop ||
        !surface.transform || !surface.drawImage)
        return false;

    // The canvas's own layout goes as it is; a host without it gets every
    // pixel's bytes reversed: B, G, R, A becomes A, R, G, B.
    DRAWBOT_Boolean bgra = 1;
    if (supplier->SupportsPixelLayoutBGRA) {
        DRAWBOT_Boolean answer = 1;
        // A failed query keeps the default, BGRA.
        if (supplier->SupportsPixelLayoutBGRA(target.supplierRef, &answer) == 0)
            bgra = answer;
    }
    // pixels must hold width × height values, packed tightly; the row stride given below is 4 ×
    // width bytes.
    const size_t count = size_t(target.width) * size_t(target.height);
    std::vector<uint32_t> swapped;
    const void* data = pixels;
    DRAWBOT_PixelLayout layout = kDRAWBOT_PixelLayout_32BGRA_Premul;
    if (!bgra) {
        swapped.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t p = pixels[k];
            // Reverses the four bytes of each pixel: 0x11223344 becomes 0x44332211.
            swapped[k] = p >> 24 | (p >> 8 & 0xFF00u) | (p << 8 & 0xFF0000u) | p << 24;
        }
        data = swapped.data();
        layout = kDRAWBOT_PixelLayout_32ARGB_Premul;
    }
    DRAWBOT_ImageRef image = nullptr;
    if (supplier->NewImageFromBuffer(target.supplierRef, target.width, target.height, 4 * target.width, layout,
                                     data, &image) != 0 ||
        !image)
        return false;

    // drawn stays false unless the push succeeds. Once it is created, the image is released on
    // every path below.
    bool drawn = false;
    if (surface.push(target.surfaceRef) == 0) {
        // The image holds device pixels: drawn through 1/scale it covers the
        // frame exactly.
        bool placed = true;
        // At scale 1 no transform is applied.
        if (target.scale != 1.0f) {
            const float inverse = 1.0f / target.scale;
            const DRAWBOT_MatrixF32 shrink{{{inverse, 0, 0}, {0, inverse, 0}, {0, 0, 1}}};
            placed = surface.transform(target.surfaceRef, &shrink) == 0;
        }
        // The origin is multiplied by the scale so that the 1/scale transform brings it back to
        // the frame. For example, left 10 at scale 2 is placed at 20 and lands on panel pixel 10.
        const DRAWBOT_PointF32 origin{float(target.frame.left) * target.scale,
                                      float(target.frame.top) * target.scale};
        drawn = placed && surface.drawImage(target.surfaceRef, image, &origin, 1.0f) == 0;
        // The pop runs after every successful push, even when drawing failed, so the state stack
        // stays balanced. The result is true only if the draw and the pop both succeeded.
        drawn = surface.pop(target.surfaceRef) == 0 && drawn;
    }
    supplier->ReleaseObject(image);
    return drawn;
}

void HandleHeaderEvent(const PF_InData* in_data, PF_EventExtra* extra, bool allowSurfaceOne,
                     const std::function<HeaderStatus()>& readStatus)
{
    if (!IsHeaderDrawEvent(extra))
        return;
    HeaderTarget target;
    if (!OpenHeaderTarget(in_data, extra, allowSurfaceOne, target))
        return;
    Canvas canvas;
    // readStatus runs only after the target has opened.
    DrawControlsHeader(canvas, target.width, target.height, target.scale, readStatus());
    // When the hand-off fails, the handled flag is left unset.
    if (HandHeaderToHost(target, canvas.pixels))
        extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

PF_Err RegisterHeaderUi(const PF_InData* in_data)
{
    if (!in_data || !in_data->inter.register_ui)
        return PF_Err_INVALID_CALLBACK;
    PF_CustomUIInfo ui;
    // Zeroing leaves every field other than events at 0.
    std::memset(&ui, 0, sizeof ui);
    ui.events = PF_CustomEFlag_EFFECT;
    return in_data->inter.register_ui(in_data->effect_ref, &ui);
}

}  // namespace zub

// The paint pipeline: three layers, each drawn again only when it must be.
//
//   backdrop  the view's static content (checkerboard, layer image,
//             uncovered pixels, wireframe, empty-view card, mode title, zoom
//             label), cached in a canvas of its own and rendered again only
//             when a ChromeState capture of what it shows differs;
//   overlay   the interactive geometry, drawn on every paint but only in the
//             union of its old and new bounds, over a copy of the backdrop;
//   chrome    the bars and side panels, drawn when PanelHash over everything
//             they show changes.
//
// InvalidRect applies the same tests, so the window host invalidates (and
// blits) only what a paint will change. Whatever a layer draws must be among
// the inputs of its test, or it would not follow.
#include "editor/editor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace zub {

namespace {

// One counter for every editor window of the process; a freshly attached
// window canvas carries stamp 0, which no paint ever gives.
std::atomic<uint64_t> gPaintCounter{1};

constexpr uint64_t kHashSeed = 0x14650fb0739d0383ull;
constexpr uint64_t kBytePrime = 0x100000001b3ull;
constexpr uint64_t kFlagPrime = 0x9ffaac085635bc91ull;

// The running hash of the caches: byte steps for values, flag steps for flags.
struct PaintHash {
    uint64_t h = kHashSeed;

    void Bytes(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * kBytePrime;
    }
    void Flag(uint32_t flag) { h = (h ^ flag) * kFlagPrime; }
    void I32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        Bytes(b, 4);
    }
    void U64(uint64_t v)
    {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(v >> (8 * i));
        Bytes(b, 8);
    }
    void F64(double v) { U64(std::bit_cast<uint64_t>(v == 0.0 ? 0.0 : v)); }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
};

bool Empty(const IRect& r) { return r.right <= r.left || r.bottom <= r.top; }

IRect Union(const IRect& a, const IRect& b)
{
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

IRect Intersect(const IRect& a, const IRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// A double to int32 by truncation, held to the type's range (NaN gives 0).
int32_t Truncate(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

double PhysicsValue(const Dynamics& d, int32_t row) { return d.*kPhysicsSettings[row].member; }

// The whole pixels of the view.
IRect ViewPixels(const UiRect& v)
{
    return {Truncate(std::floor(v.x)), Truncate(std::floor(v.y)), Truncate(std::ceil(v.x + v.width)),
            Truncate(std::ceil(v.y + v.height))};
}

} // namespace

// ---- Change detection ------------------------------------------------------------------------

ChromeState Editor::CaptureChrome() const
{
    const bool poseShown = live && liveRuntime && livePoseValid;
    ChromeState c;
    c.width = clientWidth;
    c.height = clientHeight;
    c.meshRevision = poseShown ? -2 : meshRevision;
    c.testMotion = poseShown ? testMotion : -1;
    c.preset = poseShown ? presetIndex : -1;
    c.uiScale = uiScale;
    c.zoom = zoom;
    c.panX = panX;
    c.panY = panY;
    c.poseShown = poseShown;
    c.editMesh = editMesh;
    c.paintWeights = paintWeights;

    PaintHash empty;
    empty.Flag(triangles.empty() ? 1 : 0);
    if (triangles.empty())
        empty.Text(traceError);
    c.emptyViewHash = empty.h;
    c.visibility = VisibilitySignature();

    std::string subtitle;
    uint32_t colour = 0;
    const std::string title = ModeTitle(&subtitle, &colour);
    PaintHash t;
    t.Text(title);
    t.Text(subtitle);
    const uint8_t bgr0[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0};
    t.Bytes(bgr0, 4);
    c.titleHash = t.h;
    return c;
}

uint64_t Editor::PanelHash() const
{
    PaintHash p;
    const bool idle = dragKind == kDragNone;
    p.I32(clientWidth);
    p.I32(clientHeight);
    p.F64(uiScale);
    p.U64(VisibilitySignature());

    const uint32_t mode = (live ? 1u : 0u) | (discardOpen ? 2u : 0u) | (editMesh ? 8u : 0u) |
                          (handEdited ? 16u : 0u) | (creatingMesh ? 32u : 0u) |
                          (live && testMotion != kMotionDrag ? 64u : 0u);
    p.Flag(mode);

    for (const int32_t v : {chainMode, testMotion, lastTestMotion, presetIndex, activeChain, selectedChain,
                            hoveredControl, pressedControl})
        p.I32(v);
    p.F64(hierarchyScroll);
    p.U64(chains.size());
    for (size_t c = 0; c < chains.size(); ++c) {
        p.U64(chains[c].pins.size());
        p.I32(JoinedPartner(int32_t(c)));  // the hierarchy shows "joined to"
    }

    p.I32(selectedMesh);
    for (const bool open : groupOpen)
        p.Flag(open ? 1 : 0);
    p.U64(meshes.size());
    for (const EditorMesh& m : meshes)
        p.I32(m.triangleCount);

    for (const EditorButton& b : buttons) {
        p.Text(b.label);
        p.I32(b.id);
        p.Flag((b.enabled ? 1u : 0u) + (b.active ? 2u : 0u) + (b.primary ? 4u : 0u));
        p.F64(b.rect.x);
        p.F64(b.rect.y);
        p.F64(b.rect.width);
        p.F64(b.rect.height);
    }

    p.I32(pendingTriangles);
    p.F64(pendingExpansion);
    p.F64(pendingOutlineDetail);
    p.I32(targetTriangles);
    p.F64(expansion);
    p.F64(outlineDetail);

    for (const int32_t id : {kCtlTriangles, kCtlExpansion, kCtlOutlineDetail, kCtlWeight, kCtlBrushSize, kCtlStrength})
        p.Flag(IsValueRowActive(id) ? 1 : 0);

    p.Flag(paintWeights ? 1 : 0);
    p.F64(weightValue);
    p.F64(brushSize);
    p.F64(brushStrength);
    if (paintWeights)
        p.Text(WeightsSummary(*this));

    for (int32_t i = 0; i < kDynamicsParamCount; ++i) {
        p.F64(PhysicsValue(dynamics, i));
        p.Flag(IsValueRowActive(kCtlPhysics + i) ? 1 : 0);
    }

    p.Flag(hasCustomDynamics ? 1 : 0);
    p.F64(panelScroll);

    p.I32(typedControl);
    p.Text(typedText);
    p.I32(caret);
    const uint8_t replace = replaceOnType ? 1 : 0;
    p.Bytes(&replace, 1);

    // The value text under the pointer is underlined; its hit box reaches
    // past its row, so every row is asked.
    int32_t textHover = 0;
    if (idle) {
        for (int32_t i = 0; i < kDynamicsParamCount && textHover == 0; ++i)
            if (PointerOnValue(kCtlPhysics + i))
                textHover = kCtlPhysics + i;
        for (const int32_t id : VisibleSliders())
            if (textHover == 0 && PointerOnValue(id))
                textHover = id;
    }
    p.I32(textHover);
    p.Flag(HasPaintedWeights() ? 1 : 0);

    p.U64(triangles.size());
    p.U64(points.size());
    if (!discardOpen)
        p.Text(StatusText());
    p.Flag(StatusWarns() ? 1 : 0);
    return p.h;
}

// ---- Invalidation and painting ----------------------------------------------------------------

IRect Editor::InvalidRect()
{
    if (live && previewDue)
        RunPreview();
    if (!paintCacheValid || PanelHash() != lastPanelHash)
        return {0, 0, clientWidth, clientHeight};
    const IRect V = ViewPixels(viewRect);
    if (!(CaptureChrome() == backdropChrome))
        return V;
    const bool poseShown = live && liveRuntime && livePoseValid;
    const IRect d = Intersect(Union(lastOverlayBounds, OverlayBounds(poseShown)), V);
    return Empty(d) ? IRect{} : d;
}

uint64_t Editor::Paint(Canvas& window)
{
    if (live && previewDue)
        RunPreview();
    const bool sized = window.width == clientWidth && window.height == clientHeight;
    const bool full = !paintCacheValid || window.stamp != lastPaintStamp || !sized;
    if (!sized)
        window.Resize(clientWidth, clientHeight);
    const bool poseShown = live && liveRuntime && livePoseValid;

    bool backdropChanged = false;
    const ChromeState chrome = CaptureChrome();
    if (!(chrome == backdropChrome) || backdrop.width != clientWidth || backdrop.height != clientHeight) {
        DrawBackdrop(poseShown);
        backdropChrome = chrome;
        backdropChanged = true;
    }

    const IRect V = ViewPixels(viewRect);
    const IRect N = OverlayBounds(poseShown);
    const IRect D = full || backdropChanged
                        ? Intersect(V, {0, 0, clientWidth, clientHeight})
                        : Intersect(Union(lastOverlayBounds, N), V);
    if (!Empty(D)) {
        window.CopyRect(backdrop, D.left, D.top, D.right, D.bottom);
        window.PushClip(D.left, D.top, double(D.right) - D.left, double(D.bottom) - D.top);
        DrawOverlay(window, poseShown);
        window.PopClip();
    }
    lastOverlayBounds = N;

    const uint64_t h = PanelHash();
    if (h != lastPanelHash || full) {
        DrawPanels(window);
        lastPanelHash = h;
    }

    paintCacheValid = true;
    const uint64_t stamp = gPaintCounter.fetch_add(1);
    lastPaintStamp = stamp;
    window.stamp = stamp;
    return stamp;
}

// ---- The backdrop -------------------------------------------------------------------------------

void Editor::DrawBackdrop(bool poseShown)
{
    if (backdrop.width != clientWidth || backdrop.height != clientHeight)
        backdrop.Resize(clientWidth, clientHeight);
    const double s = uiScale;
    const UiRect& v = viewRect;
    backdrop.PushClip(v.x, v.y, v.width, v.height);
    backdrop.FillChecker(v.x, v.y, v.width, v.height, 8.0 * s, 0xff393636, 0xff322f2f);

    if (!poseShown) {
        DrawLayerImage(backdrop);
        const int64_t cells = int64_t(alphaGrid.width) * int64_t(alphaGrid.height);
        if (!coverageOverlay.empty() && int64_t(coverageOverlay.size()) == cells) {
            const double scale = zoom * alphaCellSize;
            backdrop.DrawImage(coverageOverlay.data(), alphaGrid.width, alphaGrid.height, alphaGrid.width, scale,
                               input.imageOriginX * zoom + panX, input.imageOriginY * zoom + panY, scale >= 3.0,
                               1.0);
        }
        if (!paintWeights)
            DrawMeshWire(backdrop, false);
        if (triangles.empty() && !creatingMesh) {
            const std::string title = traceError.empty() ? std::string("No mesh") : traceError;
            const std::string subtitle =
                "Create Mesh: draw one around the object, or Auto Trace the layer (on a frame where it is visible).";
            const double w = 40.0 * s + std::max(backdrop.MeasureText(1, title, 13.0 * s),
                                                 backdrop.MeasureText(0, subtitle, 12.0 * s));
            const double x = v.x + (v.width - w) / 2.0;
            const double y = v.y + v.height / 2.0 - 34.0 * s;
            backdrop.FillRoundRect(x, y, w, 68.0 * s, 8.0 * s, 0xf0272424);
            backdrop.DrawText(1, x + 20.0 * s, y + 28.0 * s, title, 13.0 * s, 0xffe5e2e2);
            backdrop.DrawText(0, x + 20.0 * s, y + 50.0 * s, subtitle, 12.0 * s, 0xffa29c9c);
        }
    }

    // The mode title, letter-spaced, each character over its shadow.
    std::string subtitle;
    uint32_t colour = 0;
    const std::string title = ModeTitle(&subtitle, &colour);
    double x = v.x + 16.0 * s;
    const double y = v.y + 31.0 * s;
    for (size_t i = 0; i < title.size();) {
        size_t n = 1;
        while (i + n < title.size() && (uint8_t(title[i + n]) & 0xC0) == 0x80)
            ++n;
        const std::string_view ch(title.data() + i, n);
        backdrop.DrawText(1, x + s, y + s, ch, 19.0 * s, 0x78000000);
        x += backdrop.DrawText(1, x, y, ch, 19.0 * s, colour) + 1.6 * s;
        i += n;
    }
    if (!subtitle.empty())
        backdrop.DrawText(0, v.x + 17.0 * s, v.y + 49.0 * s, subtitle, 11.5 * s, 0xc8d2cdcd);

    const std::string label = (std::isfinite(zoom) ? std::to_string(std::lround(zoom * 100.0)) : "0") + "%";
    const double w = backdrop.MeasureText(0, label, 11.0 * s);
    backdrop.DrawText(0, v.x + v.width - w - 12.0 * s, v.y + v.height - 10.0 * s, label, 11.0 * s, 0xff756e6e);
    backdrop.PopClip();
}

} // namespace zub

// The overlay: everything drawn over the cached backdrop on every paint,
// inside the dirty rectangle only. In order: the posed layer (or the heat
// map), the focus glow, the bones, the ghost pin, the tip joins, the pins,
// the mesh outlines, the brush and the floating view buttons.
// OverlayBounds is a cheap box over everything the overlay can touch, so
// that a paint redraws only the union of the old and the new box.
#include "editor/editor.h"

#include "base/maths.h"
#include "render/rig_overlay.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Box edges are clamped to ±1e6 window pixels before the int32 cast in BoundEdge, so an extreme
// zoom or pan still converts without overflow.
constexpr double kBoundsLimit = 1e6;

// Keeps the low 24 colour bits and puts alpha in the top byte. Alpha is treated as an 8-bit value;
// any higher bits are shifted out.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | alpha << 24; }

// The mesh whose hierarchy row is hovered, -1 for none.
int32_t HoveredMeshRow(int32_t hoveredControl)
{
    // Only a control that decodes to kCmdSelectMesh gives a mesh index; every other control gives
    // -1, which callers treat as no hovered mesh.
    const CommandRef row = DecodeCommand(hoveredControl);
    return row.command == kCmdSelectMesh ? row.index : -1;
}

// A growing box of window points.
struct Box {
    // The edges start inverted so the first Add sets all four. A box that never receives a point
    // keeps x1 < x0, and OverlayBounds reads that as empty.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;

    void Add(double x, double y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void Add(Vec2 p) { Add(p.x, p.y); }
};

// Clamps the edge, then rounds outward: floor for the left and top edges, ceil for the right and
// bottom. For example, 12.3 becomes 12 as a left edge and 13 as a right edge, so the integer
// rectangle covers the whole real box.
int32_t BoundEdge(double v, bool up)
{
    const double held = std::clamp(v, -kBoundsLimit, kBoundsLimit);
    return int32_t(up ? std::ceil(held) : std::floor(held));
}

} // namespace

// Packs the chain colour as red in the low byte, green in the next, blue in bits 16–23 and alpha
// on top. WithAlpha and LerpColor then work on that word.
uint32_t ChainColourWord(int32_t chain, bool anchor, uint32_t alpha)
{
    uint8_t rgb[3];
    ChainColour(chain, anchor, rgb);
    return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | alpha << 24;
}

// ---- Where the overlay draws ----------------------------------------------------------

bool Editor::PinPreview(Vec2& point, bool& snapped, Vec2& anchor, bool& onBone, bool needMesh) const
{
    // Both flags are reset before any early return, so a false result always leaves snapped and
    // onBone false. Point and anchor are written only on the paths below, and anchor only when
    // snapping.
    snapped = false;
    onBone = false;
    const bool poseShown = live && liveRuntime && livePoseValid;
    // No ghost pin while the pose is shown, with no chain tool, while the discard box is open,
    // during any drag, with the pointer outside the window or view, over a pin, with space held,
    // or over a floating view button.
    if (poseShown || chainMode == kChainToolNone || discardOpen || dragKind != kDragNone || !pointerInside ||
        !viewRect.Contains(pointer.x, pointer.y) || hoveredPin.chain >= 0 || spaceHeld ||
        IsViewButton(HitButton(pointer.x, pointer.y)))
        return false;
    // This inverts the window mapping: layer = (window - pan) / zoom. For example, with zoom 2 and
    // panX 300.5, a pointer x of 500.5 gives layer x 100.
    point = {(pointer.x - panX) / zoom, (pointer.y - panY) / zoom};
    int32_t boneChain = -1, bonePin = -1;
    // onBone needs the edit tool, Shift, and a bone under the pointer. It suppresses snapping and
    // the ghost bone.
    onBone = chainMode == kChainToolEdit && modifiers.shift && HitBone(pointer.x, pointer.y, boneChain, bonePin);
    // A new chain is started by Ctrl in the create tool, or whenever activeChain is not a valid
    // index. This keeps the chains[activeChain] reads below in range.
    const bool newChain = (chainMode == kChainToolCreate && modifiers.ctrl) || activeChain < 0 ||
                          activeChain >= int32_t(chains.size());
    // Shift snaps the direction from the active chain's tip. With two or more pins, the last
    // bone's direction is passed as a candidate; with one pin the list is empty.
    if (modifiers.shift && !onBone && !newChain && !chains[size_t(activeChain)].pins.empty()) {
        const std::vector<Vec2>& pins = chains[size_t(activeChain)].pins;
        anchor = pins.back();
        std::vector<Vec2> directions;
        if (pins.size() >= 2)
            directions.push_back(pins.back() - pins[pins.size() - 2]);
        point = SnapPinDirection(anchor, point, directions);
        snapped = true;
    }
    // Drawing passes needMesh so an off-mesh ghost is not drawn. OverlayBounds passes false so the
    // box still covers it.
    return !needMesh || IsOnMesh(point.x, point.y);
}

bool Editor::BrushHover() const
{
    // The brush shows only in paint-weights mode with the pointer in the view and no discard box
    // or space held.
    if (!paintWeights || discardOpen || !pointerInside || !viewRect.Contains(pointer.x, pointer.y) || spaceHeld)
        return false;
    // While stroking, the brush stays even over a floating button. Any other drag hides it.
    if (dragKind == kDragStroke)
        return true;
    if (dragKind != kDragNone)
        return false;
    return std::none_of(buttons.begin(), buttons.end(), [&](const EditorButton& b) {
        return IsViewButton(b.id) && b.rect.Contains(pointer.x, pointer.y);
    });
}

IRect Editor::OverlayBounds(bool poseShown)
{
    const double s = uiScale;
    auto window = [&](Vec2 p) { return Vec2{p.x * zoom + panX, p.y * zoom + panY}; };
    Box box;
    if (poseShown) {
        // The posed vertices are flat x, y pairs. The i + 1 bound skips a trailing odd value.
        for (size_t i = 0; i + 1 < livePose.vertices.size(); i += 2)
            box.Add(livePose.vertices[i] * zoom + panX, livePose.vertices[i + 1] * zoom + panY);
        for (const Vec2& p : livePose.pins)
            box.Add(window(p));
    } else {
        // Bones and glows lie between or around pins, so the pin points plus the pad below cover
        // them.
        for (const EditorChain& chain : chains)
            for (const Vec2& p : chain.pins)
                box.Add(window(p));
        Vec2 point, anchor;
        bool snapped = false, onBone = false;
        // needMesh is false here, so an off-mesh ghost pin still widens the box and its later
        // removal repaints.
        if (PinPreview(point, snapped, anchor, onBone, false)) {
            const Vec2 p = window(point), a = window(anchor);
            box.Add(p);
            const double len = Hypot(p.x - a.x, p.y - a.y);
            // This mirrors the guide ray in DrawOverlay: 70·s past the point along anchor→point.
            // The len > 0.5 check avoids dividing by a near-zero length.
            if (snapped && len > 0.5)
                box.Add(p + (p - a) * (70.0 * s / len));
        }
        if (paintWeights) {
            for (size_t i = 0; i + 1 < points.size(); i += 2)
                box.Add(points[i] * zoom + panX, points[i + 1] * zoom + panY);
            if (BrushHover()) {
                // D is the brush radius in window pixels (diameter at least 2) plus a 3·s margin.
                // E widens it to at least 34·s. For example, with brushSize 80, zoom 2 and s 1: D
                // = 83 and E = 83, plus 24·s more below the circle.
                const double D = std::max(2.0, brushSize) * 0.5 * zoom + 3.0 * s;
                const double E = std::max(34.0 * s, D);
                box.Add(pointer.x - E, pointer.y - D);
                box.Add(pointer.x + E, pointer.y + D + 24.0 * s);
            }
        }
        // Covers both the selected and the hovered mesh. The index check drops any outline index
        // out of range.
        for (const int32_t mesh : {selectedMesh, HoveredMeshRow(hoveredControl)})
            for (const int32_t o : MeshOutlineIndices(mesh))
                if (o >= 0 && size_t(o) < outlines.size())
                    for (const Vec2& p : outlines[size_t(o)])
                        box.Add(window(p));
        if (editMesh) {
            for (const Ring& ring : outlines)
                for (const Vec2& p : ring)
                    box.Add(window(p));
            for (const Vec2& p : newMeshPoints)
                box.Add(window(p));
            // While creating a mesh, the pointer itself is added so the band to it is covered.
            if (creatingMesh && pointerInside && viewRect.Contains(pointer.x, pointer.y))
                box.Add(pointer);
        }
    }
    // View buttons count in every mode, with 2·s of margin and 4·s below.
    for (const EditorButton& b : buttons)
        if (IsViewButton(b.id)) {
            box.Add(b.rect.x - 2.0 * s, b.rect.y - 2.0 * s);
            box.Add(b.rect.x + b.rect.width + 2.0 * s, b.rect.y + b.rect.height + 4.0 * s);
        }

    // An untouched box, or any NaN or infinity (caught by one sum), gives an empty rectangle, so
    // nothing is repainted.
    if (box.x1 < box.x0 || box.y1 < box.y0 || !std::isfinite(box.x0 + box.y0 + box.x1 + box.y1))
        return {};
    // The pad must exceed the largest reach around a point. For example, the dragged-pin ring is
    // 11.5·s plus half its 2·s stroke, which is 12.5·s.
    const double pad = 16.0 * s;
    return {BoundEdge(box.x0 - pad, false), BoundEdge(box.y0 - pad, false), BoundEdge(box.x1 + pad, true),
            BoundEdge(box.y1 + pad, true)};
}

// ---- Drawing ---------------------------------------------------------------------------------

void Editor::DrawOverlay(Canvas& canvas, bool poseShown)
{
    const double s = uiScale;
    auto window = [&](Vec2 p) { return Vec2{p.x * zoom + panX, p.y * zoom + panY}; };
    // Pin k of chain m where it is shown: posed while the pose is shown.
    std::vector<size_t> firstPin(chains.size() + 1, 0);
    for (size_t m = 0; m < chains.size(); ++m)
        firstPin[m + 1] = firstPin[m] + chains[m].pins.size();
    auto shown = [&](size_t m, size_t k) {
        const size_t index = firstPin[m] + k;
        // A pin the pose does not hold falls back to its unposed position.
        return window(poseShown && index < livePose.pins.size() ? livePose.pins[index] : chains[m].pins[k]);
    };
    const int32_t chainCount = int32_t(chains.size());

    // 1. Layers.
    if (poseShown) {
        DrawLiveLayer(canvas);
        DrawMeshWire(canvas, true);
    } else if (paintWeights) {
        DrawWeights(canvas);
    }

    // 2. The chain in focus glows.
    const int32_t focus = chainMode == kChainToolNone ? selectedChain : activeChain;
    const bool focusShown = focus >= 0 && focus < chainCount && IsChainVisible(focus);
    if (focusShown) {
        const size_t m = size_t(focus);
        for (size_t k = 1; k < chains[m].pins.size(); ++k) {
            const Vec2 a = shown(m, k - 1), b = shown(m, k);
            canvas.DrawLine(a.x, a.y, b.x, b.y, 12.0 * s, 0x28ffffff);
        }
        for (size_t k = 0; k < chains[m].pins.size(); ++k) {
            const Vec2 p = shown(m, k);
            canvas.FillCircle(p.x, p.y, 11.0 * s, 0x2effffff);
        }
    }

    // 3. Bones.
    for (int32_t m = 0; m < chainCount; ++m) {
        const std::vector<Vec2>& pins = chains[size_t(m)].pins;
        if (pins.size() < 2 || !IsChainVisible(m))
            continue;
        const bool inFocus = m == focus;
        // The focused chain's bones are fully opaque and blended 28% toward white, with a white
        // outline. The others use alpha 0xd7 and a dark outline.
        const uint32_t fill =
            inFocus ? LerpColor(ChainColourWord(m, false, 0xff), 0xffffffff, 0.28) : ChainColourWord(m, false, 0xd7);
        const uint32_t outline = inFocus ? 0xebffffffu : 0xbe100e0eu;
        for (size_t k = 1; k < pins.size(); ++k) {
            const Vec2 a = shown(size_t(m), k - 1), b = shown(size_t(m), k);
            DrawBone(canvas, a.x, a.y, b.x, b.y, fill, outline, 1.0);
        }
    }

    // 4. The ghost pin where the next click of a chain tool puts one.
    Vec2 point, anchor;
    bool snapped = false, onBone = false;
    if (!poseShown && PinPreview(point, snapped, anchor, onBone, true)) {
        // This repeats PinPreview's test. A new chain takes colour index chainCount, the index it
        // will get.
        const bool newChain = (chainMode == kChainToolCreate && modifiers.ctrl) || activeChain < 0 ||
                              activeChain >= chainCount;
        const int32_t n = newChain ? chainCount : activeChain;
        const uint32_t colour = ChainColourWord(n, false, 0xff);
        const Vec2 p = window(point), a = window(anchor);
        const double len = Hypot(p.x - a.x, p.y - a.y);
        // A dark wide line sits under a thin white one, so the ray reads on any background.
        if (snapped && len > 0.5) {
            const Vec2 e = p + (p - a) * (70.0 * s / len);
            canvas.DrawLine(a.x, a.y, e.x, e.y, 2.4 * s, 0x46000000);
            canvas.DrawLine(a.x, a.y, e.x, e.y, s, 0x78ffffff);
        }
        // The ghost bone runs from the active chain's tip. The activeChain index is valid here
        // because newChain is false.
        if (!onBone && !newChain && !chains[size_t(activeChain)].pins.empty()) {
            const Vec2 tip = window(chains[size_t(activeChain)].pins.back());
            DrawBone(canvas, tip.x, tip.y, p.x, p.y, WithAlpha(colour, 0x5a), 0x3cffffff, 1.0);
        }
        // The ring is larger for a new chain (7·s) than for an added pin (5.5·s).
        canvas.StrokeCircle(p.x, p.y, (newChain ? 7.0 : 5.5) * s, 1.6 * s, WithAlpha(colour, 0xbe));
        if (snapped)
            canvas.FillCircle(p.x, p.y, 2.0 * s, 0xe6ffffff);
    }

    // 5. Tip joins, each pair once.
    for (int32_t m = 0; m < chainCount; ++m) {
        const EditorChain& chain = chains[size_t(m)];
        // A joinedTo of 0 means the chain is not joined.
        if (chain.joinedTo == 0 || chain.pins.empty())
            continue;
        const int32_t d = JoinedPartner(m);
        // Skipping m > d draws each pair once, from its lower index. Both chains must be visible.
        if (d < 0 || m > d || chains[size_t(d)].pins.empty() || !IsChainVisible(m) || !IsChainVisible(d))
            continue;
        const Vec2 t1 = shown(size_t(m), chain.pins.size() - 1);
        const Vec2 t2 = shown(size_t(d), chains[size_t(d)].pins.size() - 1);
        const Vec2 c = (t1 + t2) * 0.5;
        canvas.DrawLine(t1.x, t1.y, t2.x, t2.y, 5.0 * s, 0xc8121010);
        canvas.DrawLine(t1.x, t1.y, t2.x, t2.y, 2.4 * s, 0xe6ffffff);
        canvas.StrokeCircle(c.x, c.y, 9.0 * s, 3.6 * s, 0xbe121010);
        canvas.StrokeCircle(c.x, c.y, 9.0 * s, 1.8 * s, 0xebffffff);
    }

    // 6. Pins.
    for (int32_t m = 0; m < chainCount; ++m) {
        const std::vector<Vec2>& pins = chains[size_t(m)].pins;
        if (!IsChainVisible(m))
            continue;
        // A single-pin chain is an anchor, drawn as a diamond in its anchor colour.
        const bool anchorChain = pins.size() == 1;
        const uint32_t colour = ChainColourWord(m, anchorChain, 0xff);
        for (size_t k = 0; k < pins.size(); ++k) {
            const Vec2 P = shown(size_t(m), k);
            const PinRef ref{m, int32_t(k)};
            // A pin whose unposed position is off every mesh is shown red, but only while the pose
            // is not shown.
            const uint32_t pin = !poseShown && !IsOnMesh(pins[k].x, pins[k].y) ? 0xff4848f0u : colour;
            // A hovered pin is scaled by 1.18.
            const double f = ref == hoveredPin ? 1.18 : 1.0;
            if (ref == draggedPin)
                canvas.StrokeCircle(P.x, P.y, 11.5 * s, 2.0 * s, 0xdcffffff);
            if (anchorChain) {
                const double r = 6.5 * s * f, o = r + 1.5 * s;
                // The dark diamond is 1.5·s larger than the coloured one, giving it a rim.
                canvas.FillPolygon({{P.x, P.y - o}, {P.x + o, P.y}, {P.x, P.y + o}, {P.x - o, P.y}}, 0xdc121010);
                canvas.FillPolygon({{P.x, P.y - r}, {P.x + r, P.y}, {P.x, P.y + r}, {P.x - r, P.y}}, pin);
            } else if (k == 0) {
                const double r = 6.2 * s * f;
                // The root pin gets four outward ticks. The dark line runs 0.5·s past the lit one,
                // so each tick ends in a dark tip.
                for (const Vec2 d : {Vec2{1, 0}, Vec2{-1, 0}, Vec2{0, 1}, Vec2{0, -1}}) {
                    const Vec2 a = P + d * (r + 1.5 * s);
                    const Vec2 dark = P + d * (r + 5.0 * s), lit = P + d * (r + 4.5 * s);
                    canvas.DrawLine(a.x, a.y, dark.x, dark.y, 2.6 * s, 0xc8121010);
                    canvas.DrawLine(a.x, a.y, lit.x, lit.y, 1.4 * s, pin);
                }
                canvas.FillCircle(P.x, P.y, r + 2.0 * s, 0xdc121010);
                canvas.StrokeCircle(P.x, P.y, r, 2.2 * s, pin);
                canvas.FillCircle(P.x, P.y, 2.3 * s * f, LerpColor(pin, 0xffffffff, 0.4));
            } else {
                canvas.FillCircle(P.x, P.y, 5.0 * s * f, 0xd7121010);
                canvas.FillCircle(P.x, P.y, 3.7 * s * f, pin);
                canvas.FillCircle(P.x, P.y, 1.6 * s * f, LerpColor(pin, 0xffffffff, 0.7));
            }
        }
    }

    // 7. Mesh outlines.
    const int32_t meshCount = int32_t(meshes.size());
    const bool selectedShown = selectedMesh >= 0 && selectedMesh < meshCount && IsMeshVisible(selectedMesh);
    // Editing meshes shows every outline. Otherwise only the hovered row's mesh and the selected
    // one are outlined.
    if (!poseShown && editMesh) {
        DrawOutlines(canvas);
    } else if (!poseShown) {
        const int32_t hovered = HoveredMeshRow(hoveredControl);
        // The hovered mesh is skipped when it is the selected one, since that one gets the
        // stronger outline.
        if (hovered >= 0 && hovered < meshCount && hovered != selectedMesh &&
            IsMeshVisible(hovered))
            DrawMeshOutline(canvas, hovered, 0x96ffffff, 1.6 * s);
        if (selectedShown) {
            DrawMeshOutline(canvas, selectedMesh, 0x8c000000, 4.2 * s);
            DrawMeshOutline(canvas, selectedMesh, 0xfff6ac48, 2.2 * s);
        }
    } else if (selectedShown && livePose.vertices.size() == points.size()) {
        const size_t count = points.size() / 2;
        for (const auto& [width, colour] : {std::pair{4.2 * s, 0x8c000000u}, std::pair{2.2 * s, 0xfff6ac48u}})
            for (size_t e = 0; e + 1 < edges.size() && e / 2 < edgeIsBoundary.size(); e += 2) {
                const int32_t a = edges[e], b = edges[e + 1];
                if (!edgeIsBoundary[e / 2] || a < 0 || b < 0 || size_t(a) >= count || size_t(b) >= count ||
                    size_t(a) >= pointMesh.size() || pointMesh[size_t(a)] != selectedMesh)
                    continue;
                canvas.DrawLine(livePose.vertices[2 * size_t(a)] * zoom + panX,
                                livePose.vertices[2 * size_t(a) + 1] * zoom + panY,
                                livePose.vertices[2 * size_t(b)] * zoom + panX,
                                livePose.vertices[2 * size_t(b) + 1] * zoom + panY, width, colour);
            }
    }

    // 8. The brush.
    if (!poseShown && paintWeights)
        DrawBrushCursor(canvas);

    // 9. The floating view buttons.
    for (const EditorButton& b : buttons)
        if (IsViewButton(b.id))
            DrawButton(canvas, b, hoveredControl == b.id);
}

} // namespace zub

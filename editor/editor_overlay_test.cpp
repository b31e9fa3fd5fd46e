/*
 * Checks what DrawOverlay puts on a cleared canvas and that OverlayBounds encloses it. Plain fixes
 * scale, zoom and pan so a whole layer point lands on a pixel centre, Overlay draws into a fresh
 * transparent canvas, and At reads a pixel by layer point plus a pixel offset. Random rigs check
 * every mode against the bounds, and scripted sessions run through EditorDriver and
 * CheckPaintInvariants. Icon, preset-icon and button drawing are checked against tables, measured
 * stroke coverage and a stored image.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "deform/rig_runtime.h"
#include "render/rig_overlay.h"
#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace zub {
namespace {

using testing::Blended;
using testing::DiscImage;
using testing::EditorDriver;
using testing::GridInput;
using testing::HeadlessHost;
using testing::MakeInput;
using testing::MakeRig;
using testing::OverlayOutsideBounds;
using testing::RectRing;
using testing::RigRecipe;

// The layer origin sits on a pixel centre: layer point (x, y) with whole x
// and y is the centre of window pixel (300 + x, 100 + y).
constexpr double kPanX = 300.5, kPanY = 100.5;

// Zoom 1 with pan 300.5 / 100.5 maps layer x to window x + 300.5, the mapping At and MoveTo rely
// on.
Editor& Plain(Editor& e)
{
    e.SetViewSize(1280, 800, 1.0);
    e.zoom = 1.0;
    e.panX = kPanX;
    e.panY = kPanY;
    e.TakeRedraw();
    return e;
}

Canvas Overlay(Editor& e, bool poseShown = false)
{
    // The canvas is cleared to 0, so any nonzero pixel came from the overlay.
    Canvas c;
    c.Resize(1280, 800);
    c.Clear(0);
    e.DrawOverlay(c, poseShown);
    return c;
}

uint32_t At(const Canvas& c, double layerX, double layerY, int32_t dx = 0, int32_t dy = 0)
{
    // For example, layer (40, 40) gives pixel (340, 140), whose centre 340.5 is exactly 300.5 +
    // 40. The dx and dy values step in window pixels.
    return PixelAt(c, int32_t(std::floor(kPanX + layerX)) + dx, int32_t(std::floor(kPanY + layerY)) + dy);
}

uint32_t ChainPixel(int32_t chain, bool anchor)
{
    uint8_t rgb[3];
    ChainColour(chain, anchor, rgb);
    // Opaque, with red in bits 16–23: the order PixelAt reports, not ChainColourWord's packing.
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

// [Pins]

TEST(EditorOverlay, PinLooks)
{
    // An anchor, a chain with its second pin off the 200 x 200 mesh.
    Editor e(GridInput(8, {{{40, 40}}, {{100, 20}, {100, 120}, {100, 180}}}));
    Plain(e);
    // y 260 lies below the 200-tall mesh, so this pin is drawn red.
    e.chains[1].pins[2] = {100, 260};
    e.UpdateLive();
    // Not live, so pins are drawn unposed.
    ASSERT_FALSE(e.live);
    Canvas c = Overlay(e);
    EXPECT_EQ(At(c, 40, 40), 0xFFECECECu);        // the anchor's diamond, grey
    EXPECT_EQ(At(c, 40, 40, 0, 20), 0u);          // and no bone
    // 3 px right is inside the 3.7 coloured disc of a non-root pin.
    EXPECT_EQ(At(c, 100, 260, 3), 0xFFF04848u);   // off the mesh: red
    EXPECT_EQ(At(c, 100, 120, 3), ChainPixel(1, false));
    // The root's ticks to either side, outside its dark disc.
    EXPECT_EQ(At(c, 100, 20, 9), ChainPixel(1, false));
    EXPECT_EQ(At(c, 100, 20, -10), ChainPixel(1, false));
    EXPECT_EQ(At(c, 100, 120, 9), 0u);            // a middle pin has none

    // While the pose is shown every pin takes its chain colour (pins the
    // pose does not hold are shown where they lie).
    e.livePose.pins.clear();
    c = Overlay(e, true);
    EXPECT_EQ(At(c, 100, 260, 3), ChainPixel(1, false));

    // The dragged pin's ring of 11.5 under it.
    e.draggedPin = {0, 0};
    c = Overlay(e);
    // The ring of 11.5 with a 2 px stroke spans 10.5 to 12.5, so pixels 11 and 12 are fully
    // covered. Pixel 13 lies outside, and pixel 9 lies outside the 8 px diamond rim.
    EXPECT_EQ(At(c, 40, 40, 11), Blended({0xdcffffff}));
    EXPECT_EQ(At(c, 40, 40, 12), Blended({0xdcffffff}));
    EXPECT_EQ(At(c, 40, 40, 13), 0u);
    EXPECT_EQ(At(c, 40, 40, 9), 0u);
}

TEST(EditorOverlay, TheHoveredPinIsLarger)
{
    Editor e(GridInput(8, {{{40, 40}}}));
    Plain(e);
    auto innerWidth = [&] {
        const Canvas c = Overlay(e);
        int32_t n = 0;
        // Counts the grey pixels along the diamond's middle row, about 2·6.5 wide.
        for (int32_t dx = -20; dx <= 20; ++dx)
            n += At(c, 40, 40, dx) == 0xFFECECECu;
        return n;
    };
    const int32_t plain = innerWidth();
    e.hoveredPin = {0, 0};
    const int32_t hovered = innerWidth();
    EXPECT_GE(plain, 11);
    EXPECT_NEAR(double(hovered) / plain, 1.18, 0.12);
}

TEST(EditorOverlay, JoinedTipsShowOneLineAndOneRing)
{
    // The third argument joins chains 0 and 1 at their tips (60, 100) and (140, 100).
    Editor e(GridInput(8, {{{20, 20}, {60, 100}}, {{180, 20}, {140, 100}}}, {{0, 1}}));
    Plain(e);
    ASSERT_EQ(e.JoinedPartner(0), 1);
    const Canvas c = Overlay(e);
    // Between the tips (60, 100) and (140, 100), away from the ring: the
    // dark line and the white one over it, once.
    EXPECT_EQ(At(c, 80, 100), Blended({0xc8121010, 0xe6ffffff}));
    // The ring of 9 about the midpoint (100, 100), above the line.
    EXPECT_EQ(At(c, 100, 100, 0, -9), Blended({0xbe121010, 0xebffffff}));
    // 13 px up is past the ring's outer edge at 9 + 0.9.
    EXPECT_EQ(At(c, 100, 100, 0, -13), 0u);
}

// [The ghost pin]

TEST(EditorOverlay, PinPreviewTruthTable)
{
    struct Case {
        const char* name;
        std::function<void(Editor&)> change;
        bool shows;
    };
    // Each case makes one change from a baseline that shows the ghost pin.
    const Case cases[] = {
        {"plain", [](Editor&) {}, true},
        {"no chain tool", [](Editor& e) { e.chainMode = kChainToolNone; }, false},
        {"space held", [](Editor& e) { e.spaceHeld = true; }, false},
        {"pin hovered", [](Editor& e) { e.hoveredPin = {0, 0}; }, false},
        {"drag under way", [](Editor& e) { e.dragKind = kDragPan; }, false},
        {"discard box", [](Editor& e) { e.discardOpen = true; }, false},
        {"outside the window", [](Editor& e) { e.pointerInside = false; }, false},
        {"outside the view", [](Editor& e) { e.pointer = {e.viewRect.x - 1, 300}; }, false},
        {"over a floating button", [](Editor& e) {
             const EditorButton* b = nullptr;
             for (const EditorButton& k : e.buttons)
                 if (k.id == kCmdCloseChain)
                     b = &k;
             ASSERT_NE(b, nullptr);
             e.pointer = {b->rect.x + 5, b->rect.y + 5};
         },
         false},
        {"pose shown", [](Editor& e) {
             e.live = true;
             e.livePoseValid = true;
             e.liveRuntime = std::make_shared<RigRuntime>();
         },
         false},
    };
    for (const Case& c : cases) {
        Editor e(GridInput(8, {{{20, 20}, {40, 40}}}));
        Plain(e);
        e.BeginCreateChain();
        e.AddPin(100, 20, false);  // Close Chain now floats over the view
        e.pointerInside = true;
        // Layer (100, 100) is on the mesh and clear of pins and bones.
        e.pointer = {kPanX + 100, kPanY + 100};
        c.change(e);
        Vec2 point, anchor;
        // Both start true to show that PinPreview resets them.
        bool snapped = true, onBone = true;
        EXPECT_EQ(e.PinPreview(point, snapped, anchor, onBone, true), c.shows) << c.name;
        if (c.shows) {
            EXPECT_EQ(point, (Vec2{100, 100})) << c.name;
            EXPECT_FALSE(snapped);
            EXPECT_FALSE(onBone);
        }
    }
    // Off the mesh: not drawn, but its bounds count.
    Editor e(GridInput(8));
    Plain(e);
    e.BeginCreateChain();
    e.pointerInside = true;
    // Layer x 250 is right of the 200-wide mesh.
    e.pointer = {kPanX + 250, kPanY + 100};
    Vec2 point, anchor;
    bool snapped = false, onBone = false;
    EXPECT_FALSE(e.PinPreview(point, snapped, anchor, onBone, true));
    EXPECT_TRUE(e.PinPreview(point, snapped, anchor, onBone, false));
    const IRect bounds = e.OverlayBounds(false);
    // The pad of 16 at scale 1 must reach past the point on both sides.
    EXPECT_LE(bounds.left, int32_t(kPanX + 250 - 16));
    EXPECT_GE(bounds.right, int32_t(kPanX + 250 + 16));
}

// Whether a canvas pixel shows this colour (red, green, blue), at any alpha.
bool SameHue(uint32_t pixel, const uint8_t rgb[3])
{
    // Pixels are premultiplied, so each channel is divided back by alpha. For example, alpha 128
    // with a straight value of 200 stores about 100, which reads back as 199.2. Low alphas are
    // rejected because rounding grows as alpha shrinks.
    const uint32_t a = pixel >> 24;
    if (a < 64)
        return false;
    auto near = [&](uint32_t premultiplied, uint8_t straight) {
        return std::abs(double(premultiplied) * 255.0 / a - straight) <= 3.0;
    };
    return near((pixel >> 16) & 0xff, rgb[0]) && near((pixel >> 8) & 0xff, rgb[1]) && near(pixel & 0xff, rgb[2]);
}

TEST(EditorOverlay, GhostPinLooks)
{
    // Create Chain with a chain under way: the active chain's colour, a
    // ring of 5.5 and a ghost bone from its tip.
    Editor e(GridInput(8, {{{20, 20}, {40, 40}}}));
    Plain(e);
    e.BeginCreateChain();
    e.AddPin(100, 20, false);
    const int32_t active = e.activeChain;
    ASSERT_EQ(active, 1);
    e.pointerInside = true;
    // Pixel (405, 220) has its centre 5.5 px right of the pointer, on the 5.5 ring. Pixel 407 is
    // 7.5 px away, outside its 0.8 half-stroke.
    e.pointer = {400, 220};  // layer (99.5, 119.5), on a pixel corner
    uint8_t rgb[3];
    ChainColour(active, false, rgb);
    Canvas c = Overlay(e);
    EXPECT_TRUE(SameHue(PixelAt(c, 405, 220), rgb));  // within the ring of 5.5
    EXPECT_EQ(PixelAt(c, 407, 220), 0u);
    // The tip (100, 20) and the pointer lie on x = 100, so layer (100, 70) is on the ghost bone.
    EXPECT_NE(At(c, 100, 70), 0u);  // the ghost bone between tip and pointer

    // With Ctrl: a new chain, a ring of 7 in the next chain's colour, no bone.
    e.modifiers.ctrl = true;
    ChainColour(2, false, rgb);
    c = Overlay(e);
    // Now 7.5 px is on the ring of 7, and 5.5 px is inside it.
    EXPECT_TRUE(SameHue(PixelAt(c, 407, 220), rgb));
    EXPECT_EQ(PixelAt(c, 405, 220), 0u);
    EXPECT_EQ(At(c, 100, 70), 0u);

    // With Shift on a chain of two or more pins: snapped, a white dot and a
    // guide ray from the tip 70 past the point.
    e.modifiers = {false, true, false};
    // The chain becomes three pins with its tip at (100, 60), giving the snap a last-bone
    // direction.
    e.AddPin(100, 60, false);
    Vec2 point, anchor;
    bool snapped = false, onBone = false;
    ASSERT_TRUE(e.PinPreview(point, snapped, anchor, onBone, true));
    EXPECT_TRUE(snapped);
    EXPECT_EQ(anchor, (Vec2{100, 60}));
    c = Overlay(e);
    const Vec2 dir = (point - anchor) * (1.0 / std::hypot(point.x - anchor.x, point.y - anchor.y));
    // 60 px past the point lies inside the 70 px ray; 90 px lies beyond its end.
    const Vec2 past = point + dir * 60.0;
    EXPECT_NE(PixelAt(c, int32_t(kPanX + past.x), int32_t(kPanY + past.y)), 0u);
    const Vec2 beyond = point + dir * 90.0;
    EXPECT_EQ(PixelAt(c, int32_t(kPanX + beyond.x), int32_t(kPanY + beyond.y)), 0u);
    // The snapped point carries the white dot of alpha 0xe6.
    EXPECT_GE(PixelAt(c, int32_t(kPanX + point.x), int32_t(kPanY + point.y)) >> 24, 0xE6u);
}

// [The brush]

TEST(EditorOverlay, TheBrushHidesOverAFloatingButtonUnlessStroking)
{
    Editor e(GridInput(8));
    Plain(e);
    e.SetPaintWeights(true);
    e.pointerInside = true;
    e.pointer = {kPanX + 100, kPanY + 100};
    EXPECT_TRUE(e.BrushHover());
    const EditorButton* smooth = nullptr;
    for (const EditorButton& b : e.buttons)
        if (b.id == kCmdSmooth)
            smooth = &b;
    ASSERT_NE(smooth, nullptr);
    // Smooth is a floating view button in paint mode.
    e.pointer = {smooth->rect.x + 4, smooth->rect.y + 4};
    EXPECT_FALSE(e.BrushHover());
    e.dragKind = kDragStroke;
    EXPECT_TRUE(e.BrushHover());
    e.dragKind = kDragPan;
    EXPECT_FALSE(e.BrushHover());
    e.dragKind = kDragNone;
    e.pointer = {kPanX + 100, kPanY + 100};
    e.spaceHeld = true;
    EXPECT_FALSE(e.BrushHover());
}

// [Bounds]

TEST(EditorOverlay, DrawingStaysInsideTheBounds)
{
    // A fixed seed keeps all 40 rounds repeatable.
    std::mt19937 rng(7);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    for (int32_t round = 0; round < 40; ++round) {
        RigRecipe recipe;
        recipe.rings = {RectRing(40, 40, 200, 180), RectRing(240, 60, 340, 160)};
        // From 0 to 3 chains of 1 to 4 pins each, inside the first mesh.
        const int32_t chainCount = int32_t(rng() % 4);
        for (int32_t c = 0; c < chainCount; ++c) {
            std::vector<Vec2> pins;
            const int32_t n = 1 + int32_t(rng() % 4);
            for (int32_t k = 0; k < n; ++k)
                pins.push_back({uniform(50, 190), uniform(50, 170)});
            recipe.chains.push_back(pins);
        }
        if (chainCount >= 2 && recipe.chains[0].size() >= 2 && recipe.chains[1].size() >= 2 && chance(0.5))
            recipe.joints.push_back({0, 1});
        Editor e(MakeInput(DiscImage(), MakeRig(recipe)));
        e.SetViewSize(1280, 800, chance(0.3) ? 2.0 : 1.0);
        e.zoom = uniform(0.5, 3.0);
        e.pointerInside = chance(0.9);
        e.pointer = {uniform(200, 1000), uniform(40, 760)};
        e.modifiers = {chance(0.3), chance(0.3), false};
        // Rows 0–2 are tried against two meshes, so an out-of-range hovered row is covered too.
        e.hoveredControl = chance(0.3) ? kCmdSelectMesh + int32_t(rng() % 3) : 0;
        if (!e.chains.empty() && chance(0.5))
            e.hoveredPin = {0, 0};
        if (!e.chains.empty() && chance(0.5))
            e.draggedPin = {0, 0};
        if (!e.chains.empty() && chance(0.3))
            e.hiddenChainIds.insert(e.chains[0].id);
        e.selectedMesh = int32_t(rng() % 3) - 1;
        // Modes: live pose, weight painting, mesh editing, mesh creation, chain creation and chain
        // editing.
        const int32_t mode = int32_t(rng() % 6);
        switch (mode) {
        case 0:  // live, posed when it can be
            e.OnTimer(0.1);
            break;
        case 1:
            e.SetPaintWeights(true);
            e.brushSize = uniform(1, 200);
            for (float& w : e.weights)
                w = float(uniform(0, 1));
            e.brushKind = int32_t(rng() % 3);
            if (chance(0.5))
                e.dragKind = kDragStroke;
            break;
        case 2:
            e.SetEditMesh(true);
            e.activeOutlinePoint = {0, 1};
            e.hoveredOutlinePoint = {1, 2};
            break;
        case 3:
            e.BeginCreateMesh();
            for (int32_t k = 0; k < int32_t(rng() % 5); ++k)
                e.newMeshPoints.push_back({uniform(0, 400), uniform(0, 300)});
            break;
        case 4:
            e.BeginCreateChain();
            if (chance(0.5))
                e.AddPin(uniform(50, 190), uniform(50, 170), false);
            break;
        default:
            e.BeginEditChain();
            break;
        }
        // Layout places the buttons before the bounds and drawing are compared.
        e.Layout();
        EXPECT_EQ(OverlayOutsideBounds(e), "") << "round " << round << " mode " << mode;
    }
}

TEST(EditorOverlay, WithNothingToDrawPointerMovesRepaintNothing)
{
    HeadlessHost h(GridInput(8));
    ASSERT_TRUE(h.editor.chains.empty());
    // No chains and no overlay to draw give empty bounds, so pointer moves below cause no paint.
    EXPECT_EQ(h.editor.OverlayBounds(false), IRect{});
    const int32_t paints = h.paints;
    for (int32_t i = 0; i < 10; ++i)
        h.Do([i](Editor& e) {
            e.pointerInside = true;
            e.pointer = {400.0 + 20 * i, 300.0 + 7 * i};
            e.redrawWanted = true;
        });
    EXPECT_EQ(h.paints, paints);
}

// [Invariants over sessions heavy in overlay changes]

// The pointer moves as the window reports it: the editor asks for a redraw.
void MoveTo(EditorDriver& d, Vec2 layer, KeyModifiers mods = {})
{
    d.Do([=](Editor& e) {
        e.pointerInside = true;
        // Converts the layer point with the editor's current zoom and pan.
        e.pointer = {layer.x * e.zoom + e.panX, layer.y * e.zoom + e.panY};
        e.modifiers = mods;
        e.redrawWanted = true;
    });
}

EditorInput OverlayRig()
{
    RigRecipe recipe;
    recipe.rings = {RectRing(120, 70, 280, 230), RectRing(300, 200, 380, 280)};
    // Two chains plus a single-pin anchor, inside the first mesh.
    recipe.chains = {{{200, 90}, {200, 150}, {200, 210}}, {{150, 100}}, {{240, 90}, {250, 200}}};
    recipe.joints = {};
    return MakeInput(DiscImage(), MakeRig(recipe));
}

TEST(EditorOverlay, InvariantsOverOverlaySessions)
{
    struct Case {
        const char* name;
        testing::EditorSession run;
    };
    const Case cases[] = {
        {"pin drag",
         [](EditorDriver& d) {
             d.Do([](Editor& e) { e.BeginEditChain(); });
             d.Do([](Editor& e) { e.SelectChain(0); });
             MoveTo(d, {200, 150});
             d.Do([](Editor& e) {
                 e.hoveredPin = {0, 1};
                 e.draggedPin = {0, 1};
                 e.redrawWanted = true;
             });
             for (int32_t i = 1; i <= 6; ++i) {
                 MoveTo(d, {200.0 + 9 * i, 150.0 + 4 * i});
                 d.Do([i](Editor& e) {
                     // The pin is moved directly, then AfterChainEdit is called, as a drag step
                     // would.
                     e.chains[0].pins[1] = {200.0 + 9 * i, 150.0 + 4 * i};
                     e.AfterChainEdit();
                 });
             }
             d.Do([](Editor& e) { e.hoveredPin = {}; e.redrawWanted = true; });
             MoveTo(d, {260, 120}, {false, true, false});  // the ghost pin snaps
             MoveTo(d, {150, 100});
             d.Do([](Editor& e) { e.FinishTool(); });
             d.Advance(0.3, 0.05);
         }},
        {"ghost pin",
         [](EditorDriver& d) {
             d.Do([](Editor& e) { e.BeginCreateChain(); });
             MoveTo(d, {150, 180});
             d.Do([](Editor& e) { e.AddPin(150, 180, false); });
             MoveTo(d, {170, 200});
             // With Ctrl, the ghost pin switches to a new chain.
             MoveTo(d, {170, 200}, {true, false, false});
             MoveTo(d, {190, 215}, {false, true, false});
             d.Do([](Editor& e) { e.AddPin(190, 215, false); });
             MoveTo(d, {350, 240});
             // Off the mesh, the ghost pin disappears while its box still counts.
             MoveTo(d, {600, 240});  // off the mesh
             d.Do([](Editor& e) { e.pointerInside = false; e.redrawWanted = true; });
             d.Do([](Editor& e) { e.FinishTool(); });
         }},
        {"brush",
         [](EditorDriver& d) {
             d.Do([](Editor& e) { e.SetPaintWeights(true); });
             for (int32_t i = 0; i < 4; ++i)
                 MoveTo(d, {150.0 + 20 * i, 150.0});
             d.Do([](Editor& e) { e.BeginStroke(e.pointer.x, e.pointer.y, kBrushPaint, kButtonLeft); });
             for (int32_t i = 1; i <= 5; ++i) {
                 MoveTo(d, {210.0 + 10 * i, 150.0 + 6 * i});
                 d.Do([](Editor& e) { e.StrokeTo(e.pointer.x, e.pointer.y); });
             }
             d.Do([](Editor& e) { e.EndStroke(true); });
             MoveTo(d, {200, 120}, {false, true, false});  // Smooth's tag
             d.Do([](Editor& e) { e.brushSize = 80; e.redrawWanted = true; });
             MoveTo(d, {330, 240});
             d.Do([](Editor& e) { e.SmoothWeights(); });
         }},
        {"outlines",
         [](EditorDriver& d) {
             d.Do([](Editor& e) { e.SetEditMesh(true); });
             MoveTo(d, {120, 70});
             d.Do([](Editor& e) { e.hoveredOutlinePoint = {0, 0}; e.redrawWanted = true; });
             d.Do([](Editor& e) { e.BeginOutlineDrag(0, 0); });
             for (int32_t i = 1; i <= 4; ++i) {
                 MoveTo(d, {120.0 - 6 * i, 70.0 - 3 * i});
                 d.Do([](Editor& e) { e.MoveOutlineDrag(e.pointer.x, e.pointer.y); });
             }
             d.Do([](Editor& e) { e.dragKind = kDragNone; e.redrawWanted = true; });
             d.Do([](Editor& e) { e.BeginCreateMesh(); });
             for (const Vec2 p : {Vec2{20, 20}, Vec2{80, 20}, Vec2{80, 50}}) {
                 MoveTo(d, p);
                 d.Do([](Editor& e) { e.PlaceMeshPoint(e.pointer.x, e.pointer.y, 1); });
             }
             MoveTo(d, {40, 60});
             // Layer (21, 21) is next to the first placed point (20, 20).
             MoveTo(d, {21, 21});  // the band closes on the first point
             d.Do([](Editor& e) { e.CancelNewMesh(); });
             d.Do([](Editor& e) { e.hoveredControl = kCmdSelectMesh + 1; e.redrawWanted = true; });
             d.Do([](Editor& e) { e.SetEditMesh(false); });
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::CheckPaintInvariants(OverlayRig(), c.run, c.name, 1.0, 960, 640), "") << c.name;
}

// Pictures to look at (written only when ZUB_PNG_DIR names a folder); the
// screen showed the canvas throughout.
TEST(EditorOverlay, StatesForReview)
{
    struct Case {
        const char* name;
        std::function<void(EditorDriver&)> setup;
    };
    const Case cases[] = {
        {"chains_ghost_pin", [](EditorDriver& d) {
             d.Do([](Editor& e) { e.SelectChain(0); });
             d.Do([](Editor& e) { e.BeginCreateChain(); });
             d.Do([](Editor& e) { e.AddPin(150, 180, false); });
             d.Do([](Editor& e) { e.AddPin(170, 200, false); });
             d.Do([](Editor& e) { e.hoveredPin = {0, 2}; e.draggedPin = {1, 0}; });
             MoveTo(d, {190, 225}, {false, true, false});
         }},
        {"weights_brush", [](EditorDriver& d) {
             d.Do([](Editor& e) { e.SetPaintWeights(true); });
             MoveTo(d, {200, 150});
             d.Do([](Editor& e) { e.BeginStroke(e.pointer.x, e.pointer.y, kBrushPaint, kButtonLeft); });
             MoveTo(d, {240, 170});
             d.Do([](Editor& e) { e.StrokeTo(e.pointer.x, e.pointer.y); });
             d.Do([](Editor& e) { e.EndStroke(true); });
         }},
        {"edit_mesh", [](EditorDriver& d) {
             d.Do([](Editor& e) { e.SetEditMesh(true); });
             d.Do([](Editor& e) { e.SelectMesh(0); e.hoveredOutlinePoint = {0, 1}; e.activeOutlinePoint = {1, 2}; });
         }},
        {"create_mesh", [](EditorDriver& d) {
             d.Do([](Editor& e) { e.BeginCreateMesh(); });
             for (const Vec2 p : {Vec2{20, 20}, Vec2{90, 20}, Vec2{90, 60}}) {
                 MoveTo(d, p);
                 d.Do([](Editor& e) { e.PlaceMeshPoint(e.pointer.x, e.pointer.y, 1); });
             }
             MoveTo(d, {40, 80});
         }},
        {"live_selected_mesh", [](EditorDriver& d) {
             d.Advance(0.2, 0.05);
             d.Do([](Editor& e) { e.SelectMesh(0); });
             d.Do([](Editor& e) { e.DragLayer(600, 400, false); });
             d.Do([](Editor& e) { e.TurnLayer(680, 380); });
             d.Advance(0.1, 0.05);
         }},
    };
    for (const Case& c : cases) {
        HeadlessHost h(OverlayRig());
        h.Do([](Editor& e) {
            // Joins chains 0 and 2 by id in both directions, so the join marker appears.
            e.chains[0].joinedTo = e.chains[2].id;
            e.chains[2].joinedTo = e.chains[0].id;
            e.AfterChainEdit();
        });
        c.setup(h);
        h.PaintNow();
        EXPECT_EQ(h.failure, "") << c.name;
        DumpCanvasPng(h.window, std::string("editor_overlay_") + c.name);
    }
}

// [Icons]

TEST(EditorIcons, CommandTable)
{
    struct Case {
        int32_t id;
        int32_t inactive, active;
    };
    // Each command's icon kind when inactive and when active; 0 means no icon.
    const Case cases[] = {
        {kCmdCreateChain, 3, 3}, {kCmdDelete, 6, 6},    {kCmdAutoTrace, 7, 7},      {kCmdTestMotion, 1, 2},
        {kCmdFitView, 8, 8},     {kCmdEdit, 5, 5},      {kCmdCreateMesh, 4, 4},     {kCmdCloseChain, 15, 15},
        {kCmdDivideChain, 16, 16}, {kCmdPaintWeights, 17, 17}, {kCmdSmooth, 18, 18}, {kCmdReset, 19, 19},
        {kCmdJoinTips, 20, 21},  {kCmdOk, 0, 0},        {kCmdCancel, 0, 0},         {kCmdPresetChip, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconForCommand(c.id, false), c.inactive) << c.id;
        EXPECT_EQ(IconForCommand(c.id, true), c.active) << c.id;
    }
}

bool Blank(const Canvas& c)
{
    for (const uint32_t p : c.ownPixels)
        if (p != 0)
            return false;
    return true;
}

TEST(EditorIcons, KindsOutsideTheTablesDrawNothing)
{
    Editor e(GridInput(4));
    Canvas c;
    c.Resize(64, 64);
    c.Clear(0);
    // The sheet draws kinds 1–21, presets 0–5 and test-motion icons 0–4. Kinds outside those
    // ranges, or a NaN size, must leave the canvas blank.
    e.DrawIcon(c, 0, 32, 32, 40, 0xffffffff);
    e.DrawIcon(c, 22, 32, 32, 40, 0xffffffff);
    e.DrawIcon(c, -1, 32, 32, 40, 0xffffffff);
    DrawPresetIcon(c, 6, 32, 32, 40, 0xffffffff);
    DrawPresetIcon(c, -1, 32, 32, 40, 0xffffffff);
    DrawTestMotionIcon(c, 5, 32, 32, 40, 0xffffffff);
    e.DrawIcon(c, 3, 32, 32, NAN, 0xffffffff);
    EXPECT_TRUE(Blank(c));
}

TEST(EditorIcons, StrokesAndAlphas)
{
    Editor e(GridInput(4));
    Canvas c;
    c.Resize(200, 200);
    // The fit brackets' arms are G wide: the one-pixel floor below z = 9.5
    // (0.105 z), 10.5 at z = 100.
    for (const auto& [z, g] : {std::pair{9.0, 1.0}, std::pair{100.0, 10.5}}) {
        c.Clear(0);
        e.DrawIcon(c, 8, 100.0, 100.0, z, 0xffffffff);
        // Down the column through the middle of the top-left arm.
        const int32_t x = int32_t(std::floor(100.0 - 0.28 * z));
        double coverage = 0.0;
        // Summing alpha down the column measures the arm's drawn width.
        for (int32_t y = int32_t(100.0 - 0.425 * z - g - 2); y <= int32_t(100.0 - 0.425 * z + g + 2); ++y)
            coverage += (PixelAt(c, x, y) >> 24) / 255.0;
        EXPECT_NEAR(coverage, g, 0.05) << z;
    }
    // The corner discs of the mesh icons: max(0.085 z, 1), measured straight
    // down from the bottom-left corner, where no stroke reaches.
    for (const int32_t kind : {4, 11}) {
        const double cornerX = kind == 4 ? -0.315 : -0.425;
        for (const auto& [z, r] : {std::pair{5.0, 1.0}, std::pair{100.0, 8.5}}) {
            c.Clear(0);
            // The corner on a pixel centre.
            const double cx = 100.5 - cornerX * z, cy = 100.5 - 0.4 * z;
            e.DrawIcon(c, kind, cx, cy, z, 0xffffffff);
            double coverage = 0.0;
            for (int32_t y = 101; y <= 115; ++y)
                coverage += (PixelAt(c, 100, y) >> 24) / 255.0;
            EXPECT_NEAR(coverage + 0.5, r, 0.15) << kind << " " << z;
        }
    }
    // Two-thirds and three-quarters of an opaque K, in K's own colour.
    const uint32_t K = 0xff2080e0;  // red e0, green 80, blue 20
    struct Case {
        int32_t kind;
        double x, y;
        uint32_t alpha;
    };
    // Each position is a fraction of the icon size z.
    for (const Case k : {Case{4, 0.0675, 0.105, 170}, Case{12, -0.033, 0.133, 170}, Case{5, -0.294, 0.294, 191}}) {
        c.Clear(0);
        e.DrawIcon(c, k.kind, 100.0, 100.0, 100.0, K);
        const uint32_t p = PixelAt(c, int32_t(100 + k.x * 100), int32_t(100 + k.y * 100));
        EXPECT_EQ(p, Blended({(K & 0xffffff) | k.alpha << 24})) << k.kind;
    }
    // The bin's slats are their own dark colour whatever K is.
    c.Clear(0);
    // K is transparent, yet the slats show at alpha 0x6e.
    e.DrawIcon(c, 6, 100.0, 100.0, 100.0, 0x00ffffff);
    EXPECT_EQ(PixelAt(c, int32_t(100 - 8.25), 130), 0x6E000000u);
    c.Clear(0);
    e.DrawIcon(c, 6, 100.0, 100.0, 100.0, 0xffffffff);
    EXPECT_EQ(PixelAt(c, int32_t(100 - 8.25), 130), Blended({0xffffffff, 0x6e000000}));
    // Faded preset parts are 150 whatever K's alpha.
    c.Clear(0);
    DrawPresetIcon(c, 0, 100.0, 100.0, 100.0, 0xc8ffffff);
    EXPECT_EQ(PixelAt(c, 70, int32_t(100 - 31)) >> 24, 150u);
    c.Clear(0);
    DrawPresetIcon(c, 1, 100.0, 100.0, 100.0, 0xc8ffffff);
    EXPECT_EQ(PixelAt(c, 80, 90) >> 24, 150u);  // the cloth, between its folds
}

// Every icon at three sizes, on the bar colour: a reviewed picture kept as
// a regression image (editor/testdata/icon_sheet.png). Set ZUB_PNG_DIR to
// see the sheet drawn now.
Canvas IconSheet()
{
    Editor e(GridInput(4));
    const double sizes[3] = {14.0, 24.0, 48.0};
    const double cell[3] = {24.0, 36.0, 64.0};
    Canvas c;
    // Sixteen columns of the largest cell, and two rows for each of the three sizes.
    c.Resize(int32_t(16 * cell[2]), int32_t(2 * (cell[0] + cell[1] + cell[2])));
    c.FillRect(0, 0, c.width, c.height, 0xff252323);
    const uint32_t presetColours[6] = {0xffd2c8c8, 0xffbe8cec, 0xff6ebae8, 0xfff0b06e, 0xffccbcb2, 0xff5a96f0};
    double top = 0.0;
    for (int32_t s = 0; s < 3; ++s) {
        for (int32_t i = 0; i < 32; ++i) {
            const double cx = (i % 16) * cell[s] + cell[s] / 2.0;
            const double cy = top + (i / 16) * cell[s] + cell[s] / 2.0;
            // Indices 0–20 are icon kinds 1–21, 21–26 are presets 0–5, and 27–31 are test-motion
            // icons 0–4.
            if (i < 21)
                e.DrawIcon(c, i + 1, cx, cy, sizes[s], 0xffe5e2e2);
            else if (i < 27)
                DrawPresetIcon(c, i - 21, cx, cy, sizes[s], presetColours[i - 21]);
            else
                DrawTestMotionIcon(c, i - 27, cx, cy, sizes[s], 0xffffffff);
        }
        top += 2 * cell[s];
    }
    return c;
}

TEST(EditorIcons, SheetMatchesTheReviewedImage)
{
    const Canvas sheet = IconSheet();
    DumpCanvasPng(sheet, "editor_icon_sheet");
    Canvas reviewed;
    ASSERT_TRUE(ReadCanvasPng(std::string(ZUB_EDITOR_TESTDATA) + "/icon_sheet.png", reviewed));
    ASSERT_EQ(reviewed.width, sheet.width);
    ASSERT_EQ(reviewed.height, sheet.height);
    // Platforms' sine and cosine may differ in the last bit: a little slack.
    int32_t worst = 0;
    // Takes the largest difference of any channel over all pixels.
    for (size_t k = 0; k < sheet.ownPixels.size(); ++k)
        for (int32_t shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int32_t((sheet.pixels[k] >> shift) & 0xff) -
                                             int32_t((reviewed.pixels[k] >> shift) & 0xff)));
    EXPECT_LE(worst, 2);
}

// [Buttons]

TEST(EditorButtons, Fills)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    struct Case {
        const char* name;
        int32_t id;
        bool enabled, active, primary, hovered, pressed;
        uint32_t fill;
    };
    const Case cases[] = {
        {"primary", kCmdOk, true, false, true, false, false, 0xffd07e26},
        {"primary hovered", kCmdOk, true, false, true, true, false, 0xfff2a44c},
        {"primary pressed", kCmdOk, true, false, true, true, true, LerpColor(0xfff2a44c, 0xff000000, 0.18)},
        {"active", kCmdEdit, true, true, false, false, false, 0xff965c2a},
        {"hovered", kCmdCancel, true, false, false, true, false, 0xff534e4e},
        {"plain", kCmdCancel, true, false, false, false, false, 0xff433f3f},
        {"disabled", kCmdCancel, false, false, false, true, false, 0xff383434},
        {"view pill", kCmdSmooth, true, false, false, false, false, 0xf02c2828},
        {"view pill hovered", kCmdSmooth, true, false, false, true, false, 0xf8443e3e},
        {"view pill disabled", kCmdSmooth, false, false, false, true, false, 0xf02c2828},
    };
    for (const Case& k : cases) {
        Canvas c;
        c.Resize(400, 100);
        c.Clear(0);
        EditorButton b{{20, 20, 300, 36}, "OK", k.id, k.enabled, k.active, k.primary, false};
        // A pressed button is one whose id equals pressedControl.
        e.pressedControl = k.pressed ? k.id : 0;
        e.DrawButton(c, b, k.hovered);
        // Near the right end, clear of the label, the icon and the rims; a
        // pill lies on its shadow.
        const bool pill = k.id == kCmdSmooth;
        // Pixel (300, 40) is inside the 300-wide button near its right end. A pill's fill is
        // blended over its dark shadow.
        EXPECT_EQ(PixelAt(c, 300, 40), pill ? Blended({0x5a000000, k.fill}) : Blended({k.fill})) << k.name;
    }
}

TEST(EditorButtons, DeleteIconColours)
{
    Editor e(GridInput(4));
    e.SetViewSize(1280, 800, 1.0);
    auto count = [&](bool enabled, bool active, uint32_t pixel) {
        Canvas c;
        c.Resize(300, 60);
        c.Clear(0);
        // Delete draws its icon in red when enabled, in grey when disabled, and in white when
        // active.
        e.DrawButton(c, {{10, 10, 200, 32}, "Delete Chain", kCmdDelete, enabled, active, false, false}, false);
        int32_t n = 0;
        for (const uint32_t p : c.ownPixels)
            n += p == pixel;
        return n;
    };
    const uint32_t red = 0xFFEC786Eu, grey = 0xFF6E6E75u;
    EXPECT_GT(count(true, false, red), 10);
    EXPECT_EQ(count(false, false, red), 0);
    EXPECT_GT(count(false, false, grey), 10);
    EXPECT_EQ(count(true, true, red), 0);
    EXPECT_GT(count(true, true, 0xFFFFFFFFu), 10);
}

} // namespace
} // namespace zub

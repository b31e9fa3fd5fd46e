/*
 * Tests of the editor's paint pipeline. Paint draws into a window canvas, stamps it, and returns a
 * counter that rises by one per paint. InvalidRect reports what the next paint must redraw:
 * nothing, the integer view rectangle, or the whole client. DrawBackdrop builds the cached
 * backdrop from the checker, the zoom label and the empty-view card. CaptureChrome and PanelHash
 * summarise everything the chrome depends on. Scripted and seeded random sessions, run through
 * EditorDriver, are checked by CheckPaintInvariants at two UI scales. Every editor is passed
 * through Sized before painting so that kView and the pixel positions hold.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zub {
namespace {

using testing::CheckPaintInvariants;
using testing::DiscImage;
using testing::EditorDriver;
using testing::EditorSession;
using testing::GridInput;
using testing::HeadlessHost;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::SamePixels;
using testing::TestImage;

// At 1280 x 800 and scale 1 the view is x 216 to 980, y 46 to 742.
constexpr IRect kView{216, 46, 980, 742};
// The values the two colours CheckerOnly passes to FillChecker read back as from the backdrop, so
// backdrop pixels can be compared with them directly.
constexpr uint32_t kCheckerA = 0xFF363639;  // 0xff393636 as a pixel
constexpr uint32_t kCheckerB = 0xFF2F2F32;

const std::vector<Vec2> kChain = {{100, 20}, {100, 60}, {100, 100}};

// A window canvas on pixels of its own, as the window host attaches one.
struct Window {
    // Owns the storage the canvas draws into. It is declared before the canvas so it is built
    // first, and it must not be resized after Attach, because Attach is given its data pointer.
    std::vector<uint32_t> pixels;
    Canvas canvas;

    // The product is taken in size_t so a large width times height cannot overflow int32_t. The
    // pixels start all zero.
    explicit Window(int32_t w = 1280, int32_t h = 800) : pixels(size_t(w) * size_t(h), 0)
    {
        canvas.Attach(pixels.data(), w, h);
    }
};

// Fixes the client at 1280 x 800 and scale 1, which is what kView and every hard-coded coordinate
// below assume. It then takes any redraw the resize requested, so later checks see only what each
// test changes.
Editor& Sized(Editor& e)
{
    e.SetViewSize(1280, 800, 1.0);
    e.TakeRedraw();
    return e;
}

// The checker the view's backdrop starts from, alone.
Canvas CheckerOnly(const Editor& e)
{
    // Builds the expected image on its own canvas: the client's size, with the checker only inside
    // the view rectangle and nothing else drawn.
    Canvas c;
    c.Resize(e.clientWidth, e.clientHeight);
    const UiRect& v = e.viewRect;
    c.PushClip(v.x, v.y, v.width, v.height);
    // The cell size scales with uiScale: 8 pixels at scale 1, and 10 at scale 1.25.
    c.FillChecker(v.x, v.y, v.width, v.height, 8.0 * e.uiScale, 0xff393636, 0xff322f2f);
    c.PopClip();
    return c;
}

// [Paint pipeline]

TEST(EditorPaint, FirstPaintIsFullThenOnlyWhatChanged)
{
    Editor e(MakeInput(DiscImage()));
    Sized(e);
    Window w;
    // The first paint is full. It fills the paint cache, records the chrome capture and the panel
    // hash, and leaves the window showing the backdrop inside the view.
    const uint64_t first = e.Paint(w.canvas);
    EXPECT_EQ(w.canvas.stamp, first);
    EXPECT_TRUE(e.paintCacheValid);
    EXPECT_EQ(e.backdropChrome, e.CaptureChrome());
    EXPECT_EQ(e.lastPanelHash, e.PanelHash());
    EXPECT_EQ(PixelAt(w.canvas, 300, 700), PixelAt(e.backdrop, 300, 700));

    // Nothing changed: nothing to invalidate, and a paint draws nothing in the view.
    EXPECT_EQ(e.InvalidRect(), IRect{});
    // A marker pixel inside the view. Because nothing is invalid, the next paint must leave it
    // untouched even though the returned counter still rises by one.
    w.pixels[size_t(700) * 1280 + 300] = 0x12345678;
    EXPECT_EQ(e.Paint(w.canvas), first + 1);
    EXPECT_EQ(PixelAt(w.canvas, 300, 700), 0x12345678u);

    // A zoom or pan change: the integer view rectangle, and the backdrop again.
    e.zoom *= 1.5;
    // Zoom and pan only move the picture, so they invalidate the view rectangle and not the side
    // panels.
    EXPECT_EQ(e.InvalidRect(), kView);
    e.Paint(w.canvas);
    EXPECT_EQ(PixelAt(w.canvas, 300, 700), PixelAt(e.backdrop, 300, 700));
    e.panX += 0.25;
    EXPECT_EQ(e.InvalidRect(), kView);
    e.Paint(w.canvas);

    // A hovered control: the whole client, for the chrome.
    e.hoveredControl = kCmdOk;
    // Hovering a control changes the chrome, so the whole client is invalid. After that paint
    // nothing is left to redraw.
    EXPECT_EQ(e.InvalidRect(), (IRect{0, 0, 1280, 800}));
    e.Paint(w.canvas);
    EXPECT_EQ(e.InvalidRect(), IRect{});

    // A replaced window canvas (stamp 0) is painted whole.
    Window fresh;
    w.pixels[size_t(700) * 1280 + 300] = 0x12345678;
    // A new canvas starts with stamp 0, which cannot match the editor's last stamp, so it is
    // painted whole and shows the backdrop at the probe point.
    e.Paint(fresh.canvas);
    EXPECT_EQ(PixelAt(fresh.canvas, 300, 700), PixelAt(e.backdrop, 300, 700));
    // So is one of another size, which the paint resizes to the client.
    Window small(200, 100);
    // After the paint a 200 x 100 canvas has been resized to the client, so the probe at (300,
    // 700), which lay outside its first size, now holds the backdrop pixel.
    e.Paint(small.canvas);
    EXPECT_EQ(small.canvas.width, 1280);
    EXPECT_EQ(PixelAt(small.canvas, 300, 700), PixelAt(e.backdrop, 300, 700));
}

// The counter is shared by every editor in the process rather than kept per editor. The first
// paint of a fresh process returns 1, and a second editor's first paint returns 2. The test
// therefore only holds when it runs alone.
TEST(EditorPaintStamp, TheFirstPaintOfTheProcessIsOne)
{
    // Run in a process of its own (see CMakeLists.txt).
    Editor e(GridInput(4));
    Sized(e);
    Window w;
    EXPECT_EQ(e.Paint(w.canvas), 1u);
    Editor f(GridInput(4));
    Sized(f);
    Window v;
    EXPECT_EQ(f.Paint(v.canvas), 2u);
}

// Every input of the two caches, changed alone, is noticed; a sign of zero is not.
TEST(EditorPaint, EveryInputChangesTheCaptureOrTheHash)
{
    using Change = std::function<void(Editor&)>;
    // One input to change, with a name that is printed when the change goes unnoticed.
    struct Case {
        const char* name;
        Change change;
    };
    // Each change must alter the chrome capture or the panel hash; either one is enough for the
    // test to pass.
    const Case cases[] = {
        {"client size", [](Editor& e) { e.SetViewSize(1200, 800, 1.0); }},
        {"ui scale", [](Editor& e) { e.SetViewSize(1280, 800, 1.25); }},
        {"zoom", [](Editor& e) { e.zoom *= 2.0; }},
        {"pan x", [](Editor& e) { e.panX += 1.0; }},
        {"pan y", [](Editor& e) { e.panY -= 1.0; }},
        {"mesh revision", [](Editor& e) { ++e.meshRevision; }},
        {"edit mesh", [](Editor& e) { e.editMesh = true; }},
        {"paint weights", [](Editor& e) { e.paintWeights = true; }},
        {"trace error", [](Editor& e) { e.triangles.clear(); }},
        {"hidden mesh", [](Editor& e) { e.hiddenMeshIds.insert(e.outlineIds[0]); }},
        {"hidden chain", [](Editor& e) { e.hiddenChainIds.insert(e.chains[0].id); }},
        {"live", [](Editor& e) { e.live = true; }},
        {"discard box", [](Editor& e) { e.discardOpen = true; }},
        {"hand edited", [](Editor& e) { e.handEdited = !e.handEdited; }},
        {"creating mesh", [](Editor& e) { e.creatingMesh = true; }},
        {"chain tool", [](Editor& e) { e.chainMode = kChainToolCreate; }},
        {"test motion", [](Editor& e) { e.testMotion = kMotionWind; }},
        {"last test motion", [](Editor& e) { e.lastTestMotion = kMotionShake; }},
        {"preset", [](Editor& e) { e.presetIndex = 3; }},
        {"active chain", [](Editor& e) { e.activeChain = 1; }},
        {"selected chain", [](Editor& e) { e.selectedChain = 1; }},
        {"hovered control", [](Editor& e) { e.hoveredControl = kCmdCancel; }},
        {"pressed control", [](Editor& e) { e.pressedControl = kCmdCancel; }},
        {"hierarchy scroll", [](Editor& e) { e.hierarchyScroll = 3.0; }},
        {"chain count", [](Editor& e) { e.chains.push_back({{{5, 5}}, -1, 99, 0}); }},
        {"pin count", [](Editor& e) { e.chains[1].pins.push_back({50, 150}); }},
        {"joined partner", [](Editor& e) {
             e.chains[0].joinedTo = e.chains[1].id;
             e.chains[1].joinedTo = e.chains[0].id;
         }},
        {"selected mesh", [](Editor& e) { e.selectedMesh = 0; }},
        {"layer fold", [](Editor& e) { e.groupOpen[0] = false; }},
        {"chains fold", [](Editor& e) { e.groupOpen[1] = false; }},
        {"meshes fold", [](Editor& e) { e.groupOpen[2] = false; }},
        {"mesh count", [](Editor& e) { e.meshes.push_back({}); }},
        {"mesh triangles", [](Editor& e) { e.meshes[0].triangleCount += 1; }},
        {"button label", [](Editor& e) { e.buttons[0].label += "x"; }},
        {"button id", [](Editor& e) { e.buttons[0].id += 1; }},
        {"button enabled", [](Editor& e) { e.buttons[0].enabled = !e.buttons[0].enabled; }},
        {"button active", [](Editor& e) { e.buttons[0].active = !e.buttons[0].active; }},
        {"button primary", [](Editor& e) { e.buttons[0].primary = !e.buttons[0].primary; }},
        {"button place", [](Editor& e) { e.buttons[0].rect.height += 1.0; }},
        {"pending triangles", [](Editor& e) { e.pendingTriangles = 300; }},
        {"pending expansion", [](Editor& e) { e.pendingExpansion = 5.0; }},
        {"pending detail", [](Editor& e) { e.pendingOutlineDetail = 0.7; }},
        {"triangles", [](Editor& e) { e.targetTriangles = 400; }},
        {"expansion", [](Editor& e) { e.expansion = 6.0; }},
        {"detail", [](Editor& e) { e.outlineDetail = 0.2; }},
        {"dragged slider", [](Editor& e) {
             e.dragKind = kDragSlider;
             e.draggedSlider = kCtlExpansion;
         }},
        {"typed tool field", [](Editor& e) { e.typedControl = kCtlBrushSize; }},
        {"weight", [](Editor& e) { e.weightValue = 0.25; }},
        {"brush size", [](Editor& e) { e.brushSize = 40.0; }},
        {"strength", [](Editor& e) { e.brushStrength = 0.75; }},
        {"custom copy", [](Editor& e) { e.hasCustomDynamics = !e.hasCustomDynamics; }},
        {"panel scroll", [](Editor& e) { e.panelScroll = 12.0; }},
        {"typed text", [](Editor& e) { e.typedText = "12"; }},
        {"caret", [](Editor& e) { e.caret = 1; }},
        {"replace all", [](Editor& e) { e.replaceOnType = !e.replaceOnType; }},
        {"point count", [](Editor& e) { e.points.push_back(1.0f); }},
        {"triangle count", [](Editor& e) { e.triangles.push_back(0); }},
        {"pin off the mesh", [](Editor& e) { e.chains[0].pins[0] = {-50, -50}; }},
        {"message counting", [](Editor& e) { e.SetStatus("Hello", 2.0); }},
    };
    for (const Case& c : cases) {
        // A fresh editor for every case, so changes do not pile up. It is given an 8-grid with two
        // one-pin chains, so the cases that use chains[1] have a second chain to work on.
        Editor e(GridInput(8, {{{20, 20}}, {{50, 100}}}));
        Sized(e);
        const ChromeState capture = e.CaptureChrome();
        const uint64_t hash = e.PanelHash();
        c.change(e);
        // Fails only when both the capture and the hash are the same as before the change.
        EXPECT_TRUE(!(e.CaptureChrome() == capture) || e.PanelHash() != hash) << c.name;
    }
    // Each physics value on its own.
    for (int32_t i = 0; i < kDynamicsParamCount; ++i) {
        Editor e(GridInput(8));
        Sized(e);
        const uint64_t hash = e.PanelHash();
        // Pointer i must match physics parameter i, so this list has to follow the order of the
        // dynamics parameters.
        double* values[kDynamicsParamCount] = {&e.dynamics.inertia,  &e.dynamics.strength,   &e.dynamics.damping,
                                               &e.dynamics.mass,     &e.dynamics.stretch,    &e.dynamics.tipFalloff,
                                               &e.dynamics.maxBend,  &e.dynamics.gravityX,   &e.dynamics.gravityY};
        *values[i] += 0.5;
        EXPECT_NE(e.PanelHash(), hash) << i;
    }
    // The weights summary, while Paint Weights shows it.
    {
        Editor e(GridInput(8));
        Sized(e);
        // The weights feed the hash only while Paint Weights is on, so it is switched on before
        // the hash is taken.
        e.SetPaintWeights(true);
        const uint64_t hash = e.PanelHash();
        e.weights[3] = 0.5f;
        EXPECT_NE(e.PanelHash(), hash);
    }
    // -0.0 is +0.0 to both.
    {
        Editor e(GridInput(8));
        Sized(e);
        e.panX = 0.0;
        e.hierarchyScroll = 0.0;
        const ChromeState capture = e.CaptureChrome();
        const uint64_t hash = e.PanelHash();
        // Negative zero compares equal to positive zero. A sign flip on a zero pan or scroll must
        // therefore not cause a repaint.
        e.panX = -0.0;
        e.hierarchyScroll = -0.0;
        EXPECT_EQ(e.CaptureChrome(), capture);
        EXPECT_EQ(e.PanelHash(), hash);
    }
    // A NaN view never equals itself.
    {
        Editor e(GridInput(8));
        Sized(e);
        // NaN compares unequal to everything, so a capture holding a NaN zoom differs even from
        // itself, and such a view counts as changed at every check.
        e.zoom = NAN;
        EXPECT_FALSE(e.CaptureChrome() == e.CaptureChrome());
    }
}

// [Backdrop]

TEST(EditorPaint, BackdropChecker)
{
    Editor e(MakeInput(TestImage{}));
    Sized(e);
    // Passing false draws the backdrop without the live pose.
    e.DrawBackdrop(false);
    // Cells of 8 pixels from the view's corner.
    EXPECT_EQ(PixelAt(e.backdrop, kView.left, kView.top + 608), kCheckerA);
    EXPECT_EQ(PixelAt(e.backdrop, kView.left + 7, kView.top + 615), kCheckerA);
    EXPECT_EQ(PixelAt(e.backdrop, kView.left + 8, kView.top + 608), kCheckerB);
    EXPECT_EQ(PixelAt(e.backdrop, kView.left, kView.top + 616), kCheckerB);
    // Nothing outside the view: the backdrop's fresh black.
    EXPECT_EQ(PixelAt(e.backdrop, kView.left - 1, 400), 0xFF000000u);
    EXPECT_EQ(PixelAt(e.backdrop, kView.right, 400), 0xFF000000u);
}

TEST(EditorPaint, ZoomLabel)
{
    struct Case {
        double zoom;
        const char* label;
    };
    // A zoom of 0.125 is 12.5 percent, and the label shows it as 13%. A zoom of 64 shows as 6400%.
    for (const Case c : {Case{0.125, "13%"}, Case{64.0, "6400%"}, Case{1.0, "100%"}}) {
        Editor e(MakeInput(TestImage{}));
        Sized(e);
        e.zoom = c.zoom;
        e.DrawBackdrop(false);
        // The label over the bare checker, right-aligned 12 pixels in.
        Canvas expected = CheckerOnly(e);
        const double w = expected.MeasureText(0, c.label, 11.0);
        // The expected label ends 12 pixels in from the view's right edge, with its baseline 10
        // pixels above the bottom. It is drawn over the bare checker.
        expected.DrawText(0, kView.right - w - 12.0, kView.bottom - 10.0, c.label, 11.0, 0xff756e6e);
        // Only the 120 x 24 corner block under the label is compared.
        for (int32_t y = kView.bottom - 24; y < kView.bottom; ++y)
            for (int32_t x = kView.right - 120; x < kView.right; ++x)
                ASSERT_EQ(PixelAt(e.backdrop, x, y), PixelAt(expected, x, y)) << c.label << " " << x << ", " << y;
    }
}

TEST(EditorPaint, EmptyViewCard)
{
    // The card's corner area, inside its rounding, holds the card's fill.
    const uint32_t cardOverA = 0xFF272424;  // near-opaque fill over the checker
    // Any pixel that is neither checker colour counts as card.
    auto cardAt = [](const Editor& e, int32_t x, int32_t y) {
        const uint32_t p = PixelAt(e.backdrop, x, y);
        return p != kCheckerA && p != kCheckerB;
    };
    (void)cardOverA;
    // The card rows are measured from a point 34 pixels above the view's vertical middle. Here
    // that is (46 + 742) / 2 - 34 = 360, so the probe at cy + 60 is y 420.
    const double cy = kView.top + (kView.bottom - kView.top) / 2.0 - 34.0;

    // Opened without pixels: the trace error is the title.
    Editor noPixels(MakeInput(TestImage{}));
    Sized(noPixels);
    // An input with a default TestImage gives a trace error, and the card shows that error as its
    // title.
    ASSERT_FALSE(noPixels.traceError.empty());
    noPixels.DrawBackdrop(false);
    // The horizontal middle of the view, (216 + 980) / 2 = 598.
    const int32_t mid = (kView.left + kView.right) / 2;
    EXPECT_TRUE(cardAt(noPixels, mid, int32_t(cy + 60)));

    // No mesh and no error: "No mesh"; the subtitle row is the same, the title row is not.
    Editor noMesh(MakeInput(TestImage{}));
    Sized(noMesh);
    noMesh.traceError.clear();
    noMesh.DrawBackdrop(false);
    bool titleDiffers = false, subtitleSame = true;
    for (int32_t x = kView.left; x < kView.right; ++x) {
        // The title band is y 374 to 391 and the subtitle band is y 398 to 413. Every column of
        // the view is compared between the two editors.
        for (int32_t y = int32_t(cy + 14); y < int32_t(cy + 32); ++y)
            titleDiffers |= PixelAt(noMesh.backdrop, x, y) != PixelAt(noPixels.backdrop, x, y);
        for (int32_t y = int32_t(cy + 38); y < int32_t(cy + 54); ++y)
            subtitleSame &= PixelAt(noMesh.backdrop, x, y) == PixelAt(noPixels.backdrop, x, y);
    }
    EXPECT_TRUE(titleDiffers);
    EXPECT_TRUE(subtitleSame);

    // In Create Mesh the card goes; with a mesh there is none.
    noMesh.BeginCreateMesh();
    noMesh.DrawBackdrop(false);
    EXPECT_FALSE(cardAt(noMesh, mid, int32_t(cy + 60)));
    Editor meshed(GridInput(8));
    Sized(meshed);
    // The pan moves the wireframe far off the view, so a non-checker pixel at the probe could only
    // be the card.
    meshed.panX = meshed.panY = -5000.0;  // the wireframe far away
    meshed.DrawBackdrop(false);
    EXPECT_FALSE(cardAt(meshed, mid, int32_t(cy + 60)));
}

TEST(EditorPaint, WhileThePoseIsShownTheBackdropIsOnlyCheckerAndTexts)
{
    RigRecipe recipe;
    recipe.rings = {RectRing(100, 50, 300, 250)};
    recipe.chains = {{{200, 70}, {200, 160}, {200, 230}}};
    Editor e(MakeInput(DiscImage(), MakeRig(recipe)));
    Sized(e);
    // Input that carries a rig starts with the live pose shown.
    ASSERT_TRUE(e.live);
    e.OnTimer(0.1);
    e.DrawBackdrop(true);
    const Canvas checker = CheckerOnly(e);
    for (int32_t y = kView.top; y < kView.bottom; ++y)
        for (int32_t x = kView.left; x < kView.right; ++x) {
            // Only two areas may differ from the checker: the titles in the top-left 260 x 56 and
            // the zoom label in the bottom-right 80 x 24. With the pose shown, the layer image is
            // left out of the backdrop.
            const bool titles = y < kView.top + 56 && x < kView.left + 260;
            const bool label = y >= kView.bottom - 24 && x >= kView.right - 80;
            if (!titles && !label) {
                ASSERT_EQ(PixelAt(e.backdrop, x, y), PixelAt(checker, x, y)) << x << ", " << y;
            }
        }
    // Without the pose the layer image is there.
    e.DrawBackdrop(false);
    // The centre of the ring (100 to 300, 50 to 250) is image point (200, 150), mapped to view
    // pixels by zoom and pan.
    const Vec2 centre = {200 * e.zoom + e.panX, 150 * e.zoom + e.panY};
    EXPECT_NE(PixelAt(e.backdrop, int32_t(centre.x), int32_t(centre.y)),
              PixelAt(checker, int32_t(centre.x), int32_t(centre.y)));
}

// Two rings and two chains. The second chain has one pin, so the hierarchy lists it as an anchor.
// The sessions below start from this rig.
EditorInput DiscRig()
{
    RigRecipe recipe;
    recipe.rings = {RectRing(120, 70, 280, 230), RectRing(300, 200, 380, 280)};
    recipe.chains = {{{200, 90}, {200, 150}, {200, 210}}, {{150, 100}}};
    return MakeInput(DiscImage(), MakeRig(recipe));
}

// Pictures to look at: written only when ZUB_PNG_DIR names a folder.
TEST(EditorPaint, StatesForReview)
{
    struct Case {
        const char* name;
        std::function<void(Editor&)> setup;
    };
    const Case cases[] = {
        {"backdrop_idle", [](Editor&) {}},
        {"backdrop_edit_mesh", [](Editor& e) { e.SetEditMesh(true); }},
        {"backdrop_weights", [](Editor& e) {
             e.SetPaintWeights(true);
             // One weight per point, since the points hold x, y pairs.
             e.weights.assign(e.points.size() / 2, 1.0f);
             // Every third weight is set to i % 7 / 6, which spreads the values from 0 to 1. The
             // others stay at 1.
             for (size_t i = 0; i < e.weights.size(); i += 3)
                 e.weights[i] = float(i % 7) / 6.0f;
         }},
        {"backdrop_no_pixels", [](Editor& e) {
             e.points.clear();
             e.triangles.clear();
             // The topology is rebuilt after points and triangles are cleared, so the data derived
             // from them matches the empty mesh.
             e.RebuildTopology();
             e.traceError = "The layer has no visible pixels on this frame.";
         }},
    };
    for (const Case& c : cases) {
        RigRecipe recipe;
        recipe.rings = {RectRing(120, 70, 280, 230), RectRing(300, 200, 380, 280)};
        Editor e(MakeInput(DiscImage(), MakeRig(recipe)));
        Sized(e);
        c.setup(e);
        Window w;
        e.Paint(w.canvas);
        if (e.paintWeights) {
            // The clip is the view rectangle given as position and size: 980 - 216 = 764 and 742 -
            // 46 = 696.
            w.canvas.PushClip(216, 46, 764, 696);
            e.DrawWeights(w.canvas);
            w.canvas.PopClip();
        }
        DumpCanvasPng(w.canvas, std::string("editor_") + c.name);
    }
    // The posed layer, swung by a drag.
    Editor e(DiscRig());
    Sized(e);
    // Time runs before and after the drag and turn, so the picture shows the layer swung away from
    // rest.
    e.OnTimer(0.2);
    e.DragLayer(600, 400, false);
    e.TurnLayer(700, 380);
    e.OnTimer(0.05);
    Window w;
    e.Paint(w.canvas);
    w.canvas.PushClip(216, 46, 764, 696);
    // The live layer and its wireframe are drawn over the painted window inside the view clip.
    e.DrawLiveLayer(w.canvas);
    e.DrawMeshWire(w.canvas, true);
    w.canvas.PopClip();
    DumpCanvasPng(w.canvas, "editor_live_pose");
}

// [Invariants over scripted sessions]

struct Session {
    const char* name;
    EditorSession run;
};

// Each script drives one area of the editor through EditorDriver, mixing direct edits with Advance
// calls.
const Session kSessions[] = {
    {"chains",
     [](EditorDriver& d) {
         d.Do([](Editor& e) { e.BeginCreateChain(); });
         d.Do([](Editor& e) { e.AddPin(250, 90, false); });
         d.Do([](Editor& e) { e.AddPin(260, 150, false); });
         d.Do([](Editor& e) { e.AddPin(270, 210, false); });
         d.Do([](Editor& e) { e.JoinToTip(2, 2); });
         d.Do([](Editor& e) { e.UpdateLive(); });
         d.Advance(0.2, 0.05);
         d.Do([](Editor& e) { e.SetChainVisible(0, false); });
         d.Do([](Editor& e) { e.SelectChain(2); });
         d.Do([](Editor& e) { e.DeleteChain(1); });
         d.Advance(0.1, 0.05);
         d.Do([](Editor& e) { e.Undo(); });
         d.Do([](Editor& e) { e.Redo(); });
         d.Do([](Editor& e) { e.ToggleJoinTips(0); });
         d.Advance(0.1, 0.05);
     }},
    {"mesh tools",
     [](EditorDriver& d) {
         d.Do([](Editor& e) { e.SetEditMesh(true); });
         d.Do([](Editor& e) { e.SetMeshVisible(1, false); });
         d.Do([](Editor& e) { e.BeginCreateMesh(); });
         for (const Vec2 p : {Vec2{20, 20}, Vec2{90, 20}, Vec2{90, 60}, Vec2{20, 60}})
             d.Do([p](Editor& e) { e.PlaceMeshPoint(p.x * e.zoom + e.panX, p.y * e.zoom + e.panY, 1); });
         d.Do([](Editor& e) { e.CloseNewMesh(); });
         d.Do([](Editor& e) { e.SetMeshVisible(1, true); });
         d.Do([](Editor& e) { e.BeginOutlineDrag(0, 0); });
         d.Do([](Editor& e) { e.MoveOutlineDrag(e.pointer.x + 20, e.pointer.y + 10); });
         // Setting dragKind to none ends the outline drag directly, with no release event.
         d.Do([](Editor& e) { e.dragKind = kDragNone; });
         d.Do([](Editor& e) { e.Retrace(300, 3.0, 0.5); });
         d.Do([](Editor& e) { e.SetEditMesh(false); });
         d.Do([](Editor& e) { e.AutoTrace(); });
         d.Do([](Editor& e) { e.DeleteMesh(0); });
         d.Do([](Editor& e) { e.Undo(); });
     }},
    {"weights",
     [](EditorDriver& d) {
         d.Do([](Editor& e) { e.SetPaintWeights(true); });
         d.Do([](Editor& e) {
             const Vec2 p{200 * e.zoom + e.panX, 150 * e.zoom + e.panY};
             e.BeginStroke(p.x, p.y, kBrushPaint, kButtonLeft);
         });
         for (int i = 1; i <= 5; ++i)
             d.Do([i](Editor& e) { e.StrokeTo(200 * e.zoom + e.panX + 8 * i, 150 * e.zoom + e.panY + 3 * i); });
         d.Do([](Editor& e) { e.EndStroke(true); });
         d.Do([](Editor& e) { e.SetMeshVisible(0, false); });
         d.Do([](Editor& e) { e.SmoothWeights(); });
         d.Do([](Editor& e) { e.SetMeshVisible(0, true); });
         d.Do([](Editor& e) { e.SetPaintWeights(false); });
         d.Do([](Editor& e) { e.UpdateLive(); });
         d.Advance(0.1, 0.05);
         d.Do([](Editor& e) { e.SetPaintWeights(true); });
         d.Do([](Editor& e) { e.ResetWeights(); });
     }},
    {"live preview",
     [](EditorDriver& d) {
         d.Do([](Editor& e) { e.ZoomAt(600, 400, 0.5); });
         d.Advance(0.3, 0.05);
         d.Do([](Editor& e) { e.DragLayer(600, 400, false); });
         for (int i = 1; i <= 6; ++i) {
             d.Do([i](Editor& e) { e.TurnLayer(600 + 9 * i, 400 - 4 * i); });
             d.Advance(0.02, 0.02);
         }
         d.Do([](Editor& e) { e.dragKind = kDragNone; });
         d.Do([](Editor& e) { e.PutLayerBack(); });
         d.Advance(0.5, 0.05);
         d.Do([](Editor& e) { e.SetTestMotion(true, kMotionShake); });
         d.Advance(0.6, 0.05);
         d.Do([](Editor& e) { e.ApplyPreset(2); });
         d.Do([](Editor& e) { e.SetTestMotion(true, kMotionWind); });
         d.Advance(0.3, 0.05);
         d.Do([](Editor& e) { e.PickLiveChain(600, 300); });
         d.Do([](Editor& e) { e.SetTestMotion(false, -1); });
         d.Advance(1.2, 0.05);  // comes to rest
     }},
    {"view and values",
     [](EditorDriver& d) {
         d.Do([](Editor& e) { e.ZoomAt(500, 400, 1.5); });
         d.Do([](Editor& e) { e.ZoomAt(700, 300, 0.25); });
         d.Do([](Editor& e) { e.panX += 33.5; });
         d.Do([](Editor& e) { e.FitView(); });
         d.Do([](Editor& e) { e.SetDynamicsValue(2, 55.0); });
         d.Do([](Editor& e) { e.BeginTyping(kCtlPhysics + 3); });
         d.Type("2.5");
         d.Do([](Editor& e) { e.CommitTypedValue(); });
         d.Do([](Editor& e) { e.SetStatus("A message", 0.2); });
         d.Advance(0.3, 0.05);
         // A reference dynamic_cast throws std::bad_cast unless the driver really is a
         // HeadlessHost.
         auto& host = dynamic_cast<HeadlessHost&>(d);
         // Shrinks the window and restores it, so the invariants are also checked across a client
         // resize.
         host.ResizeWindow(1100, 700);
         host.ResizeWindow(1280, 800);
     }},
};

TEST(EditorPaint, InvariantsOverScriptedSessions)
{
    for (const Session& s : kSessions)
        EXPECT_EQ(CheckPaintInvariants(DiscRig(), s.run, s.name, 1.0, 960, 640), "") << s.name;
    // Twice the UI scale in a full-size window.
    for (const Session& s : kSessions)
        EXPECT_EQ(CheckPaintInvariants(DiscRig(), s.run, std::string(s.name) + "_s2", 2.0), "") << s.name;
}

// Sessions nobody scripted: the pointer and key doors in seeded random order,
// so chrome changes that no hash input covers show up as stale pixels. Its
// own CTest process: it is the longest of the editor's tests.
TEST(EditorPaintRandom, InvariantsOverRandomSessions)
{
    // Ten fixed seeds, so any failure can be replayed from the seed printed with it.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const auto run = [seed](EditorDriver& d) { testing::RandomSession(d, seed, 60); };
        EXPECT_EQ(CheckPaintInvariants(DiscRig(), run, "random_" + std::to_string(seed), 1.0, 960, 640), "")
            << "seed " << seed;
    }
}

} // namespace
} // namespace zub

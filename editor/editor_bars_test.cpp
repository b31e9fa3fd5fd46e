/*
 * Checks the bars in two ways. ModeTitle and KeyHints are driven through tables of cases: each
 * builds a fresh editor from TwoChains, turns preview off, then sets flags. Many cases set flags
 * from more than one branch, which pins down which branch wins. The painted bars are checked by
 * reading pixels back from PaintAll, either by probing single points or by comparing against a
 * copy repainted by hand. The last test compares whole windows against stored PNGs with a small
 * tolerance.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace zub {
namespace {

using testing::EditorDriver;
using testing::GridInput;
using testing::HeadlessHost;
using testing::PaintAll;

// Colours as PixelAt reads them back; they are not the same words as the fill colours named beside
// them, so expectations must use this form.
constexpr uint32_t kBarPixel = 0xFF232325;      // 0xff252323
constexpr uint32_t kWarningPixel = 0xFFFFC478;  // 0xff78c4ff

// Counts exact matches inside r; the int casts truncate fractional edges toward zero, so a rect
// starting at y 0.5 starts at row 0.
int32_t Count(const Canvas& c, const UiRect& r, uint32_t pixel)
{
    int32_t n = 0;
    for (int32_t y = int32_t(r.y); y < int32_t(r.y + r.height); ++y)
        for (int32_t x = int32_t(r.x); x < int32_t(r.x + r.width); ++x)
            n += PixelAt(c, x, y) == pixel;
    return n;
}

// Two chains, the second an anchor, on a 200 x 200 mesh.
EditorInput TwoChains(const std::string& layerName = "Hero")
{
    // The second chain has a single pin, which is what makes activeChain 1 read EDIT ANCHOR 2.
    EditorInput input = GridInput(8, {{{50, 50}, {50, 100}}, {{150, 50}}});
    input.layerName = layerName;
    return input;
}

// [Mode title]

TEST(EditorBars, ModeTitle)
{
    // Each case gives the expected title, subtitle and colour, plus a function that sets the
    // state. activeChain 7, with only two chains, exercises the bounds check. presetIndex 9
    // exercises the out-of-range fallback.
    struct Case {
        const char* title;
        const char* subtitle;
        uint32_t colour;
        std::function<void(Editor&)> state;
    };
    // Repeated as literals, so the expectations do not move along with the constants in
    // editor_bars.cpp.
    const uint32_t tool = 0xfff6ac48, live = 0xff2173ff, setup = 0xffdad6d6;
    // Rows such as CREATE CHAIN with live and a wind test set flags of a lower branch too, so a
    // reordering of ModeTitle's branches shows up as a wrong title.
    const Case cases[] = {
        {"CREATE MESH", "Click around the object, or Auto Trace", tool,
         [](Editor& e) { e.editMesh = e.creatingMesh = e.paintWeights = true; }},
        {"EDIT MESH", "Drag a point, click an outline to add one", tool,
         [](Editor& e) { e.editMesh = e.paintWeights = true; }},
        {"PAINT WEIGHTS", "Drag to hold parts still \xC2\xB7 right-drag: moves again", tool,
         [](Editor& e) { e.paintWeights = true; e.chainMode = kChainToolEdit; }},
        {"EDIT CHAIN 1", "Drag a pin, click to add one at the tip", tool,
         [](Editor& e) { e.chainMode = kChainToolEdit; e.activeChain = 0; e.live = true; }},
        {"EDIT ANCHOR 2", "Drag a pin, click to add one at the tip", tool,
         [](Editor& e) { e.chainMode = kChainToolEdit; e.activeChain = 1; }},
        {"EDIT CHAIN 8", "Drag a pin, click to add one at the tip", tool,
         [](Editor& e) { e.chainMode = kChainToolEdit; e.activeChain = 7; }},
        {"CREATE CHAIN", "Click from the root to the tip", tool,
         [](Editor& e) { e.chainMode = kChainToolCreate; e.live = true; e.testMotion = kMotionWind; }},
        {"TEST", "Wind \xC2\xB7 Hair", live,
         [](Editor& e) { e.live = true; e.testMotion = kMotionWind; e.presetIndex = 2; }},
        {"TEST", "Shake", live, [](Editor& e) { e.live = true; e.testMotion = kMotionShake; e.presetIndex = 0; }},
        {"LIVE", "Drag the layer \xC2\xB7 Hair", live, [](Editor& e) { e.live = true; e.presetIndex = 2; }},
        {"LIVE", "Drag the layer", live, [](Editor& e) { e.live = true; e.presetIndex = 0; }},
        {"LIVE", "Drag the layer", live, [](Editor& e) { e.live = true; e.presetIndex = 9; }},
        {"SETUP", "", setup, [](Editor&) {}},
        {"SETUP", "Create a chain to start", setup, [](Editor& e) { e.chains.clear(); }},
        {"SETUP", "Pins off the mesh", setup, [](Editor& e) { e.chains[0].pins[1] = {50, 260}; }},
        {"SETUP", "No mesh", setup, [](Editor& e) {
             // Clearing every chain's pins keeps the chains themselves, so the chain check passes;
             // with no pins left, none can be off the mesh, and the mesh check is reached.
             e.triangles.clear();
             for (EditorChain& c : e.chains)
                 c.pins.clear();
         }},
    };
    for (const Case& c : cases) {
        Editor e(TwoChains());
        e.live = false;  // a rig that can move starts live
        c.state(e);
        // Seeded with a non-empty value, so the SETUP case with an empty subtitle proves the
        // out-parameter is actually written.
        std::string subtitle = "unset";
        uint32_t colour = 0;
        EXPECT_EQ(e.ModeTitle(&subtitle, &colour), c.title) << c.title << " " << c.subtitle;
        EXPECT_EQ(subtitle, c.subtitle) << c.title;
        EXPECT_EQ(colour, c.colour) << c.title << " " << c.subtitle;
        // The call with the out-parameters left at their defaults must give the same title.
        EXPECT_EQ(e.ModeTitle(), c.title);
    }
}

TEST(EditorBars, KeyHints)
{
    const std::string idle = "Click: select   N: create chain   E: edit selection   Delete: delete selection   "
                             "Wheel: zoom   Space/middle drag: pan";
    const std::string preview = "Drag: move the layer   Shift+drag: turn   Click: select   R: put back   "
                                "N: create chain   Wheel: zoom";
    struct Case {
        const char* name;
        std::function<void(Editor&)> state;
        std::string hints;
    };
    // Edit mesh with chainMode set, and edit chain with a wind test running, confirm that mesh
    // tools outrank chain tools and chain tools outrank test motions; a chosen motion with preview
    // off stays idle.
    const Case cases[] = {
        {"create mesh", [](Editor& e) { e.editMesh = e.creatingMesh = true; e.live = true; },
         "Click: add point   First point / Enter: close the mesh   Backspace: remove a point   Esc: cancel   "
         "Wheel: zoom"},
        {"edit mesh", [](Editor& e) { e.editMesh = true; e.chainMode = kChainToolCreate; },
         "Drag point: move   Click outline: add point   Right-click: remove point   Enter / E: done   Wheel: zoom"},
        {"create chain", [](Editor& e) { e.chainMode = kChainToolCreate; },
         "Click: add pin   Last pin / Enter: finish   Ctrl+click: another chain   Right-click: delete pin   "
         "Esc: cancel"},
        {"edit chain", [](Editor& e) { e.chainMode = kChainToolEdit; e.live = true; e.testMotion = kMotionWind; },
         "Drag pin: move   Click: add at the tip   Shift+click line: insert   Right-click: delete pin   Enter: done"},
        {"wind", [](Editor& e) { e.live = true; e.testMotion = kMotionWind; },
         "Test motion running   Drag: move the layer through it   R: put back   T / Esc: stop   Wheel: zoom"},
        {"underwater", [](Editor& e) { e.live = true; e.testMotion = kMotionUnderwater; },
         "Test motion running   Drag: move the layer through it   R: put back   T / Esc: stop   Wheel: zoom"},
        {"slide", [](Editor& e) { e.live = true; e.testMotion = kMotionSlide; },
         "Test motion running   Drag: take over   T / Esc: stop   Wheel: zoom"},
        {"shake", [](Editor& e) { e.live = true; e.testMotion = kMotionShake; },
         "Test motion running   Drag: take over   T / Esc: stop   Wheel: zoom"},
        {"live", [](Editor& e) { e.live = true; }, preview},
        {"idle", [](Editor&) {}, idle},
        {"test motion chosen, preview off", [](Editor& e) { e.testMotion = kMotionWind; }, idle},
        // Paint Weights shows the line of the state beneath it.
        {"weights", [](Editor& e) { e.paintWeights = true; }, idle},
        {"weights, live", [](Editor& e) { e.paintWeights = true; e.live = true; }, preview},
    };
    for (const Case& c : cases) {
        Editor e(TwoChains());
        e.live = false;  // a rig that can move starts live
        c.state(e);
        EXPECT_EQ(e.KeyHints(), c.hints) << c.name;
    }
}

// [Bars at 1280 x 800]

TEST(EditorBars, Probes)
{
    Editor e(TwoChains());
    e.SetViewSize(1280, 800, 1.0);
    Canvas c = PaintAll(e);
    EXPECT_EQ(PixelAt(c, 5, 5), kBarPixel);
    EXPECT_EQ(PixelAt(c, 5, 790), kBarPixel);
    // At scale 1 the rule on row 45 implies a top bar 46 pixels tall, the same height the
    // narrow-window test repaints.
    EXPECT_EQ(PixelAt(c, 5, 45), 0xFF161618u);  // the rule under the top bar
    EXPECT_EQ(PixelAt(c, 5, 400), 0xFF2E2E31u);  // the left panel
    const EditorButton* ok = nullptr;
    for (const EditorButton& b : e.buttons)
        if (b.id == kCmdOk)
            ok = &b;
    ASSERT_NE(ok, nullptr);
    // A point 8 across and 16 down inside OK must be the button's own fill.
    EXPECT_EQ(PixelAt(c, int32_t(ok->rect.x + 8), int32_t(ok->rect.y + 16)), 0xFF267ED0u);

    // The layer-name pill is there with a name and missing without one.
    const UiRect top = e.topBarRect;
    const uint32_t pill = 0xFF3F3F43;
    // More than 100 pill-coloured pixels means the round rect was drawn; the unnamed editor has
    // the same window size, so e's top rect is reused for it.
    EXPECT_GT(Count(c, top, pill), 100);
    Editor unnamed(TwoChains(""));
    unnamed.SetViewSize(1280, 800, 1.0);
    EXPECT_EQ(Count(PaintAll(unnamed), top, pill), 0);
}

TEST(EditorBars, StatusLineWarns)
{
    Editor e(TwoChains());
    e.SetViewSize(1280, 800, 1.0);
    // The strip starts at x 130, where the status text is drawn, and skips the bar's first row so
    // the rule is not counted.
    const UiRect status{130, e.bottomBarRect.y + 1, 500, e.bottomBarRect.height - 1};
    EXPECT_EQ(Count(PaintAll(e), status, kWarningPixel), 0);
    // A pin off the mesh, with no message counting down.
    e.chains[0].pins[1] = {50, 260};
    // The countdown is cleared so that only the off-mesh pin can cause the warning colour.
    e.statusText.clear();
    e.statusSeconds = 0;
    // StatusText still has text to colour with statusText empty.
    EXPECT_FALSE(e.StatusText().empty());
    EXPECT_GT(Count(PaintAll(e), status, kWarningPixel), 10);
    // A message counting down warns too; once run out it does not.
    e.chains[0].pins[1] = {50, 100};
    e.SetStatus("Something happened", 3.0);
    EXPECT_GT(Count(PaintAll(e), status, kWarningPixel), 10);
    // Zeroing statusSeconds expires the message, so the text is drawn in the secondary colour
    // again.
    e.statusSeconds = 0;
    EXPECT_EQ(Count(PaintAll(e), status, kWarningPixel), 0);
}

TEST(EditorBars, TheDiscardQuestion)
{
    Editor e(TwoChains());
    e.SetViewSize(1280, 800, 1.0);
    e.discardOpen = true;
    e.Layout();
    const Canvas c = PaintAll(e);
    const UiRect status{130, e.bottomBarRect.y + 1, 500, e.bottomBarRect.height - 1};
    EXPECT_GT(Count(c, status, kWarningPixel), 10);

    // The right end of the bottom bar holds Discard and Keep editing over
    // the bar alone: OK and Cancel are not drawn beneath them.
    Canvas expected = c;
    const UiRect& bar = e.bottomBarRect;
    expected.FillRect(bar.x, bar.y, bar.width, bar.height, 0xff252323);
    expected.FillRect(0, bar.y, bar.width, 1, 0xff181616);
    for (const EditorButton& b : e.buttons)
        if (b.id == kCmdDiscard || b.id == kCmdKeepEditing)
            e.DrawButton(expected, b, false);
    int32_t differing = 0;
    for (int32_t y = int32_t(bar.y); y < e.clientHeight; ++y)
        for (int32_t x = 1280 - 240; x < 1280; ++x)
            differing += PixelAt(c, x, y) != PixelAt(expected, x, y);
    EXPECT_EQ(differing, 0);
}

TEST(EditorBars, ANarrowWindowDropsTheHintsAndTheStatus)
{
    // 40 pixels: no room for the hints, not even for their ellipsis.
    Editor e(TwoChains(""));
    // At width 40 the hint limit is max(20 - 20, 0) = 0, there is no name pill, and the product
    // words start at x 60, past the right edge; only the fill, the rule and the badge remain.
    e.SetViewSize(40, 800, 1.0);
    const Canvas c = PaintAll(e);
    Canvas expected;
    expected.Resize(40, 800);
    expected.FillRect(0, 0, 40, 46, 0xff252323);
    expected.FillRect(0, 45, 40, 1, 0xff181616);
    expected.FillRoundRect(16, 23 - 11, 34, 22, 5, 0xff2173ff);
    // The same badge arithmetic as DrawPanels at scale 1: centre 23, with the text centred in the
    // 34-pixel badge at x 16.
    expected.DrawText(1, 16 + (34 - expected.MeasureText(1, "{WF}", 11.5)) / 2, 23 + 4.2, "{WF}", 11.5, 0xffffffff);
    for (int32_t y = 0; y < 46; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(PixelAt(c, x, y), PixelAt(expected, x, y)) << x << " " << y;

    // 300 pixels: the status line has no width left (300 - 382 < 0).
    e.SetViewSize(300, 800, 1.0);
    const Canvas narrow = PaintAll(e);
    // bare is the painted window with the bottom bar repainted to hold only the fill, the rule,
    // Fit, OK and Cancel; SamePixels then shows that no status text was drawn.
    Canvas bare = narrow;
    const UiRect& bar = e.bottomBarRect;
    bare.FillRect(bar.x, bar.y, bar.width, bar.height, 0xff252323);
    bare.FillRect(0, bar.y, bar.width, 1, 0xff181616);
    for (const EditorButton& b : e.buttons)
        if (b.id == kCmdFitView || b.id == kCmdOk || b.id == kCmdCancel)
            e.DrawButton(bare, b, false);
    EXPECT_TRUE(testing::SamePixels(narrow, bare));
}


// [Reviewed pictures]

// The whole window in the states a user meets most, compared with reviewed
// pictures in editor/testdata (set ZUB_PNG_DIR to see them drawn now).
TEST(EditorBars, WindowMatchesTheReviewedPictures)
{
    struct Case {
        const char* name;
        std::function<void(EditorDriver&)> setup;
    };
    // Moves the pointer over a layer point, updates hover for it and asks for a redraw, so each
    // picture holds the hover state a real pointer would leave.
    auto move = [](EditorDriver& d, Vec2 layer, KeyModifiers mods = {}) {
        d.Do([=](Editor& e) {
            e.pointerInside = true;
            e.pointer = e.LayerToScreen(layer);
            e.modifiers = mods;
            e.UpdateHover(e.pointer.x, e.pointer.y);
            e.redrawWanted = true;
        });
    };
    // Each case drives the editor through its public calls. create_mesh leaves the pointer past a
    // third placed point, and paint_weights ends after a four-step stroke, so the pictures show a
    // half-made mesh and painted weights.
    const Case cases[] = {
        {"idle", [](EditorDriver& d) { d.Do([](Editor& e) { e.SelectChain(0); }); }},
        {"edit_mesh", [](EditorDriver& d) {
             d.Do([](Editor& e) { e.SelectMesh(0); });
             d.Do([](Editor& e) { e.SetEditMesh(true); });
         }},
        {"create_mesh", [&](EditorDriver& d) {
             d.Do([](Editor& e) { e.BeginCreateMesh(); });
             for (const Vec2 p : {Vec2{20, 20}, Vec2{90, 20}, Vec2{90, 60}}) {
                 move(d, p);
                 d.Do([](Editor& e) { e.PlaceMeshPoint(e.pointer.x, e.pointer.y, 1); });
             }
             move(d, {40, 80});
         }},
        {"paint_weights", [&](EditorDriver& d) {
             d.Do([](Editor& e) { e.SetPaintWeights(true); });
             move(d, {200, 150});
             d.Do([](Editor& e) { e.BeginStroke(200, 150, kBrushPaint, kButtonLeft); });
             for (int32_t i = 1; i <= 4; ++i) {
                 const Vec2 p{200.0 + 10 * i, 150.0 + 5 * i};
                 move(d, p);
                 d.Do([p](Editor& e) { e.StrokeTo(p.x, p.y); });
             }
             d.Do([](Editor& e) { e.EndStroke(true); });
             move(d, {250, 120});
         }},
        {"create_chain", [&](EditorDriver& d) {
             d.Do([](Editor& e) { e.BeginCreateChain(); });
             d.Do([](Editor& e) { e.AddPin(150, 180, false); });
             d.Do([](Editor& e) { e.AddPin(170, 200, false); });
             move(d, {190, 218});
         }},
        {"live", [](EditorDriver& d) {
             d.Do([](Editor& e) { e.ApplyPreset(2); });
             d.Advance(0.3, 0.05);
             d.Do([](Editor& e) { e.DragLayer(520, 380, false); });
             d.Do([](Editor& e) { e.TurnLayer(590, 360); });
             d.Advance(0.1, 0.05);
         }},
        {"discard", [](EditorDriver& d) {
             // Deleting a chain leaves unsaved changes, so RequestClose opens the discard
             // question.
             d.Do([](Editor& e) { e.DeleteChain(1); });
             d.Do([](Editor& e) { e.RequestClose(); });
         }},
    };
    for (const Case& c : cases) {
        // Every case starts from the same rig: two rectangular rings and three chains, the middle
        // one a single pin.
        EditorInput input = testing::MakeInput(testing::DiscImage(), testing::MakeRig([] {
            testing::RigRecipe recipe;
            recipe.rings = {testing::RectRing(120, 70, 280, 230), testing::RectRing(300, 200, 380, 280)};
            recipe.chains = {{{200, 90}, {200, 150}, {200, 210}}, {{150, 100}}, {{240, 90}, {250, 200}}};
            return recipe;
        }()));
        input.layerName = "Hero \xC2\xB7 hair";
        HeadlessHost h(input, true, 1.0, 1040, 700);
        c.setup(h);
        h.PaintNow();
        // An empty failure string means the host reported no error while it was driven and
        // painted.
        ASSERT_EQ(h.failure, "") << c.name;
        const std::string name = std::string("editor_window_") + c.name;
        // The picture is dumped before the comparison, so a missing or changed reference can still
        // be inspected.
        DumpCanvasPng(h.window, name);
        Canvas reviewed;
        // A missing reference fails this case, but the remaining cases still run.
        if (!ReadCanvasPng(ZUB_EDITOR_TESTDATA "/" + name + ".png", reviewed)) {
            ADD_FAILURE() << "no reviewed picture " << name;
            continue;
        }
        ASSERT_EQ(reviewed.width, h.window.width);
        ASSERT_EQ(reviewed.height, h.window.height);
        // Platforms' maths may differ in the last bit: a few pixels of slack.
        int32_t differing = 0;
        // A pixel differs when any of its four bytes is off by more than 2; the break counts it
        // once. Up to 20 differing pixels pass.
        for (size_t k = 0; k < size_t(reviewed.width) * size_t(reviewed.height); ++k)
            for (int32_t shift = 0; shift < 32; shift += 8)
                if (std::abs(int32_t((h.window.pixels[k] >> shift) & 0xff) -
                             int32_t((reviewed.pixels[k] >> shift) & 0xff)) > 2) {
                    ++differing;
                    break;
                }
        EXPECT_LE(differing, 20) << name;
    }
}

} // namespace
} // namespace zub

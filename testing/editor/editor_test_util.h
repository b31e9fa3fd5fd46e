// editor_test_util.h: fixtures and a driver for the rig editor's tests.
//
//   auto input = MakeInput(MakeImage(400, 300, {{200, 150, 100}}));
//   EditorDriver d(input);               // a 1280 x 800 view at UI scale 1
//   d.ClickControl(kCmdCreateChain);
//   d.ClickLayer({150, 150}); d.ClickLayer({250, 150}); d.Key(kKeyEnter);
//   EXPECT_EQ(d.editor.chains.size(), 1u);
//
// Images are A, R, G, B bytes as the Edit Rig command hands them over; rigs
// are bound the way the editor binds them; the driver feeds the editor the
// calls its window would make (mouse, keys, characters, wheel, timer ticks)
// and takes the redraw flag after each, as the window does. Every door of
// the editor is reached only through the driver's calls, so a test reads as
// the user's actions; the editor itself stays public for observing.
// RandomSession drives a seeded random session through the same calls, for
// invariants that must hold whatever the user does.
#pragma once

#include "editor/editor.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace zub {

// Readable points in test failures.
inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }

} // namespace zub

namespace zub::testing {

// ---- Images ------------------------------------------------------------------

struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // A, R, G, B per pixel, rows top down
};

// A disc of pixels whose centres lie within r of (cx, cy): painted with
// `alpha`, or cleared (a hole) when `cut`.
struct ImageDisc {
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
    uint8_t alpha = 255;
    bool cut = false;
};

// A transparent image with the discs applied in order, then `speckle`
// single opaque pixels at seeded places. Colours vary with the position.
TestImage MakeImage(int32_t width, int32_t height, const std::vector<ImageDisc>& discs = {},
                    int32_t speckle = 0, uint32_t seed = 1);

// Scenes on a 400 x 300 image: one disc; three separate discs (islands);
// a ring (a disc with a hole); a ring with an island inside its hole.
TestImage DiscImage();
TestImage IslandsImage();
TestImage RingImage();
TestImage RingWithIslandImage();

// ---- Meshes and rigs ---------------------------------------------------------

struct TestMesh {
    std::vector<float> vertices;     // x, y pairs
    std::vector<int32_t> triangles;
};

// cols x rows square cells of side `cell` from `origin`, each split into
// two triangles along its rising diagonal.
TestMesh GridMesh(int32_t cols, int32_t rows, double cell, Vec2 origin = {});

// The mesh the editor's hand-drawn outlines give (Triangles `target`).
TestMesh MeshFromRings(const RingSet& rings, int32_t target = 100);

// Axis-aligned rectangle and regular polygon rings.
Ring RectRing(double x0, double y0, double x1, double y1);
Ring CircleRing(Vec2 centre, double radius, int32_t sides);

struct RigRecipe {
    TestMesh mesh;                              // empty with rings: meshed from the rings
    std::vector<std::vector<Vec2>> chains;      // layer points, root first
    RingSet rings;                              // stored as the rig's outline rings
    std::vector<float> weights;                 // one per vertex, or empty
    std::vector<ChainJoint> joints;
    int32_t targetTriangles = 100;
    float expansion = 3.0f;
    float outlineDetail = 0.5f;
};

// A rig whose pins are bound with LocatePointInMesh, as the editor binds
// them; a pin off the mesh gets triangle -1 (so the rig does not validate).
Rig MakeRig(const RigRecipe& recipe);

// ---- Editor input ------------------------------------------------------------

EditorInput MakeInput(const TestImage& image, const Rig& rig = {}, const Dynamics& dynamics = {},
                      int32_t presetIndex = 0);

// No image, and a square layer of cells x cells grid cells of 25 pixels with
// the given chains and joints.
EditorInput GridInput(int32_t cells, const std::vector<std::vector<Vec2>>& chains = {},
                      const std::vector<ChainJoint>& joints = {});

// ---- Driver ------------------------------------------------------------------

class EditorDriver {
public:
    static constexpr int32_t kViewWidth = 1280;
    static constexpr int32_t kViewHeight = 800;

    explicit EditorDriver(const EditorInput& input, double uiScale = 1.0);
    virtual ~EditorDriver() = default;

    Editor editor;
    int32_t redraws = 0;  // redraw flags taken after the calls so far

    // Pointer input in window pixels.
    void Press(Vec2 at, int32_t button = kButtonLeft, KeyModifiers mods = {}, int32_t clicks = 1);
    void Move(Vec2 to, KeyModifiers mods = {});
    void Release(Vec2 at, int32_t button = kButtonLeft, KeyModifiers mods = {});
    void Click(Vec2 at, int32_t button = kButtonLeft, KeyModifiers mods = {});
    void DoubleClick(Vec2 at, KeyModifiers mods = {});
    // Press at `from`, `steps` moves on the line to `to`, release there.
    void Drag(Vec2 from, Vec2 to, int32_t steps = 8, int32_t button = kButtonLeft, KeyModifiers mods = {});
    void Wheel(Vec2 at, double notches, KeyModifiers mods = {});
    void Leave();
    // The window lost the mouse capture (another window took it, or the
    // system cancelled the mode): the releases of buttons held may not come.
    void LoseCapture();

    // The same in layer pixels, mapped with the editor's current view.
    Vec2 Window(Vec2 layer) const;
    void ClickLayer(Vec2 layer, int32_t button = kButtonLeft, KeyModifiers mods = {});
    void DragLayer(Vec2 from, Vec2 to, int32_t steps = 8, int32_t button = kButtonLeft, KeyModifiers mods = {});

    // Keys: a press and its release, or either alone (Space held). A change
    // of modifiers is reported first, as the window reports it.
    void Key(int32_t code, KeyModifiers mods = {});
    void KeyDown(int32_t code, KeyModifiers mods = {});
    void KeyUp(int32_t code, KeyModifiers mods = {});
    // Each character of UTF-8 `text` as UTF-16 units into the value field.
    void Type(const std::string& text);

    // Clicks the centre of the laid-out control with this id; false when no
    // such control is laid out.
    bool ClickControl(int32_t id);
    const EditorButton* Control(int32_t id) const;

    // Timer ticks of `step` seconds until `seconds` have passed.
    void Advance(double seconds, double step = 0.015);

    // Any other call on the editor, as one event.
    template <typename F>
    void Do(F&& call)
    {
        call(editor);
        Refresh();
    }

    // Observers.
    const std::string& Status() const { return editor.statusText; }
    Rig Built() const { return editor.BuildRig(); }
    std::vector<uint8_t> Bytes() const;

protected:
    // After every event, with whether the editor wanted a redraw.
    virtual void Refreshed(bool /*redraw*/) {}

private:
    void Refresh();
};

// ---- Headless window host ------------------------------------------------------
//
// The window host's contract without Win32. After every event the redraw
// flag is taken and, when set, InvalidRect joins the invalid region; a
// paint (WM_PAINT, only while something is invalid) paints the window
// canvas, which is attached to the host's own pixels like a DIB section,
// and copies only the invalid region to a separate screen buffer.
//
//   HeadlessHost a(input);                   // paints after every event
//   a.Do([](Editor& e) { e.BeginCreateChain(); });
//   EXPECT_EQ(a.failure, "");                // the screen always showed the canvas
class HeadlessHost : public EditorDriver {
public:
    explicit HeadlessHost(const EditorInput& input, bool paintEveryEvent = true, double uiScale = 1.0,
                          int32_t width = kViewWidth, int32_t height = kViewHeight);

    std::vector<uint32_t> dib;     // the window canvas's pixels
    Canvas window;
    std::vector<uint32_t> screen;  // what the screen shows
    IRect invalid;                 // waiting for a paint
    bool paintEveryEvent = true;
    bool checkBounds = false;      // test (d) after every event
    int32_t paints = 0;
    int32_t events = 0;
    std::string failure;           // the first failed check, with its event

    // WM_PAINT, when something is invalid.
    void PaintNow();
    // A new client size: a new DIB (stamp 0) and SetViewSize.
    void ResizeWindow(int32_t width, int32_t height);
    // Attaches a fresh, zeroed DIB and paints everything.
    void PaintFresh();

protected:
    void Refreshed(bool redraw) override;

private:
    void NewWindowPixels(int32_t width, int32_t height);
};

// A scripted session: events on a driver.
using EditorSession = std::function<void(EditorDriver&)>;

// Where the overlay, drawn alone on a transparent canvas of the client's
// size, draws outside OverlayBounds: empty when nowhere.
std::string OverlayOutsideBounds(Editor& editor);

// The paint invariants over one session. Empty when they hold, else what
// failed (canvases of failures go to DumpCanvasPng as <name>_*.png):
//   (a) a host painted after every event ends equal to a host given the same
//       events and refresh calls and painted once at the end, fresh;
//   (b) after every paint the screen equals the window canvas;
//   (c) one and sixteen logical processors give the same pixels;
//   (d) after every event the overlay draws only inside its bounds.
// screenOnly checks (a) and (b) alone, for long sessions.
std::string CheckPaintInvariants(const EditorInput& input, const EditorSession& session, const std::string& name,
                                 double uiScale = 1.0, int32_t width = EditorDriver::kViewWidth,
                                 int32_t height = EditorDriver::kViewHeight, bool screenOnly = false);

// Same size and pixels.
bool SamePixels(const Canvas& a, const Canvas& b);

// The largest difference of two pixels in any of their four bytes.
int32_t Distance(uint32_t a, uint32_t b);

// The canvas pixel these colours give, blended in turn over a transparent one.
uint32_t Blended(std::initializer_list<uint32_t> colours);

// Everything the editor shows, painted afresh into a canvas of its own.
Canvas PaintAll(Editor& editor);

// ---- Random sessions ---------------------------------------------------------

// One event of a random session, for messages.
struct SessionEvent {
    int32_t index = 0;
    std::string what;
};

// A seeded random session through the pointer and key doors only: presses,
// moves, drags (some with a second button pressed midway) and releases in
// the view (often near pins and outline points) and on the laid-out
// controls and value rows, wheel turns, keys
// (Esc, Enter, Ctrl+Z and Ctrl+Y among them), typed numbers, timer ticks,
// the pointer leaving and the window losing the capture.
// About `events` of them, fewer when the editor closes; buttons still held
// at the end are released. The same seed on the same editor gives the same
// session. `afterEach` runs after every event. Returns the events run.
int32_t RandomSession(EditorDriver& driver, uint32_t seed, int32_t events = 200,
                      const std::function<void(const SessionEvent&)>& afterEach = {});

} // namespace zub::testing

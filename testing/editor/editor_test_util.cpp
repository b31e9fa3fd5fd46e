/*
 * Builds test images, meshes, rigs and EditorInput values, and drives an Editor through
 * EditorDriver. The driver turns clicks, drags, keys, typing and timer steps into the editor's
 * event calls and calls Refresh after each one, so a subclass sees every event and every redraw
 * request. HeadlessHost stands in for a window: it keeps a canvas attached to its own pixel buffer
 * plus a second buffer for what a screen would show. It paints after every event or on demand, and
 * records the first broken invariant in `failure`. CheckPaintInvariants replays one session on
 * several hosts and compares their pixels, and RandomSession generates seeded event sequences to
 * feed such sessions.
 */
#include "testing/editor/editor_test_util.h"

#include "testing/canvas/canvas_test_util.h"

#include "mesh/mesh_builder.h"
#include "mesh/mesh_query.h"
#include "rig/rig_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

namespace zub::testing {

// ---- Images ------------------------------------------------------------------

TestImage MakeImage(int32_t width, int32_t height, const std::vector<ImageDisc>& discs, int32_t speckle,
                    uint32_t seed)
{
    // Every pixel starts at four zero bytes, fully transparent, in rows of `width` pixels.
    TestImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0)};
    // The first byte of a pixel gets the alpha. The other three get patterns from the position (x
    // * 7, y * 5 and 128 + x + y, each wrapped to a byte), so neighbouring pixels differ in
    // colour. A zero alpha zeroes all four bytes.
    auto set = [&](int32_t x, int32_t y, uint8_t alpha) {
        uint8_t* p = &image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = alpha;
        p[1] = alpha ? uint8_t(x * 7) : 0;
        p[2] = alpha ? uint8_t(y * 5) : 0;
        p[3] = alpha ? uint8_t(128 + x + y) : 0;
    };
    // Discs are applied in list order, so a later disc overwrites an earlier one. A cut disc
    // clears its pixels to transparent.
    for (const ImageDisc& d : discs)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Pixel centres are tested. For a disc at (200, 150) with radius 100, pixel (100,
                // 150) has dx = -99.5 and dy = 0.5, and 9900.5 <= 10000 puts it inside.
                const double dx = x + 0.5 - d.cx;
                const double dy = y + 0.5 - d.cy;
                if (dx * dx + dy * dy <= d.r * d.r)
                    set(x, y, d.cut ? 0 : d.alpha);
            }
    // Speckles come after the discs as single opaque pixels, and the same seed gives the same
    // positions. An empty image draws none, which also keeps the modulo below away from zero.
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < speckle && width > 0 && height > 0; ++i)
        set(int32_t(rng() % uint32_t(width)), int32_t(rng() % uint32_t(height)), 255);
    return image;
}

TestImage DiscImage() { return MakeImage(400, 300, {{200, 150, 100}}); }

TestImage IslandsImage() { return MakeImage(400, 300, {{80, 80, 50}, {300, 90, 60}, {190, 220, 55}}); }

// The cut disc of radius 60 clears the middle of the radius-120 disc, leaving an annulus.
TestImage RingImage() { return MakeImage(400, 300, {{200, 150, 120}, {200, 150, 60, 255, true}}); }

TestImage RingWithIslandImage()
{
    // The third disc refills a radius of 35 inside the hole, giving a ring with a separate island
    // in its middle.
    return MakeImage(400, 300, {{200, 150, 130}, {200, 150, 80, 255, true}, {200, 150, 35}});
}

// ---- Meshes and rigs ---------------------------------------------------------

TestMesh GridMesh(int32_t cols, int32_t rows, double cell, Vec2 origin)
{
    // Vertex r * (cols + 1) + c lies at origin + (c, r) * cell, stored as interleaved x, y floats.
    TestMesh m;
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= cols; ++c) {
            m.vertices.push_back(float(origin.x + c * cell));
            m.vertices.push_back(float(origin.y + r * cell));
        }
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            // Each cell is split along its v00-v11 diagonal. With cols = 2, the cell at r = 0, c =
            // 1 has v00 = 1, v10 = 2, v01 = 4 and v11 = 5, and yields (1, 2, 5) and (1, 5, 4).
            const int32_t v00 = r * (cols + 1) + c, v10 = v00 + 1, v01 = v00 + cols + 1, v11 = v01 + 1;
            m.triangles.insert(m.triangles.end(), {v00, v10, v11, v00, v11, v01});
        }
    return m;
}

TestMesh MeshFromRings(const RingSet& rings, int32_t target)
{
    MeshSettings settings;
    settings.targetTriangles = target;
    BuiltMesh built;
    // Only the built vertices and triangles are kept from the builder's output.
    BuildMeshFromOutlines(rings, settings, built);
    return {built.vertices, built.triangles};
}

Ring RectRing(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Ring CircleRing(Vec2 centre, double radius, int32_t sides)
{
    Ring ring;
    for (int32_t i = 0; i < sides; ++i) {
        const double a = 2.0 * std::numbers::pi * i / sides;
        ring.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return ring;
}

Rig MakeRig(const RigRecipe& recipe)
{
    Rig rig;
    rig.targetTriangles = recipe.targetTriangles;
    rig.expansion = recipe.expansion;
    rig.outlineDetail = recipe.outlineDetail;
    // A recipe mesh with triangles wins. Rings produce a mesh only when no triangles were given,
    // and with neither the rig gets the empty recipe mesh.
    const TestMesh mesh = recipe.mesh.triangles.empty() && !recipe.rings.empty()
                              ? MeshFromRings(recipe.rings, recipe.targetTriangles)
                              : recipe.mesh;
    rig.vertices = mesh.vertices;
    rig.triangles = mesh.triangles;
    // The rings are stored as the rig's outlines even when the mesh came from the recipe, each
    // flattened to x, y float pairs.
    for (const Ring& ring : recipe.rings) {
        std::vector<float> r;
        for (const Vec2& p : ring) {
            r.push_back(float(p.x));
            r.push_back(float(p.y));
        }
        rig.outlineRings.push_back(std::move(r));
    }
    for (const std::vector<Vec2>& chain : recipe.chains) {
        // A chain records the index of its first pin and its pin count, so each chain owns a
        // consecutive run of pins appended in order.
        rig.chains.push_back({int32_t(rig.pins.size()), int32_t(chain.size())});
        for (const Vec2& p : chain) {
            // b is seeded with (1, 0, 0) before the lookup. The triangle the lookup returns is
            // stored with the point and the three weights.
            float b[3] = {1.0f, 0.0f, 0.0f};
            const int32_t t = LocatePointInMesh(rig.vertices, rig.triangles, p.x, p.y, b);
            rig.pins.push_back({float(p.x), float(p.y), t, b[0], b[1], b[2]});
        }
    }
    rig.weights = recipe.weights;
    rig.joints = recipe.joints;
    return rig;
}

// ---- Editor input ------------------------------------------------------------

EditorInput MakeInput(const TestImage& image, const Rig& rig, const Dynamics& dynamics, int32_t presetIndex)
{
    // The layer is given the image's size at pixel scale 1.
    EditorInput input;
    input.imageWidth = image.width;
    input.imageHeight = image.height;
    input.imagePixels = image.pixels;
    input.pixelScale = 1.0;
    input.rig = rig;
    input.layerWidth = image.width;
    input.layerHeight = image.height;
    input.dynamics = dynamics;
    input.presetIndex = presetIndex;
    input.layerName = "Test Layer";
    return input;
}

EditorInput GridInput(int32_t cells, const std::vector<std::vector<Vec2>>& chains,
                      const std::vector<ChainJoint>& joints)
{
    RigRecipe recipe;
    // A cells by cells grid of 25-unit cells from the origin; cells = 8 spans 200 by 200. The
    // image is empty, so the input carries only the rig.
    recipe.mesh = GridMesh(cells, cells, 25.0);
    recipe.chains = chains;
    recipe.joints = joints;
    return MakeInput(TestImage{}, MakeRig(recipe));
}

// ---- Driver ------------------------------------------------------------------

EditorDriver::EditorDriver(const EditorInput& input, double uiScale) : editor(input)
{
    // This first Refresh takes whatever redraw construction and view sizing requested. After it,
    // `redraws` counts only requests raised by the events a test sends.
    editor.SetViewSize(kViewWidth, kViewHeight, uiScale);
    Refresh();
}

void EditorDriver::Refresh()
{
    // TakeRedraw both reports and clears the pending request, so each request is counted once.
    // Refreshed is called after every event, whether or not a redraw is pending.
    const bool redraw = editor.TakeRedraw();
    if (redraw)
        ++redraws;
    Refreshed(redraw);
}

void EditorDriver::Press(Vec2 at, int32_t button, KeyModifiers mods, int32_t clicks)
{
    editor.OnMouseDown(at.x, at.y, button, mods, clicks);
    Refresh();
}

void EditorDriver::Move(Vec2 to, KeyModifiers mods)
{
    editor.OnMouseMove(to.x, to.y, mods);
    Refresh();
}

void EditorDriver::Release(Vec2 at, int32_t button, KeyModifiers mods)
{
    editor.OnMouseUp(at.x, at.y, button, mods);
    Refresh();
}

void EditorDriver::Click(Vec2 at, int32_t button, KeyModifiers mods)
{
    // The pointer is moved to the press point first, as a real mouse would be, and the press
    // carries a click count of 1.
    Move(at, mods);
    Press(at, button, mods, 1);
    Release(at, button, mods);
}

void EditorDriver::DoubleClick(Vec2 at, KeyModifiers mods)
{
    // A double click is a whole single click followed by a second press with click count 2 and its
    // release.
    Click(at, kButtonLeft, mods);
    Press(at, kButtonLeft, mods, 2);
    Release(at, kButtonLeft, mods);
}

void EditorDriver::Drag(Vec2 from, Vec2 to, int32_t steps, int32_t button, KeyModifiers mods)
{
    Move(from, mods);
    Press(from, button, mods, 1);
    // The moves are evenly spaced and the last lands exactly on `to`. With steps = 4 from (0, 0)
    // to (40, 0), the pointer visits x = 10, 20, 30 and 40. With steps <= 0 the loop sends no
    // move, and the release comes at `to`.
    for (int32_t i = 1; i <= steps; ++i)
        Move(from + (to - from) * (double(i) / steps), mods);
    Release(to, button, mods);
}

void EditorDriver::Wheel(Vec2 at, double notches, KeyModifiers mods)
{
    editor.OnWheel(at.x, at.y, notches, mods);
    Refresh();
}

void EditorDriver::Leave()
{
    editor.OnMouseLeave();
    Refresh();
}

void EditorDriver::LoseCapture()
{
    editor.OnCaptureLost();
    Refresh();
}

Vec2 EditorDriver::Window(Vec2 layer) const
{
    // Uses the editor's current zoom and pan, so the result changes after any zoom or pan. With
    // zoom 2 and pan (10, 5), layer (3, 4) maps to window (16, 13).
    return {layer.x * editor.zoom + editor.panX, layer.y * editor.zoom + editor.panY};
}

void EditorDriver::ClickLayer(Vec2 layer, int32_t button, KeyModifiers mods)
{
    Click(Window(layer), button, mods);
}

void EditorDriver::DragLayer(Vec2 from, Vec2 to, int32_t steps, int32_t button, KeyModifiers mods)
{
    Drag(Window(from), Window(to), steps, button, mods);
}

void EditorDriver::KeyDown(int32_t code, KeyModifiers mods)
{
    // A modifier change is sent first, and only when it differs from the editor's tracked
    // modifiers, so the key event arrives with the modifiers already known.
    if (!(mods == editor.modifiers))
        editor.OnModifierKeys(mods);
    editor.OnKey(code, mods, true);
    Refresh();
}

void EditorDriver::KeyUp(int32_t code, KeyModifiers mods)
{
    editor.OnKey(code, mods, false);
    Refresh();
}

void EditorDriver::Key(int32_t code, KeyModifiers mods)
{
    KeyDown(code, mods);
    KeyUp(code, mods);
}

void EditorDriver::Type(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        // UTF-8 to one code point, then to UTF-16 units.
        const uint8_t b = uint8_t(text[i]);
        // The lead byte sets how many continuation bytes follow: none below 0x80, one below 0xE0,
        // two below 0xF0, otherwise three. Bytes from 0x80 to 0xDF all count as two-byte leads.
        const int32_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07
        // for four.
        uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        // Reading stops at the end of the text, so a cut-off sequence yields a code point with
        // fewer bits.
        for (int32_t k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
            cp = cp << 6 | (uint8_t(text[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        // Code points above the BMP become a surrogate pair. For U+1F600, cp becomes 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            editor.TypeIntoField(char16_t(0xD800 + (cp >> 10)));
            editor.TypeIntoField(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            editor.TypeIntoField(char16_t(cp));
        }
        // Refresh runs once per code point, so both halves of a pair are typed before the refresh.
        Refresh();
    }
}

// A linear search of the laid-out buttons. The pointer points into editor.buttons and stays usable
// only while that vector is unchanged.
const EditorButton* EditorDriver::Control(int32_t id) const
{
    for (const EditorButton& b : editor.buttons)
        if (b.id == id)
            return &b;
    return nullptr;
}

bool EditorDriver::ClickControl(int32_t id)
{
    const EditorButton* b = Control(id);
    if (!b)
        return false;
    const UiRect r = b->rect;
    // Clicks the centre of the control's rectangle in window coordinates.
    Click({r.x + r.width * 0.5, r.y + r.height * 0.5});
    return true;
}

void EditorDriver::Advance(double seconds, double step)
{
    // Runs whole ticks, and the 1e-12 slack keeps rounding from adding an extra one. With seconds
    // = 0.1 and step = 0.05 there are two ticks. With seconds = 0.12 there are three, covering
    // 0.15 s.
    for (double t = 0.0; t + 1e-12 < seconds; t += step) {
        editor.OnTimer(step);
        Refresh();
    }
}

// The rig the editor would produce now, encoded with EncodeRig, so tests can compare bytes.
std::vector<uint8_t> EditorDriver::Bytes() const { return EncodeRig(editor.BuildRig()); }

// ---- Headless window host ------------------------------------------------------

namespace {

// A rectangle is empty when its width or height is zero or negative.
bool EmptyRect(const IRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// A bounding union. An empty side adds nothing, so an empty invalid region does not stretch the
// union out to its own coordinates.
IRect Join(const IRect& a, const IRect& b)
{
    if (EmptyRect(a))
        return b;
    if (EmptyRect(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

HeadlessHost::HeadlessHost(const EditorInput& input, bool paintEvery, double uiScale, int32_t width, int32_t height)
    : EditorDriver(input, uiScale), paintEveryEvent(paintEvery)
{
    // When the window opens at a size other than the driver's default, clearing viewInitialised
    // lets SetViewSize fit the view to the new size. The resulting redraw is taken here because
    // NewWindowPixels marks the whole window invalid anyway.
    if (width != kViewWidth || height != kViewHeight) {
        // A window opened at this size: the view is fitted to it.
        editor.viewInitialised = false;
        editor.SetViewSize(width, height, uiScale);
        editor.TakeRedraw();
    }
    NewWindowPixels(width, height);
    if (paintEveryEvent)
        PaintNow();
}

void HeadlessHost::NewWindowPixels(int32_t width, int32_t height)
{
    // The window canvas draws straight into `dib`. `screen` starts as zeros like `dib`, so the two
    // agree before the first paint.
    dib.assign(size_t(width) * size_t(height), 0);
    window.Attach(dib.data(), width, height);
    screen.assign(dib.size(), 0);
    invalid = {0, 0, width, height};  // a new window is shown whole
}

void HeadlessHost::ResizeWindow(int32_t width, int32_t height)
{
    // The new buffers drop earlier pixels and make the whole window invalid. The editor's redraw
    // request after the resize is merged in through Refreshed.
    NewWindowPixels(width, height);
    editor.SetViewSize(width, height, editor.uiScale);
    Refreshed(editor.TakeRedraw());
}

void HeadlessHost::Refreshed(bool redraw)
{
    // `events` counts every refresh, redraw or not, and numbers the events in failure messages.
    ++events;
    if (redraw)
        invalid = Join(invalid, editor.InvalidRect());
    if (paintEveryEvent)
        PaintNow();
    // Only the first failure is kept. The bounds check draws the overlay again on a separate
    // canvas after each event.
    if (checkBounds && failure.empty()) {
        const std::string outside = OverlayOutsideBounds(editor);
        if (!outside.empty())
            failure = "(d) after event " + std::to_string(events) + ": " + outside;
    }
}

void HeadlessHost::PaintNow()
{
    // The invalid rectangle is clipped to the client area and then cleared, even when nothing gets
    // painted.
    const IRect client{0, 0, window.width, window.height};
    const IRect r{std::max(invalid.left, 0), std::max(invalid.top, 0), std::min(invalid.right, client.right),
                  std::min(invalid.bottom, client.bottom)};
    invalid = {};
    if (EmptyRect(r))
        return;
    // The pending redraw is taken because this paint services it.
    editor.TakeRedraw();
    editor.Paint(window);
    ++paints;
    if (window.pixels != dib.data())
        return;  // the editor resized the canvas away from the DIB: nothing reaches the screen
    // Only the invalid rectangle reaches `screen`, as in a real window. If the editor changed
    // pixels outside the rectangles it reported, screen and canvas disagree, and failure (b) is
    // recorded with both images dumped.
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::copy(dib.begin() + (int64_t(y) * window.width + r.left), dib.begin() + (int64_t(y) * window.width + r.right),
                  screen.begin() + (int64_t(y) * window.width + r.left));
    if (failure.empty() && screen != dib) {
        failure = "(b) after event " + std::to_string(events) + " the screen differs from the canvas";
        Canvas shown;
        shown.Attach(screen.data(), window.width, window.height);
        DumpCanvasPng(window, "invariant_canvas");
        DumpCanvasPng(shown, "invariant_screen");
    }
}

void HeadlessHost::PaintFresh()
{
    // Fresh zeroed buffers make the whole window invalid, so this is one full paint from scratch.
    NewWindowPixels(window.width, window.height);
    PaintNow();
}

std::string OverlayOutsideBounds(Editor& e)
{
    // Drawing and bounds use the same pose flag, so both describe the same overlay.
    const bool poseShown = e.live && e.liveRuntime && e.livePoseValid;
    Canvas c;
    c.Resize(e.clientWidth, e.clientHeight);
    // Cleared to transparent, so any non-zero pixel is overlay ink. Each such pixel must fall
    // inside OverlayBounds, whose right and bottom edges are exclusive. The first offending pixel
    // in row order is reported, and an empty string means none was found.
    c.Clear(0);
    e.DrawOverlay(c, poseShown);
    const IRect b = e.OverlayBounds(poseShown);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            if (c.pixels[size_t(y) * size_t(c.width) + size_t(x)] != 0 &&
                (x < b.left || x >= b.right || y < b.top || y >= b.bottom)) {
                DumpCanvasPng(c, "invariant_overlay");
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside (" +
                       std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.right) + ", " +
                       std::to_string(b.bottom) + ")";
            }
    return {};
}

bool SamePixels(const Canvas& a, const Canvas& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    const size_t n = size_t(a.width) * size_t(a.height);
    // Checking n == 0 first keeps std::equal away from the pixel pointers of empty canvases.
    return n == 0 || std::equal(a.pixels, a.pixels + n, b.pixels);
}

int32_t Distance(uint32_t a, uint32_t b)
{
    int32_t d = 0;
    // The largest difference over the four bytes. 0xFF102030 against 0xFE102840 gives byte
    // differences of 16, 8, 0 and 1, so 16.
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)));
    return d;
}

uint32_t Blended(std::initializer_list<uint32_t> colours)
{
    Canvas c;
    c.Resize(1, 1);
    c.Clear(0);
    // Each colour is blended at full coverage in list order onto a transparent pixel, giving the
    // composite the canvas itself produces.
    for (const uint32_t colour : colours)
        c.BlendPixel(0, 0, colour, 1.0);
    return c.pixels[0];
}

Canvas PaintAll(Editor& editor)
{
    Canvas c;
    // Clearing paintCacheValid forces a full paint instead of a reuse of cached pixels.
    editor.paintCacheValid = false;
    editor.Paint(c);
    return c;
}

std::string CheckPaintInvariants(const EditorInput& input, const EditorSession& session, const std::string& name,
                                 double uiScale, int32_t width, int32_t height, bool screenOnly)
{
    std::string result;
    // Messages are joined with "; ". The two images are dumped as <name>_a and <name>_b, so a
    // later failure overwrites an earlier one's images.
    auto fail = [&](const std::string& what, const Canvas& x, const Canvas& y) {
        if (!result.empty())
            result += "; ";
        result += what;
        DumpCanvasPng(x, name + "_a");
        DumpCanvasPng(y, name + "_b");
    };

    // Host a paints after every event with bounds checks at 16 processors. Host b paints once,
    // fresh, at 16. Host c paints after every event at 1 processor. The count is set back to 0
    // before each return.
    SetLogicalProcessorCountForTests(16);
    HeadlessHost a(input, true, uiScale, width, height);
    a.checkBounds = !screenOnly;
    session(a);
    // Paints any region still invalid after the last event.
    a.PaintNow();
    if (!a.failure.empty())
        fail(a.failure, a.window, a.window);

    HeadlessHost b(input, false, uiScale, width, height);
    session(b);
    b.PaintFresh();
    if (!SamePixels(a.window, b.window))
        fail("(a) painting after every event differs from one fresh paint", a.window, b.window);
    // screenOnly skips the overlay bounds check in host a and the processor comparison.
    if (screenOnly) {
        SetLogicalProcessorCountForTests(0);
        return result;
    }

    SetLogicalProcessorCountForTests(1);
    HeadlessHost c(input, true, uiScale, width, height);
    session(c);
    c.PaintNow();
    SetLogicalProcessorCountForTests(0);
    if (!SamePixels(a.window, c.window))
        fail("(c) one and sixteen processors differ", a.window, c.window);
    return result;
}

// ---- Random sessions ---------------------------------------------------------

namespace {

// Portable draws from one generator, so a seed means the same session on
// every standard library.
struct SessionRandom {
    std::mt19937 rng;

    // Divides by 2^32, so results lie in [0, 1). Below returns 0 for n <= 0 instead of dividing by
    // zero.
    double Unit() { return double(rng()) / 4294967296.0; }
    double Between(double a, double b) { return a + (b - a) * Unit(); }
    int32_t Below(int32_t n) { return n <= 0 ? 0 : int32_t(rng() % uint32_t(n)); }
    bool Chance(double p) { return Unit() < p; }
};

// Coordinates are rounded to whole numbers. An empty `what` is used to append a second point to a
// description.
std::string Describe(const char* what, Vec2 at, int32_t button = kButtonLeft, KeyModifiers mods = {})
{
    std::string text = std::string(what) + " (" + std::to_string(int64_t(std::lround(at.x))) + ", " +
                       std::to_string(int64_t(std::lround(at.y))) + ") button " + std::to_string(button);
    if (mods.ctrl)
        text += " ctrl";
    if (mods.shift)
        text += " shift";
    return text;
}

// A window point worth pressing: near a pin or an outline point now and
// then, else anywhere over the mesh (or the layer), sometimes anywhere.
Vec2 SessionPoint(const Editor& e, SessionRandom& r)
{
    // 7 pixels scaled by uiScale; at uiScale 2 the jitter is up to 14 either way.
    const double jitter = 7.0 * e.uiScale;
    // The choices are tried in order: 30% near a pin when chains exist, then 40% near an outline
    // point while editing the mesh, then 8% anywhere in the client area. Otherwise the point falls
    // inside the padded bounds of the mesh points.
    if (!e.chains.empty() && r.Chance(0.3)) {
        const EditorChain& chain = e.chains[size_t(r.Below(int32_t(e.chains.size())))];
        if (!chain.pins.empty()) {
            const Vec2 p = e.LayerToScreen(chain.pins[size_t(r.Below(int32_t(chain.pins.size())))]);
            return {p.x + r.Between(-jitter, jitter), p.y + r.Between(-jitter, jitter)};
        }
    }
    if (e.editMesh && !e.outlines.empty() && r.Chance(0.4)) {
        const Ring& ring = e.outlines[size_t(r.Below(int32_t(e.outlines.size())))];
        if (!ring.empty()) {
            const Vec2 p = e.LayerToScreen(ring[size_t(r.Below(int32_t(ring.size())))]);
            return {p.x + r.Between(-jitter, jitter), p.y + r.Between(-jitter, jitter)};
        }
    }
    if (r.Chance(0.08))
        return {r.Between(0, e.clientWidth), r.Between(0, e.clientHeight)};
    // Without at least one x, y pair in `points`, the box is the layer, at least 1 by 1.
    double x0 = 0, y0 = 0, x1 = std::max(1, e.input.layerWidth), y1 = std::max(1, e.input.layerHeight);
    if (e.points.size() >= 2) {
        x0 = x1 = e.points[0];
        y0 = y1 = e.points[1];
        for (size_t i = 0; i + 1 < e.points.size(); i += 2) {
            x0 = std::min<double>(x0, e.points[i]);
            x1 = std::max<double>(x1, e.points[i]);
            y0 = std::min<double>(y0, e.points[i + 1]);
            y1 = std::max<double>(y1, e.points[i + 1]);
        }
    }
    // Pads the box by 10% on each side, so 0..200 becomes -20..220.
    const double mx = 0.1 * (x1 - x0), my = 0.1 * (y1 - y0);
    return e.LayerToScreen({r.Between(x0 - mx, x1 + mx), r.Between(y0 - my, y1 + my)});
}

KeyModifiers SessionModifiers(SessionRandom& r)
{
    // The first two flags, which the key table uses for ctrl and shift, are set 10% and 15% of the
    // time. The third is never set.
    return {r.Chance(0.1), r.Chance(0.15), false};
}

int32_t SessionButton(SessionRandom& r)
{
    const double u = r.Unit();
    // The left button 78% of the time, the right 16% and the middle 6%.
    return u < 0.78 ? kButtonLeft : u < 0.94 ? kButtonRight : kButtonMiddle;
}

struct SessionKey {
    int32_t code;
    KeyModifiers mods;
    int32_t weight;
};

constexpr KeyModifiers kSessionCtrl{true, false, false};
constexpr KeyModifiers kSessionShift{false, true, false};
constexpr KeyModifiers kSessionCtrlShift{true, true, false};

// The weights total 78, so ctrl+Z with weight 10 is picked about one time in eight. The total is
// summed at run time, so adding a row needs no other change.
const SessionKey kSessionKeys[] = {
    {kKeyEsc, {}, 8},          {kKeyEnter, {}, 4},          {kKeyZ, kSessionCtrl, 10},
    {kKeyZ, kSessionCtrlShift, 4}, {kKeyY, kSessionCtrl, 3},  {kKeyDelete, {}, 4},
    {kKeyBackspace, {}, 3},    {kKeyN, {}, 4},              {kKeyE, {}, 4},
    {kKeyW, {}, 3},            {kKeyF, {}, 2},              {kKeyM, {}, 2},
    {kKeyT, {}, 2},            {kKeyR, {}, 2},              {kKey0, kSessionCtrl, 1},
    {kKey1, kSessionCtrl, 1},  {kKeyPlus, {}, 2},           {kKeyMinus, {}, 2},
    {kKeyLeft, {}, 2},         {kKeyRight, kSessionShift, 2}, {kKeyUp, {}, 2},
    {kKeyDown, kSessionShift, 2}, {kKeyBracketLeft, {}, 2}, {kKeyBracketRight, {}, 2},
    {kKeyTab, {}, 2},          {kKeyTab, kSessionShift, 1}, {kKeyHome, {}, 1},
    {kKeyEnd, {}, 1},
};

} // namespace

int32_t RandomSession(EditorDriver& d, uint32_t seed, int32_t events,
                      const std::function<void(const SessionEvent&)>& afterEach)
{
    // Given the same editor responses, the seed fixes the whole session.
    SessionRandom r{std::mt19937(seed)};
    Editor& e = d.editor;
    // Only standalone press events add to `held`. Each entry is released by a later release event
    // or after the loop.
    std::vector<int32_t> held;  // buttons pressed and not yet released
    int32_t keyWeights = 0;
    for (const SessionKey& k : kSessionKeys)
        keyWeights += k.weight;

    int32_t index = 0;
    // Stops early once the editor closes. The count of events sent is returned.
    for (; index < events && e.closeResult == kStillOpen; ++index) {
        std::string what;
        const double u = r.Unit();
        // The branches take about 18% clicks, 14% drags, 8% press or release, 8% moves and 12%
        // control clicks. When no buttons are laid out, that last slice falls through to the
        // slider branch.
        if (u < 0.18) {
            const Vec2 at = SessionPoint(e, r);
            const int32_t button = SessionButton(r);
            const KeyModifiers mods = SessionModifiers(r);
            // 8% of left clicks become double clicks.
            if (button == kButtonLeft && r.Chance(0.08)) {
                d.DoubleClick(at, mods);
                what = Describe("double click", at, button, mods);
            } else {
                d.Click(at, button, mods);
                what = Describe("click", at, button, mods);
            }
        } else if (u < 0.32) {
            const Vec2 from = SessionPoint(e, r);
            const double reach = 60.0 * e.uiScale;
            const Vec2 to{from.x + r.Between(-reach, reach), from.y + r.Between(-reach, reach)};
            const int32_t button = SessionButton(r);
            const KeyModifiers mods = SessionModifiers(r);
            const int32_t steps = 1 + r.Below(8);
            what = Describe("drag", from, button, mods) + " to " + Describe("", to);
            if (r.Chance(0.85)) {
                d.Drag(from, to, steps, button, mods);
            } else {
                // Another button pressed midway, released before or after the first.
                const int32_t other = (button + 1 + r.Below(2)) % 3;
                const Vec2 mid = from + (to - from) * 0.5;
                const bool otherFirst = r.Chance(0.5);
                d.Move(from, mods);
                d.Press(from, button, mods);
                d.Move(mid, mods);
                d.Press(mid, other, mods);
                d.Move(to, mods);
                // Which button is released first depends on otherFirst. The second release comes
                // back at the midpoint.
                d.Release(to, otherFirst ? other : button, mods);
                d.Move(mid, mods);
                d.Release(mid, otherFirst ? button : other, mods);
                what += " with button " + std::to_string(other) + " midway";
            }
        } else if (u < 0.40) {
            const Vec2 at = SessionPoint(e, r);
            // A press comes when nothing is held, or 30% of the time otherwise. Otherwise a random
            // held button is released at the new point.
            if (held.empty() || r.Chance(0.3)) {
                const int32_t button = SessionButton(r);
                d.Move(at);
                d.Press(at, button, SessionModifiers(r));
                held.push_back(button);
                what = Describe("press", at, button);
            } else {
                const int32_t button = held[size_t(r.Below(int32_t(held.size())))];
                // Only the first matching entry is erased, since the same button can be held
                // twice.
                held.erase(std::find(held.begin(), held.end(), button));
                d.Release(at, button);
                what = Describe("release", at, button);
            }
        } else if (u < 0.48) {
            const Vec2 at = SessionPoint(e, r);
            d.Move(at, SessionModifiers(r));
            what = Describe("move", at);
        } else if (u < 0.60 && !e.buttons.empty()) {
            // A laid-out control; closing ones are mostly passed over.
            const EditorButton* b = &e.buttons[size_t(r.Below(int32_t(e.buttons.size())))];
            // Up to four redraws, each 90% likely, while the pick is OK, Cancel or Discard, so
            // closing controls are still clicked now and then.
            for (int32_t tries = 0; tries < 4 && (b->id == kCmdOk || b->id == kCmdCancel || b->id == kCmdDiscard) &&
                                    r.Chance(0.9);
                 ++tries)
                b = &e.buttons[size_t(r.Below(int32_t(e.buttons.size())))];
            // The click lands in the inner 80% of the control's rectangle.
            const Vec2 at{b->rect.x + r.Between(0.1, 0.9) * b->rect.width,
                          b->rect.y + r.Between(0.1, 0.9) * b->rect.height};
            what = "control " + std::to_string(b->id) + Describe("", at);
            d.Click(at);
        } else if (u < 0.66) {
            // A value row or tool slider: drag its knob, or open its field and type.
            const bool physics = r.Chance(0.6);
            // A physics row 60% of the time, one of three tool sliders otherwise.
            const UiRect row = physics ? e.physicsRowRects[size_t(r.Below(kDynamicsParamCount))]
                                       : e.toolSliderRects[size_t(r.Below(3))];
            const Vec2 from{row.x + r.Between(0, 1) * row.width, row.y + r.Between(0.5, 0.95) * row.height};
            if (r.Chance(0.75)) {
                // The end point may lie up to 10% of the row width beyond either end, on the same
                // height as the start.
                const Vec2 to{row.x + r.Between(-0.1, 1.1) * row.width, from.y};
                d.Drag(from, to, 1 + r.Below(6));
                what = Describe("slider drag", from) + " to " + Describe("", to);
            } else {
                // Clicks 5 to 50 scaled pixels left of the row's right end, 6 scaled pixels below
                // its top.
                const Vec2 at{row.x + row.width - r.Between(5, 50) * e.uiScale, row.y + 6.0 * e.uiScale};
                d.Click(at);
                // The texts include a comma decimal, a malformed number, an empty string and a
                // large value.
                static const char* const kTexts[] = {"12", "0,5", "-3", "1.2.3", "450", "", "99999", "7"};
                const char* text = kTexts[r.Below(8)];
                d.Type(text);
                // Only a field takes Enter here: elsewhere it would be OK.
                const int32_t end = r.Below(10);
                // A non-zero typedControl means a field is open. It gets Enter 70% of the time,
                // Tab 20% and Esc 10%.
                if (e.typedControl != 0)
                    d.Key(end < 7 ? kKeyEnter : end < 9 ? kKeyTab : kKeyEsc);
                what = Describe("type", at) + " \"" + text + "\"";
            }
        } else if (u < 0.80) {
            // Enter and Esc close an idle editor: mostly drawn again then.
            const bool idle = e.chainMode == kChainToolNone && !e.editMesh && !e.paintWeights &&
                              e.typedControl == 0 && !e.discardOpen;
            const SessionKey* key = &kSessionKeys[0];
            for (int32_t tries = 0; tries < 4; ++tries) {
                // A weighted pick. With pick = 10, Esc (weight 8) is skipped, leaving 2, which is
                // below Enter's 4, so Enter is chosen.
                int32_t pick = r.Below(keyWeights);
                for (const SessionKey& k : kSessionKeys) {
                    if (pick < k.weight) {
                        key = &k;
                        break;
                    }
                    pick -= k.weight;
                }
                // When idle, an Enter or Esc pick is drawn again 85% of the time. After four tries
                // the last pick stands.
                if (!(idle && (key->code == kKeyEnter || key->code == kKeyEsc) && r.Chance(0.85)))
                    break;
            }
            d.Key(key->code, key->mods);
            what = "key " + std::to_string(key->code) + (key->mods.ctrl ? " ctrl" : "") + (key->mods.shift ? " shift" : "");
        } else if (u < 0.84) {
            // Space held for a pan with the left button.
            const Vec2 from = SessionPoint(e, r);
            // Space goes down before the left-button drag of three steps and comes up after it.
            d.KeyDown(kKeySpace);
            d.Drag(from, {from.x + r.Between(-40, 40), from.y + r.Between(-40, 40)}, 3);
            d.KeyUp(kKeySpace);
            what = Describe("space pan", from);
        } else if (u < 0.90) {
            const UiRect areas[] = {e.viewRect, e.hierarchyRect, e.leftPanelRect};
            const UiRect area = areas[r.Below(3)];
            const Vec2 at{area.x + r.Between(0, 1) * area.width, area.y + r.Between(0, 1) * area.height};
            // A whole number of notches from -3 to 3, zero included.
            const double notches = double(r.Below(7) - 3);
            d.Wheel(at, notches);
            what = Describe("wheel", at) + " " + std::to_string(int32_t(notches));
        } else if (u < 0.97) {
            // Between 0.05 and 0.6 seconds, advanced with the driver's default step.
            const double seconds = r.Between(0.05, 0.6);
            d.Advance(seconds);
            what = "advance " + std::to_string(seconds);
        } else if (u < 0.985) {
            d.Leave();
            what = "leave";
        } else {
            d.LoseCapture();
            what = "capture lost";
        }
        // The callback gets the event's index and description after the editor has handled the
        // event.
        if (afterEach)
            afterEach({index, what});
    }
    // Buttons still held are released at the current pointer unless the editor closed. These
    // releases are neither counted nor reported to afterEach.
    for (int32_t button : held)
        if (e.closeResult == kStillOpen)
            d.Release(e.pointer, button);
    return index;
}

} // namespace zub::testing

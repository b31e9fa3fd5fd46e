// The rig editor's window for real: run under Wine on an X display by
// editor_window_wine_test.sh, which serves this program's requests for
// screenshots and real pointer clicks (editor_window_test_util.h). Each
// test opens RunRigEditor on the main thread over a visible owner and a
// second visible window while a driver thread watches and posts input.
#include "editor/editor_window.h"
#include "editor/window_policy.h"
#include "rig/rig_format.h"
#include "testing/editor/editor_test_util.h"
#include "testing/editor/editor_window_test_util.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace zub {
namespace {

using namespace zub::testing;

constexpr const wchar_t* kEditorClass = kEditorWindowClass;
constexpr UINT kThrowMessage = WM_APP + 7;

// Timer messages that reached an editor window, counted by the message hook.
std::atomic<int32_t> gTicks{0};

// The outputs a caller passes in, with values the editor would never give.
struct Outputs {
    Rig rig;
    std::vector<int32_t> map{42, 43};
    int32_t preset = 77;
    Dynamics dynamics;

    Outputs()
    {
        rig.targetTriangles = 1234;
        rig.vertices = {1.0f, 2.0f};
        dynamics.inertia = -5.0;
    }
    bool Untouched() const
    {
        Outputs fresh;
        return EncodeRig(rig) == EncodeRig(fresh.rig) && map == fresh.map && preset == fresh.preset &&
               dynamics.inertia == fresh.dynamics.inertia;
    }
};

// One editor session: an owner and a second window, RunRigEditor on this
// thread, `drive` on a driver thread with the editor window.
struct Session {
    HWND owner = nullptr;
    HWND second = nullptr;
    bool result = false;
    bool threw = false;
    bool ownerDisabledWhileOpen = false;
    bool secondDisabledWhileOpen = false;
    Outputs out;

    void Run(const EditorInput& input, const std::function<void(HWND)>& drive)
    {
        owner = PlainWindow(L"Owner", 10, 10);
        second = PlainWindow(L"Second", 240, 10);
        ASSERT_TRUE(owner && second);
        std::thread driver([&] {
            HWND h = WaitForEditor();
            if (!h)
                return;
            ownerDisabledWhileOpen = !IsWindowEnabled(owner);
            secondDisabledWhileOpen = !IsWindowEnabled(second);
            drive(h);
        });
        try {
            result = RunRigEditor(owner, input, out.rig, &out.map, &out.preset, &out.dynamics);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        driver.join();
    }
    void ExpectClosed() const
    {
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(IsWindowEnabled(second));
        EXPECT_EQ(FindWindowW(kEditorClass, nullptr), nullptr);
    }
    ~Session()
    {
        if (owner)
            DestroyWindow(owner);
        if (second)
            DestroyWindow(second);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT)
                DispatchMessageW(&msg);
    }
};

EditorInput DiscOnGrid()
{
    RigRecipe recipe;
    recipe.mesh = GridMesh(16, 12, 25.0);
    return MakeInput(DiscImage(), MakeRig(recipe));
}

EditorInput DiscWithChain()
{
    RigRecipe recipe;
    recipe.mesh = GridMesh(16, 12, 25.0);
    recipe.chains = {{{150, 150}, {200, 150}, {250, 150}}, {{100, 100}}};
    return MakeInput(DiscImage(), MakeRig(recipe));
}


// ---- Tests -------------------------------------------------------------------

// Opening: modality, placement on the owner's work area, and the pixels on
// the X screen equal to a second editor's paint of the same input and size.
TEST(EditorWindowWine, OpensModalPlacedAndShowsTheEditorsPaint)
{
    ASSERT_TRUE(ScreenRequest("move 0 0"));
    Session s;
    RECT windowRect{};
    ClientOnScreen client;
    Screenshot shot;
    bool shotTaken = false;
    WindowPlacement expected;
    const EditorInput input = DiscOnGrid();
    s.Run(input, [&](HWND h) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(s.owner, MONITOR_DEFAULTTONEAREST), &info);
        expected = PlaceEditorWindow({info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom},
                                     96.0 * ScreenScale());
        GetWindowRect(h, &windowRect);
        client = ClientArea(h);
        shotTaken = TakeScreenshot("opened", shot);
        PostKey(h, VK_ESCAPE);
    });
    EXPECT_TRUE(s.ownerDisabledWhileOpen);
    EXPECT_TRUE(s.secondDisabledWhileOpen);
    EXPECT_FALSE(s.result);
    EXPECT_TRUE(s.out.Untouched());
    s.ExpectClosed();
    EXPECT_EQ((WindowPlacement{windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                               windowRect.bottom - windowRect.top}),
              expected);

    ASSERT_TRUE(shotTaken);
    ASSERT_GT(client.width, 0);
    ASSERT_LE(client.origin.x + client.width, shot.width);
    ASSERT_LE(client.origin.y + client.height, shot.height);

    Editor reference(input);
    reference.SetViewSize(client.width, client.height, ScreenScale());
    reference.TakeRedraw();
    Canvas painted;
    reference.Paint(painted);
    ASSERT_EQ(painted.width, client.width);
    int64_t differ = 0;
    for (int32_t y = 0; y < client.height; ++y)
        for (int32_t x = 0; x < client.width; ++x)
            if ((painted.pixels[size_t(y) * size_t(painted.width) + size_t(x)] & 0xFFFFFF) !=
                shot.At(client.origin.x + x, client.origin.y + y))
                ++differ;
    EXPECT_EQ(differ, 0) << "pixels of the client area that differ from the reference paint";

    // Probes: a checker cell of the view's margin, left of the layer.
    const UiRect& v = reference.viewRect;
    const uint32_t margin = shot.At(client.origin.x + int32_t(v.x) + 3, client.origin.y + int32_t(v.y + v.height) - 3);
    EXPECT_TRUE(margin == 0x363639 || margin == 0x2f2f32) << std::hex << margin;
}

TEST(EditorWindowWine, EnterReturnsTheRigOfTheEditorsState)
{
    Session s;
    const EditorInput input = DiscWithChain();
    s.Run(input, [](HWND h) { PostKey(h, VK_RETURN); });
    EXPECT_TRUE(s.result);
    s.ExpectClosed();
    const Editor reference(input);
    EXPECT_EQ(EncodeRig(s.out.rig), EncodeRig(reference.BuildRig()));
    EXPECT_EQ(s.out.map, reference.ChainSourceIndices());
    EXPECT_EQ(s.out.preset, input.presetIndex);
}

// An edit makes WM_CLOSE open the discard box instead of closing; its
// Enter (Discard) then closes without output.
TEST(EditorWindowWine, CloseWithChangesAsksThenDiscards)
{
    Session s;
    bool openAfterClose = false;
    s.Run(DiscWithChain(), [&](HWND h) {
        PostKey(h, VK_TAB);       // nothing typed: no change yet
        PostKey(h, 'N');          // Create Chain
        Settle(h);
        RECT rc{};
        GetClientRect(h, &rc);
        const LPARAM at = MAKELPARAM((rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2);
        PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(h, WM_LBUTTONUP, 0, at);
        PostKey(h, VK_RETURN);    // close the new chain
        PostMessageW(h, WM_CLOSE, 0, 0);
        Settle(h);
        Sleep(100);
        openAfterClose = IsWindow(h) && IsWindowVisible(h);
        PostKey(h, VK_RETURN);
    });
    EXPECT_TRUE(openAfterClose);
    EXPECT_FALSE(s.result);
    EXPECT_TRUE(s.out.Untouched());
    s.ExpectClosed();
}

// A stroke cut short by the system (the mode cancelled, or the capture
// taken by another window) is committed: Esc then only leaves Paint
// Weights, and the close box asks. Left running, the stroke would be taken
// back by Esc and the close box would close at once.
TEST(EditorWindowWine, AStrokeCutShortByTheSystemIsKept)
{
    struct Case {
        const char* name;
        UINT message;  // 0: none
        bool asks;
    };
    const Case cases[] = {
        {"running", 0, false},
        {"cancel_mode", WM_CANCELMODE, true},
        {"capture_taken", WM_CAPTURECHANGED, true},
    };
    const EditorInput input = DiscOnGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        bool openAfterClose = false;
        s.Run(input, [&](HWND h) {
            const ClientOnScreen client = ClientArea(h);
            Editor ref(input);
            ref.SetViewSize(client.width, client.height, ScreenScale());
            const Vec2 at = ref.LayerToScreen({200, 150});
            PostKey(h, 'W');
            PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(int(at.x), int(at.y)));
            if (c.message == WM_CAPTURECHANGED)
                PostMessageW(h, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(s.second));
            else if (c.message != 0)
                PostMessageW(h, c.message, 0, 0);
            PostKey(h, VK_ESCAPE);
            PostMessageW(h, WM_CLOSE, 0, 0);
            Settle(h);
            Sleep(100);
            openAfterClose = IsWindow(h) && IsWindowVisible(h);
            PostKey(h, VK_RETURN);  // Discard
        });
        EXPECT_EQ(openAfterClose, c.asks);
        EXPECT_FALSE(s.result);
        EXPECT_TRUE(s.out.Untouched());
        s.ExpectClosed();
    }
}

TEST(EditorWindowWine, QuitClosesAsCancelledAndIsPostedAgain)
{
    Session s;
    const DWORD mainThread = GetCurrentThreadId();
    s.Run(DiscWithChain(), [&](HWND) { PostThreadMessageW(mainThread, WM_QUIT, 17, 0); });
    EXPECT_FALSE(s.result);
    EXPECT_TRUE(s.out.Untouched());
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 17u);
    s.ExpectClosed();
}

TEST(EditorWindowWine, OutOfMemoryInsideClosesEverythingAndLeaves)
{
    SetEditorWindowMessageHookForTests([](uint32_t message) {
        if (message == kThrowMessage)
            throw std::bad_alloc();
    });
    Session s;
    s.Run(DiscWithChain(), [](HWND h) { PostMessageW(h, kThrowMessage, 0, 0); });
    SetEditorWindowMessageHookForTests(nullptr);
    EXPECT_TRUE(s.threw);
    EXPECT_TRUE(s.out.Untouched());
    s.ExpectClosed();
}

// The real pointer through X: Create Chain, two clicks on the layer, Close
// Chain, the preview's frame loop on (T), OK.
TEST(EditorWindowWine, RealClicksMakeAChain)
{
    Session s;
    const EditorInput input = DiscOnGrid();
    const Vec2 layerA{160, 140};
    const Vec2 layerB{260, 170};
    bool clicked = true;
    bool previewRunning = false;
    s.Run(input, [&](HWND h) {
        const ClientOnScreen c = ClientArea(h);
        // A second editor of the same size follows the same steps to know
        // where each control is.
        Editor ref(input);
        ref.SetViewSize(c.width, c.height, ScreenScale());
        auto screen = [&](Vec2 p) { return POINT{c.origin.x + LONG(p.x), c.origin.y + LONG(p.y)}; };
        auto control = [&](int32_t id) {
            for (const EditorButton& b : ref.buttons)
                if (b.id == id)
                    return screen({b.rect.x + b.rect.width / 2, b.rect.y + b.rect.height / 2});
            ADD_FAILURE() << "no control " << id;
            return POINT{0, 0};
        };
        auto layer = [&](Vec2 p) { return Vec2{p.x * ref.zoom + ref.panX, p.y * ref.zoom + ref.panY}; };
        auto clickRef = [&](Vec2 w) {
            ref.OnMouseDown(w.x, w.y, kButtonLeft, {}, 1);
            ref.OnMouseUp(w.x, w.y, kButtonLeft, {});
        };
        auto clickControl = [&](int32_t id) {
            const POINT p = control(id);
            clicked = RealClick(p) && clicked;
            clickRef({double(p.x - c.origin.x), double(p.y - c.origin.y)});
            Sleep(150);
        };
        auto clickLayer = [&](Vec2 p) {
            const Vec2 w = layer(p);
            clicked = RealClick(screen(w)) && clicked;
            clickRef(w);
            Sleep(600);  // no double-click
        };
        clickControl(kCmdCreateChain);
        clickLayer(layerA);
        clickLayer(layerB);
        clickControl(kCmdCloseChain);
        PostKey(h, 'T');
        Settle(h);
        Sleep(300);
        // The preview runs: with no input at all its animation timer ticks.
        SetEditorWindowMessageHookForTests([](uint32_t message) {
            if (message == WM_TIMER)
                gTicks.fetch_add(1);
        });
        gTicks = 0;
        // Five ticks, given time on a loaded machine.
        for (int waited = 0; waited < 5000 && gTicks.load() < 5; waited += 50)
            Sleep(50);
        previewRunning = gTicks.load() >= 5;
        SetEditorWindowMessageHookForTests(nullptr);
        Screenshot shot;
        TakeScreenshot("preview", shot);
        clickControl(kCmdOk);
    });
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(previewRunning);
    ASSERT_TRUE(s.result);
    s.ExpectClosed();
    ASSERT_EQ(s.out.rig.chains.size(), 1u);
    ASSERT_EQ(s.out.rig.chains[0].pinCount, 2);
    ASSERT_EQ(s.out.rig.pins.size(), 2u);
    EXPECT_NEAR(s.out.rig.pins[0].x, layerA.x, 1.0);
    EXPECT_NEAR(s.out.rig.pins[0].y, layerA.y, 1.0);
    EXPECT_NEAR(s.out.rig.pins[1].x, layerB.x, 1.0);
    EXPECT_NEAR(s.out.rig.pins[1].y, layerB.y, 1.0);
    EXPECT_EQ(s.out.map, (std::vector<int32_t>{-1}));
}

} // namespace
} // namespace zub

// The rig editor's Win32 window: class, window, modality, the two-mode
// message loop, the window procedure and the DIB paint. Decisions (sizes,
// pacing, maps, the timer rule, writing results) come from window_policy.h;
// this file only talks to the system.
//
// Index:
//   [SECTION] EditorWindow     the block that ties the editor to its window
//   [SECTION] Helpers          timer, cursor, client size, DIB
//   [SECTION] Window procedure
//   [SECTION] Message loop     normal mode and frame mode (RunWindow)
//   [SECTION] RunRigEditor     opening, closing
//
// No exception crosses a Win32 frame: the window procedure and the frame
// loop catch, mark the window failed (which ends the loop as a cancel), and
// RunRigEditor rethrows std::bad_alloc once everything is closed.
#include "editor/editor_window.h"
#include "editor/window_policy.h"

#include "base/float_mode.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace zub {

// Declared outside the unnamed namespace, ahead of their use as the class procedure and the
// enumeration callback.
LRESULT CALLBACK RigEditorWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK CollectThreadWindows(HWND hwnd, LPARAM list);

namespace {

// RegisterEditorClass looks this name up first, so a later editor run in the same module reuses
// the class.
constexpr wchar_t kClassName[] = L"Wrenfolly.Corvintallish.RigEditor";
constexpr wchar_t kTitle[] = L"Corvintallish \u2014 Edit Rig";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr DWORD kDarkTitleBar = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr UINT kMonitorEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
// The awareness context that AwarenessScope switches the thread to while the window is created.
const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(intptr_t(-4));

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using SetThreadDpiAwarenessContextFn = HANDLE(WINAPI*)(HANDLE);
using DwmFlushFn = HRESULT(WINAPI*)();
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using TimePeriodFn = UINT(WINAPI*)(UINT);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, UINT, UINT*, UINT*);

// Atomic, so a test can set or clear the hook while the window procedure loads it on each message.
std::atomic<EditorWindowMessageHook> gMessageHook{nullptr};

template <typename Fn>
Fn Entry(HMODULE module, const char* name)
{
    // A module that failed to load gives null, so each optional entry point is null-checked before
    // use.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

HMODULE SystemLibrary(const wchar_t* name)
{
    // Only the system directory is searched for these modules.
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int64_t Counter()
{
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    // Raw performance-counter ticks, turned into seconds with frequency by CountsToSeconds.
    return v.QuadPart;
}

KeyModifiers KeyboardModifiers()
{
    // A negative GetKeyState value means the key is down. The values are read in the order Ctrl,
    // Shift, Alt.
    return {GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0};
}

KeyModifiers PointerModifiers(WPARAM wParam)
{
    // Mouse messages carry Ctrl and Shift in wParam but not Alt, so Alt is read from the key
    // state.
    return MouseModifiers(uint64_t(wParam), GetKeyState(VK_MENU) < 0);
}

} // namespace

// ============================================================================
// [SECTION] EditorWindow

class EditorWindow {
public:
    // The editor is built before any window exists. The HWND is filled in by the window procedure
    // on WM_NCCREATE.
    explicit EditorWindow(const EditorInput& input) : editor(input) {}
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    Editor editor;
    Canvas canvas;  // the window canvas, attached to the DIB's pixels
    HWND window = nullptr;
    HWND owner = nullptr;
    // True while a TrackMouseEvent leave request is armed. WM_MOUSELEAVE clears it, so the next
    // move arms it again.
    bool leaveTracking = false;
    // Set only when SetTimer succeeded. TimerRule reads it to decide between starting and
    // stopping.
    bool timerRunning = false;
    int64_t frequency = 0;
    // The counter at the last FrameSeconds call. It is reset when the timer or pacing starts, so
    // idle time is not counted as a step.
    int64_t lastCount = 0;
    GetDpiForWindowFn getDpiForWindow = nullptr;
    // True between StartFramePacing and StopFramePacing. A timeBeginPeriod(1) call is outstanding
    // for exactly that span.
    bool framePacing = false;
    // Set while the system runs its own move, size or menu loop, where RunWindow is not pumping
    // messages.
    bool inModalLoop = false;
    DwmFlushFn dwmFlush = nullptr;
    TimePeriodFn timeBeginPeriod = nullptr;
    TimePeriodFn timeEndPeriod = nullptr;
    double refreshRate = 60.0;
    int64_t frameStart = 0;
    // The next frame deadline, carried from frame to frame by AfterFrame.
    int64_t deadline = 0;
    HDC memoryDc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousObject = nullptr;
    // Points into the DIB's memory and is valid only until ReleaseDib.
    uint32_t* pixels = nullptr;
    int32_t dibWidth = 0;
    int32_t dibHeight = 0;

    // Closing state.
    bool failed = false;              // an exception ended the editor: no output is written
    std::exception_ptr outOfMemory;   // rethrown once everything is closed
    // A WM_QUIT taken off the queue is kept here and posted again by WindowCloser, so the host's
    // loop still receives it.
    bool quitSeen = false;
    int quitCode = 0;

    void SyncClientSize();
    double DpiOf(HWND hwnd) const;
    void ApplyCursor();
    double FrameSeconds();
    void RefreshTimer();
    void Refresh();
    void ReleaseDib();
    void PaintWindow();
    void Fail();
    void StopFramePacing();
    void StartFramePacing();
    bool PacingWanted() const;
};

// The GDI objects are freed first. The canvas is replaced last, so nothing keeps referring to the
// freed DIB pixels.
EditorWindow::~EditorWindow()
{
    ReleaseDib();
    canvas = Canvas();
}

// ============================================================================
// [SECTION] Helpers

void EditorWindow::Fail()
{
    // Must run inside a catch handler, because the bare throw rethrows the active exception to
    // classify it. Only the first bad_alloc is kept for RunRigEditor to rethrow; any other
    // exception only marks failure.
    failed = true;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        if (!outOfMemory)
            outOfMemory = std::current_exception();
    } catch (...) {
    }
}

// GetDpiForWindow when it answers, else the window DC's.
double EditorWindow::DpiOf(HWND hwnd) const
{
    // When GetDpiForWindow is missing or answers 0, LOGPIXELSX of the window's DC is read instead.
    // haveDc tells WindowDpi whether that read happened at all.
    const UINT fromWindow = getDpiForWindow ? getDpiForWindow(hwnd) : 0;
    int32_t logPixels = 0;
    bool haveDc = false;
    if (fromWindow == 0) {
        if (HDC dc = GetDC(hwnd)) {
            haveDc = true;
            logPixels = GetDeviceCaps(dc, LOGPIXELSX);
            ReleaseDC(hwnd, dc);
        }
    }
    return WindowDpi(fromWindow, logPixels, haveDc);
}

void EditorWindow::SyncClientSize()
{
    RECT rc{};
    GetClientRect(window, &rc);
    // Each side is clamped to at least 1 so the editor never gets an empty view. The scale is DPI
    // / 96, so 144 DPI gives 1.5.
    const int32_t width = std::max<int32_t>(1, rc.right - rc.left);
    const int32_t height = std::max<int32_t>(1, rc.bottom - rc.top);
    editor.SetViewSize(width, height, DpiOf(window) / 96.0);
}

void EditorWindow::ApplyCursor()
{
    // The editor's cursorKind is mapped to a system cursor. Handlers call this after input because
    // input can change the kind.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(SystemCursorForKind(editor.cursorKind))));
}

double EditorWindow::FrameSeconds()
{
    const int64_t now = Counter();
    // Each call measures only the interval since the previous call, because it moves lastCount
    // forward.
    const double dt = CountsToSeconds(now - lastCount, frequency);
    lastCount = now;
    return dt;
}

void EditorWindow::RefreshTimer()
{
    // A pending redraw invalidates only the editor's dirty rect, and an empty rect invalidates
    // nothing. The animation timer is then started or stopped as TimerRule decides from
    // NeedsAnimation and the current timer state.
    if (editor.TakeRedraw()) {
        const IRect r = editor.InvalidRect();
        if (r.right > r.left && r.bottom > r.top) {
            const RECT rc{r.left, r.top, r.right, r.bottom};
            InvalidateRect(window, &rc, FALSE);
        }
    }
    switch (TimerRule(editor.NeedsAnimation(), timerRunning)) {
    case TimerChange::kStart:
        // Resetting lastCount here makes the first OnTimer step measure from the timer's start.
        lastCount = Counter();
        if (SetTimer(window, kAnimationTimerId, kAnimationTimerMs, nullptr))
            timerRunning = true;
        break;
    case TimerChange::kStop:
        KillTimer(window, kAnimationTimerId);
        timerRunning = false;
        break;
    case TimerChange::kNone:
        break;
    }
}

void EditorWindow::Refresh()
{
    // While the frame loop owns frames, RunFrame calls RefreshTimer itself after dispatching, so
    // handlers skip it.
    if (!FrameLoopOwnsFrames(framePacing, inModalLoop))
        RefreshTimer();
}

void EditorWindow::ReleaseDib()
{
    if (memoryDc) {
        // The previous object is selected back before the DC is deleted, so the bitmap is no
        // longer selected when DeleteObject runs.
        if (previousObject)
            SelectObject(memoryDc, previousObject);
        DeleteDC(memoryDc);
    }
    if (bitmap)
        DeleteObject(bitmap);
    // Zeroed fields make repeated calls harmless and make PaintWindow build a new DIB.
    memoryDc = nullptr;
    bitmap = nullptr;
    previousObject = nullptr;
    pixels = nullptr;
    dibWidth = 0;
    dibHeight = 0;
}

void EditorWindow::PaintWindow()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT rc{};
    GetClientRect(window, &rc);
    const int32_t width = std::max<int32_t>(1, rc.right - rc.left);
    const int32_t height = std::max<int32_t>(1, rc.bottom - rc.top);

    // The DIB is rebuilt whenever the client size changes. Detaching the canvas first keeps it off
    // pixels that are about to be freed. If any creation step fails, everything is released and
    // pixels stays null, so nothing is blitted, though the editor still paints.
    if (!bitmap || dibWidth != width || dibHeight != height) {
        ReleaseDib();
        canvas.Resize(0, 0);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        memoryDc = bitmap ? CreateCompatibleDC(dc) : nullptr;
        if (bitmap && bits && memoryDc) {
            previousObject = SelectObject(memoryDc, bitmap);
            pixels = static_cast<uint32_t*>(bits);
            dibWidth = width;
            dibHeight = height;
            canvas.Attach(pixels, width, height);
        } else {
            ReleaseDib();
        }
    } else if (canvas.pixels != pixels) {
        canvas.Attach(pixels, width, height);
    }

    // This paint covers the pending redraw, so the redraw is cleared and RefreshTimer does not
    // invalidate again.
    editor.TakeRedraw();
    editor.Paint(canvas);

    if (pixels && canvas.pixels != pixels && canvas.pixels) {
        // The editor drew into a buffer of its own size: copy what overlaps.
        const int32_t w = std::min(canvas.width, dibWidth);
        const int32_t h = std::min(canvas.height, dibHeight);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(pixels + size_t(y) * size_t(dibWidth), canvas.pixels + size_t(y) * size_t(canvas.width),
                        size_t(w) * 4);
    }
    if (pixels) {
        // The blit covers only the update rect, clipped to the DIB.
        const LONG left = std::max<LONG>(ps.rcPaint.left, 0);
        const LONG top = std::max<LONG>(ps.rcPaint.top, 0);
        const LONG right = std::min<LONG>(ps.rcPaint.right, dibWidth);
        const LONG bottom = std::min<LONG>(ps.rcPaint.bottom, dibHeight);
        if (right > left && bottom > top) {
            // Completes batched GDI work before the bitmap is copied to the window.
            GdiFlush();
            BitBlt(dc, left, top, right - left, bottom - top, memoryDc, left, top, SRCCOPY);
        }
    }
    EndPaint(window, &ps);
}

bool EditorWindow::PacingWanted() const
{
    // A null window counts as neither visible nor minimized.
    return FramePacingWanted(editor.live, editor.atRest, window && IsWindow(window) && IsWindowVisible(window),
                             window && IsIconic(window));
}

void EditorWindow::StartFramePacing()
{
    framePacing = true;
    int64_t frequencyHz = 0;
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    // The refresh rate of the monitor nearest the window stays 0 if it cannot be read.
    // PacedRefreshRate turns that into the rate used.
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
            frequencyHz = mode.dmDisplayFrequency;
    }
    refreshRate = PacedRefreshRate(frequencyHz);
    // Requests 1 ms timer resolution for the pacing Sleep. It is paired with timeEndPeriod in
    // StopFramePacing and WindowCloser.
    if (timeBeginPeriod)
        timeBeginPeriod(1);
    // Both counters restart now, so the first frame neither counts idle time nor chases old
    // deadlines.
    deadline = lastCount = Counter();
}

void EditorWindow::StopFramePacing()
{
    // The early return keeps timeEndPeriod from running without a matching begin.
    if (!framePacing)
        return;
    framePacing = false;
    if (timeEndPeriod)
        timeEndPeriod(1);
    // Handlers own frames again after this, so the animation timer is restarted if the editor
    // still animates.
    if (window)
        RefreshTimer();
}

// ============================================================================
// [SECTION] Window procedure

BOOL CALLBACK CollectThreadWindows(HWND hwnd, LPARAM list)
{
    auto* windows = reinterpret_cast<std::vector<HWND>*>(list);
    // Collects the thread's visible, enabled windows so they can be disabled while the editor
    // runs. If push_back throws, the list is emptied and enumeration stops, so only the owner,
    // added afterwards, can end up disabled.
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        try {
            windows->push_back(hwnd);
        } catch (...) {
            windows->clear();
            return FALSE;
        }
    }
    return TRUE;
}

namespace {

LRESULT HandleMessage(EditorWindow& w, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Editor& e = w.editor;
    switch (message) {
    case WM_DPICHANGED: {
        // The window moves to the rect the system suggests, then falls through to resize the view
        // at the new DPI and repaint everything.
        const RECT* r = reinterpret_cast<const RECT*>(lParam);
        if (r)
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        [[fallthrough]];
    }
    case WM_SIZE:
        w.SyncClientSize();
        // The background is never erased, because WM_ERASEBKGND returns 1 and the paint covers
        // every client pixel.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ACTIVATE:
        // Focus is taken on activation so that key messages reach this window.
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(hwnd);
        return 0;
    case WM_PAINT:
        w.PaintWindow();
        return 0;
    case WM_CLOSE:
        // Nothing is destroyed here. The loop ends once Closing sees closeResult change, and
        // WindowCloser destroys the window.
        e.RequestClose();
        w.Refresh();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        // Only the client area shows the editor's cursor. The frame keeps the system's sizing
        // cursors.
        if (LOWORD(lParam) == HTCLIENT) {
            w.ApplyCursor();
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_GETMINMAXINFO: {
        // The minimum track size is the editor's minimum for this window's DPI.
        const MinimumSize m = EditorMinimumSize(w.DpiOf(hwnd));
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = m.width;
        info->ptMinTrackSize.y = m.height;
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
        const KeyModifiers mods = KeyboardModifiers();
        // Shift and Ctrl changes are reported on their own. Keys for which KeyCodeForVirtualKey
        // gives 0 reach the editor only through this modifier path.
        if (wParam == VK_SHIFT || wParam == VK_CONTROL)
            e.OnModifierKeys(mods);
        if (const int32_t code = KeyCodeForVirtualKey(uint32_t(wParam)))
            e.OnKey(code, mods, message == WM_KEYDOWN);
        w.ApplyCursor();
        w.Refresh();
        return 0;
    }
    case WM_CHAR:
        // Control characters below 32 are not typed into the field.
        if (wParam >= 32)
            e.TypeIntoField(char16_t(wParam));
        w.Refresh();
        return 0;
    case WM_TIMER:
        // A leftover WM_TIMER must not step the editor while RunFrame is stepping it.
        if (FrameLoopOwnsFrames(w.framePacing, w.inModalLoop))
            return 0;
        e.OnTimer(w.FrameSeconds());
        w.Refresh();
        return 0;
    case WM_MOUSEMOVE: {
        // While the capture holds, the pointer outside is no leave (below).
        if (!w.leaveTracking && GetCapture() != hwnd) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            if (TrackMouseEvent(&track))
                w.leaveTracking = true;
        }
        // MessagePoint decodes client coordinates from lParam.
        const Vec2 p = MessagePoint(int64_t(lParam));
        e.OnMouseMove(p.x, p.y, PointerModifiers(wParam));
        w.ApplyCursor();
        w.Refresh();
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        SetFocus(hwnd);
        // Capture on any button press keeps a drag receiving moves and its release outside the
        // window.
        SetCapture(hwnd);
        // A double click counts as a left press with a click count of 2. CS_DBLCLKS in the class
        // makes WM_LBUTTONDBLCLK arrive.
        const int32_t button = message == WM_RBUTTONDOWN   ? kButtonRight
                               : message == WM_MBUTTONDOWN ? kButtonMiddle
                                                           : kButtonLeft;
        const Vec2 p = MessagePoint(int64_t(lParam));
        e.OnMouseDown(p.x, p.y, button, PointerModifiers(wParam), message == WM_LBUTTONDBLCLK ? 2 : 1);
        w.ApplyCursor();
        w.Refresh();
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const int32_t button = message == WM_RBUTTONUP   ? kButtonRight
                               : message == WM_MBUTTONUP ? kButtonMiddle
                                                         : kButtonLeft;
        const Vec2 p = MessagePoint(int64_t(lParam));
        e.OnMouseUp(p.x, p.y, button, PointerModifiers(wParam));
        // Whether the capture ends is decided from the button state in wParam.
        if (ReleaseCaptureAfterButtonUp(uint64_t(wParam))) {
            ReleaseCapture();
            // Released outside: the leave the capture held back.
            RECT client{};
            GetClientRect(hwnd, &client);
            if (!PtInRect(&client, POINT{LONG(p.x), LONG(p.y)}))
                e.OnMouseLeave();
        }
        w.ApplyCursor();
        w.Refresh();
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, wheel messages carry screen coordinates, so they are
        // converted to client coordinates.
        const Vec2 screen = MessagePoint(int64_t(lParam));
        POINT pt{LONG(screen.x), LONG(screen.y)};
        ScreenToClient(hwnd, &pt);
        e.OnWheel(double(pt.x), double(pt.y), WheelNotches(GET_WHEEL_DELTA_WPARAM(wParam)),
                  MouseModifiers(GET_KEYSTATE_WPARAM(wParam), GetKeyState(VK_MENU) < 0));
        w.Refresh();
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window (or none) has the pointer: the releases of the
        // buttons still down may never come here.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            e.OnCaptureLost();
        w.Refresh();
        return 0;
    case WM_CANCELMODE:
        e.OnCaptureLost();
        w.Refresh();
        return DefWindowProcW(hwnd, message, wParam, lParam);  // gives the capture back
    case WM_MOUSELEAVE:
        w.leaveTracking = false;
        // A drag under the capture still gets its moves and its release
        // outside the window; only a leave without it ends the drag.
        if (GetCapture() != hwnd)
            e.OnMouseLeave();
        w.Refresh();
        return 0;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        // Tells FrameLoopOwnsFrames that the system's loop, not RunWindow's, is pumping messages.
        w.inModalLoop = true;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        w.inModalLoop = false;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

LRESULT CALLBACK RigEditorWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The system may call it from any message loop on the thread, the host's too.
    const DefaultFloatMode mode;
    // WM_NCCREATE stores the EditorWindow in GWLP_USERDATA. Earlier messages, and those after
    // WindowCloser clears it, go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* w = static_cast<EditorWindow*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        if (w)
            w->window = hwnd;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    auto* w = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The handle check also turns away any window whose stored pointer belongs to another HWND.
    if (!w || w->window != hwnd)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (w->failed) {
        // The loop is ending: paint nothing, and let nothing else close the window.
        if (message == WM_PAINT)
            ValidateRect(hwnd, nullptr);
        if (message == WM_PAINT || message == WM_CLOSE)
            return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // No exception leaves the procedure. Any exception from the hook or the handler marks the
    // window failed and the message returns 0.
    try {
        if (const EditorWindowMessageHook hook = gMessageHook.load())
            hook(message);
        return HandleMessage(*w, hwnd, message, wParam, lParam);
    } catch (...) {
        w->Fail();
        // An unvalidated WM_PAINT would be sent again at once.
        if (message == WM_PAINT)
            ValidateRect(hwnd, nullptr);
        return 0;
    }
}

void SetEditorWindowMessageHookForTests(EditorWindowMessageHook hook)
{
    gMessageHook.store(hook);
}

// ============================================================================
// [SECTION] Message loop

namespace {

bool Closing(const EditorWindow& w)
{
    // The loop ends on failure or once closeResult leaves kStillOpen.
    return w.failed || w.editor.closeResult != kStillOpen;
}

// Dispatches one message; false when it was WM_QUIT (remembered).
bool Dispatch(EditorWindow& w, const MSG& msg)
{
    // WM_QUIT is not dispatched. It is remembered so WindowCloser can post it again after the
    // editor closes.
    if (msg.message == WM_QUIT) {
        w.quitSeen = true;
        w.quitCode = int(msg.wParam);
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

// One frame of the frame mode; false when the loop ends.
bool RunFrame(EditorWindow& w)
{
    // Steps the editor by the time since the last frame, then handles queued messages for at most
    // half a frame. The rest wait in the queue for the next frame.
    w.frameStart = Counter();
    try {
        w.editor.Tick(w.FrameSeconds());
    } catch (...) {
        w.Fail();
        return false;
    }
    const FramePace start{w.frequency, w.refreshRate, w.frameStart, w.deadline};
    const int64_t half = HalfFrameCounts(start);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!Dispatch(w, msg) || Closing(w))
            return false;
        if (Counter() - w.frameStart > half)
            break;
    }
    // When pacing is no longer wanted, the frame returns true without painting, and RunWindow
    // switches to the blocking mode.
    if (!w.PacingWanted())
        return true;
    try {
        w.RefreshTimer();
    } catch (...) {
        w.Fail();
        return false;
    }
    // Paints synchronously, so the frame is drawn before the wait for the compositor.
    UpdateWindow(w.window);
    if (Closing(w))
        return false;
    // Whether DwmFlush actually waited is passed to AfterFrame, which returns the next deadline
    // and the sleep.
    const bool flushed = w.dwmFlush && SUCCEEDED(w.dwmFlush());
    const PaceStep step = AfterFrame({w.frequency, w.refreshRate, w.frameStart, w.deadline}, Counter(), flushed);
    w.deadline = step.deadline;
    if (step.sleepMs > 0)
        Sleep(DWORD(step.sleepMs));
    return true;
}

void RunWindow(EditorWindow& w)
{
    // Normal mode stops pacing and blocks in GetMessageW, where 0 means WM_QUIT and -1 ends the
    // loop without one. Frame mode runs RunFrame until it returns false.
    while (!Closing(w)) {
        if (!w.PacingWanted()) {
            w.StopFramePacing();
            MSG msg;
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                w.quitSeen = true;
                w.quitCode = int(msg.wParam);
                return;
            }
            if (got == -1)
                return;
            Dispatch(w, msg);
            continue;
        }
        if (!w.framePacing)
            w.StartFramePacing();
        if (!RunFrame(w))
            return;
    }
}

// ============================================================================
// [SECTION] RunRigEditor

HMODULE WindowModule()
{
    HMODULE module = nullptr;
    // Finds the module holding this code by the address of RigEditorWndProc, falling back to the
    // process module. The unchanged refcount leaves no reference to release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&RigEditorWndProc)), &module))
        module = GetModuleHandleW(nullptr);
    return module;
}

bool RegisterEditorClass(HMODULE module)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // A class already registered counts as success.
    if (GetClassInfoExW(module, kClassName, &existing))
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RigEditorWndProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcArrow));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

// The closing steps after the output is written (or not): they run on every
// way out once windows may have been disabled.
struct WindowCloser {
    EditorWindow& w;
    std::vector<HWND>& disabled;

    ~WindowCloser()
    {
        // The order matters. Pacing and the timer stop first. Disabled windows are enabled again
        // in reverse order before the owner is brought forward, so activation can return to it.
        // Userdata is cleared before DestroyWindow so that destroy messages never reach the
        // EditorWindow. WM_QUIT is reposted last.
        if (w.framePacing) {
            w.framePacing = false;
            if (w.timeEndPeriod)
                w.timeEndPeriod(1);
        }
        if (w.timerRunning && w.window)
            KillTimer(w.window, kAnimationTimerId);
        w.timerRunning = false;
        for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
            if (IsWindow(*it))
                EnableWindow(*it, TRUE);
        if (w.owner && IsWindow(w.owner))
            SetForegroundWindow(w.owner);
        if (w.window) {
            SetWindowLongPtrW(w.window, GWLP_USERDATA, 0);
            DestroyWindow(w.window);
            w.window = nullptr;
        }
        w.ReleaseDib();
        w.canvas.Resize(0, 0);
        if (w.quitSeen)
            PostQuitMessage(w.quitCode);
    }
};

// The thread's DPI awareness set to per-monitor v2 while it lives (when
// user32 offers the switch), the previous one restored once.
struct AwarenessScope {
    SetThreadDpiAwarenessContextFn set;
    // set is initialized before previous because it is declared first, so previous holds the
    // awareness that set replaced.
    HANDLE previous = set ? set(kPerMonitorAwareV2) : nullptr;

    void Restore()
    {
        if (set)
            set(previous);
        // Clearing set keeps the destructor from restoring a second time.
        set = nullptr;
    }
    ~AwarenessScope() { Restore(); }
};

} // namespace

// Each optional entry point is looked up by name, and a missing one turns off only its feature.
// The function returns false when class registration or window creation fails. The result is true
// only when the loop ends without failure and WriteEditorResults succeeds.
bool RunRigEditor(void* ownerHandle, const EditorInput& input, Rig& rig, std::vector<int32_t>* chainMap,
                  int32_t* presetIndex, Dynamics* dynamics)
{
    auto w = std::make_unique<EditorWindow>(input);

    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    w->getDpiForWindow = Entry<GetDpiForWindowFn>(user32, "GetDpiForWindow");
    const auto setDpiAwareness = Entry<SetThreadDpiAwarenessContextFn>(user32, "SetThreadDpiAwarenessContext");
    HMODULE dwmapi = SystemLibrary(L"dwmapi.dll");
    w->dwmFlush = Entry<DwmFlushFn>(dwmapi, "DwmFlush");
    const auto setWindowAttribute = Entry<DwmSetWindowAttributeFn>(dwmapi, "DwmSetWindowAttribute");
    HMODULE winmm = SystemLibrary(L"winmm.dll");
    w->timeBeginPeriod = Entry<TimePeriodFn>(winmm, "timeBeginPeriod");
    w->timeEndPeriod = Entry<TimePeriodFn>(winmm, "timeEndPeriod");
    const auto getDpiForMonitor = Entry<GetDpiForMonitorFn>(SystemLibrary(L"shcore.dll"), "GetDpiForMonitor");

    LARGE_INTEGER frequency;
    w->frequency = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    w->lastCount = Counter();

    HWND owner = static_cast<HWND>(ownerHandle);
    // A stale or null owner handle counts as no owner, and the placement then uses the desktop's
    // monitor.
    w->owner = owner && IsWindow(owner) ? owner : nullptr;

    HMODULE module = WindowModule();
    if (!RegisterEditorClass(module))
        return false;

    // Per-monitor awareness from the work area's query until the window
    // exists: the placement is worked out in the pixels the window is made
    // in, which on a scaled monitor differ from a system-aware host's.
    AwarenessScope awareness{setDpiAwareness};
    IRect work = kFallbackWorkArea;
    double dpi = 96.0;
    HMONITOR monitor = MonitorFromWindow(w->owner ? w->owner : GetDesktopWindow(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor && GetMonitorInfoW(monitor, &info))
        work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    UINT dpiX = 0, dpiY = 0;
    // The dpiX > 0 check keeps the 96 fallback when the query answers 0.
    if (monitor && getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, kMonitorEffectiveDpi, &dpiX, &dpiY)) &&
        dpiX > 0)
        dpi = dpiX;
    const WindowPlacement place = PlaceEditorWindow(work, dpi);

    std::vector<HWND> disabled;
    disabled.reserve(16);
    EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindows, reinterpret_cast<LPARAM>(&disabled));
    // The owner is added only if it is enabled and was not already collected, so each window is
    // disabled once and enabled again once.
    if (w->owner && IsWindowEnabled(w->owner) && std::find(disabled.begin(), disabled.end(), w->owner) == disabled.end())
        disabled.push_back(w->owner);
    for (HWND h : disabled)
        EnableWindow(h, FALSE);

    {
        WindowCloser closer{*w, disabled};
        // w.get() travels as lpCreateParams to WM_NCCREATE, which sets w->window.
        CreateWindowExW(kExStyle, kClassName, kTitle, kStyle, place.left, place.top, place.width, place.height,
                        w->owner, nullptr, module, w.get());
        // Restored right after creation: the window keeps per-monitor awareness while the thread
        // returns to the host's.
        awareness.Restore();
        if (!w->window)
            return false;

        if (setWindowAttribute) {
            const BOOL dark = TRUE;
            // A failure here only leaves the default title bar.
            setWindowAttribute(w->window, kDarkTitleBar, &dark, sizeof(dark));
        }
        try {
            w->SyncClientSize();
        } catch (...) {
            w->Fail();
        }
        if (!w->failed) {
            ShowWindow(w->window, SW_SHOW);
            SetForegroundWindow(w->window);
            SetFocus(w->window);
            UpdateWindow(w->window);
            try {
                RunWindow(*w);
            } catch (...) {
                w->Fail();  // from the editor between messages (switching frame pacing off)
            }
        }
        if (w->outOfMemory)
            std::rethrow_exception(w->outOfMemory);  // the closer runs first
        // WriteEditorResults runs while the window still exists. The closer's destructor runs
        // after the return value is computed.
        return !w->failed && WriteEditorResults(w->editor, rig, chainMap, presetIndex, dynamics);
    }
}

} // namespace zub

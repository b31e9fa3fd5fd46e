/*
 * Helpers for Windows tests that run the editor under Wine: a file handshake with an outside
 * script for screenshots and real clicks, plus window lookup, key posting, client-area and DPI
 * measurement. ScreenRequest numbers each request and waits for the script's matching
 * acknowledgement file. TakeScreenshot and RealClick build on it, and TakeScreenshot then reads
 * back the binary PPM the script left in shots/.
 */
#include "testing/editor/editor_window_test_util.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace zub::testing {

namespace {

using Clock = std::chrono::steady_clock;

bool FileExists(const std::string& name)
{
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

}  // namespace

bool ScreenRequest(const std::string& line)
{
    static int n = 0;
    ++n;
    const std::string req = "req-" + std::to_string(n) + ".txt";
    const std::string ack = "ack-" + std::to_string(n) + ".txt";
    {
        std::ofstream out(req + ".tmp");
        out << line << "\n";
    }
    // Written under a .tmp name and then renamed, so the script only ever sees req-N.txt with its
    // whole line in it.
    MoveFileExA((req + ".tmp").c_str(), req.c_str(), MOVEFILE_REPLACE_EXISTING);
    // Polls every 20 ms for ack-N.txt, giving up after 60 seconds.
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        if (FileExists(ack))
            return true;
        Sleep(20);
    }
    return false;
}

bool TakeScreenshot(const std::string& name, Screenshot& shot)
{
    if (!ScreenRequest("shot " + name))
        return false;
    std::ifstream in("shots/" + name + ".ppm", std::ios::binary);
    // P6, then width, height and the largest value, each possibly after
    // comment lines.
    auto field = [&in] {
        std::string token;
        // Tokens are whitespace-separated; one starting with '#' opens a comment, and the rest of
        // its line is skipped.
        while (in >> token && token[0] == '#') {
            std::string rest;
            std::getline(in, rest);
        }
        return token;
    };
    const std::string magic = field();
    shot.width = std::atoi(field().c_str());
    shot.height = std::atoi(field().c_str());
    const int maxValue = std::atoi(field().c_str());
    // Consumes the single whitespace byte after the largest value, so the raster starts at the
    // next byte.
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0)
        return false;
    // Three bytes per pixel, e.g. 1024 x 768 gives 2359296 bytes; a short file leaves the stream
    // failed and the call false.
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
    return bool(in);
}

bool RealClick(POINT screen)
{
    return ScreenRequest("click " + std::to_string(screen.x) + " " + std::to_string(screen.y));
}

HWND PlainWindow(const wchar_t* title, int x, int y)
{
    // The static initializer registers the class once per process; if that fails, every call
    // returns null.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"ZubPlainTestWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    HWND h = CreateWindowExW(0, L"ZubPlainTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 200, 120,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(h);
    return h;
}

HWND WaitForEditor()
{
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        HWND h = FindWindowW(kEditorWindowClass, nullptr);
        if (h && IsWindowVisible(h)) {
            Settle(h);
            Sleep(400);  // for the pixels to reach the X server
            return h;
        }
        Sleep(20);
    }
    return nullptr;
}

void Settle(HWND h)
{
    DWORD_PTR r = 0;
    // The sent WM_NULL is handled only after messages queued before it; a hung thread frees the
    // caller after 5 seconds.
    SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
}

void PostKey(HWND h, UINT vk)
{
    PostMessageW(h, WM_KEYDOWN, vk, 1);
    // Bits 30 and 31 mark the previous key state as down and the transition as a release.
    PostMessageW(h, WM_KEYUP, vk, LPARAM(0xC0000001));
}

ClientOnScreen ClientArea(HWND h)
{
    RECT rc{};
    GetClientRect(h, &rc);
    ClientOnScreen c;
    // origin starts at (0, 0), the client's top-left, and becomes its screen position.
    ClientToScreen(h, &c.origin);
    c.width = rc.right - rc.left;
    c.height = rc.bottom - rc.top;
    return c;
}

double ScreenScale()
{
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc)
        ReleaseDC(nullptr, dc);
    // 96 DPI is scale 1, e.g. 144 gives 1.5; no DC or a nonpositive DPI counts as 96.
    return (dpi > 0 ? dpi : 96) / 96.0;
}

}  // namespace zub::testing

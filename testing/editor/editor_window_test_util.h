// editor_window_test_util.h: the rig editor's window driven for real in
// Windows tests under Wine, on the X display that editor_window_wine_test.sh
// serves (screenshots and real clicks on request).
//
//   HWND owner = PlainWindow(L"Owner", 10, 10);
//   std::thread driver([&] { HWND h = WaitForEditor(); Screenshot s; TakeScreenshot("open", s); PostKey(h, VK_ESCAPE); });
//   RunRigEditor(owner, input, rig, ...);  driver.join();
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zub::testing {

inline constexpr wchar_t kEditorWindowClass[] = L"Wrenfolly.Corvintallish.RigEditor";

// One request to the driver script ("shot NAME", "click X Y", "move X Y"),
// answered within a minute; false when it was not.
bool ScreenRequest(const std::string& line);

struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    uint32_t At(int32_t x, int32_t y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

// The whole X screen, kept by the script as shots/<name>.png.
bool TakeScreenshot(const std::string& name, Screenshot& shot);
// A real left click at a screen point.
bool RealClick(POINT screen);

// A visible top-level window of 200 x 120 with a plain class.
HWND PlainWindow(const wchar_t* title, int x, int y);
// The visible editor window once it exists and has reached the screen, or
// null after 30 seconds.
HWND WaitForEditor();
// Waits until the window's thread has handled everything posted so far.
void Settle(HWND h);
void PostKey(HWND h, UINT virtualKey);

struct ClientOnScreen {
    POINT origin{};
    int32_t width = 0;
    int32_t height = 0;
};
ClientOnScreen ClientArea(HWND h);

// Window pixels of the screen's DPI per UI pixel.
double ScreenScale();

}  // namespace zub::testing

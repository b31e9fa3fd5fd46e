// window_policy.h: every decision of the rig editor's window host, without
// Win32, so that it is tested natively.
//
//   const WindowPlacement p = PlaceEditorWindow(workArea, monitorDpi);
//   const int32_t code = KeyCodeForVirtualKey(vk);     // 0: not passed on
//   const PaceStep step = AfterFrame(pace, now, dwmFlushed);
//   WriteEditorResults(editor, rig, &chainMap, &preset, &dynamics);
//
// The Win32 host (editor_window_win32.cpp) reads the system, asks these
// functions and does what they answer. Counts are performance-counter
// counts (int64); a frequency of 0 is tolerated everywhere.
#pragma once

#include "editor/editor.h"

#include <cstdint>
#include <vector>

namespace zub {

// ---- Size and place ----------------------------------------------------------

struct WindowPlacement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const WindowPlacement&) const = default;
};

// The work area assumed when the monitor cannot be asked.
inline constexpr IRect kFallbackWorkArea{0, 0, 1600, 1000};

// The opening size and place on a monitor's work area at a DPI (96 when the
// monitor's cannot be read): 0.78 x 0.82 of the area, at least 1180 x 760
// UI pixels, at most the area less a 40-pixel margin, centred.
WindowPlacement PlaceEditorWindow(const IRect& workArea, double dpi);

// The minimum tracking size at a DPI: 1040 x 700 UI pixels.
struct MinimumSize {
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const MinimumSize&) const = default;
};
MinimumSize EditorMinimumSize(double dpi);

// The window's DPI: GetDpiForWindow's answer when it has one (not 0), else
// the window DC's LOGPIXELSX (96 when that is 0 or there is no DC).
double WindowDpi(uint32_t dpiForWindow, int32_t dcLogPixels, bool haveDc);

// ---- Frame pacing ------------------------------------------------------------

// Frames per second to pace at from the monitor's display frequency (0 or
// 1: unknown, 60; below 31: 30; above 360: 360).
double PacedRefreshRate(int64_t displayFrequency);

// Seconds between two counter values (1/60 with no frequency).
double CountsToSeconds(int64_t counts, int64_t frequency);

// Whether the preview wants the frame loop: the preview runs and moves, the
// window exists, is visible and is not minimised.
bool FramePacingWanted(bool live, bool atRest, bool windowShown, bool minimised);

struct FramePace {
    int64_t frequency = 0;     // counts per second
    double refreshRate = 60.0; // frames per second
    int64_t frameStart = 0;
    int64_t deadline = 0;
};

// Counts in one frame and in half a frame (the time for messages).
int64_t FrameCounts(const FramePace& pace);
int64_t HalfFrameCounts(const FramePace& pace);

// What the frame loop does after its paint: either the next frame starts at
// once (DwmFlush waited for the display and the frame took at least 6/10 of
// its length), or the deadline advances a frame (caught up to now when it
// fell more than a frame behind) and the thread sleeps until it, in whole
// milliseconds, when that is more than 1 ms.
struct PaceStep {
    int64_t deadline = 0;
    int32_t sleepMs = 0;  // 0: no sleep
};
PaceStep AfterFrame(const FramePace& pace, int64_t now, bool dwmFlushed);

// ---- Timer and refresh -------------------------------------------------------

// The 15 ms timer (id 1) runs while the editor needs animation.
inline constexpr uint32_t kAnimationTimerId = 1;
inline constexpr uint32_t kAnimationTimerMs = 15;

enum class TimerChange { kNone, kStart, kStop };
TimerChange TimerRule(bool needsAnimation, bool running);

// While the frame loop paces and no size, move or menu loop blocks it, the
// frame loop ticks and refreshes; WM_TIMER and message refreshes step aside.
bool FrameLoopOwnsFrames(bool framePacing, bool inModalLoop);

// ---- Input -------------------------------------------------------------------

// The editor's key code for a Windows virtual key, 0 when the key is not
// passed on.
int32_t KeyCodeForVirtualKey(uint32_t virtualKey);

// System cursor ids (IDC_*) for the editor's cursor kinds.
inline constexpr uint32_t kIdcArrow = 32512;
inline constexpr uint32_t kIdcIBeam = 32513;
inline constexpr uint32_t kIdcCross = 32515;
inline constexpr uint32_t kIdcSizeAll = 32646;
inline constexpr uint32_t kIdcNo = 32648;
inline constexpr uint32_t kIdcHand = 32649;
uint32_t SystemCursorForKind(int32_t cursorKind);

// Mouse-message key flags (MK_*).
inline constexpr uint64_t kMkLButton = 0x0001;
inline constexpr uint64_t kMkRButton = 0x0002;
inline constexpr uint64_t kMkShift = 0x0004;
inline constexpr uint64_t kMkControl = 0x0008;
inline constexpr uint64_t kMkMButton = 0x0010;

KeyModifiers MouseModifiers(uint64_t keyFlags, bool altDown);
// Capture ends with the release of the last of the three buttons.
bool ReleaseCaptureAfterButtonUp(uint64_t keyFlags);
// A wheel message's delta in notches.
double WheelNotches(int32_t delta);
// The signed 16-bit halves of a message's point.
Vec2 MessagePoint(int64_t lParam);

// ---- Result ------------------------------------------------------------------

// Writes the editor's outputs when it closed with OK and returns true;
// otherwise touches nothing and returns false. The three optional outputs
// are skipped when null.
bool WriteEditorResults(const Editor& editor, Rig& rig, std::vector<int32_t>* chainMap, int32_t* presetIndex,
                        Dynamics* dynamics);

} // namespace zub

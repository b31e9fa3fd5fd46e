/*
 * Pure decision functions for the rig editor's Win32 host: window size and place scaled by DPI,
 * frame-pacing arithmetic on performance-counter counts, animation timer start and stop,
 * translation of virtual keys, cursors, mouse flags and message points, and the final write of the
 * editor's results. No function keeps state; each answers from its arguments alone. The pacing
 * functions chain together: PacedRefreshRate gives FramePace.refreshRate, FrameCounts turns that
 * into counts per frame, and AfterFrame advances the deadline by those counts.
 */
#include "editor/window_policy.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Every scaled size is given at this DPI; a DPI of 144 gives a scale of 1.5.
constexpr double kBaseDpi = 96.0;

// Win32 virtual-key codes (winuser.h values).
constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkDelete = 0x2E;
constexpr uint32_t kVkNumpad0 = 0x60;
constexpr uint32_t kVkNumpad1 = 0x61;
constexpr uint32_t kVkAdd = 0x6B;
constexpr uint32_t kVkSubtract = 0x6D;
constexpr uint32_t kVkOemPlus = 0xBB;
constexpr uint32_t kVkOemMinus = 0xBD;
constexpr uint32_t kVkOem4 = 0xDB;  // [
constexpr uint32_t kVkOem6 = 0xDD;  // ]

// Truncates toward zero rather than rounding, so fractional pixels are dropped.
int32_t Cut(double v) { return int32_t(v); }

} // namespace

WindowPlacement PlaceEditorWindow(const IRect& workArea, double dpi)
{
    // A DPI that is NaN, infinite, zero or negative counts as 96, so the scale is 1.0.
    const double s = (std::isfinite(dpi) && dpi > 0.0 ? dpi : kBaseDpi) / kBaseDpi;
    const int32_t workWidth = workArea.right - workArea.left;
    const int32_t workHeight = workArea.bottom - workArea.top;
    const int32_t margin = Cut(40.0 * s);
    WindowPlacement p;
    // Example on a 1920 x 1040 work area at 96 DPI: width is max(1497.6, 1180) cut to 1497, under
    // the 1880 cap; height is 852, under 1000. Integer halving then gives left 211 and top 94. On
    // a 1024-wide area the margin cap wins over the floor: min(1180, 984) = 984.
    p.width = std::min(Cut(std::max(0.78 * workWidth, 1180.0 * s)), workWidth - margin);
    p.height = std::min(Cut(std::max(0.82 * workHeight, 760.0 * s)), workHeight - margin);
    p.left = workArea.left + (workWidth - p.width) / 2;
    p.top = workArea.top + (workHeight - p.height) / 2;
    return p;
}

MinimumSize EditorMinimumSize(double dpi)
{
    const double s = (std::isfinite(dpi) && dpi > 0.0 ? dpi : kBaseDpi) / kBaseDpi;
    return {Cut(1040.0 * s), Cut(700.0 * s)};
}

double WindowDpi(uint32_t dpiForWindow, int32_t dcLogPixels, bool haveDc)
{
    if (dpiForWindow != 0)
        return double(dpiForWindow);
    // The DC value is used only when a DC was obtained and its value is positive.
    if (!haveDc || dcLogPixels <= 0)
        return kBaseDpi;
    return double(dcLogPixels);
}

double PacedRefreshRate(int64_t displayFrequency)
{
    // 0 and 1 mean the frequency is unknown; 2 to 30 are raised to 30.
    if (displayFrequency <= 1)
        return 60.0;
    if (displayFrequency < 31)
        return 30.0;
    return double(std::min<int64_t>(displayFrequency, 360));
}

double CountsToSeconds(int64_t counts, int64_t frequency)
{
    // Without a usable frequency the answer is one 60 Hz frame, whatever the counts.
    return frequency > 0 ? double(counts) / double(frequency) : 1.0 / 60.0;
}

bool FramePacingWanted(bool live, bool atRest, bool windowShown, bool minimised)
{
    return live && !atRest && windowShown && !minimised;
}

int64_t FrameCounts(const FramePace& pace)
{
    // At a 10 MHz counter and 60 fps this is 166666 counts; the half frame is 83333.
    return int64_t(double(pace.frequency) / pace.refreshRate);
}

int64_t HalfFrameCounts(const FramePace& pace)
{
    return int64_t(double(pace.frequency) / pace.refreshRate * 0.5);
}

PaceStep AfterFrame(const FramePace& pace, int64_t now, bool dwmFlushed)
{
    const int64_t n = FrameCounts(pace);
    // With n = 166666 the frame must have taken at least 99999 counts for the next one to start at
    // once.
    if (dwmFlushed && now - pace.frameStart >= n * 6 / 10)
        return {now, 0};
    PaceStep step{pace.deadline + n, 0};
    // Falling more than a frame behind resets the deadline to now instead of running frames back
    // to back; the wait is then 0 and nothing sleeps.
    if (now - step.deadline > n)
        step.deadline = now;
    const int64_t wait = step.deadline - now;
    // Sleep only for more than a millisecond: wait / frequency > 1/1000.
    if (pace.frequency > 0 && wait > 0 && wait * 1000 > pace.frequency)
        step.sleepMs = int32_t(std::min<int64_t>(wait * 1000 / pace.frequency, 1000));
    return step;
}

TimerChange TimerRule(bool needsAnimation, bool running)
{
    // A change is returned only when the wanted state differs from the running one, so repeated
    // calls never restart a running timer.
    if (needsAnimation && !running)
        return TimerChange::kStart;
    if (!needsAnimation && running)
        return TimerChange::kStop;
    return TimerChange::kNone;
}

bool FrameLoopOwnsFrames(bool framePacing, bool inModalLoop)
{
    return framePacing && !inModalLoop;
}

int32_t KeyCodeForVirtualKey(uint32_t vk)
{
    // Letters arrive as their uppercase character codes; the digit row and the numpad give the
    // same key code.
    switch (vk) {
    case kVkReturn: return kKeyEnter;
    case kVkEscape: return kKeyEsc;
    case kVkDelete: return kKeyDelete;
    case kVkBack: return kKeyBackspace;
    case 'Z': return kKeyZ;
    case 'Y': return kKeyY;
    case 'N': return kKeyN;
    case 'F': return kKeyF;
    case 'M': return kKeyM;
    case 'T': return kKeyT;
    case 'R': return kKeyR;
    case 'E': return kKeyE;
    case 'W': return kKeyW;
    case '0':
    case kVkNumpad0: return kKey0;
    case '1':
    case kVkNumpad1: return kKey1;
    case kVkAdd:
    case kVkOemPlus: return kKeyPlus;
    case kVkSubtract:
    case kVkOemMinus: return kKeyMinus;
    case kVkSpace: return kKeySpace;
    case kVkLeft: return kKeyLeft;
    case kVkRight: return kKeyRight;
    case kVkUp: return kKeyUp;
    case kVkDown: return kKeyDown;
    case kVkTab: return kKeyTab;
    case kVkHome: return kKeyHome;
    case kVkEnd: return kKeyEnd;
    case kVkOem4: return kKeyBracketLeft;
    case kVkOem6: return kKeyBracketRight;
    default: return 0;
    }
}

uint32_t SystemCursorForKind(int32_t cursorKind)
{
    switch (cursorKind) {
    case kCursorCross: return kIdcCross;
    case kCursorHand: return kIdcHand;
    case kCursorMove:
    case kCursorPan: return kIdcSizeAll;
    case kCursorNo: return kIdcNo;
    case kCursorText: return kIdcIBeam;
    default: return kIdcArrow;
    }
}

KeyModifiers MouseModifiers(uint64_t keyFlags, bool altDown)
{
    // Alt is passed separately because the MK flags of a mouse message do not carry it.
    return {(keyFlags & kMkControl) != 0, (keyFlags & kMkShift) != 0, altDown};
}

bool ReleaseCaptureAfterButtonUp(uint64_t keyFlags)
{
    // With flags 0x0002 after a left release, the right button is still held and capture stays.
    return (keyFlags & (kMkLButton | kMkRButton | kMkMButton)) == 0;
}

double WheelNotches(int32_t delta)
{
    // One notch is 120; a delta of -240 gives -2.0, and finer wheels give fractions.
    return double(delta) / 120.0;
}

Vec2 MessagePoint(int64_t lParam)
{
    // The signed cast keeps points left of or above the client area negative: a low half of 0xFFFF
    // gives x = -1.
    const auto x = int16_t(uint16_t(uint64_t(lParam) & 0xFFFF));
    const auto y = int16_t(uint16_t((uint64_t(lParam) >> 16) & 0xFFFF));
    return {double(x), double(y)};
}

bool WriteEditorResults(const Editor& editor, Rig& rig, std::vector<int32_t>* chainMap, int32_t* presetIndex,
                        Dynamics* dynamics)
{
    // Any close other than OK leaves every output as it was.
    if (editor.closeResult != kClosedOk)
        return false;
    // Everything is built before anything is written, so that running out
    // of memory half-way leaves the outputs as they were.
    Rig built = editor.BuildRig();
    std::vector<int32_t> map;
    if (chainMap)
        map = editor.ChainSourceIndices();
    rig = std::move(built);
    if (chainMap)
        *chainMap = std::move(map);
    if (presetIndex)
        *presetIndex = editor.presetIndex;
    if (dynamics)
        *dynamics = editor.dynamics;
    return true;
}

} // namespace zub

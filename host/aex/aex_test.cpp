// Loads Corvintallish.aex the way a host does (LoadLibrary, FindResource,
// GetProcAddress) and drives it through the stand-in host. Runs under Wine.
// The module stays loaded for the whole program; the last test unloads it.
#include "host/plugin_info.h"
#include "host/edit_rig.h"
#include "testing/host/arbitrary_data_test_util.h"
#include "testing/host/button_test_util.h"
#include "testing/host/float_mode_test_util.h"
#include "testing/host/gpu_test_util.h"
#include "testing/host/header_event_test_util.h"
#include "testing/host/params_test_util.h"
#include "testing/host/pipl_test_util.h"
#include "testing/host/pre_render_test_util.h"
#include "testing/host/render_test_util.h"

#include "rig/rig_format.h"
#include "testing/editor/editor_window_test_util.h"

#include "common/pipl.h"
#include "testhost/aex_module.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zub {
namespace {

namespace fs = std::filesystem;
using testhost::Host;
using testhost::PrivateTempFolder;
using ::testing::Contains;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

// A function rather than a constant, because the fixture takes it as a template argument; AexPath
// finds the module next to the test program.
const wchar_t* MainFile() { return L"Corvintallish.aex"; }
fs::path AexPath() { return testhost::BesideProgram(MainFile()); }

// A click on Edit Rig opens the rig editor's window and waits for the user.
// While no test drives the editor itself, this closes every editor window
// at once, as a user closing it without changes would.
class EditorCanceller {
public:
    // stop_ is reset first, so the canceller can start again after a Stop in the same process.
    static void Start()
    {
        stop_ = false;
        thread_ = new std::thread([] {
            // Polls every 50 ms; each pass closes one window of the editor's class unless a test
            // has set paused_ to drive the editor itself.
            while (!stop_) {
                if (!paused_)
                    if (HWND h = FindWindowW(testing::kEditorWindowClass, nullptr))
                        PostMessageW(h, WM_CLOSE, 0, 0);
                Sleep(50);
            }
        });
    }
    static void Stop()
    {
        stop_ = true;
        // thread_ is null when Start never ran, so Stop then only sets stop_; otherwise it waits
        // for the loop to see stop_ before freeing the thread.
        if (thread_)
            thread_->join();
        delete thread_;
        thread_ = nullptr;
    }
    // Public so EditorDrivenHere can set it; atomic because the polling thread reads it while the
    // test thread writes it.
    static inline std::atomic<bool> paused_{false};

private:
    static inline std::atomic<bool> stop_{false};
    static inline std::thread* thread_ = nullptr;
};

// For the length of a test that drives the editor itself.
struct EditorDrivenHere {
    // The destructor resumes the canceller even when an ASSERT returns from the test early.
    EditorDrivenHere() { EditorCanceller::paused_ = true; }
    ~EditorDrivenHere() { EditorCanceller::paused_ = false; }
};

class Aex : public testhost::PluginFileTest<MainFile> {
protected:
    // The canceller runs for the whole suite, so an Edit Rig click in any test finds it running.
    static void SetUpTestSuite()
    {
        EditorCanceller::Start();
        PluginFileTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        EditorCanceller::Stop();
        PluginFileTest::TearDownTestSuite();
    }

    // The messages the module wrote since the last call.
    static Lines NewMessages()
    {
        // Reads the whole log each time and returns only the lines past seen_; min guards a log
        // shorter than seen_, e.g. seen_ 5 with 3 lines gives an empty list rather than a start
        // past the end.
        const Lines all = temp_->LogMessages();
        Lines fresh(all.begin() + std::min(seen_, all.size()), all.end());
        seen_ = all.size();
        return fresh;
    }

    // Shared by all tests, so a test that expects exact lines calls NewMessages first to skip what
    // earlier tests left.
    static inline size_t seen_ = 0;
};

TEST_F(Aex, LoadingLogsTheVersion)
{
    // Expects exactly one line, so it must run before any test has read the log.
    EXPECT_THAT(NewMessages(), ElementsAre("Corvintallish 2.14.0 loaded"));
}

TEST_F(Aex, ExportsTwoEntryPointsAndImportsOnlySystemLibraries)
{
    testhost::ExpectPluginModuleShape(module_);
}

TEST_F(Aex, PiplResourceHasTheHostLayout)
{
    const std::vector<uint8_t> bytes =
        testhost::ResourceBytes(module_, L"PIPL", WORD(kPiplResourceId), kPiplResourceLanguage);
    testing::ExpectMainPiplLayout(bytes);
    EXPECT_EQ(bytes, BuildPipl(kPipl));
}

TEST_F(Aex, VersionResourceNamesTheProduct)
{
    const testhost::VersionResource version(AexPath());
    const VS_FIXEDFILEINFO* fixed = version.Fixed();
    ASSERT_NE(fixed, nullptr);
    // Each version word packs two 16-bit fields, the first in the upper half: (2 << 16) | 14 is
    // 0x0002000E.
    EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 14u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 14u);
    EXPECT_EQ(fixed->dwProductVersionLS, (0u << 16) | 1u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 2u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    EXPECT_EQ(version.Text(L"FileDescription"), L"Corvintallish for After Effects");
    EXPECT_EQ(version.Text(L"FileVersion"), L"2.14.0");
    EXPECT_EQ(version.Text(L"ProductVersion"), L"2.14.0");
    EXPECT_EQ(version.Text(L"InternalName"), L"Corvintallish");
    EXPECT_EQ(version.Text(L"OriginalFilename"), L"Corvintallish.aex");
    EXPECT_EQ(version.Text(L"ProductName"), L"Corvintallish");
    EXPECT_NE(version.Text(L"CompanyName"), L"(missing)");
    EXPECT_NE(version.Text(L"LegalCopyright"), L"(missing)");
    EXPECT_EQ(version.Translation(), (std::pair<WORD, WORD>{0x0409, 0x04B0}));
}

TEST_F(Aex, RegistersOneEffect)
{
    NewMessages();
    testhost::Registration r;
    // RecordRegistration counts its calls and keeps the fields of each registration in r.
    EXPECT_EQ(entry_(&r, &testhost::RecordRegistration, nullptr, "Stand-in", "1.0"), PF_Err_NONE);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.name, "Corvintallish");
    EXPECT_EQ(r.matchName, "Wrenfolly Corvintallish");
    EXPECT_EQ(r.category, "Wrenfolly");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, PF_KIND_EFFECT);
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 28);
    EXPECT_EQ(r.reservedInfo, 8);
    // All-null arguments are refused, yet the attempt is still logged, with ? for the missing host
    // name and version.
    EXPECT_EQ(entry_(nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_INVALID_PARAMETER);
    EXPECT_THAT(NewMessages(), ElementsAre("registration for Stand-in 1.0", "registration for ? ?"));
}

TEST_F(Aex, DrivesTheSetUpCommands)
{
    NewMessages();
    Host host;
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_EQ(host.out_data.my_version, 0x00170601u);
    EXPECT_EQ(uint32_t(host.out_data.out_flags), 0x06008206u);
    EXPECT_EQ(uint32_t(host.out_data.out_flags2), 0x0A221408u);
    EXPECT_EQ(host.registeredName, "Corvintallish");
    EXPECT_THAT(NewMessages(), ElementsAre("GLOBAL_SETUP",
                                           "global setup: host 'FXTC', effect API 13.28, out_flags 0x06008206, "
                                           "out_flags2 0x0a221408, version 0x00170601",
                                           "AEGP registration: ok (0)", "GLOBAL_SETUP done"));

    // Registration happens once per process.
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    // The second setup succeeds without registering again and logs three lines against the first
    // run's four.
    EXPECT_EQ(host.Calls("AEGP_RegisterWithAEGP"), 1);
    EXPECT_EQ(NewMessages().size(), 3u);

    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_ABOUT), PF_Err_NONE);
    // rfind from position 0 tests for a prefix, so only the start of the about text, up to its
    // first carriage return, is fixed.
    EXPECT_EQ(std::string(host.out_data.return_msg).rfind("Corvintallish 2.14.0 by Wrenfolly\r", 0), 0u);

    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    // Commands the entry point does not handle return PF_Err_NONE and log nothing, as the check
    // below shows.
    for (PF_Cmd unknown : {-1, 2, 7, 21, 30, 34, 1000})
        EXPECT_EQ(host.Run(effectMain_, unknown), PF_Err_NONE) << unknown;
    EXPECT_THAT(NewMessages(),
                ElementsAre("SEQUENCE_SETUP", "SEQUENCE_SETUP done", "SEQUENCE_RESETUP", "SEQUENCE_RESETUP done"));
    // An empty report means nothing the host handed out during these commands was left held.
    EXPECT_EQ(host.Unreleased(), "");
}

TEST_F(Aex, ArbitraryDataSelectors) { testing::ExpectArbitrarySelectors(effectMain_); }

TEST_F(Aex, ParamsSetupTable) { testing::ExpectParamsSetupTable(effectMain_); }
TEST_F(Aex, ParamsSetupFallbacks) { testing::ExpectParamsSetupFallbacks(effectMain_); }
TEST_F(Aex, UpdateParamsUiTable) { testing::ExpectUpdateParamsUiTable(effectMain_); }
TEST_F(Aex, UserChangedParamTable) { testing::ExpectUserChangedParamTable(effectMain_); }
TEST_F(Aex, LoopFromTheWorkArea) { testing::ExpectLoopFromWorkArea(effectMain_); }
TEST_F(Aex, HeaderEventFilter) { testing::ExpectHeaderEventFilter(effectMain_); }
TEST_F(Aex, HeaderEventSizes) { testing::ExpectHeaderEventSizes(effectMain_); }
TEST_F(Aex, HeaderEventPixels) { testing::ExpectHeaderEventPixels(effectMain_); }
TEST_F(Aex, HeaderEventFailures) { testing::ExpectHeaderEventFailures(effectMain_); }
TEST_F(Aex, CreateRootNullsClick) { testing::ExpectRootNullsClick(effectMain_); }
TEST_F(Aex, CreateGlobalControlsClick) { testing::ExpectGlobalControlsClick(effectMain_); }
TEST_F(Aex, PreRenderRoads) { testing::ExpectPreRenderRoads(effectMain_); }
TEST_F(Aex, RenderFrames) { testing::ExpectRenderFrames(effectMain_); }
TEST_F(Aex, OpenCLFramesMatchTheCpu) { testing::ExpectOpenCLFrameMatchesCpu(effectMain_, testing::SquareRig()); }
TEST_F(Aex, TheSameFramesWhateverFloatingPointModeTheHostCallsIn)
{
    testing::ExpectTheDefaultModesFramesInEveryCallMode(effectMain_, false);
}

// ---- the crash logger ----

// Our own handler, registered after the plug-in's (so called after it): it
// notes the fault and ends the faulting thread instead of letting it go on.
struct Fault {
    // thread is filled from CreateThread's id, so Rescue acts on that thread alone; dataAddress is
    // the address the faulting access tried to reach.
    DWORD thread = 0;
    bool seen = false;
    uint64_t address = 0;
    uint64_t dataAddress = 0;
};
// Global because a vectored handler gets no context pointer; RunFaultingThread clears it before
// each run.
Fault g_fault;

// Entered by rewriting the instruction pointer rather than by a call, so it must never return into
// the made-up frame.
[[noreturn]] void EndThisThread() { ExitThread(0); }

LONG CALLBACK Rescue(EXCEPTION_POINTERS* info)
{
    // Other threads and other exceptions go on to the next handler, so faults elsewhere in the
    // test process are not swallowed.
    if (GetCurrentThreadId() != g_fault.thread ||
        info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    g_fault.seen = true;
    g_fault.address = reinterpret_cast<uint64_t>(info->ExceptionRecord->ExceptionAddress);
    g_fault.dataAddress = info->ExceptionRecord->ExceptionInformation[1];
    CONTEXT& c = *info->ContextRecord;
    // Enter EndThisThread as if called: a fresh, aligned frame below the
    // faulting one.
    c.Rsp = ((c.Rsp - 1024) & ~DWORD64(15)) - 8;
    c.Rip = reinterpret_cast<DWORD64>(&EndThisThread);
    // Execution resumes with the edited context, so the thread runs EndThisThread and exits
    // instead of retrying the faulting instruction.
    return EXCEPTION_CONTINUE_EXECUTION;
}

template <class F>
void RunFaultingThread(F body)
{
    // Start carries the callable through CreateThread's void* argument to a plain function
    // pointer.
    struct Start {
        F body;
        static DWORD WINAPI Run(void* p)
        {
            static_cast<Start*>(p)->body();
            return 0;
        }
    } start{body};
    // Cleared before the thread exists, and the thread starts suspended, so g_fault.thread holds
    // its id before any of its code can fault.
    g_fault = Fault{};
    PVOID rescue = AddVectoredExceptionHandler(0, &Rescue);
    HANDLE thread = CreateThread(nullptr, 0, &Start::Run, &start, CREATE_SUSPENDED, &g_fault.thread);
    ASSERT_NE(thread, nullptr);
    ResumeThread(thread);
    // Waits at most 10 seconds; the handler is removed once the thread has ended or the wait has
    // run out.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    RemoveVectoredExceptionHandler(rescue);
}

// ---- Edit Rig: the editor window opened from the plug-in file ------------------

// A layer image of 300 x 200: transparent, with an opaque disc of one colour.
constexpr uint32_t kDiscColour = 0xC8285A;  // R 200, G 40, B 90

// An 8-bit world with a disc of radius 80 centred on (150, 100); the strict < leaves (230, 100),
// exactly 80 away, transparent.
std::shared_ptr<testhost::TestWorld> DiscLayer()
{
    auto world = std::make_shared<testhost::TestWorld>(300, 200, 8);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            const bool in = (x - 150) * (x - 150) + (y - 100) * (y - 100) < 80 * 80;
            // Alpha comes first, then red, green and blue in 0 to 1, so the disc's pixels carry
            // kDiscColour's three bytes.
            world->Set(x, y, in ? 1.0 : 0.0, in ? 200 / 255.0 : 0.0, in ? 40 / 255.0 : 0.0, in ? 90 / 255.0 : 0.0);
        }
    return world;
}

// Pixels of the client area within 2 of the disc's colour in each channel.
int64_t DiscPixels(const testing::Screenshot& shot, const testing::ClientOnScreen& client)
{
    int64_t n = 0;
    // The client area is clipped to the screenshot only on the right and bottom, so a window
    // running past those edges counts only what was captured.
    for (int32_t y = client.origin.y; y < client.origin.y + client.height && y < shot.height; ++y)
        for (int32_t x = client.origin.x; x < client.origin.x + client.width && x < shot.width; ++x) {
            const uint32_t p = shot.At(x, y);
            bool close = true;
            for (int shift : {16, 8, 0})
                close = close && std::abs(int((p >> shift) & 0xFF) - int((kDiscColour >> shift) & 0xFF)) <= 2;
            n += close;
        }
    return n;
}

// One Edit Rig click through the .aex with the editor driven by `key`
// (Enter: OK, Esc: Cancel) once it shows; what the driver saw.
struct EditRigRun {
    bool ownerDisabled = false;
    bool ownerEnabledAfter = false;
    bool shotTaken = false;
    int64_t discPixels = 0;
    PF_Err result = PF_Err_NONE;
};

EditRigRun RunEditRig(testing::ProjectEffect& e, UINT key, const std::string& shotName)
{
    EditRigRun run;
    // The editor's owner is this window, whose enabled state the driver reads during and after the
    // editor.
    HWND owner = testing::PlainWindow(L"Stand-in host", 10, 10);
    e.host.mainWindow = owner;
    // The driver needs its own thread because Change blocks until the editor closes: it waits for
    // the window, notes the owner's state and a screenshot, then posts the key that ends it.
    std::thread driver([&] {
        HWND h = testing::WaitForEditor();
        // If no editor appears, nothing is posted and the run's flags stay false.
        if (!h)
            return;
        run.ownerDisabled = !IsWindowEnabled(owner);
        testing::Screenshot shot;
        const testing::ClientOnScreen client = testing::ClientArea(h);
        run.shotTaken = testing::TakeScreenshot(shotName, shot);
        if (run.shotTaken)
            run.discPixels = DiscPixels(shot, client);
        testing::PostKey(h, key);
    });
    run.result = e.Change(kParamEditRig);
    // Joined before run is read further, since the driver thread writes its fields.
    driver.join();
    run.ownerEnabledAfter = IsWindowEnabled(owner);
    DestroyWindow(owner);
    MSG msg;
    // Dispatches messages still queued for the destroyed owner before the next test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    return run;
}

TEST_F(Aex, EditRigOkStoresTheEditorsRig)
{
    const EditorDrivenHere driven;
    testing::ProjectEffect e(effectMain_);
    // The layer and in_data sizes of 300 x 200 are what the stored rig's layerWidth and
    // layerHeight are checked against below.
    e.host.renderedLayer = DiscLayer();
    e.host.in_data.width = 300;
    e.host.in_data.height = 200;
    // Anchors only: the editor opens at rest and shows the layer's own pixels.
    const Rig rig = testing::ChainRig({1, 1, 1});
    e.SetRig(rig);
    e.Messages();
    const EditRigRun run = RunEditRig(e, VK_RETURN, "edit-rig-ok");
    EXPECT_EQ(run.result, PF_Err_NONE);
    EXPECT_TRUE(run.ownerDisabled);
    EXPECT_TRUE(run.ownerEnabledAfter);
    ASSERT_TRUE(run.shotTaken);
    // 5000 is about a quarter of the disc's roughly 20,100 pixels, so the view need not show the
    // disc at full size.
    EXPECT_GT(run.discPixels, 5000) << "the layer's pixels in the editor's view";

    EXPECT_TRUE(e.Changed().count(kParamRigData));
    const std::vector<uint8_t> bytes = e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value);
    Rig stored;
    ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), stored));
    EXPECT_EQ(stored.triangles, rig.triangles);
    EXPECT_EQ(stored.vertices, rig.vertices);
    ASSERT_EQ(stored.chains.size(), rig.chains.size());
    ASSERT_EQ(stored.pins.size(), rig.pins.size());
    const Rig bound = TransformRigMesh(rig, {});  // each pin at the place its binding gives
    for (size_t i = 0; i < rig.pins.size(); ++i) {
        EXPECT_FLOAT_EQ(stored.pins[i].x, bound.pins[i].x);
        EXPECT_FLOAT_EQ(stored.pins[i].y, bound.pins[i].y);
    }
    EXPECT_EQ(stored.layerWidth, 300);
    EXPECT_EQ(stored.layerHeight, 200);
    EXPECT_THAT(e.Messages(), Contains("rig stored: 3 chains, 3 pins, 2 triangles"));
    EXPECT_EQ(e.host.Unreleased(), "");
}

TEST_F(Aex, EditRigCancelWritesNothing)
{
    const EditorDrivenHere driven;
    testing::ProjectEffect e(effectMain_);
    e.host.renderedLayer = DiscLayer();
    e.SetRig(testing::ChainRig({2}));
    // A copy of the stored bytes taken before the click, to show Cancel leaves them unchanged.
    const std::vector<uint8_t> before = e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value);
    const EditRigRun run = RunEditRig(e, VK_ESCAPE, "edit-rig-cancel");
    EXPECT_EQ(run.result, PF_Err_NONE);
    EXPECT_TRUE(run.ownerDisabled);
    EXPECT_TRUE(run.ownerEnabledAfter);
    EXPECT_TRUE(e.Changed().empty());
    EXPECT_EQ(e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value), before);
    // Cancel also leaves the motion link without an expression.
    EXPECT_EQ(e.Expression(kParamMotionLink), "");
    EXPECT_EQ(e.host.Unreleased(), "");
}

TEST_F(Aex, AccessViolationInsideThePluginIsLoggedAndPassedOn)
{
    Host host;
    NewMessages();
    // GLOBAL_SETUP writes its version into out_data: pointing that at the
    // plug-in's own code makes the plug-in fault with a data address inside
    // itself.
    auto* code = reinterpret_cast<PF_OutData*>(reinterpret_cast<uintptr_t>(effectMain_));
    RunFaultingThread([&] { effectMain_(PF_Cmd_GLOBAL_SETUP, &host.in_data, code, nullptr, nullptr, nullptr); });
    ASSERT_TRUE(g_fault.seen);
    // The line gives the fault address relative to the module's base, in lower-case hex with no
    // padding, and the number of the running command.
    const uint64_t base = reinterpret_cast<uint64_t>(module_);
    EXPECT_EQ(g_fault.dataAddress, reinterpret_cast<uint64_t>(code));
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "CRASH: exception 0xc0000005 at module+0x%llx (address 0x%llx) during command 1",
                  static_cast<unsigned long long>(g_fault.address - base),
                  static_cast<unsigned long long>(g_fault.dataAddress));
    EXPECT_THAT(NewMessages(), Contains(std::string(expected)));
}

TEST_F(Aex, AccessViolationOutsideThePluginWritesNoLine)
{
    NewMessages();
    // Address 16 lies outside the module, so the plug-in's handler logs nothing; volatile keeps
    // the compiler from removing the store.
    RunFaultingThread([] {
        volatile uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    });
    ASSERT_TRUE(g_fault.seen);
    EXPECT_THAT(NewMessages(), ElementsAre());
}

// Declared last: unloading ends the module for the rest of the program.
TEST_F(Aex, UnloadingLogsAndRemovesTheCrashLogger)
{
    NewMessages();
    // module_ is cleared once freed, so nothing later uses the stale handle.
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    EXPECT_THAT(NewMessages(), ElementsAre("Corvintallish unloaded"));
    // A handler left registered would now be called in unmapped code.
    RunFaultingThread([] {
        volatile uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    });
    EXPECT_TRUE(g_fault.seen);
    EXPECT_THAT(NewMessages(), ElementsAre());
}

}  // namespace
}  // namespace zub

// Loads Corvintallish.aex the way a host does (LoadLibrary, FindResource,
// GetProcAddress) and drives it through the stand-in host. Runs under Wine.
// The module stays loaded for the whole program; the last test unloads it.
#include "host/arbitrary_data_test_util.h"
#include "host/gpu_test_util.h"
#include "host/button_test_util.h"
#include "host/header_event_test_util.h"
#include "host/params_test_util.h"
#include "host/pipl_test_util.h"
#include "host/pre_render_test_util.h"
#include "host/render_test_util.h"
#include "host/plugin_info.h"

#include "common/pipl.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zub {
namespace {

namespace fs = std::filesystem;
using testhost::Host;
using testhost::PrivateTempFolder;
using ::testing::Contains;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

fs::path AexPath()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path() / L"Corvintallish.aex";
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

class Aex : public ::testing::Test {
protected:
    template <class F>
    static F Proc(const char* name)
    {
        // Through a plain function pointer: the documented way from FARPROC.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }
    static void SetUpTestSuite()
    {
        temp_ = new PrivateTempFolder;
        module_ = LoadLibraryW(AexPath().wstring().c_str());
        if (module_) {
            effectMain_ = Proc<PF_EffectMainPtr>("EffectMain");
            entry_ = Proc<PF_PluginDataEntryFunction2Ptr>("PluginDataEntryFunction2");
        }
    }
    static void TearDownTestSuite()
    {
        if (module_)
            FreeLibrary(module_);
        delete temp_;
    }
    void SetUp() override
    {
        ASSERT_NE(module_, nullptr) << "cannot load " << AexPath();
        ASSERT_NE(effectMain_, nullptr);
        ASSERT_NE(entry_, nullptr);
    }

    // The messages the module wrote since the last call.
    static Lines NewMessages()
    {
        const Lines all = temp_->LogMessages();
        Lines fresh(all.begin() + std::min(seen_, all.size()), all.end());
        seen_ = all.size();
        return fresh;
    }

    static inline PrivateTempFolder* temp_ = nullptr;
    static inline HMODULE module_ = nullptr;
    static inline PF_EffectMainPtr effectMain_ = nullptr;
    static inline PF_PluginDataEntryFunction2Ptr entry_ = nullptr;
    static inline size_t seen_ = 0;
};

TEST_F(Aex, LoadingLogsTheVersion)
{
    EXPECT_THAT(NewMessages(), ElementsAre("Corvintallish 2.14.0 loaded"));
}

TEST_F(Aex, ExportsTwoEntryPointsAndImportsOnlySystemLibraries)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module_);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);

    const IMAGE_DATA_DIRECTORY& exportDir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(exportDir.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportDir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::set<std::string> exported;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        exported.insert(reinterpret_cast<const char*>(base + names[i]));
    EXPECT_EQ(exported, (std::set<std::string>{"EffectMain", "PluginDataEntryFunction2"}));
    EXPECT_EQ(exports->NumberOfFunctions, 2u);

    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll",
                                          "advapi32.dll", "ntdll.dll"};
    const IMAGE_DATA_DIRECTORY& importDir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(importDir.VirtualAddress, 0u);
    int count = 0;
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importDir.VirtualAddress); d->Name;
         ++d, ++count) {
        const std::string dll = Lower(reinterpret_cast<const char*>(base + d->Name));
        EXPECT_TRUE(system.count(dll) || dll.rfind("api-ms-win-", 0) == 0) << "imports " << dll;
    }
    EXPECT_GT(count, 0);
}

TEST_F(Aex, PiplResourceHasTheHostLayout)
{
    HRSRC found = FindResourceExW(module_, L"PIPL", MAKEINTRESOURCEW(kPiplResourceId), kPiplResourceLanguage);
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module_, found);
    ASSERT_NE(loaded, nullptr);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    const std::vector<uint8_t> bytes(data, data + SizeofResource(module_, found));
    testing::ExpectMainPiplLayout(bytes);
    EXPECT_EQ(bytes, BuildPipl(kPipl));
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* key)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value)
        return L"(missing)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST_F(Aex, VersionResourceNamesTheProduct)
{
    const std::wstring path = AexPath().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 14u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 14u);
    EXPECT_EQ(fixed->dwProductVersionLS, (0u << 16) | 1u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 2u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    EXPECT_EQ(VersionString(info, L"FileDescription"), L"Corvintallish for After Effects");
    EXPECT_EQ(VersionString(info, L"FileVersion"), L"2.14.0");
    EXPECT_EQ(VersionString(info, L"ProductVersion"), L"2.14.0");
    EXPECT_EQ(VersionString(info, L"InternalName"), L"Corvintallish");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"Corvintallish.aex");
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Corvintallish");
    EXPECT_NE(VersionString(info, L"CompanyName"), L"(missing)");
    EXPECT_NE(VersionString(info, L"LegalCopyright"), L"(missing)");

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST_F(Aex, RegistersOneEffect)
{
    NewMessages();
    testhost::Registration r;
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
    EXPECT_EQ(host.Calls("AEGP_RegisterWithAEGP"), 1);
    EXPECT_EQ(NewMessages().size(), 3u);

    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_EQ(std::string(host.out_data.return_msg).rfind("Corvintallish 2.14.0 by Wrenfolly\r", 0), 0u);

    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    for (PF_Cmd unknown : {-1, 2, 7, 21, 30, 34, 1000})
        EXPECT_EQ(host.Run(effectMain_, unknown), PF_Err_NONE) << unknown;
    EXPECT_THAT(NewMessages(),
                ElementsAre("SEQUENCE_SETUP", "SEQUENCE_SETUP done", "SEQUENCE_RESETUP", "SEQUENCE_RESETUP done"));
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

// ---- the crash logger ----

// Our own handler, registered after the plug-in's (so called after it): it
// notes the fault and ends the faulting thread instead of letting it go on.
struct Fault {
    DWORD thread = 0;
    bool seen = false;
    uint64_t address = 0;
    uint64_t dataAddress = 0;
};
Fault g_fault;

[[noreturn]] void EndThisThread() { ExitThread(0); }

LONG CALLBACK Rescue(EXCEPTION_POINTERS* info)
{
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
    return EXCEPTION_CONTINUE_EXECUTION;
}

template <class F>
void RunFaultingThread(F body)
{
    struct Start {
        F body;
        static DWORD WINAPI Run(void* p)
        {
            static_cast<Start*>(p)->body();
            return 0;
        }
    } start{body};
    g_fault = Fault{};
    PVOID rescue = AddVectoredExceptionHandler(0, &Rescue);
    HANDLE thread = CreateThread(nullptr, 0, &Start::Run, &start, CREATE_SUSPENDED, &g_fault.thread);
    ASSERT_NE(thread, nullptr);
    ResumeThread(thread);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    RemoveVectoredExceptionHandler(rescue);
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

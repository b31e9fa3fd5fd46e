/*
 * Keeps the number of the host command being run, names commands from a fixed table, and formats
 * one crash line for a listed exception raised inside the module's own address range. On Windows,
 * InstallCrashHandler takes that range from the module's PE headers and registers CrashHandler
 * first in the vectored chain. The handler copies at most two exception parameters, builds the
 * line with CrashLine, logs it unless the log is already held, and always passes the exception on.
 * Elsewhere, installing and removing do nothing.
 */
#include "common/diagnostics.h"

#include "common/log.h"

#include "base/float_mode.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zub {

namespace {

// It is atomic because the handler reads it on whichever thread faults.
std::atomic<int> g_currentCommand{-1};

struct NamedCommand {
    unsigned number;
    const char* name;
};

// It is searched linearly; a number absent from it, such as 2, is named "other".
constexpr NamedCommand kCommandNames[] = {
    {0, "ABOUT"},
    {1, "GLOBAL_SETUP"},
    {3, "GLOBAL_SETDOWN"},
    {4, "PARAMS_SETUP"},
    {5, "SEQUENCE_SETUP"},
    {6, "SEQUENCE_RESETUP"},
    {8, "SEQUENCE_SETDOWN"},
    {13, "USER_CHANGED_PARAM"},
    {14, "UPDATE_PARAMS_UI"},
    {15, "EVENT"},
    {22, "ARBITRARY_CALLBACK"},
    {23, "SMART_PRE_RENDER"},
    {24, "SMART_RENDER"},
    {31, "SMART_RENDER_GPU"},
    {32, "GPU_DEVICE_SETUP"},
    {33, "GPU_DEVICE_SETDOWN"},
};

bool IsReportedCode(uint32_t code)
{
    switch (code) {
    case kAccessViolation:
    case kIllegalInstruction:
    case kArrayBoundsExceeded:
    case kIntegerDivideByZero:
    case kPrivilegedInstruction:
    case kStackBufferOverrun:
        return true;
    default:
        return false;
    }
}

}  // namespace

const char* CommandName(unsigned command) noexcept
{
    for (const NamedCommand& c : kCommandNames)
        if (c.number == command)
            return c.name;
    return "other";
}

void SetCurrentCommand(int command) noexcept { g_currentCommand.exchange(command); }

int CurrentCommand() noexcept { return g_currentCommand.load(); }

bool CrashLine(uint32_t code, uint64_t address, const uint64_t* params, uint32_t paramCount, uint64_t moduleBase,
               uint64_t moduleEnd, int command, char* out, size_t outSize) noexcept
{
    // The range is half-open, and a null or zero-sized buffer writes nothing.
    if (!IsReportedCode(code) || address < moduleBase || address >= moduleEnd || !out || outSize == 0)
        return false;
    // The data address is read only for access violations that carry at least two parameters;
    // otherwise it prints as 0.
    const uint64_t dataAddress = (code == kAccessViolation && params && paramCount >= 2) ? params[1] : 0;
    // snprintf truncates to outSize and always ends the text with a terminating zero.
    std::snprintf(out, outSize, "CRASH: exception 0x%08lx at module+0x%llx (address 0x%llx) during command %d",
                  static_cast<unsigned long>(code), static_cast<unsigned long long>(address - moduleBase),
                  static_cast<unsigned long long>(dataAddress), command);
    return true;
}

#ifdef _WIN32

namespace {
std::atomic<void*> g_handler{nullptr};
std::atomic<uint64_t> g_moduleBase{0};
std::atomic<uint64_t> g_moduleEnd{0};
}  // namespace

long __stdcall CrashHandler(struct _EXCEPTION_POINTERS* info) noexcept
{
    // Every exception of every thread of the host passes here first: decide
    // on the code and the address alone, touching nothing else, before
    // anything that may allocate (the thread-local flag is emulated and
    // allocated on a thread's first use; the fault may lie in the heap).
    if (!info || !info->ExceptionRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    uint64_t params[2] = {0, 0};
    const uint32_t count = record.NumberParameters < 2 ? record.NumberParameters : 2;
    for (uint32_t i = 0; i < count; ++i)
        params[i] = static_cast<uint64_t>(record.ExceptionInformation[i]);
    const DefaultFloatMode mode;  // from here on it is ours to report
    char line[200];
    if (!CrashLine(record.ExceptionCode, reinterpret_cast<uint64_t>(record.ExceptionAddress), params,
                   record.NumberParameters, g_moduleBase.load(), g_moduleEnd.load(), CurrentCommand(), line,
                   sizeof line))
        return EXCEPTION_CONTINUE_SEARCH;
    // A fault under the log's lock would wait for that lock forever.
    if (!InsideLog())
        Log("%s", line);
    return EXCEPTION_CONTINUE_SEARCH;
}

void InstallCrashHandler() noexcept
{
    if (g_handler.load())
        return;
    HMODULE module = nullptr;
    // The lookup goes from the address of CrashHandler itself, so it finds the module holding this
    // code without adding a reference; the end is base plus SizeOfImage.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&CrashHandler), &module) &&
        module) {
        const auto* base = reinterpret_cast<const unsigned char*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        g_moduleBase.store(reinterpret_cast<uint64_t>(base));
        g_moduleEnd.store(reinterpret_cast<uint64_t>(base) + nt->OptionalHeader.SizeOfImage);
    }
    // The first argument of 1 puts the handler ahead of the already registered vectored handlers.
    g_handler.store(AddVectoredExceptionHandler(1, &CrashHandler));
}

void RemoveCrashHandler() noexcept
{
    // The exchange clears the stored handle, so a second call finds null and removes nothing.
    if (void* handler = g_handler.exchange(nullptr))
        RemoveVectoredExceptionHandler(handler);
}

#else

void InstallCrashHandler() noexcept {}
void RemoveCrashHandler() noexcept {}

#endif

}  // namespace zub

// diagnostics.h: command names for log lines, the current command, and the
// crash logger.
//
// The main plug-in records every command it is handed (SetCurrentCommand)
// and installs the crash logger when its module loads: a vectored exception
// handler that writes one "CRASH: ..." line for a fault raised inside the
// plug-in's own module, naming the command it was in, and then lets the
// fault go on to the next handler. It never handles anything. The Global
// Controls plug-in uses CommandName at most; it installs no crash logger.
//
// On the native (test) build the crash logger does nothing; CrashLine, which
// decides and formats the line, is the same on both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zub {

// The name of a host command in log lines: "ABOUT", "GLOBAL_SETUP", ...;
// "other" for every number without a name.
const char* CommandName(unsigned command) noexcept;

// Atomic exchange of the command the crash logger names; -1 before the first.
void SetCurrentCommand(int command) noexcept;
int CurrentCommand() noexcept;

// The exception codes the crash logger reports.
inline constexpr uint32_t kAccessViolation = 0xC0000005u;
inline constexpr uint32_t kIllegalInstruction = 0xC000001Du;
inline constexpr uint32_t kArrayBoundsExceeded = 0xC000008Cu;
inline constexpr uint32_t kIntegerDivideByZero = 0xC0000094u;
inline constexpr uint32_t kPrivilegedInstruction = 0xC0000096u;
inline constexpr uint32_t kStackBufferOverrun = 0xC0000409u;

// The crash line for an exception `code` raised at `address`, when the code
// is one of the six above and the address lies in [moduleBase, moduleEnd):
// "CRASH: exception 0x%08lx at module+0x%llx (address 0x%llx) during command
// %d", the address in parentheses being an access violation's data address
// (its second parameter; 0 otherwise). Returns false, writing nothing, for
// any other exception.
bool CrashLine(uint32_t code, uint64_t address, const uint64_t* params, uint32_t paramCount, uint64_t moduleBase,
               uint64_t moduleEnd, int command, char* out, size_t outSize) noexcept;

// Registers the crash logger as the first vectored exception handler, once,
// with the range of the module that holds it. Windows only; no-ops natively.
void InstallCrashHandler() noexcept;
void RemoveCrashHandler() noexcept;

}  // namespace zub

#ifdef _WIN32
struct _EXCEPTION_POINTERS;
namespace zub {
// The handler itself; always EXCEPTION_CONTINUE_SEARCH.
long __stdcall CrashHandler(struct _EXCEPTION_POINTERS* info) noexcept;
}  // namespace zub
#endif

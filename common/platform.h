// platform.h: the few operating-system services of the log, in one place.
//
// The plug-ins run on Windows; the same code also runs natively (Linux) so
// that its tests run there too. Everything that differs between the two
// lives behind these functions, implemented in platform.cpp for both:
//
//   Windows: GetTempPathW, CreateFileW (append, shared reading and writing),
//            GetFileSizeEx, MoveFileExW (replacing), GetLocalTime,
//            GetCurrentThreadId and a slim reader/writer lock.
//   POSIX:   $TMPDIR (else /tmp), open(O_APPEND), fstat, rename,
//            localtime_r, the kernel thread id and a mutex.
//
// No function allocates or throws, so the crash logger may use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zub::platform {

#ifdef _WIN32
using PathChar = wchar_t;  // UTF-16
#else
using PathChar = char;
#endif

struct Clock {
    int year, month, day, hour, minute, second, millisecond;
    unsigned long threadId;
};

// Local time and the calling thread's id.
Clock Now();

// The user's temporary folder, ending with a separator, zero-terminated, into
// `out`; returns its length in characters, or 0 when it cannot be had or does
// not fit `capacity` (terminator included).
size_t TempFolder(PathChar* out, size_t capacity);

// A file opened for appending (created when missing), shared for reading and
// writing with other openers; kNoFile on failure.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;
FileHandle OpenForAppend(const PathChar* path);
bool FileSize(FileHandle file, uint64_t& size);
bool WriteAll(FileHandle file, const char* bytes, size_t count);
void CloseFile(FileHandle file);
// Moves `from` to `to`, replacing a file at `to`.
bool ReplaceMove(const PathChar* from, const PathChar* to);

// The log's one lock, always taken exclusively.
void LockLog();
void UnlockLog();

}  // namespace zub::platform

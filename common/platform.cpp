/*
 * Implements the log's operating-system services twice, chosen at compile time by _WIN32, with one
 * set of signatures for both. A FileHandle carries either a Win32 HANDLE or a POSIX file
 * descriptor in an intptr_t, and kNoFile stands for failure in both. Each branch keeps one static
 * lock that LockLog takes and UnlockLog releases, so callers must pair the two calls.
 */
#include "common/platform.h"

#include <cstring>

#ifdef _WIN32

#include <windows.h>

namespace zub::platform {

namespace {
// Statically initialised, so the lock works without any setup call.
SRWLOCK g_logLock = SRWLOCK_INIT;
}  // namespace

Clock Now()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
            static_cast<unsigned long>(GetCurrentThreadId())};
}

size_t TempFolder(PathChar* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    // GetTempPathW returns the length without the terminator on success, but the size it needs,
    // terminator included, when the buffer is too small; a result of capacity or more therefore
    // means it did not fit.
    const DWORD length = GetTempPathW(static_cast<DWORD>(capacity), out);
    if (length == 0 || length >= capacity)
        return 0;
    return length;
}

FileHandle OpenForAppend(const PathChar* path)
{
    // FILE_APPEND_DATA makes every write land at the current end of the file, and OPEN_ALWAYS
    // creates the file when it is missing.
    HANDLE h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h);
}

bool FileSize(FileHandle file, uint64_t& size)
{
    LARGE_INTEGER s;
    // A negative size is treated as a failure, so `size` is only written on success.
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &s) || s.QuadPart < 0)
        return false;
    size = static_cast<uint64_t>(s.QuadPart);
    return true;
}

bool WriteAll(FileHandle file, const char* bytes, size_t count)
{
    while (count > 0) {
        DWORD written = 0;
        // Each call writes at most 0x40000000 bytes, which keeps the count within a DWORD; the
        // loop carries on with the rest.
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        // A write that reports 0 bytes counts as a failure, so the loop cannot spin forever.
        if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

void CloseFile(FileHandle file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

bool ReplaceMove(const PathChar* from, const PathChar* to)
{
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void LockLog() { AcquireSRWLockExclusive(&g_logLock); }
void UnlockLog() { ReleaseSRWLockExclusive(&g_logLock); }

}  // namespace zub::platform

#else  // POSIX

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zub::platform {

namespace {
pthread_mutex_t g_logLock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

Clock Now()
{
    timespec now{};
    // Milliseconds come from the nanoseconds: 123456789 ns gives 123.
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    localtime_r(&now.tv_sec, &t);
    // struct tm counts years from 1900 and months from 0, hence the + 1900 and + 1.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000), static_cast<unsigned long>(syscall(SYS_gettid))};
}

size_t TempFolder(PathChar* out, size_t capacity)
{
    const char* dir = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, which also keeps dir non-empty for the
    // dir[length - 1] check below.
    if (!dir || !*dir)
        dir = "/tmp";
    const size_t length = std::strlen(dir);
    const bool needsSeparator = dir[length - 1] != '/';
    const size_t total = length + (needsSeparator ? 1 : 0);
    // Room is needed for the terminator too: "/tmp" has length 4, gains a separator for a total of
    // 5, and so needs a capacity of 6.
    if (total + 1 > capacity)
        return 0;
    std::memcpy(out, dir, length);
    if (needsSeparator)
        out[length] = '/';
    out[total] = 0;
    return total;
}

FileHandle OpenForAppend(const PathChar* path)
{
    // O_APPEND puts each write at the end; new files get mode 0644, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd < 0 ? kNoFile : fd;
}

bool FileSize(FileHandle file, uint64_t& size)
{
    struct stat s {};
    if (fstat(static_cast<int>(file), &s) != 0 || s.st_size < 0)
        return false;
    size = static_cast<uint64_t>(s.st_size);
    return true;
}

bool WriteAll(FileHandle file, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = write(static_cast<int>(file), bytes, count);
        // A write interrupted by a signal is simply retried.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written is treated as a failure so the loop ends.
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

void CloseFile(FileHandle file) { close(static_cast<int>(file)); }

bool ReplaceMove(const PathChar* from, const PathChar* to) { return std::rename(from, to) == 0; }

void LockLog() { pthread_mutex_lock(&g_logLock); }
void UnlockLog() { pthread_mutex_unlock(&g_logLock); }

}  // namespace zub::platform

#endif

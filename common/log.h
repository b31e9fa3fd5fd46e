// log.h: the one log file both plug-ins write, "Corvintallish.log" in the
// user's temporary folder.
//
//   zub::Log("registration for %s %s", host, version);
//
// Each call appends one line "YYYY-MM-DD hh:mm:ss.mmm [thread] message\r\n":
// the message is formatted (printf rules) into 1535 characters at most, the
// whole line into 1699. The file is opened, written and closed under one
// lock per plug-in for every line; when it has grown past 2 MiB it is first
// moved to "Corvintallish.old.log" (replacing that file), and when the move
// fails (the other plug-in has the file open) the line goes into the current
// file all the same. A line that cannot be written is dropped: logging never
// fails, throws or allocates. There are no levels and no switch.
//
// Pass 32-bit host values with explicit casts ((int), (long), (unsigned
// long)) so that the text is the same on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zub {

void Log(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// True while the calling thread is inside Log; the crash logger then stays
// quiet rather than wait for a lock its own thread holds.
bool InsideLog() noexcept;

inline constexpr size_t kLogMessageBytes = 1536;
inline constexpr size_t kLogLineBytes = 1700;
inline constexpr uint64_t kLogRotateAbove = 2097152;  // 2 MiB; a file of exactly this size is appended to
inline constexpr size_t kLogFolderMax = 260;          // characters of the temporary folder
inline constexpr size_t kLogPathMax = 323;            // characters of a log file's path

}  // namespace zub

/*
 * Appends one line per Log call to a log file in the temporary folder. Log formats the message and
 * then the whole line into stack buffers. AppendLine then builds both file paths and, under the
 * platform log lock, opens the file, rotates it when it has grown past kLogRotateAbove, writes the
 * line and closes the file. A thread-local flag, set for the whole of Log by a scope object, lets
 * InsideLog report that the current thread is logging.
 */
#include "common/log.h"

#include "common/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zub {

namespace {

using platform::PathChar;

thread_local bool t_insideLog = false;

struct InsideLogScope {
    InsideLogScope() { t_insideLog = true; }
    ~InsideLogScope() { t_insideLog = false; }
};

// folder + "Corvintallish" + suffix into out (kLogPathMax characters and a
// zero); false when it does not fit.
bool LogPath(const PathChar* folder, size_t folderLength, const char* suffix, PathChar (&out)[kLogPathMax + 1])
{
    static constexpr char kBase[] = "Corvintallish";
    const size_t baseLength = sizeof kBase - 1;
    const size_t suffixLength = std::strlen(suffix);
    // Keeps out within kLogPathMax characters plus a zero. For example, 260 folder characters plus
    // 13 base characters plus the 8 characters of ".old.log" make 281, which fits.
    if (folderLength + baseLength + suffixLength > kLogPathMax)
        return false;
    size_t at = 0;
    for (size_t i = 0; i < folderLength; ++i)
        out[at++] = folder[i];
    for (size_t i = 0; i < baseLength; ++i)
        out[at++] = static_cast<PathChar>(kBase[i]);
    for (size_t i = 0; i < suffixLength; ++i)
        out[at++] = static_cast<PathChar>(suffix[i]);
    out[at] = 0;
    return true;
}

void AppendLine(const char* line, size_t length)
{
    PathChar folder[kLogFolderMax + 1];
    const size_t folderLength = platform::TempFolder(folder, kLogFolderMax + 1);
    if (folderLength == 0)
        return;
    PathChar path[kLogPathMax + 1];
    if (!LogPath(folder, folderLength, ".log", path))
        return;
    PathChar oldPath[kLogPathMax + 1];
    // A folder too long for the old name only turns off rotation; the line is still written.
    const bool haveOldPath = LogPath(folder, folderLength, ".old.log", oldPath);

    platform::LockLog();
    platform::FileHandle file = platform::OpenForAppend(path);
    if (file != platform::kNoFile) {
        uint64_t size = 0;
        // The size must exceed the limit strictly, so a file of exactly kLogRotateAbove bytes is
        // appended to.
        if (haveOldPath && platform::FileSize(file, size) && size > kLogRotateAbove) {
            platform::CloseFile(file);
            // When the move fails the file is still there: reopening it
            // appends the line to it rather than losing the line.
            platform::ReplaceMove(path, oldPath);
            file = platform::OpenForAppend(path);
        }
        if (file != platform::kNoFile) {
            platform::WriteAll(file, line, length);
            platform::CloseFile(file);
        }
    }
    platform::UnlockLog();
}

}  // namespace

bool InsideLog() noexcept { return t_insideLog; }

void Log(const char* format, ...) noexcept
{
    // The thread counts as inside Log until it returns, early returns included.
    InsideLogScope inside;

    char message[kLogMessageBytes];
    message[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        // A formatting error leaves an empty message rather than partial text.
        if (std::vsnprintf(message, sizeof message, format, args) < 0)
            message[0] = 0;
        va_end(args);
    }

    const platform::Clock now = platform::Now();
    char line[kLogLineBytes];
    const int length = std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%lu] %s\r\n", now.year,
                                     now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                                     now.threadId, message);
    // When snprintf fails, the line is dropped.
    if (length <= 0)
        return;
    // A cut line keeps what fits, up to the terminating zero.
    AppendLine(line, std::strlen(line));
}

}  // namespace zub

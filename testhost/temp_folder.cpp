/*
 * Gives one test its own temporary directory. The constructor creates a freshly named directory
 * under the current temp directory and points the platform's temp variables at it, saving their
 * old values. The destructor restores those values and deletes the directory with everything in
 * it. The reading helpers build on one another: Read returns the whole file, LogLines splits it on
 * "\r\n", and LogMessages strips each line's time and thread prefix through LogMessageOf.
 */
#include "testhost/temp_folder.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zub::testhost {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kVariables[] = {"TMP", "TEMP"};
#else
const char* const kVariables[] = {"TMPDIR"};
#endif

// Copies each char into one wchar_t. On POSIX, RestoreVariable copies the units back one per char,
// so the saved bytes come back unchanged.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool GetVariable(const std::string& name, std::wstring& value)
{
#ifdef _WIN32
    const std::wstring wname = Widen(name);
    // The first call returns the size needed including the terminator, or 0 when the variable is
    // unset. The second returns the characters copied without the terminator, and resize trims to
    // that.
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0)
        return false;
    value.assign(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    value.resize(got);
    return true;
#else
    const char* v = std::getenv(name.c_str());
    if (!v)
        return false;
    value = Widen(v);
    return true;
#endif
}

void SetVariable(const std::string& name, const fs::path& value)
{
#ifdef _WIN32
    SetEnvironmentVariableW(Widen(name).c_str(), value.wstring().c_str());
#else
    setenv(name.c_str(), value.string().c_str(), 1);
#endif
}

void RestoreVariable(const std::string& name, bool had, const std::wstring& value)
{
#ifdef _WIN32
    // A null value removes the variable, so one that was unset before is unset again.
    SetEnvironmentVariableW(Widen(name).c_str(), had ? value.c_str() : nullptr);
#else
    if (had)
        setenv(name.c_str(), std::string(value.begin(), value.end()).c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

PrivateTempFolder::PrivateTempFolder()
{
    static std::atomic<unsigned> counter{0};
    // base is read before the variables below are changed, so the folder is made under the temp
    // directory that was in effect before.
    const fs::path base = fs::temp_directory_path();
    // Only the low 24 bits of the clock go into the name; the process id and a per-process counter
    // keep names apart within a run.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0;; ++attempt) {
        std::ostringstream name;
        name << "zub-test-" << ProcessId() << '-' << counter++ << '-' << (stamp & 0xFFFFFF);
        path_ = base / name.str();
        std::error_code ec;
        // create_directory returns false when the name already exists, so the loop tries again
        // with a new counter value. After 102 failed tries the process aborts.
        if (fs::create_directory(path_, ec))
            break;
        if (attempt > 100)
            std::abort();
    }
    for (const char* name : kVariables) {
        Saved s;
        s.name = name;
        // Each old value is saved before it is overwritten, so the destructor can restore it or
        // remove a variable that was not set.
        s.had = GetVariable(name, s.value);
        saved_.push_back(s);
        SetVariable(name, path_);
    }
}

PrivateTempFolder::~PrivateTempFolder()
{
    for (const Saved& s : saved_)
        RestoreVariable(s.name, s.had, s.value);
    std::error_code ec;
    // remove_all with an error_code reports failures there instead of throwing from the
    // destructor.
    fs::remove_all(path_, ec);
}

std::string PrivateTempFolder::Read(const std::string& file) const
{
    // A missing file leaves the stream failed, and the result is empty.
    std::ifstream in(path_ / file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> PrivateTempFolder::LogLines(const std::string& file) const
{
    const std::string text = Read(file);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        // Only "\r\n" ends a line; a bare "\n" stays inside the line. "a\r\nb" gives "a" and "b",
        // "a\r\n" gives just "a", and an empty file gives no lines.
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> PrivateTempFolder::LogMessages(const std::string& file) const
{
    std::vector<std::string> messages;
    for (const std::string& line : LogLines(file))
        messages.push_back(LogMessageOf(line));
    return messages;
}

std::string LogMessageOf(const std::string& line)
{
    // "YYYY-MM-DD hh:mm:ss.mmm [thread] message"
    static constexpr char kShape[] = "0000-00-00 00:00:00.000 [";
    const size_t shapeLength = sizeof kShape - 1;
    if (line.size() < shapeLength)
        return line;
    // Each '0' in the shape matches any digit, and every other character must match exactly.
    for (size_t i = 0; i < shapeLength; ++i) {
        const bool digit = kShape[i] == '0';
        if (digit ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != kShape[i])
            return line;
    }
    size_t at = shapeLength;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    // At least one digit of thread id must follow "[" and be closed by "] ". So "[12] done" yields
    // "done", while "[] done" or "[t1] done" keeps the whole line.
    if (at == shapeLength || line.compare(at, 2, "] ") != 0)
        return line;
    return line.substr(at + 2);
}

}  // namespace zub::testhost

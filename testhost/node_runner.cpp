/*
 * Runs JavaScript jobs through a Node.js binary whose path is fixed at build time. RunNode writes
 * the job as a JSON file in the temp folder, runs the runner script on it with stderr merged into
 * stdout, and splits the output into lines, one expected per probe. JsonString quotes text for
 * that file in ASCII only, escaping control characters and, for UTF-16 input, every unit from 0x80
 * up. On Windows, or without the node path or the script folder, the build gets stubs that report
 * node as unavailable.
 */
#include "testhost/node_runner.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zub::testhost {

namespace {

void AppendUnitEscape(std::string& out, unsigned unit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 15];
}

void AppendJsonChar(std::string& out, unsigned c)
{
    if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
        AppendUnitEscape(out, c);
    } else {
        out += char(c);
    }
}

}  // namespace

std::string JsonString(std::u16string_view text)
{
    std::string out = "\"";
    for (char16_t u : text) {
        // Each UTF-16 unit is escaped on its own, so a surrogate pair becomes two escapes and a
        // lone surrogate goes through unchanged as one escape.
        if (u >= 0x80)
            AppendUnitEscape(out, u);
        else
            AppendJsonChar(out, u);
    }
    return out + "\"";
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text)
        AppendJsonChar(out, uint8_t(c));
    return out + "\"";
}

#if defined(ZUB_NODE_PATH) && defined(ZUB_JS_DIR) && !defined(_WIN32)

bool NodeAvailable() { return std::filesystem::exists(ZUB_NODE_PATH); }

NodeRun RunNode(const NodeJob& job)
{
    NodeRun run;
    if (!NodeAvailable()) {
        run.error = "node not found at " ZUB_NODE_PATH;
        return run;
    }
    static std::atomic<int> counter{0};
    // The process id and a counter keep file names apart across test processes running at once and
    // across calls within one process.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zub_node_job_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".json");
    {
        std::ofstream file(path, std::ios::binary);
        // job.project is written as it is, so it must already be valid JSON.
        file << "{\"project\": " << job.project << ",\n\"scripts\": [";
        for (size_t i = 0; i < job.scripts.size(); ++i)
            file << (i ? ",\n" : "") << JsonString(job.scripts[i]);
        file << "],\n\"probes\": [";
        for (size_t i = 0; i < job.probes.size(); ++i)
            file << (i ? ",\n" : "") << JsonString(job.probes[i]);
        file << "]}\n";
    }
    const std::string command =
        std::string("'" ZUB_NODE_PATH "' '" ZUB_JS_DIR "/runner.js' '") + path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        run.error = "cannot start node";
        std::filesystem::remove(path);
        return run;
    }
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // The job file is removed here and also on the path where node could not be started.
    std::filesystem::remove(path);
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        run.lines.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Success needs exit status 0 and exactly one line per probe; a trailing newline adds no empty
    // line, because the loop stops once start reaches the end of the output.
    run.ok = status == 0 && run.lines.size() == job.probes.size();
    if (!run.ok)
        run.error = "node failed (status " + std::to_string(status) + "):\n" + output;
    return run;
}

#else

bool NodeAvailable() { return false; }

NodeRun RunNode(const NodeJob&)
{
    NodeRun run;
    run.error = "node is not available in this build";
    return run;
}

#endif

}  // namespace zub::testhost

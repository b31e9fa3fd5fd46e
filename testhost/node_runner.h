// node_runner.h: runs generated scripts and expressions in Node.js against
// the small model of the host's scripting object model in testhost/js/.
//
//   zub::testhost::NodeJob job;
//   job.project = R"({"comps": [{"id": 7, "layers": [{"name": "A"}]}]})";
//   job.scripts = {script};
//   job.probes = {"rec.alerts", "layer(7, 1).nameText"};
//   auto run = zub::testhost::RunNode(job);   // run.lines[i]: probe i as JSON
//
// The project format and the probe helpers are described in
// testhost/js/host_model.js and runner.js. Node is found when the native
// build is configured; on Windows (under Wine) NodeAvailable is false and
// tests that need it skip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zub::testhost {

struct NodeJob {
    std::string project = "{}";  // JSON
    std::vector<std::string> scripts;
    std::vector<std::string> probes;
};

struct NodeRun {
    bool ok = false;     // node ran and printed one line per probe
    std::string error;   // why not
    std::vector<std::string> lines;
};

bool NodeAvailable();
NodeRun RunNode(const NodeJob& job);

// JSON string literals. The UTF-16 form escapes every unit outside printable
// ASCII, so lone surrogates pass through; the byte form escapes quotes,
// backslashes and control bytes and keeps the rest (for ASCII or valid
// UTF-8 text).
std::string JsonString(std::u16string_view text);
std::string JsonString(std::string_view text);

}  // namespace zub::testhost

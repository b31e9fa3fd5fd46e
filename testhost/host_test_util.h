// A GoogleTest fixture over the stand-in host: a private log folder and one
// effect instance, and a failure when the plug-in left a suite acquired.
#pragma once

#include "testhost/node_runner.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Generated scripts run in Node.js natively; under Wine a test that needs
// it skips.
#ifdef _WIN32
#define ZUB_REQUIRE_NODE() GTEST_SKIP() << "Node.js runs natively only"
#else
#define ZUB_REQUIRE_NODE() \
    ASSERT_TRUE(::zub::testhost::NodeAvailable()) << "node was not found when the build was configured"
#endif

namespace zub::testhost {

// The probe lines of a Node job; a failure (and one placeholder line per
// probe) when node did not run it.
inline std::vector<std::string> RunProbes(const NodeJob& job)
{
    const NodeRun run = RunNode(job);
    EXPECT_TRUE(run.ok) << run.error;
    return run.ok ? run.lines : std::vector<std::string>(job.probes.size(), "(node failed)");
}

class HostTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(host.Unreleased(), "") << "a suite was left acquired"; }

    PrivateTempFolder temp;  // declared first: the log folder outlives the host
    Host host;
};

}  // namespace zub::testhost

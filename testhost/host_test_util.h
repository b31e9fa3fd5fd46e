// A GoogleTest fixture over the stand-in host: a private log folder and one
// effect instance, and a failure when the plug-in left a suite acquired.
#pragma once

#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace zub::testhost {

class HostTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(host.Unreleased(), "") << "a suite was left acquired"; }

    PrivateTempFolder temp;  // declared first: the log folder outlives the host
    Host host;
};

}  // namespace zub::testhost

/*
 * Drives the plug-in's two exports through the test host and checks both the results and the log
 * lines each call writes. Registration goes straight to PluginDataEntryFunction2 with a recording
 * callback. ABOUT and GLOBAL_SETUP go through EffectMain, so the dispatcher's entry and done lines
 * show up in the expected logs. The GLOBAL_SETUP test depends on one process-wide AEGP plug-in id,
 * so its blocks must run in the order written.
 */
#include "host/entry.h"
#include "host/plugin_info.h"
#include "host/process_state.h"

#include "testhost/host_test_util.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zub {
namespace {

using testhost::Host;
using testhost::PrivateTempFolder;
using testhost::Registration;
using Lines = std::vector<std::string>;

// One call to PluginDataEntryFunction2 must produce exactly one callback call carrying the
// effect's fixed values, and one log line that joins the host's name and version.
TEST(Registration, CallsTheCallbackOnceWithTheEffectsValues)
{
    PrivateTempFolder temp;
    Registration r;
    EXPECT_EQ(PluginDataEntryFunction2(&r, &testhost::RecordRegistration, nullptr, "After Effects", "24.1x2"),
              PF_Err_NONE);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.name, "Corvintallish");
    EXPECT_EQ(r.matchName, "Wrenfolly Corvintallish");
    EXPECT_EQ(r.category, "Wrenfolly");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, 0x65464B54);
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 28);
    EXPECT_EQ(r.reservedInfo, 8);
    EXPECT_EQ(r.supportUrl, kSupportUrl);
    EXPECT_EQ(temp.LogMessages(), Lines({"registration for After Effects 24.1x2"}));
}

TEST(Registration, FailuresAndMissingHostNames)
{
    {
        PrivateTempFolder temp;
        // With no callback, registration answers 3, and each missing host name is logged as "?".
        EXPECT_EQ(PluginDataEntryFunction2(nullptr, nullptr, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(temp.LogMessages(), Lines({"registration for ? ?"}));
    }
    {
        PrivateTempFolder temp;
        Registration r;
        r.answer = 9;
        // The callback's own error code is passed through unchanged as the result and is logged. A
        // missing version still shows as "?".
        EXPECT_EQ(PluginDataEntryFunction2(&r, &testhost::RecordRegistration, nullptr, "Host", nullptr), 9);
        EXPECT_EQ(temp.LogMessages(), Lines({"registration for Host ?", "registration callback returned 9"}));
    }
}

using AboutTest = testhost::HostTest;

TEST_F(AboutTest, WritesTheProductLine)
{
    EXPECT_EQ(host.Run(EffectMain, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_STREQ(host.out_data.return_msg,
                 "Corvintallish 2.14.0 by Wrenfolly\rSecondary motion for any layer: pins swing, lag and settle with "
                 "the layer's own motion.");
    // ABOUT is not a state-changing command, so the dispatcher writes no entry or done line around
    // it.
    EXPECT_TRUE(temp.LogMessages().empty());
}

// Builds the log line GLOBAL_SETUP writes, with the host's four-character code filled in. The
// flags and version in it are the same values the assertions below check.
std::string SetupLine(const char* code)
{
    return std::string("global setup: host '") + code +
           "', effect API 13.28, out_flags 0x06008206, out_flags2 0x0a221408, version 0x00170601";
}

// The AEGP id lives for the process, so the registration is one story told
// in order: nothing to register with, a failed attempt, success, and no
// second registration.
TEST(GlobalSetup, RegistersWithAegpOncePerProcess)
{
    // Once any test has registered, the id stays set for the rest of the process, and the blocks
    // below would no longer start from "not registered".
    if (AegpPluginId() != 0)
        GTEST_SKIP() << "another test of this program registered first";
    {
        PrivateTempFolder temp;
        Host host;
        // Without the utility suite, setup still succeeds and only logs that the editor image and
        // Motion Link are unavailable.
        host.RemoveSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
        EXPECT_EQ(host.Run(EffectMain, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(host.out_data.my_version, 0x00170601u);
        EXPECT_EQ(uint32_t(host.out_data.out_flags), 0x06008206u);
        EXPECT_EQ(uint32_t(host.out_data.out_flags2), 0x0A221408u);
        EXPECT_EQ(temp.LogMessages(), Lines({"GLOBAL_SETUP", SetupLine("FXTC"),
                                             "AEGP utility suite missing: no editor image, no Motion Link",
                                             "GLOBAL_SETUP done"}));
    }
    {
        PrivateTempFolder temp;
        Host host;
        host.Suite<AEGP_UtilitySuite13>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13)->AEGP_RegisterWithAEGP =
            nullptr;
        // A byte of the host code that cannot be printed is shown as "?", as in "A?BC". A suite
        // that lacks the register function is treated the same as a missing suite.
        host.in_data.appl_id = 0x41014243;  // 'A', 0x01, 'B', 'C'
        EXPECT_EQ(host.Run(EffectMain, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(temp.LogMessages(), Lines({"GLOBAL_SETUP", SetupLine("A?BC"),
                                             "AEGP utility suite missing: no editor image, no Motion Link",
                                             "GLOBAL_SETUP done"}));
        EXPECT_EQ(host.Unreleased(), "");
    }
    {
        PrivateTempFolder temp;
        Host host;
        // The failure is logged and setup still answers 0. The id stays 0, so the next block can
        // register.
        host.FailCall("AEGP_RegisterWithAEGP", 1, 17);
        EXPECT_EQ(host.Run(EffectMain, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(AegpPluginId(), 0);
        EXPECT_THAT(temp.LogMessages(), ::testing::Contains("AEGP registration: failed (17)"));
        EXPECT_EQ(host.Unreleased(), "");
    }
    {
        PrivateTempFolder temp;
        Host host;
        host.nextPluginId = 77;
        EXPECT_EQ(host.Run(EffectMain, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(AegpPluginId(), 77);
        EXPECT_EQ(host.registeredName, "Corvintallish");
        EXPECT_EQ(temp.LogMessages(),
                  Lines({"GLOBAL_SETUP", SetupLine("FXTC"), "AEGP registration: ok (0)", "GLOBAL_SETUP done"}));
        // The suite is acquired once and, as Unreleased checks, released again.
        EXPECT_EQ(host.Acquired(kAEGPUtilitySuite, 13), 1);
        EXPECT_EQ(host.Unreleased(), "");
    }
    {
        PrivateTempFolder temp;
        Host host;
        // The host offers 78, but the id 77 from the block before is kept: no second call is made
        // and no registration line is logged.
        host.nextPluginId = 78;
        EXPECT_EQ(host.Run(EffectMain, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(host.Calls("AEGP_RegisterWithAEGP"), 0);
        EXPECT_EQ(AegpPluginId(), 77);
        EXPECT_EQ(temp.LogMessages(), Lines({"GLOBAL_SETUP", SetupLine("FXTC"), "GLOBAL_SETUP done"}));
        EXPECT_EQ(host.Unreleased(), "");
    }
}

}  // namespace
}  // namespace zub

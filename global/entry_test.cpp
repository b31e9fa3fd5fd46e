/*
 * Tests the Global Controls entry code linked straight into the test program, without loading the
 * module. It covers the registration export, the PIPL built from kGlobalPipl, the dispatcher with
 * a hand-made table of returning and throwing handlers, the About text and GlobalEffectSetup's
 * once-only AEGP registration. Each case makes a PrivateTempFolder and checks the log lines
 * captured in it. The setup test passes its own atomic id, so it is independent of the
 * process-wide id that EffectMain uses.
 */
#include "global/entry.h"
#include "global/plugin_info.h"
#include "testing/global/effect_test_util.h"

#include "common/pipl.h"
#include "testhost/host_test_util.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"
#include "testing/common/pipl_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace zub {
namespace {

using testhost::Host;
using testhost::PrivateTempFolder;
using testhost::Registration;
using Lines = std::vector<std::string>;

TEST(GlobalRegistration, CallsTheCallbackOnceAndLogsNothing)
{
    PrivateTempFolder temp;
    Registration r;
    EXPECT_EQ(PluginDataEntryFunction2(&r, &testhost::RecordRegistration, nullptr, "After Effects", "24.1x2"),
              PF_Err_NONE);
    testing::ExpectGlobalRegistration(r);
    // With the recorded answer set to 9, the second call shows that the export returns the
    // callback's result unchanged and calls the callback again, for two calls in all.
    r.answer = 9;
    EXPECT_EQ(PluginDataEntryFunction2(&r, &testhost::RecordRegistration, nullptr, nullptr, nullptr), 9);
    EXPECT_EQ(r.calls, 2);
    EXPECT_EQ(PluginDataEntryFunction2(nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_INVALID_PARAMETER);
    EXPECT_EQ(temp.Read(), "");
}

TEST(GlobalPipl, MatchesTheHostLayout)
{
    // The PIPL built here must match the same layout that the loaded module's PIPL resource is
    // checked against.
    testing::ExpectPiplLayout(BuildPipl(kGlobalPipl), testing::GlobalPiplProperties());
}

// ---- dispatch ----

PF_Err Returns518(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) { return 518; }
PF_Err ThrowsBadAlloc(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) { throw std::bad_alloc(); }
PF_Err ThrowsRuntimeError(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)
{
    throw std::runtime_error("boom");
}
PF_Err ThrowsInt(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) { throw 7; }

TEST(GlobalDispatch, ResultsAndExceptions)
{
    // The table is value-initialised, so every slot not set below is null, as PF_Cmd_GLOBAL_SETUP
    // is here.
    GlobalCommandTable table{};
    table[PF_Cmd_ABOUT] = &Returns518;
    table[PF_Cmd_PARAMS_SETUP] = &ThrowsBadAlloc;
    table[PF_Cmd_EVENT] = &ThrowsRuntimeError;
    table[PF_Cmd_SMART_RENDER] = &ThrowsInt;
    // The expected log lines carry the command number: PF_Cmd_EVENT is 15 and PF_Cmd_SMART_RENDER
    // is 24. The -1 and 25 rows fall outside the table's 25 slots.
    const struct {
        PF_Cmd cmd;
        PF_Err result;
        Lines lines;
    } rows[] = {
        {PF_Cmd_ABOUT, 518, {}},
        {PF_Cmd_PARAMS_SETUP, PF_Err_OUT_OF_MEMORY, {}},
        {PF_Cmd_EVENT, PF_Err_INTERNAL_STRUCT_DAMAGED, {"global: exception in command 15"}},
        {PF_Cmd_SMART_RENDER, PF_Err_INTERNAL_STRUCT_DAMAGED, {"global: exception in command 24"}},
        {PF_Cmd_GLOBAL_SETUP, PF_Err_NONE, {}},  // no handler
        {-1, PF_Err_NONE, {}},
        {25, PF_Err_NONE, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cmd);
        PrivateTempFolder temp;
        // All pointers are null. The handlers here ignore them, and the dispatcher only forwards
        // them.
        EXPECT_EQ(DispatchGlobalCommand(table, row.cmd, nullptr, nullptr, nullptr, nullptr, nullptr), row.result);
        EXPECT_EQ(temp.LogMessages(), row.lines);
    }
}

// The same helper that the module test runs, here against the EffectMain linked into the test
// program.
TEST(GlobalDispatch, CommandsWithoutAHandlerDoNothing) { testing::ExpectGlobalIgnoredCommands(&EffectMain); }

using GlobalEntryTest = testhost::HostTest;

TEST_F(GlobalEntryTest, AboutWritesTheProductLine)
{
    EXPECT_EQ(host.Run(&EffectMain, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_STREQ(host.out_data.return_msg,
                 "Corvintallish Global Controls 2.14.0 by Wrenfolly\rOne set of physics settings for every "
                 "Corvintallish layer of the comp.");
    EXPECT_EQ(GlobalAbout(nullptr), PF_Err_NONE);
}

// Registration with AEGP happens once per process; a failed one is tried
// again at the next set-up.
TEST_F(GlobalEntryTest, SetupRegistersOnce)
{
    // A local id starts at 0, so registration is attempted regardless of what other tests did to
    // the global id.
    std::atomic<int32_t> id{0};
    const auto setup = [&] { return GlobalEffectSetup(&host.in_data, &host.out_data, id); };

    // A copy of the host's utility suite is saved before removal so that it can be installed again
    // further down.
    const AEGP_UtilitySuite13 utility = *host.Suite<AEGP_UtilitySuite13>(kAEGPUtilitySuite, 13);
    host.RemoveSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    EXPECT_EQ(setup(), PF_Err_NONE);
    EXPECT_EQ(host.out_data.my_version, 0x00170601u);
    EXPECT_EQ(uint32_t(host.out_data.out_flags), 0x06008000u);
    EXPECT_EQ(uint32_t(host.out_data.out_flags2), 0x08001408u);

    // An empty suite struct has a null AEGP_RegisterWithAEGP, which setup checks before calling,
    // so the id stays 0.
    host.AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13, AEGP_UtilitySuite13{});
    EXPECT_EQ(setup(), PF_Err_NONE);  // no RegisterWithAEGP entry
    EXPECT_EQ(id.load(), 0);

    host.AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13, utility);
    // The next registration attempt is made to fail, leaving the id at 0. The attempt after it
    // succeeds.
    host.FailCall("AEGP_RegisterWithAEGP", 1, 5);
    EXPECT_EQ(setup(), PF_Err_NONE);
    EXPECT_EQ(id.load(), 0);
    EXPECT_EQ(setup(), PF_Err_NONE);
    EXPECT_EQ(id.load(), host.nextPluginId);
    EXPECT_EQ(host.registeredName, "Corvintallish Global Controls");
    EXPECT_EQ(setup(), PF_Err_NONE);
    // The count is two: the failed call and the successful one. The fifth setup skips the call
    // because the id is already set.
    EXPECT_EQ(host.Calls("AEGP_RegisterWithAEGP"), 2);
    // A set-up without the suite still reports the id it holds.
    host.RemoveSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    EXPECT_EQ(setup(), PF_Err_NONE);

    // There are six setups. The first three log "missing" (no suite, empty suite, failed call) and
    // the last three log "ok".
    EXPECT_EQ(temp.LogMessages(), Lines({"global: setup 2.14.0, AEGP missing", "global: setup 2.14.0, AEGP missing",
                                         "global: setup 2.14.0, AEGP missing", "global: setup 2.14.0, AEGP ok",
                                         "global: setup 2.14.0, AEGP ok", "global: setup 2.14.0, AEGP ok"}));
    // Null structs are refused before anything is written or logged.
    EXPECT_EQ(GlobalEffectSetup(nullptr, nullptr, id), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

}  // namespace
}  // namespace zub

// Loads CorvintallishGlobal.aex the way a host does (LoadLibrary,
// FindResource, GetProcAddress) and drives it through the stand-in host.
// Runs under Wine. The module stays loaded for the whole program.
#include "testing/global/actions_test_util.h"
#include "testing/global/effect_test_util.h"
#include "testing/global/render_test_util.h"

#include "common/pipl.h"
#include "testhost/aex_module.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"
#include "testing/common/pipl_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace zub {
namespace {

using testhost::Host;
using testhost::PrivateTempFolder;
using ::testing::ElementsAre;

// The fixture template takes this function to name the module it loads. The version test also
// passes it to BesideProgram to read the file next to the test program.
const wchar_t* GlobalFile() { return L"CorvintallishGlobal.aex"; }
using GlobalAex = testhost::PluginFileTest<GlobalFile>;

// Loading the module and looking up its entry points must write nothing to the log, so any
// load-time logging fails here.
TEST_F(GlobalAex, LoadingWritesNothing) { EXPECT_EQ(temp_->Read(), ""); }

TEST_F(GlobalAex, ExportsTwoEntryPointsAndImportsOnlySystemLibraries)
{
    testhost::ExpectPluginModuleShape(module_);
}

TEST_F(GlobalAex, PiplResourceHasTheHostLayout)
{
    // The PIPL resource is read from the loaded module by type, id and language, then checked
    // against the global effect's expected properties.
    const std::vector<uint8_t> bytes =
        testhost::ResourceBytes(module_, L"PIPL", WORD(kPiplResourceId), kPiplResourceLanguage);
    testing::ExpectPiplLayout(bytes, testing::GlobalPiplProperties());
}

TEST_F(GlobalAex, VersionResourceNamesTheEffect)
{
    const testhost::VersionResource version(testhost::BesideProgram(GlobalFile()));
    const VS_FIXEDFILEINFO* fixed = version.Fixed();
    ASSERT_NE(fixed, nullptr);
    // The fixed version packs the major number into the high word and the minor into the low word,
    // so (2 << 16) | 14 reads as 2.14.
    EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 14u);
    EXPECT_EQ(fixed->dwFileVersionLS, 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 14u);
    EXPECT_EQ(fixed->dwProductVersionLS, 1u);
    EXPECT_EQ(version.Text(L"FileDescription"), L"Corvintallish Global Controls for After Effects");
    EXPECT_EQ(version.Text(L"FileVersion"), L"2.14.0");
    EXPECT_EQ(version.Text(L"ProductVersion"), L"2.14.0");
    EXPECT_EQ(version.Text(L"InternalName"), L"CorvintallishGlobal");
    EXPECT_EQ(version.Text(L"OriginalFilename"), L"CorvintallishGlobal.aex");
    // These two fields are only checked to differ from "(missing)", so any text passes.
    EXPECT_NE(version.Text(L"CompanyName"), L"(missing)");
    EXPECT_NE(version.Text(L"LegalCopyright"), L"(missing)");
    EXPECT_EQ(version.Translation(), (std::pair<WORD, WORD>{0x0409, 0x04B0}));
}

TEST_F(GlobalAex, RegistersOneEffectAndLogsNothing)
{
    testhost::Registration r;
    // The registration entry must call the recording callback and return PF_Err_NONE. With a null
    // callback it must answer PF_Err_INVALID_PARAMETER instead.
    EXPECT_EQ(entry_(&r, &testhost::RecordRegistration, nullptr, "Stand-in", "1.0"), PF_Err_NONE);
    testing::ExpectGlobalRegistration(r);
    EXPECT_EQ(entry_(nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_INVALID_PARAMETER);
    // Registration, whether it succeeds or is refused, must leave the log empty.
    EXPECT_EQ(temp_->Read(), "");
}

// Declared before every test that runs GLOBAL_SETUP: the registration
// happens once per process.
TEST_F(GlobalAex, SetupWithoutTheUtilitySuite)
{
    PrivateTempFolder temp;
    Host host;
    // Without the utility suite, setup skips registration but still writes the version and flags
    // checked below.
    host.RemoveSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_EQ(host.out_data.my_version, 0x00170601u);
    EXPECT_EQ(uint32_t(host.out_data.out_flags), 0x06008000u);
    EXPECT_EQ(uint32_t(host.out_data.out_flags2), 0x08001408u);
    // "missing" can appear here only because no earlier test in this program ran GLOBAL_SETUP, and
    // the module keeps its id for the whole process.
    EXPECT_THAT(temp.LogMessages(), ElementsAre("global: setup 2.14.0, AEGP missing"));
}

TEST_F(GlobalAex, SetupRegistersWithTheHost)
{
    PrivateTempFolder temp;
    Host host;
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_EQ(host.registeredName, "Corvintallish Global Controls");
    // The second setup finds the id already set and does not register again, so the call count
    // stays at 1 and both log lines say "ok".
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_EQ(host.Calls("AEGP_RegisterWithAEGP"), 1);
    EXPECT_EQ(host.Run(effectMain_, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_STREQ(host.out_data.return_msg,
                 "Corvintallish Global Controls 2.14.0 by Wrenfolly\rOne set of physics settings for every "
                 "Corvintallish layer of the comp.");
    EXPECT_THAT(temp.LogMessages(),
                ElementsAre("global: setup 2.14.0, AEGP ok", "global: setup 2.14.0, AEGP ok"));
    EXPECT_EQ(host.Unreleased(), "");
}

// These tests reuse the shared testing::ExpectGlobal helpers, here run against effectMain_ from
// the loaded module.
TEST_F(GlobalAex, CommandsWithoutAHandler) { testing::ExpectGlobalIgnoredCommands(effectMain_); }
TEST_F(GlobalAex, ParamsSetupTable) { testing::ExpectGlobalParamsTable(effectMain_); }
TEST_F(GlobalAex, ParamsSetupFallbacks) { testing::ExpectGlobalParamsFallbacks(effectMain_); }
TEST_F(GlobalAex, UpdateParamsUi) { testing::ExpectGlobalUpdateParamsUi(effectMain_); }
TEST_F(GlobalAex, HeaderEvent) { testing::ExpectGlobalHeaderEvent(effectMain_); }
TEST_F(GlobalAex, PreRender) { testing::ExpectGlobalPreRender(effectMain_); }
TEST_F(GlobalAex, PassThrough) { testing::ExpectGlobalPassThrough(effectMain_); }
// EffectMain sets a default floating-point mode itself, so commands are expected to behave the
// same whatever mode the caller is in.
TEST_F(GlobalAex, EveryFloatingPointModeTheHostCallsIn) { testing::ExpectGlobalCommandsInEveryCallMode(effectMain_); }
TEST_F(GlobalAex, Presets) { testing::ExpectGlobalPresets(effectMain_); }
TEST_F(GlobalAex, ModeAdjust) { testing::ExpectGlobalModeAdjust(effectMain_); }
TEST_F(GlobalAex, Loop) { testing::ExpectGlobalLoop(effectMain_); }
TEST_F(GlobalAex, LinkLayers) { testing::ExpectGlobalLinkLayers(effectMain_); }
TEST_F(GlobalAex, LinkCheckbox) { testing::ExpectGlobalLinkCheckbox(effectMain_); }
TEST_F(GlobalAex, QuietIndices) { testing::ExpectGlobalQuietIndices(effectMain_); }

}  // namespace
}  // namespace zub

/*
 * Tests the Global Controls parameter actions through the effect entry point and a simulated host.
 * Most cases come from shared helpers: presets, Adjust mode, the loop, link layers, the link
 * checkbox and the quiet indices. The cases written out here cover linking without a plug-in ID,
 * detecting driven parameters through each fallback and failure of the host suites, reading
 * dynamics from the sliders, and running the recorded link script in a model of the host's
 * scripting. Every host case checks that all effect, stream and memory references were released.
 */
#include "global/actions.h"
#include "global/entry.h"
#include "testing/global/actions_test_util.h"

#include "testhost/host_test_util.h"
#include "testhost/injection_names.h"
#include "testing/common/global_link_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zub {
namespace {

using testing::GlobalProject;

TEST(GlobalActions, Presets) { testing::ExpectGlobalPresets(&EffectMain); }
TEST(GlobalActions, ModeAdjust) { testing::ExpectGlobalModeAdjust(&EffectMain); }
TEST(GlobalActions, Loop) { testing::ExpectGlobalLoop(&EffectMain); }
TEST(GlobalActions, LinkLayers) { testing::ExpectGlobalLinkLayers(&EffectMain); }
TEST(GlobalActions, LinkCheckbox) { testing::ExpectGlobalLinkCheckbox(&EffectMain); }
TEST(GlobalActions, QuietIndices) { testing::ExpectGlobalQuietIndices(&EffectMain); }

// A plug-in ID of 0 is treated like an unreachable comp. The user is told only when the call is
// not quiet, and nothing is linked.
TEST(GlobalActions, LinkLayersWithoutAPluginId)
{
    GlobalProject e(&EffectMain);
    GlobalLinkLayers(&e.host.in_data, &e.host.out_data, false, 0);
    EXPECT_EQ(e.Message(), testing::kNoCompMessage);
    EXPECT_TRUE(e.MessageShown());
    EXPECT_FALSE(e.HairLinked());
    // out_data is cleared so the check below sees only the quiet call.
    e.host.out_data = {};
    GlobalLinkLayers(&e.host.in_data, &e.host.out_data, true, 0);
    EXPECT_FALSE(e.MessageShown());
    e.ExpectClean();
}

// Keyframes, through suite 5 or else 4, or an enabled expression with text.
TEST(GlobalActions, IsParamDriven)
{
    // Row 5 is the inertia slider, as the dynamics test below shows.
    const int inertia = GlobalParamIndexOfRow(5);
    // early puts a visible unit at index 40000, inside the first 65536 units. late puts it at
    // index 65536, just past them, so only early counts as driven.
    std::u16string early(40000, u' '), late(65536, u' ');
    early.push_back(u'1');
    late.push_back(u'1');
    const struct {
        const char* what;
        A_long keyframes;
        std::u16string_view expression;
        bool enabled;
        std::function<void(GlobalProject&)> host;
        bool driven;
    } rows[] = {
        {"nothing", 0, u"", false, {}, false},
        {"keyframes", 2, u"", false, {}, true},
        {"keyframes, suite 4",
         2, u"", false, [](GlobalProject& e) { e.host.RemoveSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5); },
         true},
        {"keyframes, suite 5 without its entry", 2, u"", false,
         [](GlobalProject& e) {
             // Suite 5 is present but without its entry, so the count falls back to suite 4.
             e.host.Suite<AEGP_KeyframeSuite5>(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5)->AEGP_GetStreamNumKFs =
                 nullptr;
         },
         true},
        {"keyframes, no keyframe suite", 2, u"", false,
         [](GlobalProject& e) {
             // Without either keyframe suite, keyframes cannot be counted and are not reported.
             e.host.RemoveSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5);
             e.host.RemoveSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4);
         },
         false},
        {"keyframes, a failing count", 2, u"", false,
         [](GlobalProject& e) { e.host.FailCall("AEGP_GetStreamNumKFs", 1, 5); }, false},
        {"an enabled expression", 0, u"value * 2", true, {}, true},
        {"one visible character after 40000 blanks", 0, early, true, {}, true},
        {"a visible character past 65536 units", 0, late, true, {}, false},
        {"a switched-off expression", 0, u"value * 2", false, {}, false},
        {"a blank expression", 0, u"\t \r\n\x1f", true, {}, false},
        {"an enabled, empty expression", 0, u"", true, {}, false},
        {"no Memory suite", 0, u"value", true,
         [](GlobalProject& e) { e.host.RemoveSuite(kAEGPMemorySuite, kAEGPMemorySuiteVersion1); }, false},
        {"no expression state", 0, u"value", true,
         [](GlobalProject& e) { e.host.FailCall("AEGP_GetExpressionState", 1, 5); }, false},
        {"no PF Interface suite", 2, u"value", true,
         [](GlobalProject& e) { e.host.RemoveSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1); }, false},
        {"no Stream suite", 2, u"value", true,
         [](GlobalProject& e) { e.host.RemoveSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion11); }, false},
        {"no Effect suite", 2, u"value", true,
         [](GlobalProject& e) { e.host.RemoveSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion4); }, false},
        {"no effect reference", 2, u"value", true,
         [](GlobalProject& e) { e.host.FailCall("AEGP_GetNewEffectForEffect", 1, 5); }, false},
        {"no stream", 2, u"value", true,
         [](GlobalProject& e) { e.host.FailCall("AEGP_GetNewEffectStreamByIndex", 1, 5); }, false},
    };
    // Each row gets a fresh project, so one row's suite changes or injected failures do not carry
    // over to the next.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GlobalProject e(&EffectMain);
        testhost::TestStream& stream = e.own->streams[size_t(inertia)];
        stream.keyframes = r.keyframes;
        stream.expression = r.expression;
        stream.expressionEnabled = r.enabled;
        if (r.host)
            r.host(e);
        EXPECT_EQ(IsParamDriven(&e.host.in_data, inertia, e.host.nextPluginId), r.driven);
        e.ExpectClean();
        // Whatever the outcome, every effect, stream and memory reference taken must be given
        // back.
        EXPECT_EQ(e.host.Live("effect") + e.host.Live("stream") + e.host.Live("memory"), 0);
    }
    GlobalProject e(&EffectMain);
    e.own->streams[size_t(inertia)].keyframes = 1;
    // Even with a keyframe, plug-in ID 0 answers false before any suite is used.
    EXPECT_FALSE(IsParamDriven(&e.host.in_data, inertia, 0));
    EXPECT_FALSE(IsParamDriven(nullptr, inertia, e.host.nextPluginId));
}

TEST(GlobalActions, DynamicsFromParams)
{
    testing::GlobalEffect e(&EffectMain);
    Dynamics want;
    want.inertia = 1;
    want.gravityY = 9;
    want.windX = 3;
    want.waveOffset = 7;
    // Rows 5, 31, 32 and 28 feed inertia, gravityY, windX and waveOffset. Settings outside the
    // presets keep the defaults of a fresh Dynamics.
    e.Slider(GlobalParamIndexOfRow(5)) = 1;
    e.Slider(GlobalParamIndexOfRow(31)) = 9;
    e.Slider(GlobalParamIndexOfRow(32)) = 3;
    e.Slider(GlobalParamIndexOfRow(28)) = 7;
    e.Slider(GlobalParamIndexOfRow(38)) = 50;  // Turbulence Size is not read
    EXPECT_EQ(GlobalDynamicsFromParams(e.host.Params()), want);
    // Null params give a default Dynamics.
    EXPECT_EQ(GlobalDynamicsFromParams(nullptr), Dynamics());
}

// The script the plug-in hands over, run in the model of the host's
// scripting: every main effect linked in one "Link Layers" group, whatever
// the Global Controls layer is called.
TEST(GlobalActions, RecordedLinkScriptInNode)
{
    ZUB_REQUIRE_NODE();
    // Each injection name becomes the Global Controls layer's name, so the script must link
    // correctly whatever the name contains.
    for (const auto& c : testhost::InjectionNames()) {
        SCOPED_TRACE(c.label);
        // The plug-in reads at most 400 units of a name.
        if (c.name.size() > kLayerNameUnits)
            continue;
        const std::string name = Utf16ToUtf8(reinterpret_cast<const uint16_t*>(c.name.data()), c.name.size());
        GlobalProject e(&EffectMain, c.name);
        // A click on Layers is not quiet, so exactly one link script is recorded. It is built from
        // the comp ID 7 and the UTF-8 name.
        EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);
        ASSERT_EQ(e.host.scripts.size(), 1u);
        EXPECT_EQ(e.host.scripts[0].text, LinkLayersScript(7, name));
        testhost::NodeJob job;
        // Comp 7 holds the Global Controls layer with Mass 2.25, followed by the Hair and Tail
        // layers, which are layer indices 2 and 3 in the probes.
        job.project = testing::ProjectJson({testing::CompJson(
            7, {testing::LayerJson(c.name, 21, {testing::GlobalEffectJson({{"Mass", 2.25}})}),
                testing::LayerJson(u"Hair", 22, {testing::MainEffectJson(true)}),
                testing::LayerJson(u"Tail", 23, {testing::MainEffectJson(false)})})});
        job.scripts = {e.host.scripts[0].text};
        job.probes = {
            "rec.sentinel",
            "rec.errors",
            testing::AllLinkedProbe(7, 2, name),
            testing::AllLinkedProbe(7, 3, name),
            "rec.events.every((e) => e[0] === 'begin' || e[0] === 'end' || e[2] === 'Link Layers')",
            "rec.events.filter((e) => e[0] === 'begin').map((e) => e[1])",
            "value(7, 2, 1, 'Wrenfolly Corvintallish-0053')",
            "value(7, 3, 1, " + testhost::JsonString(testing::MainParamMatchName(54 + 11)) + ")",
        };
        // The probes expect no errors, both layers linked, and every event in one Link Layers
        // group. The last probe expects the Tail layer's matched parameter to read the 2.25 Mass
        // from Global Controls.
        EXPECT_EQ(testhost::RunProbes(job),
                  (std::vector<std::string>{"0", "[]", "true", "true", "true", R"(["Link Layers"])", "0", "2.25"}));
    }
}

}  // namespace
}  // namespace zub

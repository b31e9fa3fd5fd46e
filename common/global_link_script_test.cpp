// The link expressions and scripts run in Node against the model of the
// host's scripting object model (testhost/js/).
#include "common/global_link.h"
#include "testing/common/global_link_test_util.h"

#include "testhost/host_test_util.h"
#include "testhost/injection_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zub {
namespace {

using testhost::JsonString;
using testhost::NodeJob;
using testing::CompJson;
using testing::GlobalEffectJson;
using testing::LayerJson;
using testing::AllLinkedProbe;
using testing::MainEffectJson;
using testing::MainParamMatchName;
using testing::ProjectJson;

constexpr const char* kGc = "Corvintallish Global Controls";

// An expression text evaluated on layer i of comp 7, with `value` as the
// parameter's own value.
std::string Eval(int layer, const std::string& text, double value = 0)
{
    return "evaluate(7, " + std::to_string(layer) + ", " + JsQuote(text) + ", " + std::to_string(value) + ")";
}

TEST(LinkExpressionsInNode, PlaceCountsTheFollowersAbove)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    const std::string main = MainEffectJson(true), off = MainEffectJson(false);
    // Layer 3's own Use Global Controls is off: it still gets its place but
    // is not counted by the layers below. Layer 5 carries a main effect
    // without parameters, which the place expressions pass over.
    job.project = ProjectJson({
        CompJson(7, {LayerJson(u"Corvintallish Global Controls", 1, {GlobalEffectJson()}),
                     LayerJson(u"A", 2, {main}), LayerJson(u"B", 3, {off}), LayerJson(u"C", 4, {main}),
                     LayerJson(u"D", 5, {R"({"matchName": "Wrenfolly Corvintallish"})"}),
                     LayerJson(u"E", 6, {main})}),
        CompJson(8, {LayerJson(u"Corvintallish Global Controls", 1, {GlobalEffectJson({}, true)}),
                     LayerJson(u"A", 2, {main}), LayerJson(u"B", 3, {main})}),
        CompJson(9, {LayerJson(u"Corvintallish Global Controls", 1, {}), LayerJson(u"A", 2, {main})}),
    });
    const std::string place = JsQuote(PlaceExpression(kGc));
    for (int i = 2; i <= 6; ++i)
        job.probes.push_back("evaluate(7, " + std::to_string(i) + ", " + place + ", -1)");
    // Found by display name when the match name cannot be used.
    job.probes.push_back("evaluate(8, 3, " + place + ", -1)");
    // A layer without the effect, a missing layer.
    job.probes.push_back("evaluate(9, 2, " + place + ", 5)");
    job.probes.push_back("evaluate(7, 4, " + JsQuote(PlaceExpression("Nobody")) + ", 5)");
    job.probes.push_back("rec.sentinel");
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"0", "1", "1", "2", "2", "1", "-1", "-1", "0"}));
}

TEST(LinkExpressionsInNode, LinkReadsTheGlobalValueOrFallsBack)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    job.project = ProjectJson({
        CompJson(7, {LayerJson(u"GC", 1, {GlobalEffectJson({{"Mass", 3.5}, {"Loop", 1}})}),
                     LayerJson(u"A", 2, {MainEffectJson(true)})}),
    });
    job.probes = {
        Eval(2, LinkExpression("GC", 11), 9),          // Mass
        Eval(2, LinkExpression("GC", kRowLoop), 9),    // Loop on: 1
        Eval(2, LinkExpression("GC", 44), 9),          // Mode: the row's default
        Eval(2, LinkExpression("Gone", 11), 9),        // no such layer: the own value
        Eval(1, LinkExpression("GC", 11), 9),
    };
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"3.5", "1", "1", "9", "3.5"}));

    job.project = ProjectJson({
        CompJson(7, {LayerJson(u"GC", 1, {GlobalEffectJson({{"Loop", 0}}, true)}),
                     LayerJson(u"A", 2, {MainEffectJson(true)}), LayerJson(u"P", 3, {})}),
    });
    job.probes = {
        Eval(2, LinkExpression("GC", kRowLoop), 9),  // Loop off, found by display name: 0
        Eval(2, LinkExpression("P", 11), 9),         // a layer without the effect
    };
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"0", "9"}));
}

// The events of the last run of a script: from the last "begin" on.
constexpr const char* kLastGroup = "rec.events.slice(rec.events.findLastIndex((e) => e[0] === 'begin'))";

TEST(LinkScriptsInNode, LinkLayersLinksEveryMainEffectInOneGroup)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    // Layer 3's Global Rank holds an edited expression, layer 4's the wanted
    // one switched off; layer 4's Mass cannot take an expression.
    const std::string place = JsonString(PlaceExpression(kGc));
    const std::string rank = "\"value\": -1}";  // Global Rank's value, the first -1
    std::string edited = MainEffectJson(false);
    edited.replace(edited.find(rank), rank.size(), "\"value\": -1, \"expression\": \"7\"}");
    std::string off = MainEffectJson(true);
    off.replace(off.find(rank), rank.size(),
                "\"value\": -1, \"expression\": " + place + ", \"expressionEnabled\": false}");
    const std::string massId = MainParamMatchName(54 + 11);
    const std::string mass = "\"" + massId + "\", \"value\": 1}";
    off.replace(off.find(mass), mass.size(), "\"" + massId + "\", \"value\": 1, \"canSetExpression\": false}");
    job.project = ProjectJson(
        {CompJson(7, {LayerJson(u"Corvintallish Global Controls", 1, {GlobalEffectJson({{"Mass", 4}})}),
                      LayerJson(u"A", 2, {MainEffectJson(true), MainEffectJson(true)}), LayerJson(u"B", 3, {edited}),
                      LayerJson(u"C", 4, {off}), LayerJson(u"D", 5, {})})},
        R"("items": [{"id": 5}])");
    const std::string script = LinkLayersScript(7, kGc);
    job.scripts = {script, script, LinkLayersScript(99, kGc), LinkLayersScript(5, kGc)};
    job.probes = {
        "rec.tasks.map((t) => [t[1], t[2]])",
        "rec.tasks[0][0]",
        "rec.errors",
        AllLinkedProbe(7, 2, kGc),
        "param(7, 2, 2, 'Wrenfolly Corvintallish-0054').expressionText !== ''",
        AllLinkedProbe(7, 3, kGc),
        "param(7, 4, 1, 'Wrenfolly Corvintallish-0053').enabled",
        "param(7, 4, 1, " + JsonString(massId) + ").expressionText",
        // Every change of the first run inside one "Link Layers" group.
        "rec.events.slice(0, rec.events.findIndex((e) => e[0] === 'end') + 1)"
        ".every((e, i, a) => i === 0 || i === a.length - 1 || e[2] === 'Link Layers')",
        "rec.events.filter((e) => e[0] === 'begin').length",
        // The second run changes nothing; the vanished comp and the footage item are left alone.
        kLastGroup,
        "value(7, 3, 1, 'Wrenfolly Corvintallish-0053')",
        "value(7, 4, 1, 'Wrenfolly Corvintallish-0053')",
        "value(7, 2, 1, " + JsonString(massId) + ")",
        "value(7, 4, 1, " + JsonString(massId) + ")",
    };
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                            R"([[20,false],[20,false],[20,false],[20,false]])",
                            R"js("$.global.__zubLinkLayers()")js",
                            "[]",
                            "true",
                            "true",
                            "true",
                            "true",
                            R"("")",
                            "true",
                            "2",
                            R"([["begin","Link Layers"],["end","Link Layers"]])",
                            "1",
                            "1",
                            "4",
                            "1",
                        }));
}

TEST(LinkScriptsInNode, GlobalControlsWithoutCreateOnlyLinks)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    // The Global Controls layer is found by its effect, not its name.
    job.project = ProjectJson({
        CompJson(7, {LayerJson(u"A", 1, {MainEffectJson(true)}, R"("selected": true)"),
                     LayerJson(u"Settings", 2, {GlobalEffectJson()}), LayerJson(u"B", 3, {MainEffectJson(true)})}),
        CompJson(8, {LayerJson(u"A", 1, {MainEffectJson(true)}, R"("selected": true)")}),
    });
    job.scripts = {GlobalControlsScript(7, "Settings", {}, false), GlobalControlsScript(8, kGc, {}, false),
                   GlobalControlsScript(99, kGc, {}, false)};
    job.probes = {
        "rec.tasks.map((t) => t[0])",
        "rec.errors",
        "rec.alerts",
        AllLinkedProbe(7, 1, "Settings"),
        AllLinkedProbe(7, 3, "Settings"),
        "rec.events.filter((e) => e[0] === 'begin' || e[0] === 'end')",
        "rec.events.filter((e) => e[0] === 'select' || e[0] === 'deselect')",
        "comp(7).list.map((l) => l.selected)",
        "comp(8).list.map((l) => l.selected + ' ' + l.effects[0].params[1].expressionText)",
        "value(7, 3, 1, 'Wrenfolly Corvintallish-0053')",
    };
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                            R"js(["$.global.__zubGlobalControls()","$.global.__zubGlobalControls()",)js"
                            R"js("$.global.__zubGlobalControls()"])js",
                            "[]",
                            "[]",
                            "true",
                            "true",
                            R"([["begin","Link Layers"],["end","Link Layers"]])",
                            R"([["deselect","A",null],["deselect","Settings",null],["deselect","B",null],)"
                            R"(["select","Settings",null]])",
                            "[false,true,false]",
                            R"(["true "])",
                            "1",
                        }));
}

// Names that try to break out of the texts: nothing runs but the texts, the
// expressions look up exactly the name, and they still read the values.
TEST(LinkScriptsInNode, InjectionNames)
{
    for (const auto& c : testhost::InjectionNames()) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(testhost::IsPureAscii(LinkLayersScript(7, c.utf8)));
        EXPECT_TRUE(testhost::IsPureAscii(GlobalControlsScript(7, c.utf8, {{c.utf8, 1}}, true)));
        for (int s = 0; s < kLinkedStreamCount; ++s)
            EXPECT_TRUE(testhost::CommentLineIsOneLine(LinkedStreamExpression(c.utf8, kStreamGlobalRank + s))) << s;
    }

    ZUB_REQUIRE_NODE();
    for (const auto& c : testhost::InjectionNames()) {
        SCOPED_TRACE(c.label);
        NodeJob job;
        job.project = ProjectJson({CompJson(7, {LayerJson(c.name, 1, {GlobalEffectJson({{"Mass", 2.25}})}),
                                                LayerJson(u"A", 2, {MainEffectJson(true)}),
                                                LayerJson(u"B", 3, {MainEffectJson(true)})})});
        job.scripts = {LinkLayersScript(7, c.utf8), GlobalControlsScript(7, c.utf8, {}, false)};
        job.probes = {
            "rec.sentinel",
            "rec.errors",
            AllLinkedProbe(7, 3, c.utf8),
            "value(7, 3, 1, 'Wrenfolly Corvintallish-0053')",
            "value(7, 3, 1, " + JsonString(MainParamMatchName(54 + 11)) + ")",
            "rec.lookups.filter((k) => typeof k === 'string').every((k) => k === " + JsonString(c.name) + ")",
            "rec.lookups.filter((k) => typeof k === 'string').length",
        };
        EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"0", "[]", "true", "1", "2.25", "true", "2"}));
    }
}

}  // namespace
}  // namespace zub

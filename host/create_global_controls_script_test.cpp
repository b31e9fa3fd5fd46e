// The Global Controls script, as Create Global Controls hands it over, run
// in Node against the model of the host's scripting object model.
#include "common/global_link.h"
#include "testhost/host_test_util.h"
#include "testhost/injection_names.h"
#include "testing/common/global_link_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zub {
namespace {

using testhost::JsonString;
using testhost::NodeJob;
using testing::AllLinkedProbe;
using testing::CompJson;
using testing::GlobalEffectJson;
using testing::LayerJson;
using testing::MainEffectJson;
using testing::ProjectJson;

// The values a newly made layer gets, the same ones the command passes when it finds no layer.
const std::vector<GlobalInitialValue> kInitial = {{"Mode", 2}, {"Random Seed Offset", 0}};

// Comp 7: Background, Hair and Tail (main effects), and any layers given
// first; the Global Controls effect installed unless `installed` is false.
std::string Project(const std::vector<std::string>& top = {}, const std::string& fields = "",
                    bool installed = true)
{
    // The given layers come first. With one layer given, or one null made at the top, Background,
    // Hair and Tail become layers 2, 3 and 4, which the probes address by index.
    std::vector<std::string> layers = top;
    layers.push_back(LayerJson(u"Background", 5, {}, "\"selected\": true"));
    layers.push_back(LayerJson(u"Hair", 21, {MainEffectJson(true)}));
    layers.push_back(LayerJson(u"Tail", 22, {MainEffectJson(true)}));
    // The Global Controls effect is always offered as a template; leaving it out of the installed
    // list is what makes adding it fail in the model.
    std::string more = "\"templates\": {\"" + std::string(kGlobalEffectMatchName) + "\": " + GlobalEffectJson() + "}";
    if (installed)
        more += ", \"installed\": [\"" + std::string(kGlobalEffectMatchName) + "\"]";
    if (!fields.empty())
        more += ", " + fields;
    return ProjectJson({CompJson(7, layers)}, more);
}

// Lists the undo groups in order as "begin <name>" and "end <name>".
constexpr const char* kGroups = "rec.events.filter((e) => e[0] === 'begin' || e[0] === 'end').map((e) => e[0] + ' ' + e[1])";
// Layer names in stacking order for comp 7; the next probe keeps only the selected layers.
constexpr const char* kNames = "comp(7).list.map((l) => l.nameText)";
constexpr const char* kSelected = "comp(7).list.filter((l) => l.selected).map((l) => l.nameText)";

TEST(GlobalControlsScriptInNode, MakesTheLayerThenLinks)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    job.project = Project();
    // The create flag is set and no layer carries the effect, so the script must make the null and
    // then link.
    job.scripts = {GlobalControlsScript(7, "Corvintallish Global Controls", kInitial, true)};
    job.probes = {
        "rec.errors",
        "rec.alerts",
        kNames,
        "layer(7, 1).comment",
        "layer(7, 1).effects.map((e) => e.matchName)",
        "[param(7, 1, 1, 'Mode').value, param(7, 1, 1, 'Random Seed Offset').value, param(7, 1, 1, 'Mass').value]",
        kGroups,
        "rec.events.filter((e) => ['addNull', 'name', 'comment', 'moveToBeginning', 'addProperty', "
        "'setValue'].includes(e[0])).map((e) => e[0] + ' ' + e[2])",
        "rec.events.filter((e) => e[0] === 'expression').every((e) => e[2] === 'Link Layers')",
        "rec.events.filter((e) => e[0] === 'select' || e[0] === 'deselect').every((e) => e[2] === null)",
        kSelected,
        AllLinkedProbe(7, 3, "Corvintallish Global Controls"),
        AllLinkedProbe(7, 4, "Corvintallish Global Controls"),
        "[value(7, 3, 1, 'Wrenfolly Corvintallish-0053'), value(7, 4, 1, 'Wrenfolly Corvintallish-0053')]",
        "value(7, 4, 1, 'Wrenfolly Corvintallish-0098')",
    };
    // The null becomes layer 1 with the comment and the effect. Mode and Random Seed Offset take
    // the initial values while Mass stays 1. Making and linking run in two separate undo groups,
    // every expression is set inside Link Layers, and Background stays the only selected layer.
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                              "[]",
                              "[]",
                              R"(["Corvintallish Global Controls","Background","Hair","Tail"])",
                              R"("Corvintallish Global Controls: the Corvintallish layers of this comp follow these settings")",
                              R"(["Wrenfolly Corvintallish Global"])",
                              "[2,0,1]",
                              R"(["begin Create Global Controls","end Create Global Controls","begin Link Layers",)"
                              R"("end Link Layers"])",
                              R"(["addNull Create Global Controls","name Create Global Controls",)"
                              R"("comment Create Global Controls","moveToBeginning Create Global Controls",)"
                              R"("addProperty Create Global Controls","setValue Create Global Controls",)"
                              R"("setValue Create Global Controls"])",
                              "true",
                              "true",
                              R"(["Corvintallish Global Controls"])",
                              "true",
                              "true",
                              "[0,1]",
                              "2",
                          }));
}

TEST(GlobalControlsScriptInNode, NotInstalledOrFailing)
{
    ZUB_REQUIRE_NODE();
    const std::string notInstalled = R"(["Corvintallish Global Controls is not installed: copy CorvintallishGlobal )"
                                     R"(next to Corvintallish in the Plug-ins folder and restart After Effects."])";
    // Whether adding the effect throws, adding it yields null, or the null itself cannot be made,
    // the script raises exactly one alert and leaves the layer list as it was.
    const struct {
        const char* label;
        std::string project;
        std::string alerts;
    } rows[] = {
        {"addProperty throws", Project({}, "", false), notInstalled},
        {"addProperty gives null", Project({}, "\"addPropertyFails\": \"null\"", false), notInstalled},
        {"the null cannot be made", Project({}, "\"addNullFails\": true"),
         R"(["Corvintallish could not create the Global Controls: Error: cannot add a layer"])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        NodeJob job;
        job.project = row.project;
        job.scripts = {GlobalControlsScript(7, "Corvintallish Global Controls", kInitial, true)};
        // The some() probe prints false when no expression was set and nothing was selected or
        // deselected.
        job.probes = {"rec.errors", "rec.alerts", kNames, kGroups,
                      "rec.events.some((e) => e[0] === 'expression' || e[0] === 'select')", kSelected};
        // Each failure row expects the same results apart from the alert: no errors, only the
        // Create Global Controls group, and Background still selected.
        EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                                  "[]",
                                  row.alerts,
                                  R"(["Background","Hair","Tail"])",
                                  R"(["begin Create Global Controls","end Create Global Controls"])",
                                  "false",
                                  R"(["Background"])",
                              }));
    }
}

TEST(GlobalControlsScriptInNode, AnExistingLayerIsOnlyLinked)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    // Made with create set, as the command does when it found no layer that
    // it could name, the script still finds this one by its effect.
    job.project = Project({LayerJson(u"Settings", 40, {GlobalEffectJson()})});
    job.scripts = {GlobalControlsScript(7, "Settings", kInitial, true)};
    job.probes = {"rec.errors", kNames, kGroups, kSelected, AllLinkedProbe(7, 4, "Settings"),
                  "param(7, 1, 1, 'Mode').value"};
    // Only the Link Layers group runs and Mode keeps its value of 1, so the initial values are not
    // applied to a layer that already exists.
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                              "[]",
                              R"(["Settings","Background","Hair","Tail"])",
                              R"(["begin Link Layers","end Link Layers"])",
                              R"(["Settings"])",
                              "true",
                              "1",
                          }));
}

TEST(GlobalControlsScriptInNode, InjectionNames)
{
    ZUB_REQUIRE_NODE();
    // Each name from the shared list is passed as the layer name. The null must carry exactly that
    // name, every link must point at it, and the script must look up layers by that string exactly
    // twice.
    for (const auto& c : testhost::InjectionNames()) {
        SCOPED_TRACE(c.label);
        NodeJob job;
        job.project = Project();
        job.scripts = {GlobalControlsScript(7, c.utf8, kInitial, true)};
        job.probes = {
            "rec.sentinel",
            "rec.errors",
            "layer(7, 1).nameText === " + JsonString(c.name),
            AllLinkedProbe(7, 4, c.utf8),
            "value(7, 4, 1, 'Wrenfolly Corvintallish-0053')",
            "value(7, 4, 1, 'Wrenfolly Corvintallish-0098')",
            "rec.lookups.filter((k) => typeof k === 'string').every((k) => k === " + JsonString(c.name) + ")",
            "rec.lookups.filter((k) => typeof k === 'string').length",
        };
        // The expected results are the same for every name, so any name that changes the script's
        // behaviour shows up as a mismatch under its SCOPED_TRACE label.
        EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"0", "[]", "true", "true", "1", "2", "true", "2"}));
    }
}

}  // namespace
}  // namespace zub

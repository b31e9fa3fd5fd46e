// The root-null script and expressions run in Node against the model of the
// host's scripting object model (testhost/js/).
#include "host/root_nulls.h"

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
using testing::CompJson;
using testing::LayerJson;
using testing::ProjectJson;

// Comp 7: Background (id 5) above Hair (id 21), which is moved, turned and
// scaled, and any more layers below.
std::string Project(const std::string& hairFields, const std::vector<std::string>& more = {},
                    const std::string& projectFields = "", const std::u16string& hair = u"Hair")
{
    // Background is layer 1 and Hair layer 2. hairFields goes after a comma only when it is not
    // empty, so the layer's JSON stays valid either way.
    std::vector<std::string> layers = {
        LayerJson(u"Background", 5, {}),
        LayerJson(hair, 21, {},
                  "\"position\": [500, 300], \"anchor\": [10, 5], \"rotation\": 30, \"scale\": [200, 200]" +
                      (hairFields.empty() ? "" : ", " + hairFields))};
    // Extra layers go below Hair, so the first one is layer 3 before the script runs.
    layers.insert(layers.end(), more.begin(), more.end());
    // Every layer goes into comp 7. projectFields reaches the project, where the tests switch host
    // behaviour such as addNullFails or noLayerByID.
    return ProjectJson({CompJson(7, layers)}, projectFields);
}

// Two nulls with their roots in Hair's layer pixels, at (1, 2) and (3, 2.5).
const std::vector<NewRootNull> kMake = {{"Hair Chain 1", 1, 2}, {"Hair Chain 3", 3, 2.5}};

// Probes that the layer at `index` is the null `name`, unparented, at the
// world place of Hair's layer point (x, y).
std::string NullAt(int index, const std::string& name, double x, double y, int hairIndex)
{
    const std::string l = "layer(7, " + std::to_string(index) + ")";
    // Hair's toWorld of the root point is compared with the null's own position within 1e-9. The
    // null should sit exactly where the root is in world space even though Hair is moved, turned
    // and scaled. hairIndex is Hair's index after the nulls went in above it: two nulls move it
    // from 2 to 4.
    return "(() => { const w = layer(7, " + std::to_string(hairIndex) + ").toWorld([" + std::to_string(x) + ", " +
           std::to_string(y) + ", 0]); const n = " + l + "; return n.nameText === " + JsonString(name) +
           " && n.parent === null && n.comment === 'Corvintallish root null' && Math.hypot(n.position[0] - w[0], "
           "n.position[1] - w[1], n.position[2] - w[2]) < 1e-9; })()";
}

// Names from top to bottom, so the probe shows the stacking order.
constexpr const char* kNames = "comp(7).list.map((l) => l.nameText)";
// Only the selected layers, in stacking order.
constexpr const char* kSelected = "comp(7).list.filter((l) => l.selected).map((l) => l.nameText)";

TEST(RootNullsScriptInNode, MakesTheNullsAboveTheLayer)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    // Old becomes layer 3 with id 40.
    job.project = Project("", {LayerJson(u"Old", 40, {})});
    // "Hair" is listed as existing, yet the script skips the layer it works on. The expected
    // selection therefore has Old and the two new nulls but not Hair.
    job.scripts = {RootNullsScript(7, 2, 21, "Hair", false, kMake, {"Old", "Hair"})};
    job.probes = {
        "rec.errors",
        "rec.alerts",
        "rec.tasks.map((t) => [t[0], t[1], t[2]])",
        kNames,
        NullAt(2, "Hair Chain 1", 1, 2, 4),
        NullAt(3, "Hair Chain 3", 3, 2.5, 4),
        "[layer(7, 2).threeD, layer(7, 2).rotation, layer(7, 2).scale]",
        kSelected,
        // The nulls are made inside one undo group; the selection changes outside it.
        "rec.events.filter((e) => e[0] === 'begin' || e[0] === 'end')",
        "rec.events.filter((e) => ['addNull', 'name', 'moveBefore', 'parent', 'position'].includes(e[0]))"
        ".every((e) => e[2] === 'Create Root Nulls')",
        "rec.events.filter((e) => e[0] === 'select' || e[0] === 'deselect').every((e) => e[2] === null)",
    };
    // Both nulls land directly above Hair in make order, pushing it to layer 4. Hair itself keeps
    // its 2D state, its rotation of 30 and its doubled scale. One task is scheduled, with a delay
    // of 20 and no repeat.
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                              "[]",
                              "[]",
                              R"js([["$.global.__zubRootNulls()",20,false]])js",
                              R"(["Background","Hair Chain 1","Hair Chain 3","Hair","Old"])",
                              "true",
                              "true",
                              "[false,30,[200,200,100]]",
                              R"(["Hair Chain 1","Hair Chain 3","Old"])",
                              R"([["begin","Create Root Nulls"],["end","Create Root Nulls"]])",
                              "true",
                              "true",
                          }));
}

// Two layers named Hair (ids 21 and 22): where the new null (id 23) lands
// shows which one the script took.
TEST(RootNullsScriptInNode, FindsTheLayerByIndexIdOrName)
{
    ZUB_REQUIRE_NODE();
    // index1 and id go to the script. ids is the expected layer id order, where id 23 is the new
    // null, so its place shows which Hair it went above.
    const struct {
        const char* label;
        int32_t index1, id;
        const char* projectFields;
        const char* name;
        const char* ids;
    } rows[] = {
        {"index and name", 2, 99, "", "Hair", "[5,23,21,22]"},
        {"id and name", 1, 22, "", "Hair", "[5,21,23,22]"},
        {"name alone", 9, 99, "", "Hair", "[5,23,21,22]"},
        {"name alone, without layerByID", 1, 22, "\"noLayerByID\": true", "Hair", "[5,23,21,22]"},
        {"not at all: nothing done", 2, 21, "", "Nope", "[5,21,22]"},
    };
    // Row traces. Index 2 holds Hair (21), so the null goes above 21. Index 1 is Background, so
    // layerByID(22) is taken. Index 9 is past the end and id 99 is unknown, so the name scan finds
    // the first Hair (21). Without layerByID the name scan also gives 21. The name "Nope" matches
    // nothing, so the script returns before touching any layer.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        NodeJob job;
        // Each row gets a fresh project, so nulls from one row never change the indices of the
        // next.
        job.project = ProjectJson(
            {CompJson(7, {LayerJson(u"Background", 5, {}), LayerJson(u"Hair", 21, {}), LayerJson(u"Hair", 22, {})})},
            row.projectFields);
        job.scripts = {RootNullsScript(7, row.index1, row.id, row.name, false, {kMake[0]}, {})};
        job.probes = {"rec.errors", "comp(7).list.map((l) => l.id)", "rec.events.length > 0"};
        // No events at all for "Nope": the script returns before even the deselect loop.
        EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"[]", row.ids, std::string(row.name) == "Hair" ? "true" : "false"}));
    }
}

TEST(RootNullsScriptInNode, ThreeDLockedAndFailing)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    // Hair is 3D and locked, which tests that the nulls follow it into 3D and that the lock is
    // lifted only for the work.
    job.project = Project("\"threeD\": true, \"locked\": true");
    // is3D gives each root a third coordinate of 0.
    job.scripts = {RootNullsScript(7, 2, 21, "Hair", true, kMake, {})};
    job.probes = {
        "rec.errors",
        "[layer(7, 2).threeD, layer(7, 3).threeD, layer(7, 4).locked]",
        NullAt(2, "Hair Chain 1", 1, 2, 4),
        "rec.events.filter((e) => e[0] === 'locked')",
        "rec.events.findIndex((e) => e[0] === 'locked') < rec.events.findIndex((e) => e[0] === 'addNull')",
    };
    // Hair is unlocked before the first addNull and locked again afterwards. Both changes fall
    // inside the undo group.
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                              "[]",
                              "[true,true,true]",
                              "true",
                              R"([["locked","Hair","Create Root Nulls",false],["locked","Hair","Create Root Nulls",true]])",
                              "true",
                          }));

    // The host refuses the nulls: the user is told, the lock comes back and
    // the group is closed; the nulls that were there are still selected.
    job.project = Project("\"locked\": true", {LayerJson(u"Old", 40, {})}, "\"addNullFails\": true");
    // addNull throws. The catch shows one alert carrying the error text, and the finally relocks
    // Hair and closes the group, which gives 2 begin/end events. Old was pushed onto the selection
    // before the make loop, so it stays selected.
    job.scripts = {RootNullsScript(7, 2, 21, "Hair", false, kMake, {"Old"})};
    job.probes = {"rec.errors", "rec.alerts", "layer(7, 2).locked", kSelected,
                  "rec.events.filter((e) => e[0] === 'begin' || e[0] === 'end').length"};
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{
                              "[]",
                              R"(["Corvintallish could not create the root nulls: Error: cannot add a layer"])",
                              "true",
                              R"(["Old"])",
                              "2",
                          }));
}

TEST(RootNullsScriptInNode, Expressions)
{
    ZUB_REQUIRE_NODE();
    NodeJob job;
    job.project = Project("");
    // JsQuote turns the expression into a JS string literal so it can be spliced into a probe.
    const std::string withNulls = JsQuote(MotionLinkExpression({"Hair Chain 1", "Hair Chain 3"}));
    // Hair is layer 4 once the script has added the two nulls at 2 and 3.
    const std::string motion = "evaluate(7, 4, " + withNulls + ", [0, 0, 0])";
    // The script runs before the probes, so the nulls named in the expressions exist when the
    // probes evaluate them.
    job.scripts = {RootNullsScript(7, 2, 21, "Hair", false, kMake, {})};
    job.probes = {
        "evaluate(7, 4, " + JsQuote(RootNullExpression(0, "Hair Chain 3")) + ", 0)",
        "evaluate(7, 4, " + JsQuote(RootNullExpression(0, "Missing")) + ", 7)",
        // The value moves when a null moves, turns or scales.
        "(() => { const a = " + motion + "; layer(7, 2).position[1] += 3; const b = " + motion +
            "; layer(7, 3).rotation += 5; const c = " + motion + "; layer(7, 3).scale[0] = 150; const d = " + motion +
            "; return a[0] !== b[0] && b[0] !== c[0] && c[0] !== d[0] && a[1] === d[1]; })()",
        // And with the layer; a null that cannot be found adds nothing.
        "(() => { const a = " + motion + "; layer(7, 4).position[0] += 1; return a[0] !== " + motion + "[0]; })()",
        "JSON.stringify(evaluate(7, 4, " + JsQuote(MotionLinkExpression({"Missing"})) +
            ", 0)) === JSON.stringify(evaluate(7, 4, " + JsQuote(MotionLinkExpression({})) + ", 0))",
        "evaluate(7, 4, " + JsQuote(MotionLinkExpression({})) + ", 0).length",
        "rec.sentinel",
    };
    // "3" is Hair Chain 3's layer index, and "0" comes from the catch for a missing layer. The
    // null terms add only to r, and r enters only the x component, so moving, turning or scaling a
    // null changes x while y stays equal. A missing null's try block throws and adds nothing, so
    // the result equals the one with no names. The point always has three components.
    EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"3", "0", "true", "true", "true", "3", "0"}));
}

TEST(RootNullsScriptInNode, InjectionNames)
{
    // This loop needs no Node: each hostile name must leave the script pure ASCII and leave each
    // expression's leading comment on one line.
    for (const auto& c : testhost::InjectionNames()) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(testhost::IsPureAscii(RootNullsScript(7, 2, 21, c.utf8, true, {{c.utf8, 1, 2}}, {c.utf8})));
        EXPECT_TRUE(testhost::CommentLineIsOneLine(RootNullExpression(0, c.utf8)));
        EXPECT_TRUE(testhost::CommentLineIsOneLine(MotionLinkExpression({c.utf8, c.utf8})));
    }
    // The checks after this call evaluate the texts in Node.
    ZUB_REQUIRE_NODE();
    for (const auto& c : testhost::InjectionNames()) {
        SCOPED_TRACE(c.label);
        const std::string nullName = c.utf8 + " Chain 1";
        // The same null name in UTF-8 for the C++ texts and in UTF-16 for the project model.
        const std::u16string nullName16 = c.name + u" Chain 1";
        NodeJob job;
        // Hair carries the hostile name, and an existing null "<name> Chain 9" sits at layer 3
        // with id 40.
        job.project = Project("", {LayerJson(c.name + u" Chain 9", 40, {})}, "", c.name);
        job.scripts = {RootNullsScript(7, 2, 21, c.utf8, false, {{nullName, 1, 2}}, {c.utf8 + " Chain 9"})};
        job.probes = {
            "rec.sentinel",
            "rec.errors",
            "layer(7, 2).nameText === " + JsonString(nullName16),
            "layer(7, 3).nameText === " + JsonString(c.name),
            "layer(7, 4).selected && layer(7, 2).selected && !layer(7, 3).selected",
            "evaluate(7, 3, " + JsQuote(RootNullExpression(0, nullName)) + ", 0)",
            "evaluate(7, 3, " + JsQuote(MotionLinkExpression({nullName})) + ", 0)[0] !== evaluate(7, 3, " +
                JsQuote(MotionLinkExpression({})) + ", 0)[0]",
            "rec.lookups.filter((k) => typeof k === 'string').every((k) => k === " + JsonString(nullName16) + ")",
            "rec.lookups.length",
        };
        // The new null is layer 2 and Hair is layer 3. The existing null, now at layer 4, is
        // selected along with the new one, while Hair is not. The slot expression finds the null
        // at index 2. Only the two expressions that name the null look it up by name, which gives
        // exactly 2 lookups.
        EXPECT_EQ(testhost::RunProbes(job), (std::vector<std::string>{"0", "[]", "true", "true", "true", "2", "true", "true", "2"}));
    }
}

}  // namespace
}  // namespace zub

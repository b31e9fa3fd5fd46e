// Create Root Nulls through the stand-in host: its messages, its link
// bookkeeping over a run of clicks, and its texts byte for byte.
#include "host/root_nulls.h"

#include "host/button_commands.h"
#include "host/entry.h"
#include "host/params.h"
#include "testing/host/button_test_util.h"

#include "common/global_link.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zub {
namespace {

using ::testing::Contains;
using testing::ChainRig;
using testing::ProjectEffect;

// One click of the button straight into the command, with the plug-in id
// given.
void Click(ProjectEffect& e, AEGP_PluginID id)
{
    // Clears the message, the out flags and every change flag, so each click's results are read
    // without leftovers from the one before.
    std::memset(e.host.out_data.return_msg, 0, sizeof e.host.out_data.return_msg);
    e.host.out_data.out_flags = 0;
    for (int i = 0; i < e.host.ParamCount(); ++i)
        e.host.Param(i).uu.change_flags = 0;
    // Calls the command directly instead of going through EffectMain's dispatch.
    CreateRootNulls(&e.host.in_data, &e.host.out_data, e.host.Params(), id);
}

constexpr const char* kNoRig = "Set up the rig first (Edit Rig...): every chain's root gets a null.";
constexpr const char* kAnchorsOnly =
    "The rig has anchors only. Root nulls go on chains of two or more pins: add one in Edit Rig...";
constexpr const char* kNoComp = "Corvintallish could not reach the layer's comp to create the nulls.";

TEST(RootNullsCommand, Messages)
{
    // Any nonzero plug-in id; the "plug-in id 0" row shows that 0 cannot reach the comp.
    const AEGP_PluginID id = 0x2A;
    // Each row gives a label, a setup, a plug-in id, the expected message and a last field. That
    // field is 0 for rows that stop before the script and 1 for rows that reach it, including
    // script errors and chain overflow. A chain of one pin is an anchor and gets no null.
    const std::vector<testing::ButtonMessageRow> rows = {
        {"no bytes", [](ProjectEffect& e) { e.SetRigBytes({}); }, id, kNoRig, 0},
        {"bytes that do not decode", [](ProjectEffect& e) { e.SetRigBytes({'Z', 'U', 'B', 'R', 9, 9, 9, 9}); }, id,
         kNoRig, 0},
        {"no pins", [](ProjectEffect& e) { e.SetRig(ChainRig({})); }, id, kNoRig, 0},
        {"anchors only", [](ProjectEffect& e) { e.SetRig(ChainRig({1, 1})); }, id, kAnchorsOnly, 0},
        {"plug-in id 0", [](ProjectEffect&) {}, 0, kNoComp, 0},
        {"no comp item id", [](ProjectEffect& e) { e.host.FailCall("AEGP_GetItemID", 1, 1); }, id, kNoComp, 0},
        {"no layer index", [](ProjectEffect& e) { e.host.FailCall("AEGP_GetLayerIndex", 1, 1); }, id, kNoComp, 0},
        {"no Utility suite",
         [](ProjectEffect& e) { e.host.RemoveSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13); }, id, kNoComp,
         0},
        {"no script call", [](ProjectEffect& e) { e.DropScriptCall(); }, id, kNoComp, 0},
        {"the Root Data cannot be stored", [](ProjectEffect& e) { e.host.FailCall("host_resize_handle", 1, 4); }, id,
         "Corvintallish could not store the root nulls (out of memory).", 0},
        {"a script error with its text",
         [](ProjectEffect& e) { e.host.scriptErrorText = "ReferenceError: boom"; }, id,
         "Corvintallish could not create the root nulls: ReferenceError: boom", 1},
        {"a script error without text", [](ProjectEffect& e) { e.host.scriptError = 12; }, id,
         "Corvintallish could not create the root nulls.", 1},
        {"ten chains", [](ProjectEffect& e) { e.SetRig(ChainRig(std::vector<int>(10, 2))); }, id,
         "Corvintallish makes root nulls for up to 8 chains; 2 more chains stay on the layer.", 1},
        {"nine chains and an anchor", [](ProjectEffect& e) {
             // Nine chains of three pins plus an anchor at position 4 make ten chains. Only nine
             // qualify, so 8 get nulls and 1 is left over.
             std::vector<int> counts(9, 3);
             counts.insert(counts.begin() + 4, 1);
             e.SetRig(ChainRig(counts));
         },
         id, "Corvintallish makes root nulls for up to 8 chains; 1 more chain stays on the layer.", 1},
        {"eight chains", [](ProjectEffect& e) { e.SetRig(ChainRig(std::vector<int>(8, 2))); }, id, "", 1},
    };
    // The default rig {3, 1, 2} has two chains of two or more pins.
    testing::ExpectButtonMessages(
        EffectMain, rows, [](ProjectEffect& e) { e.SetRig(ChainRig({3, 1, 2})); },
        [](ProjectEffect& e, AEGP_PluginID pluginId) {
            CreateRootNulls(&e.host.in_data, &e.host.out_data, e.host.Params(), pluginId);
        });
}

TEST(RootNullsCommand, ClickThroughEffectMain) { testing::ExpectRootNullsClick(EffectMain); }

TEST(RootNullsCommand, ScriptErrorLogLines)
{
    ProjectEffect e(EffectMain);
    e.SetRig(ChainRig({2}));
    // Code 12 with no text still logs the code followed by an empty text. The second click has
    // code 0, yet its text alone makes it a logged error.
    e.host.scriptError = 12;
    Click(e, 0x2A);
    e.host.scriptError = 0;
    e.host.scriptErrorText = "Error: no";
    Click(e, 0x2A);
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{"Create Root Nulls: script error 12: ",
                                                      "Create Root Nulls: script error 0: Error: no"}));
    // The Root Data was stored before the script ran.
    EXPECT_EQ(e.Stored().links.size(), 1u);
}

TEST(RootNullsCommand, LinksOverARunOfClicks)
{
    ProjectEffect e(EffectMain);
    // Chains 0, 2 and 3 qualify, and chain 1 is an anchor. They take slots 0, 1 and 2 in chain
    // order.
    e.SetRig(ChainRig({3, 1, 2, 2}));
    // Because "Hair Chain 3" is taken, chain 2's null becomes "Hair Chain 3 (2)" through
    // UniqueLayerName.
    e.host.comp.AddLayer(9).Named(u"Hair Chain 3");  // a plain layer that has the name already

    // First click: a null for every chain of two or more pins.
    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    EXPECT_EQ(e.Message(), "");
    // Fields are chain, slot, root x, root y and null name, with the name being chain + 1 after
    // "Hair Chain".
    const std::vector<RootLink> first = {{0, 0, 1.0, 2.0, "Hair Chain 1"},
                                         {2, 1, 3.0, 2.5, "Hair Chain 3 (2)"},
                                         {3, 2, 4.0, 2.75, "Hair Chain 4"}};
    // The links are tied to comp item 7 and layer id 21, and a later test shows a mismatch there
    // drops all of them.
    EXPECT_EQ(e.Stored(), (RootData{7, 21, first}));
    // The changed flag is set so the host keeps the new Root Data.
    EXPECT_TRUE(e.host.Param(kParamRootData).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE);
    for (const RootLink& link : first) {
        EXPECT_EQ(e.Expression(kParamRootNull1 + link.slot), RootNullExpression(link.chain, link.name));
        EXPECT_TRUE(e.own->streams[size_t(kParamRootNull1 + link.slot)].expressionEnabled);
    }
    // The Motion Link lists the names in Root Data order, not in stacking order.
    EXPECT_EQ(e.Expression(kParamMotionLink), MotionLinkExpression({"Hair Chain 1", "Hair Chain 3 (2)", "Hair Chain 4"}));
    ASSERT_EQ(e.host.scripts.size(), 1u);
    EXPECT_FALSE(e.host.scripts[0].platformEncoding);
    // existing is empty because none of the nulls was there before this click.
    EXPECT_EQ(e.host.scripts[0].text,
              RootNullsScript(7, 2, 21, "Hair", false,
                              {{"Hair Chain 1", 1, 2}, {"Hair Chain 3 (2)", 3, 2.5}, {"Hair Chain 4", 4, 2.75}}, {}));
    EXPECT_THAT(e.Messages(), Contains("root nulls: 3 new, 0 there (comp 7, layer 2)"));

    // Second click with every null in place: nothing stored or written, the
    // script still runs to select them.
    e.MakeNulls(first);
    // These snapshots prove that the second click writes neither expressions nor Root Data.
    const int sets = e.host.Calls("AEGP_SetExpression");
    const std::vector<uint8_t> bytes = e.host.HandleBytes(e.host.Param(kParamRootData).u.arb_d.value);
    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    EXPECT_EQ(e.host.HandleBytes(e.host.Param(kParamRootData).u.arb_d.value), bytes);
    EXPECT_FALSE(e.host.Param(kParamRootData).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE);
    EXPECT_EQ(e.host.Calls("AEGP_SetExpression"), sets);
    ASSERT_EQ(e.host.scripts.size(), 2u);
    // Nothing is made and all three names are selected again. Hair is now at index 5 because three
    // nulls sit above it.
    EXPECT_EQ(e.host.scripts[1].text, RootNullsScript(7, 5, 21, "Hair", false, {},
                                                      {"Hair Chain 1", "Hair Chain 3 (2)", "Hair Chain 4"}));
    EXPECT_THAT(e.Messages(), Contains("root nulls: 0 new, 3 there (comp 7, layer 5)"));

    // The user renames the null of slot 2: the link stays with it under its
    // new name, and only the Motion Link is rewritten.
    for (auto& layer : e.host.comp.layers)
        if (layer.name == u"Hair Chain 4")
            layer.name = u"Tip";
    // Slot 2's slider still finds the renamed layer by index, so the link takes the name Tip. The
    // Root Data changes, and only the Motion Link is rewritten, which is one more SetExpression.
    // The slot expression keeps the old name.
    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    EXPECT_EQ(e.Stored().links[2], (RootLink{3, 2, 4.0, 2.75, "Tip"}));
    EXPECT_TRUE(e.host.Param(kParamRootData).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE);
    EXPECT_EQ(e.Expression(kParamMotionLink), MotionLinkExpression({"Hair Chain 1", "Hair Chain 3 (2)", "Tip"}));
    EXPECT_EQ(e.Expression(kParamRootNull1 + 2), RootNullExpression(3, "Hair Chain 4"));
    EXPECT_EQ(e.host.Calls("AEGP_SetExpression"), sets + 1);
    EXPECT_EQ(e.host.scripts.back().text,
              RootNullsScript(7, 5, 21, "Hair", false, {}, {"Hair Chain 1", "Hair Chain 3 (2)", "Tip"}));

    // The user deletes the null of slot 1 (its slider now gives 0): a new
    // one takes that slot, the lowest free, under the name that is free again.
    for (auto it = e.host.comp.layers.begin(); it != e.host.comp.layers.end(); ++it)
        if (it->name == u"Hair Chain 3 (2)") {
            e.host.comp.layers.erase(it);
            break;
        }
    // The sliders are set to what their expressions would now give: slot 0 at Hair Chain 1's index
    // 2, slot 1 at 0 because its layer is gone, and slot 2 at Tip's index 1.
    e.Slider(kParamRootNull1 + 0) = 2;  // Tip, Hair Chain 1, Background, Hair, Hair Chain 3
    e.Slider(kParamRootNull1 + 1) = 0;
    e.Slider(kParamRootNull1 + 2) = 1;
    // The kept links stay in place and the new one for chain 2 is appended in the freed slot 1.
    // "Hair Chain 3 (2)" is free again, while "Hair Chain 3" is still taken by layer 9.
    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    EXPECT_EQ(e.Stored(), (RootData{7, 21,
                                    {{0, 0, 1.0, 2.0, "Hair Chain 1"},
                                     {3, 2, 4.0, 2.75, "Tip"},
                                     {2, 1, 3.0, 2.5, "Hair Chain 3 (2)"}}}));
    EXPECT_EQ(e.host.scripts.back().text,
              RootNullsScript(7, 4, 21, "Hair", false, {{"Hair Chain 3 (2)", 3, 2.5}}, {"Hair Chain 1", "Tip"}));
    EXPECT_THAT(e.Messages(), Contains("root nulls: 1 new, 2 there (comp 7, layer 4)"));
    // Every handle and suite obtained across the clicks has been given back.
    EXPECT_EQ(e.host.Unreleased(), "");
}

// Copied onto another layer: the links made for the first are dropped and
// the new set of nulls is named around the existing ones.
TEST(RootNullsCommand, RootDataOfAnotherLayerDropsEveryLink)
{
    for (const bool otherComp : {false, true}) {
        ProjectEffect e(EffectMain);
        // Only chain 1 qualifies, so slot 0 gets "Hair Chain 2" at (2, 2.25).
        e.SetRig(ChainRig({1, 3}));
        EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
        EXPECT_EQ(e.Stored(), (RootData{7, 21, {{1, 0, 2.0, 2.25, "Hair Chain 2"}}}));
        // The first null now exists, so the next click has to name around it.
        e.MakeNulls(e.Stored().links);
        // Either the comp item id or the layer id stops matching the stored pair.
        if (otherComp)
            e.host.comp.itemId = 8;
        else
            e.host.layer.id = 22;
        EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
        // Every old link is dropped. The new null takes "Hair Chain 2 (2)" because the old null
        // still holds "Hair Chain 2", and the Root Data takes the new ids.
        EXPECT_EQ(e.Stored(), (RootData{otherComp ? 8 : 7, otherComp ? 21 : 22,
                                        {{1, 0, 2.0, 2.25, "Hair Chain 2 (2)"}}}));
        EXPECT_EQ(e.Expression(kParamRootNull1), RootNullExpression(1, "Hair Chain 2 (2)"));
    }
}

// Stored links that break the one-link-per-chain and per-slot rule, or name
// a chain the rig no longer has, are dropped even when their nulls are there.
TEST(RootNullsCommand, DropsLinksOfGoneChainsAndTakenChainsOrSlots)
{
    ProjectEffect e(EffectMain);
    e.SetRig(ChainRig({3, 1, 2}));
    // Both names exist, so the dropped links are dropped for their chain or slot and not because
    // their nulls are missing.
    e.host.comp.AddLayer(30).Named(u"Hair Chain 1");
    e.host.comp.AddLayer(31).Named(u"X");
    const RootData stored{7, 21,
                          {{0, 1, 1.0, 2.0, "Hair Chain 1"},
                           {5, 0, 9.0, 9.0, "X"},              // chain 5 is gone
                           {0, 2, 1.0, 2.0, "Hair Chain 1"},   // chain 0 is taken
                           {2, 1, 3.0, 2.5, "X"}}};            // slot 1 is taken
    // The old handle is disposed before the serialized links replace it, so the Unreleased check
    // below stays empty.
    PF_Handle& value = e.host.Param(kParamRootData).u.arb_d.value;
    if (value)
        e.host.DisposeHandle(value);
    value = e.host.NewHandle(SerializeRootData(stored));

    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    EXPECT_EQ(e.Message(), "");
    // Only the first link survives, keeping slot 1. Chain 2 gets a new null in slot 0, the lowest
    // free slot, named "Hair Chain 3", which is free here.
    EXPECT_EQ(e.Stored(), (RootData{7, 21, {{0, 1, 1.0, 2.0, "Hair Chain 1"}, {2, 0, 3.0, 2.5, "Hair Chain 3"}}}));
    ASSERT_EQ(e.host.scripts.size(), 1u);
    EXPECT_EQ(e.host.scripts[0].text,
              RootNullsScript(7, 2, 21, "Hair", false, {{"Hair Chain 3", 3, 2.5}}, {"Hair Chain 1"}));
    EXPECT_EQ(e.host.Unreleased(), "");
}

TEST(RootNullsTexts, Expressions)
{
    EXPECT_EQ(RootNullExpression(1, "Hair \"Chain\" 2"),
              "// Corvintallish: finds the null that moves the root of Chain 2 (keep as is)\rtry { "
              "thisComp.layer(\"Hair \\u0022Chain\\u0022 2\").index } catch (e) { 0 }");
    EXPECT_EQ(MotionLinkExpression({}),
              "// Corvintallish: links the physics cache to this layer's motion (keep as is)\rvar o = "
              "thisLayer.toWorld([0,0,0]), a = thisLayer.toWorld([100,0,0]), b = thisLayer.toWorld([0,100,0]);\r[o[0] "
              "+ (a[1] - b[0]) * 0.001, o[1] + (a[0] - b[1]) * 0.001, (o.length > 2 ? o[2] : 0)]");
    // Each name gets its own try block, so a missing layer only skips its own term. The weighted
    // sum r is added to the x component alone, scaled by 0.001.
    EXPECT_EQ(MotionLinkExpression({"A", "B"}),
              "// Corvintallish: links the physics cache to this layer's motion and its root nulls (keep as is)\rvar "
              "o = thisLayer.toWorld([0,0,0]), a = thisLayer.toWorld([100,0,0]), b = thisLayer.toWorld([0,100,0]), r "
              "= 0, n, p, q;\r"
              "try { n = thisComp.layer(\"A\"); p = n.toWorld(n.anchorPoint); q = n.toWorld([n.anchorPoint[0] + 100, "
              "n.anchorPoint[1]]); r += p[0] * 0.37 + p[1] * 0.61 + q[0] * 0.23 + q[1] * 0.11 + (p.length > 2 ? p[2] "
              "* 0.07 : 0); } catch (e) {}\r"
              "try { n = thisComp.layer(\"B\"); p = n.toWorld(n.anchorPoint); q = n.toWorld([n.anchorPoint[0] + 100, "
              "n.anchorPoint[1]]); r += p[0] * 0.37 + p[1] * 0.61 + q[0] * 0.23 + q[1] * 0.11 + (p.length > 2 ? p[2] "
              "* 0.07 : 0); } catch (e) {}\r"
              "[o[0] + (a[1] - b[0]) * 0.001 + r * 0.001, o[1] + (a[0] - b[1]) * 0.001, (o.length > 2 ? o[2] : 0)]");
}

TEST(RootNullsTexts, WholeScripts)
{
    // -3.25 and 1e-5 show the fixed four decimals: 1e-5 is written as 0.0000.
    const std::vector<NewRootNull> make = {{"Hair Chain 1", 1, 2}, {"Hair Chain 3", -3.25, 1e-5}};
    // A negative layer id is written as it is.
    const std::string flat = RootNullsScript(7, 2, -21, "Hair", false, make, {"Old"});
    EXPECT_EQ(flat,
              "(function () {\n"
              "  $.global.__zubRootNulls = function () {\n"
              "    var C = app.project.itemByID(7);\n"
              "    if (!C || !(C instanceof CompItem)) return;\n"
              "    var L = null, i, k, b;\n"
              "    if (2 <= C.numLayers && C.layer(2).name === \"Hair\") L = C.layer(2);\n"
              "    if (!L) { try { b = C.layerByID ? C.layerByID(-21) : null; if (b && b.name === \"Hair\") L = b; } "
              "catch (e) {} }\n"
              "    for (i = 1; !L && i <= C.numLayers; i++) if (C.layer(i).name === \"Hair\") L = C.layer(i);\n"
              "    if (!L) return;\n"
              "    var make = [{name: \"Hair Chain 1\", pos: [1.0000, 2.0000]}, {name: \"Hair Chain 3\", pos: "
              "[-3.2500, 0.0000]}], existing = [\"Old\"], sel = [];\n"
              "    for (i = 1; i <= C.numLayers; i++) C.layer(i).selected = false;\n"
              "    for (k = 0; k < existing.length; k++)\n"
              "      for (i = 1; i <= C.numLayers; i++) if (C.layer(i) !== L && C.layer(i).name === existing[k]) { "
              "sel.push(C.layer(i)); break; }\n"
              "    if (make.length) {\n"
              "      app.beginUndoGroup(\"Create Root Nulls\");\n"
              "      var locked = L.locked;\n"
              "      try {\n"
              "        L.locked = false;\n"
              "        for (k = 0; k < make.length; k++) {\n"
              "          var n = C.layers.addNull();\n"
              "          n.name = make[k].name;\n"
              "          n.comment = \"Corvintallish root null\";\n"
              "          if (L.threeDLayer) n.threeDLayer = true;\n"
              "          n.moveBefore(L);\n"
              "          n.parent = L;\n"
              "          n.transform.position.setValue(make[k].pos);\n"
              "          n.transform.rotation.setValue(0);\n"
              "          n.transform.scale.setValue(n.threeDLayer ? [100, 100, 100] : [100, 100]);\n"
              "          if (n.threeDLayer) { n.transform.orientation.setValue([0, 0, 0]); "
              "n.transform.xRotation.setValue(0); n.transform.yRotation.setValue(0); }\n"
              "          n.parent = null;\n"
              "          sel.push(n);\n"
              "        }\n"
              "      } catch (err) {\n"
              "        alert(\"Corvintallish could not create the root nulls: \" + err.toString());\n"
              "      } finally {\n"
              "        L.locked = locked;\n"
              "        app.endUndoGroup();\n"
              "      }\n"
              "    }\n"
              "    for (k = 0; k < sel.length; k++) sel[k].selected = true;\n"
              "  };\n"
              "  app.scheduleTask(\"$.global.__zubRootNulls()\", 20, false);\n"
              "})();\n");
    // The 3D script differs only in a trailing ", 0" on each root position.
    std::string deep = flat;
    for (const char* pos : {"[1.0000, 2.0000]", "[-3.2500, 0.0000]"}) {
        const std::string p = pos;
        deep.replace(deep.find(p), p.size(), p.substr(0, p.size() - 1) + ", 0]");
    }
    EXPECT_EQ(RootNullsScript(7, 2, -21, "Hair", true, make, {"Old"}), deep);
    // Nothing to make and nothing there.
    EXPECT_THAT(RootNullsScript(1, 1, 1, "", false, {}, {}),
                ::testing::HasSubstr("    var make = [], existing = [], sel = [];\n"));
}

TEST(RootNullsNames, UniqueLayerName)
{
    std::set<std::string> names = {"Hair Chain 1", "Hair Chain 1 (2)", "Hair Chain 1 (4)", "Other"};
    // A free base is returned unchanged.
    EXPECT_EQ(UniqueLayerName("Free", names), "Free");
    EXPECT_EQ(UniqueLayerName("Other", names), "Other (2)");
    // (2) is taken, so (3) is returned. The later (4) does not matter because the search stops at
    // the first free number.
    EXPECT_EQ(UniqueLayerName("Hair Chain 1", names), "Hair Chain 1 (3)");
    std::set<std::string> full = {"B"};
    for (int n = 2; n <= 9999; ++n)
        full.insert("B (" + std::to_string(n) + ")");
    // With every number from 2 to 9999 taken, the base comes back even though it is taken too.
    EXPECT_EQ(UniqueLayerName("B", full), "B");
    full.erase("B (9999)");
    // The last number is still tried before falling back to the base.
    EXPECT_EQ(UniqueLayerName("B", full), "B (9999)");
}

TEST(RootNullsNames, ResolveFallsBackToTheStoredName)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // -1 means no slot parameter is handed in, and the call then gets nullptr.
    constexpr double kNone = -1;
    const struct {
        const char* label;
        double slider;
        bool failCheckout;
        std::string stored;
        bool found;
        std::string name;
        double passed = kNone;  // the slot parameter's value handed in, if any
    } rows[] = {
        {"slider finds the null", 3, false, "Old", true, "Null B"},
        {"2.5 rounds up", 2.5, false, "Old", true, "Null B"},
        {"0.4", 0.4, false, "Null A", true, "Null A"},
        {"1e7", 1e7, false, "Null A", true, "Null A"},
        {"NaN", nan, false, "Null A", true, "Null A"},
        {"the effect's own layer", 2, false, "Null A", true, "Null A"},
        {"past the last layer", 9, false, "Null A", true, "Null A"},
        {"a failing checkout", 3, true, "Null A", true, "Null A"},
        {"a failing checkout takes the slider handed in", 0, true, "Null A", true, "Null B", 3},
        {"the stored name on the effect's own layer does not count", 0, false, "Hair", false, ""},
        {"nothing", 0, false, "Gone", false, ""},
        {"no stored name", 0, false, "", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProjectEffect e(EffectMain);
        e.host.comp.layers.front().Named(u"Null A");  // 1: Null A, 2: Hair, 3: Null B
        e.host.comp.AddLayer(30).Named(u"Null B");
        const LayerIds ids = QueryLayerIds(&e.host.in_data, QueryLayerContext(&e.host.in_data));
        ASSERT_TRUE(ids.ok);
        e.Slider(kParamRootNull1 + 4) = row.slider;
        if (row.failCheckout)
            e.host.FailCall("checkout_param", 1, 7);
        // "unchanged" shows that name is only written when the null is found.
        std::string name = "unchanged";
        // Slot 4's link, read through the slider set at 655.
        RootLink link{0, 4, 0, 0, row.stored};
        PF_ParamDef passed{};
        passed.u.fs_d.value = row.passed;
        EXPECT_EQ(ResolveRootNullLayer(&e.host.in_data, ids, link, row.passed == kNone ? nullptr : &passed, name),
                  row.found);
        EXPECT_EQ(name, row.found ? row.name : "unchanged");
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

// Motion Link is written only while it is the hidden point.
TEST(RootNullsCommand, NoMotionLinkOnTheFallbackCheckbox)
{
    ProjectEffect e(EffectMain);
    // The host refuses the 3D point, so setup takes the fallback for Motion Link.
    e.host.RefuseParam("Motion Link", PF_Param_POINT_3D, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(e.Setup(), PF_Err_NONE);
    ASSERT_FALSE(MotionLinkIsPoint());
    e.SetRig(ChainRig({2}));
    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    // With no point, the Motion Link expression is not written, yet the slot slider still gets its
    // expression.
    EXPECT_EQ(e.Expression(kParamMotionLink), "");
    EXPECT_EQ(e.Expression(kParamRootNull1), RootNullExpression(0, "Hair Chain 1"));
    // MotionLinkIsPoint is state that outlives this test, so setup runs again to bring the point
    // back.
    EXPECT_EQ(e.Setup(), PF_Err_NONE);  // the point again, for the tests after this one
}

}  // namespace
}  // namespace zub

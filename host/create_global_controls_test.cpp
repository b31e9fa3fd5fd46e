// Create Global Controls and Follow Global Controls through the stand-in
// host: messages, making then using the layer, and the follow-on.
#include "host/create_global_controls.h"

#include "host/entry.h"
#include "host/params.h"
#include "testing/host/button_test_util.h"

#include "common/global_link.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zub {
namespace {

using testing::ProjectEffect;

// The same texts the command shows, repeated here so that a change in wording fails these tests.
constexpr const char* kNoComp = "Corvintallish could not reach the layer's comp to create the Global Controls.";
constexpr const char* kNotInstalled =
    "Corvintallish Global Controls is not installed: copy CorvintallishGlobal.aex from the Corvintallish download "
    "into the Plug-ins folder, next to Corvintallish, and restart After Effects.";

// Clears the return message and output flags first, so each click's message and refresh flag come
// from that click alone.
void Click(ProjectEffect& e, AEGP_PluginID id)
{
    std::memset(e.host.out_data.return_msg, 0, sizeof e.host.out_data.return_msg);
    e.host.out_data.out_flags = 0;
    CreateGlobalControls(&e.host.in_data, &e.host.out_data, id);
}

TEST(CreateGlobalControlsCommand, Messages)
{
    const AEGP_PluginID id = 0x2A;
    auto remove = [](const char* name, int32_t version) {
        return [=](ProjectEffect& e) { e.host.RemoveSuite(name, version); };
    };
    auto fail = [](const char* call) { return [=](ProjectEffect& e) { e.host.FailCall(call, 1, 1); }; };
    // Each row breaks one requirement and gives the message the user must see; a zero plug-in id
    // gets the unreachable-comp message. The last field is 1 exactly on the rows that get as far
    // as running the script, and 0 where the command stops earlier.
    const std::vector<testing::ButtonMessageRow> rows = {
        {"no comp", fail("AEGP_GetEffectLayer"), id, kNoComp, 0},
        {"plug-in id 0", [](ProjectEffect&) {}, 0, kNoComp, 0},
        {"no Utility suite", remove(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13), id, kNoComp, 0},
        {"no Comp suite", remove(kAEGPCompSuite, kAEGPCompSuiteVersion25), id, kNoComp, 0},
        {"no Item suite", remove(kAEGPItemSuite, kAEGPItemSuiteVersion14), id, kNoComp, 0},
        {"no script call", [](ProjectEffect& e) { e.DropScriptCall(); }, id, kNoComp, 0},
        {"the comp's item", fail("AEGP_GetItemFromComp"), id, kNoComp, 0},
        {"the item's id", fail("AEGP_GetItemID"), id, kNoComp, 0},
        {"not installed", [](ProjectEffect& e) { e.host.installed.pop_back(); }, id, kNotInstalled, 0},
        {"a script error with its text", [](ProjectEffect& e) { e.host.scriptErrorText = "Error: no"; }, id,
         "Corvintallish could not create the Global Controls: Error: no", 1},
        {"a script error without text", [](ProjectEffect& e) { e.host.scriptError = 5; }, id,
         "Corvintallish could not create the Global Controls.", 1},
        {"made", [](ProjectEffect&) {}, id, "", 1},
    };
    testing::ExpectButtonMessages(EffectMain, rows, [](ProjectEffect&) {}, [](ProjectEffect& e, AEGP_PluginID pluginId) {
        CreateGlobalControls(&e.host.in_data, &e.host.out_data, pluginId);
        // Only a made layer asks the host to redisplay the parameters.
        EXPECT_EQ((e.host.out_data.out_flags & PF_OutFlag_REFRESH_UI) != 0, e.Message().empty());
    });
}

// Every main effect is linked before the script runs, so a failing script
// leaves the links in place; the log line carries the error.
TEST(CreateGlobalControlsCommand, LinksBeforeTheScript)
{
    ProjectEffect e(EffectMain);
    e.host.scriptError = 5;
    // Script error 5 comes with no error text, so the log line ends in ": " with nothing after it.
    // No "making" line follows, because RunButtonScript returned false.
    Click(e, 0x2A);
    EXPECT_EQ(e.Expression(kStreamGlobalRank), PlaceExpression(kGlobalEffectDisplayName));
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{
                                "global controls: 1 Corvintallish effects in the comp, 1 linked anew to "
                                "\"Corvintallish Global Controls\"",
                                "Create Global Controls: script error 5: ",
                            }));
}

TEST(CreateGlobalControlsCommand, MakingThenUsing)
{
    ProjectEffect e(EffectMain);
    // A second main effect on layer 30 makes the count 2, and both are linked anew.
    e.host.comp.AddLayer(30).Named(u"Tail").AddEffect(e.mainKey, kMainEffectStreamCount);
    // Change drives the click through EffectMain's USER_CHANGED_PARAM path, whose begin and done
    // lines wrap the command's own log lines.
    EXPECT_EQ(e.Change(kParamGlobalControls), PF_Err_NONE);
    EXPECT_EQ(e.Message(), "");
    EXPECT_TRUE(e.host.out_data.out_flags & PF_OutFlag_REFRESH_UI);
    const std::string name = "Corvintallish Global Controls";
    // Exactly one script is handed over, with the initial values and the create flag, and not in
    // the platform encoding.
    ASSERT_EQ(e.host.scripts.size(), 1u);
    EXPECT_EQ(e.host.scripts[0].text, GlobalControlsScript(7, name, {{"Mode", 2}, {"Random Seed Offset", 0}}, true));
    EXPECT_FALSE(e.host.scripts[0].platformEncoding);
    // Every linked stream from kStreamGlobalRank on carries the expression naming the new layer.
    for (int s = kStreamGlobalRank; s < kStreamGlobalRank + kLinkedStreamCount; ++s)
        EXPECT_EQ(e.Expression(s), LinkedStreamExpression(name, s)) << s;
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{
                                "USER_CHANGED_PARAM",
                                "global controls: 2 Corvintallish effects in the comp, 2 linked anew to \"" + name +
                                    "\"",
                                "global controls: making \"" + name + "\", 2 Corvintallish effects in the comp (2 "
                                                                      "linked anew)",
                                "USER_CHANGED_PARAM done",
                            }));

    // The script made the layer: the next click finds and uses it.
    e.host.comp.AddLayerOnTop(40).Named(u"Corvintallish Global Controls").AddEffect(e.globalKey, 50);
    EXPECT_EQ(e.Change(kParamGlobalControls), PF_Err_NONE);
    ASSERT_EQ(e.host.scripts.size(), 2u);
    // With the layer found, the script carries no initial values and the create flag is off; both
    // effects were already linked, so 0 are linked anew.
    EXPECT_EQ(e.host.scripts[1].text, GlobalControlsScript(7, name, {}, false));
    EXPECT_THAT(e.Messages(), ::testing::Contains("global controls: using \"" + name +
                                                  "\", 2 Corvintallish effects in the comp (0 linked anew)"));
    // The host reports nothing left unreleased after both clicks.
    EXPECT_EQ(e.host.Unreleased(), "");
}

TEST(CreateGlobalControlsCommand, TakenNameAndAnotherLayersName)
{
    // A plain layer has the name: the new one gets " (2)".
    ProjectEffect e(EffectMain);
    // Layer 30 has the default name but no Global Controls effect, so it is not found, and the new
    // layer's name gets the " (2)" suffix.
    e.host.comp.AddLayer(30).Named(u"Corvintallish Global Controls");
    Click(e, 0x2A);
    const std::string made = "Corvintallish Global Controls (2)";
    EXPECT_EQ(e.host.scripts.back().text,
              GlobalControlsScript(7, made, {{"Mode", 2}, {"Random Seed Offset", 0}}, true));
    EXPECT_EQ(e.Expression(kStreamGlobalRank), PlaceExpression(made));

    // A Global Controls layer of another name is used under its name.
    e.host.comp.AddLayer(31).Named(u"Settings").AddEffect(e.globalKey, 50);
    Click(e, 0x2A);
    // The found layer's name is used as it is, with no initial values and create off, and the
    // place expression now names it.
    EXPECT_EQ(e.host.scripts.back().text, GlobalControlsScript(7, "Settings", {}, false));
    EXPECT_EQ(e.Expression(kStreamGlobalRank), PlaceExpression("Settings"));
}

TEST(FollowGlobalControls, LinksThisEffectOnce)
{
    ProjectEffect e(EffectMain);
    e.Checkbox(kParamUseGlobalControls) = 1;
    // With no Global Controls layer in the comp, switching the option on links nothing and logs
    // nothing beyond the parameter change itself.
    EXPECT_EQ(e.Change(kParamUseGlobalControls), PF_Err_NONE);
    EXPECT_EQ(e.Expression(kStreamGlobalRank), "");
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{"USER_CHANGED_PARAM", "USER_CHANGED_PARAM done"}));

    e.host.comp.AddLayer(40).Named(u"Settings").AddEffect(e.globalKey, 50);
    // A plug-in id of 0 makes FollowGlobalControls return at once, so nothing is linked even
    // though Settings is now present.
    FollowGlobalControls(&e.host.in_data, 0);
    EXPECT_EQ(e.Expression(kStreamGlobalRank), "");
    // Through EffectMain, every linked stream now names Settings and the follow line is logged.
    EXPECT_EQ(e.Change(kParamUseGlobalControls), PF_Err_NONE);
    for (int s = kStreamGlobalRank; s < kStreamGlobalRank + kLinkedStreamCount; ++s)
        EXPECT_EQ(e.Expression(s), LinkedStreamExpression("Settings", s)) << s;
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{"USER_CHANGED_PARAM",
                                                      "global controls: this layer follows \"Settings\"",
                                                      "USER_CHANGED_PARAM done"}));
    // A repeat change finds the links already in place, so there are no further AEGP_SetExpression
    // calls and no follow line.
    const int sets = e.host.Calls("AEGP_SetExpression");
    EXPECT_EQ(e.Change(kParamUseGlobalControls), PF_Err_NONE);
    EXPECT_EQ(e.host.Calls("AEGP_SetExpression"), sets);
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{"USER_CHANGED_PARAM", "USER_CHANGED_PARAM done"}));
    // Switching it off follows nothing.
    e.own->streams[kStreamGlobalRank].expression.clear();
    e.Checkbox(kParamUseGlobalControls) = 0;
    // With the checkbox off, the cleared expression is not put back.
    EXPECT_EQ(e.Change(kParamUseGlobalControls), PF_Err_NONE);
    EXPECT_EQ(e.Expression(kStreamGlobalRank), "");
    EXPECT_EQ(e.host.Unreleased(), "");
}

TEST(CreateGlobalControlsCommand, ClickThroughEffectMain) { testing::ExpectGlobalControlsClick(EffectMain); }

}  // namespace
}  // namespace zub

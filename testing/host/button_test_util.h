// A main effect set up in a stand-in project, for the button commands'
// tests, run against an EffectMain: the host library's natively, the .aex's
// under Wine.
//
//   testing::ProjectEffect e(EffectMain);
//   e.SetRig(testing::ChainRig({3, 1, 2}));
//   e.Change(kParamRootNulls);
//   EXPECT_EQ(e.Stored().links.size(), 2u);
//
// The project: comp item id 7 holding "Background" (id 5) on top and the
// effect's layer "Hair" (id 21) below it; the main effect installed and
// carried by "Hair" with its 98 streams (the effect's own, for
// AEGP_GetNewEffectForEffect); the Global Controls effect installed.
#pragma once

#include "host/arbitrary_data.h"
#include "host/params.h"
#include "host/root_nulls.h"
#include "testing/host/params_test_util.h"

#include "rig/rig_format.h"

#include "common/global_link.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zub::testing {

// A rig on a small strip with chains of these pin counts (1: an anchor);
// chain c's pins lie at x = 1 + c, 1.5 + c, ... and y = 2 + c / 4.
inline Rig ChainRig(const std::vector<int>& pinCounts)
{
    Rig rig;
    rig.layerWidth = 20;
    rig.layerHeight = 10;
    rig.vertices = {0, 0, 20, 0, 0, 10, 20, 10};
    rig.triangles = {0, 1, 2, 1, 3, 2};
    for (size_t c = 0; c < pinCounts.size(); ++c) {
        rig.chains.push_back({int32_t(rig.pins.size()), pinCounts[c]});
        for (int k = 0; k < pinCounts[c]; ++k)
            rig.pins.push_back({1.0f + float(c) + 0.5f * float(k), 2.0f + float(c) / 4.0f, 0, 0.4f, 0.3f, 0.3f});
    }
    return rig;
}

inline std::string Narrow(const std::u16string& ascii) { return std::string(ascii.begin(), ascii.end()); }

struct ProjectEffect : SetUpEffect {
    explicit ProjectEffect(PF_EffectMainPtr effectMain) : SetUpEffect(effectMain)
    {
        host.comp.itemId = 7;
        host.layer.id = 21;
        host.layer.Named(u"Hair");
        host.comp.AddLayerOnTop(5).Named(u"Background");
        mainKey = host.Install(kMainEffectMatchName);
        globalKey = host.Install(kGlobalEffectMatchName);
        own = &host.layer.AddEffect(mainKey, kMainEffectStreamCount);
        host.ownEffect = own;
        EXPECT_EQ(host.Run(main, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(Setup(), PF_Err_NONE);
        Messages();
    }

    void SetRigBytes(const std::vector<uint8_t>& bytes)
    {
        PF_Handle& value = host.Param(kParamRigData).u.arb_d.value;
        if (value)
            host.DisposeHandle(value);
        value = host.NewHandle(bytes);
    }
    void SetRig(const Rig& rig) { SetRigBytes(EncodeRig(rig)); }

    RootData Stored()
    {
        const std::vector<uint8_t> bytes = host.HandleBytes(host.Param(kParamRootData).u.arb_d.value);
        RootData data;
        EXPECT_TRUE(ParseRootData(bytes.data(), bytes.size(), data));
        return data;
    }

    // The expression of one of the effect's own parameters (ASCII).
    std::string Expression(int index) { return Narrow(own->streams.at(size_t(index)).expression); }

    std::string Message() const { return host.out_data.return_msg; }
    bool MessageShown() const { return (host.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0; }

    // The log messages written since the last call.
    std::vector<std::string> Messages()
    {
        const std::vector<std::string> all = temp.LogMessages();
        std::vector<std::string> fresh(all.begin() + std::min(seen, all.size()), all.end());
        seen = all.size();
        return fresh;
    }

    // The null layers a script made for these links, on top, as the host
    // would have made them, and each link's Root Null slider at the index
    // its expression would give.
    void MakeNulls(const std::vector<RootLink>& links)
    {
        for (const RootLink& link : links)
            host.comp.AddLayerOnTop(100 + link.slot).Named(std::u16string(link.name.begin(), link.name.end()));
        for (const RootLink& link : links)
            for (size_t i = 0; i < host.comp.layers.size(); ++i)
                if (Narrow(host.comp.layers[i].name) == link.name)
                    Slider(kParamRootNull1 + link.slot) = double(i + 1);
    }

    // The host offers the Utility suite without its script call.
    void DropScriptCall()
    {
        host.Suite<AEGP_UtilitySuite13>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13)->AEGP_ExecuteScript = nullptr;
    }

    AEGP_InstalledEffectKey mainKey = 0, globalKey = 0;
    testhost::TestEffect* own = nullptr;
    size_t seen = 0;
};

// One row of a button's message table: how the effect is arranged, the
// plug-in id the click passes, the message the user gets ("" for none) and
// how many scripts the host was handed.
struct ButtonMessageRow {
    const char* label;
    std::function<void(ProjectEffect&)> arrange;
    AEGP_PluginID id;
    std::string message;
    size_t scripts;
};

// Each row on a fresh effect: prepared, arranged, clicked with the row's
// plug-in id; then the message and its flag, the scripts, and nothing left
// acquired, checked out, undisposed or locked.
inline void ExpectButtonMessages(PF_EffectMainPtr effectMain, const std::vector<ButtonMessageRow>& rows,
                                 const std::function<void(ProjectEffect&)>& prepare,
                                 const std::function<void(ProjectEffect&, AEGP_PluginID)>& click)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProjectEffect e(effectMain);
        prepare(e);
        row.arrange(e);
        std::memset(e.host.out_data.return_msg, 0, sizeof e.host.out_data.return_msg);
        e.host.out_data.out_flags = 0;
        for (int i = 0; i < e.host.ParamCount(); ++i)
            e.host.Param(i).uu.change_flags = 0;
        click(e, row.id);
        EXPECT_EQ(e.Message(), row.message);
        EXPECT_EQ(e.MessageShown(), !row.message.empty());
        EXPECT_EQ(e.host.scripts.size(), row.scripts);
        EXPECT_EQ(e.host.Unreleased(), "");
        EXPECT_EQ(e.host.BadReferenceCalls(), 0);
        EXPECT_EQ(e.host.LockedHandles(), 0);
    }
}

// One click of Create Root Nulls through EffectMain: the Root Data stored,
// the expressions written and the script handed over, nothing left behind.
inline void ExpectRootNullsClick(PF_EffectMainPtr effectMain)
{
    ProjectEffect e(effectMain);
    e.SetRig(ChainRig({3, 1, 2}));
    EXPECT_EQ(e.Change(kParamRootNulls), PF_Err_NONE);
    EXPECT_EQ(e.Message(), "");
    const std::vector<RootLink> links = {{0, 0, 1.0, 2.0, "Hair Chain 1"}, {2, 1, 3.0, 2.5, "Hair Chain 3"}};
    EXPECT_EQ(e.Stored(), (RootData{7, 21, links}));
    EXPECT_EQ(e.Expression(kParamRootNull1), RootNullExpression(0, "Hair Chain 1"));
    EXPECT_EQ(e.Expression(kParamRootNull1 + 1), RootNullExpression(2, "Hair Chain 3"));
    EXPECT_EQ(e.Expression(kParamMotionLink), MotionLinkExpression({"Hair Chain 1", "Hair Chain 3"}));
    ASSERT_EQ(e.host.scripts.size(), 1u);
    EXPECT_EQ(e.host.scripts[0].text,
              RootNullsScript(7, 2, 21, "Hair", false, {{"Hair Chain 1", 1, 2}, {"Hair Chain 3", 3, 2.5}}, {}));
    EXPECT_EQ(e.Messages(), (std::vector<std::string>{"USER_CHANGED_PARAM",
                                                      "root nulls: 2 new, 0 there (comp 7, layer 2)",
                                                      "USER_CHANGED_PARAM done"}));
    EXPECT_EQ(e.host.Unreleased(), "");
    EXPECT_EQ(e.host.BadReferenceCalls(), 0);
    EXPECT_EQ(e.host.LockedHandles(), 0);
}

// One click of Create Global Controls through EffectMain in a comp without
// a Global Controls layer: both main effects linked, the script handed over.
inline void ExpectGlobalControlsClick(PF_EffectMainPtr effectMain)
{
    ProjectEffect e(effectMain);
    testhost::TestEffect& tail = e.host.comp.AddLayer(30).Named(u"Tail").AddEffect(e.mainKey, kMainEffectStreamCount);
    EXPECT_EQ(e.Change(kParamGlobalControls), PF_Err_NONE);
    EXPECT_EQ(e.Message(), "");
    EXPECT_TRUE(e.host.out_data.out_flags & PF_OutFlag_REFRESH_UI);
    const std::string name = kGlobalEffectDisplayName;
    for (int s = kStreamGlobalRank; s < kStreamGlobalRank + kLinkedStreamCount; ++s) {
        EXPECT_EQ(e.Expression(s), LinkedStreamExpression(name, s)) << s;
        EXPECT_EQ(Narrow(tail.streams[size_t(s)].expression), LinkedStreamExpression(name, s)) << s;
    }
    ASSERT_EQ(e.host.scripts.size(), 1u);
    EXPECT_EQ(e.host.scripts[0].text, GlobalControlsScript(7, name, {{"Mode", 2}, {"Random Seed Offset", 0}}, true));
    EXPECT_THAT(e.Messages(),
                ::testing::Contains("global controls: making \"" + name +
                                    "\", 2 Corvintallish effects in the comp (2 linked anew)"));
    EXPECT_EQ(e.host.Unreleased(), "");
    EXPECT_EQ(e.host.BadReferenceCalls(), 0);
}

}  // namespace zub::testing

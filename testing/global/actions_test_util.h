// The Global Controls effect's USER_CHANGED_PARAM tables, run against an
// EffectMain: the library's natively, CorvintallishGlobal.aex's under Wine.
#pragma once

#include "global/params.h"
#include "testing/global/effect_test_util.h"

#include "common/global_link.h"
#include "common/presets.h"
#include "testhost/effect_fixture.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace zub::testing {

// The effect on a null "Corvintallish Global Controls" (id 21) at the top
// of comp 7, over a layer "Hair" that carries a main effect; set up and
// registered.
struct GlobalProject : SetUpEffect {
    explicit GlobalProject(PF_EffectMainPtr effectMain, std::u16string layerName = u"Corvintallish Global Controls")
        : SetUpEffect(effectMain)
    {
        host.comp.itemId = 7;
        host.layer.id = 21;
        host.layer.Named(std::move(layerName));
        mainKey = host.Install(kMainEffectMatchName);
        globalKey = host.Install(kGlobalEffectMatchName);
        own = &host.layer.AddEffect(globalKey, kGlobalParamCount);
        // The streams in own are handed to the host as the running effect's; rows below edit
        // own->streams (keyframes, expressions) to change what the effect sees on its next
        // command.
        host.ownEffect = own;
        // hair points at the main effect on the second layer, 22, named Hair; HairLinked reads its
        // Global Rank stream.
        hair = &host.comp.AddLayer(22).Named(u"Hair").AddEffect(mainKey, kMainEffectStreamCount);
        // Both commands run only after the comp is built, so set-up sees both layers. EXPECT_EQ is
        // not fatal, so a failing command still lets the test body run.
        EXPECT_EQ(host.Run(main, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(Setup(), PF_Err_NONE);
        // Set-up's own log lines are counted as already seen, so the first Messages() call returns
        // only what later commands log.
        seen = temp.LogMessages().size();
    }

    // The log messages written since the last call.
    std::vector<std::string> Messages()
    {
        const std::vector<std::string> all = temp.LogMessages();
        std::vector<std::string> fresh(all.begin() + std::min(seen, all.size()), all.end());
        seen = all.size();
        return fresh;
    }
    // return_msg is the text the effect left in out_data; MessageShown tells whether the display
    // flag asks the host to show it.
    std::string Message() const { return host.out_data.return_msg; }
    bool MessageShown() const { return (host.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0; }
    bool Refreshed() const { return (host.out_data.out_flags & PF_OutFlag_REFRESH_UI) != 0; }
    // Whether the main effect's Global Rank expression is in place.
    bool HairLinked() const { return !hair->streams[kStreamGlobalRank].expression.empty(); }
    // Every reference and suite given back.
    void ExpectClean() const
    {
        // Unreleased() gives "" when every acquired reference and suite was released.
        EXPECT_EQ(host.Unreleased(), "");
        EXPECT_EQ(host.BadReferenceCalls(), 0);
    }

    // Keys come from host.Install in the constructor; mainKey is kept so rows can put the main
    // effect on extra layers.
    AEGP_InstalledEffectKey mainKey = 0, globalKey = 0;
    testhost::TestEffect* own = nullptr;   // this effect's streams
    testhost::TestEffect* hair = nullptr;  // the main effect below
    // This is the number of log lines Messages() has already handed out. ExpectGlobalQuietIndices
    // compares the log size against it.
    size_t seen = 0;
};

// This overload lets Indices({}) or a braced list of indices be compared with Changed(), which
// yields a set, so order does not count.
inline std::set<int> Indices(std::initializer_list<int> list) { return std::set<int>(list); }

template <size_t N>
std::set<int> Indices(const std::array<int, N>& members)
{
    // Member arrays become sets, so a test passes whatever order the effect writes its sliders in.
    return std::set<int>(std::begin(members), std::end(members));
}

// The nine physics and eight forces values of preset rows, in slider order.
inline std::vector<double> PhysicsValues(int row)
{
    // row is not bounds-checked and must be below kDynamicsPresetCount. Row 0 is the Custom entry,
    // and popup value row + 1 shows it.
    const DynamicsPreset& p = kDynamicsPresets[row];
    return {std::begin(p.values), std::end(p.values)};
}

inline std::vector<double> ForcesValues(int row)
{
    const ForcesPreset& p = kForcesPresets[row];
    return {std::begin(p.values), std::end(p.values)};
}

template <size_t N>
std::vector<double> SliderValues(SetUpEffect& e, const std::array<int, N>& members)
{
    // Values are read in the array's order, so the vector compares element by element with
    // PhysicsValues or ForcesValues.
    std::vector<double> values;
    for (const int index : members)
        values.push_back(e.Slider(index));
    return values;
}

template <size_t N>
void SetSliders(SetUpEffect& e, const std::array<int, N>& members, const std::vector<double>& values)
{
    // Values are written straight into the parameters without a Change call, so the effect sees no
    // edit. This is how rows make the sliders "hold" a preset. values must have at least N
    // entries.
    for (size_t k = 0; k < N; ++k)
        e.Slider(members[k]) = values[k];
}

// ---- the preset popups ----

inline void ExpectGlobalPresets(PF_EffectMainPtr effectMain)
{
    // Choosing a preset writes all of its values, even those already there.
    for (int row = 1; row < kDynamicsPresetCount; ++row) {
        SCOPED_TRACE(kDynamicsPresets[row].name);
        GlobalEffect e(effectMain);
        // The second pass picks the same row again with every slider already at its values, and
        // still expects every member written.
        for (int pass = 0; pass < 2; ++pass) {
            // Popups are 1-based: value 1 is Custom, so row r shows as r + 1.
            e.Popup(kGlobalParamPreset) = row + 1;
            EXPECT_EQ(e.Change(kGlobalParamPreset), PF_Err_NONE);
            EXPECT_EQ(e.Changed(), Indices(kGlobalPhysicsMembers));
            EXPECT_EQ(SliderValues(e, kGlobalPhysicsMembers), PhysicsValues(row));
        }
    }
    for (int row = 1; row < kForcesPresetCount; ++row) {
        SCOPED_TRACE(kForcesPresets[row].name);
        GlobalEffect e(effectMain);
        e.Popup(kGlobalParamForcesPreset) = row + 1;
        EXPECT_EQ(e.Change(kGlobalParamForcesPreset), PF_Err_NONE);
        EXPECT_EQ(e.Changed(), Indices(kGlobalForcesMembers));
        EXPECT_EQ(SliderValues(e, kGlobalForcesMembers), ForcesValues(row));
    }
    // Custom, and values past the list, write nothing.
    for (const A_long value : {1, 0, 7, -3}) {
        GlobalEffect e(effectMain);
        e.Popup(kGlobalParamPreset) = value;
        // The forces popup has five items against the physics popup's six, so 6 is its first value
        // past the end, as 7 is for physics.
        e.Popup(kGlobalParamForcesPreset) = value == 7 ? 6 : value;
        EXPECT_EQ(e.Change(kGlobalParamPreset), PF_Err_NONE);
        EXPECT_EQ(e.Change(kGlobalParamForcesPreset), PF_Err_NONE);
        EXPECT_EQ(e.Changed(), Indices({})) << value;
    }

    // A slider edit sets its popup back to Custom when the sliders leave the
    // preset shown; a slider of one preset leaves the other popup alone.
    const int inertia = kGlobalPhysicsMembers[0], gravityX = kGlobalPhysicsMembers[7];
    const int windX = kGlobalForcesMembers[0], amplitude = kGlobalForcesMembers[3];
    // Each row shows preset rows in the popups, fills the sliders, edits one slider and lists the
    // popups expected to be written back to Custom. A row of 0 leaves that popup and its sliders
    // untouched.
    const struct {
        const char* what;
        int physicsRow, forcesRow;  // the rows shown and held by the sliders
        int edited;
        double value;
        int physicsValuesOf;        // -1: the shown row's values
        std::set<int> changed;
    } rows[] = {
        {"Inertia off Hair", 2, 1, inertia, 50, -1, {kGlobalParamPreset}},
        {"Gravity X off 0", 2, 1, gravityX, 5, -1, {kGlobalParamPreset}},
        {"Inertia still at Hair", 2, 1, inertia, 85, -1, {}},
        {"Hair shown, Cloth's values", 2, 1, inertia, 90, 1, {kGlobalParamPreset}},
        {"Inertia off Hair, Wind left alone", 2, 1, inertia, 50, -1, {kGlobalParamPreset}},
        {"Wind X off Wind", 2, 1, windX, 5, -1, {kGlobalParamForcesPreset}},
        {"Amplitude off Wind", 0, 1, amplitude, 10, -1, {kGlobalParamForcesPreset}},
        {"Custom shown", 0, 0, inertia, 50, -1, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GlobalEffect e(effectMain);
        if (r.physicsRow > 0) {
            // held picks whose values fill the sliders: the shown row's unless physicsValuesOf
            // names another row.
            const int held = r.physicsValuesOf >= 0 ? r.physicsValuesOf : r.physicsRow;
            SetSliders(e, kGlobalPhysicsMembers, PhysicsValues(held));
            e.Popup(kGlobalParamPreset) = r.physicsRow + 1;
        }
        if (r.forcesRow > 0) {
            SetSliders(e, kGlobalForcesMembers, ForcesValues(r.forcesRow));
            e.Popup(kGlobalParamForcesPreset) = r.forcesRow + 1;
        }
        e.Slider(r.edited) = r.value;
        // Change runs the supervised-parameter command for the edited index, after the new value
        // is already in place.
        EXPECT_EQ(e.Change(r.edited), PF_Err_NONE);
        EXPECT_EQ(e.Changed(), r.changed);
        for (const int popup : r.changed)
            EXPECT_EQ(e.Popup(popup), 1);
    }
}

// ---- Mode ----

inline void ExpectGlobalModeAdjust(PF_EffectMainPtr effectMain)
{
    // A NaN slider must count as moved and be reset. It is compared with isnan below, since NaN
    // never equals itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows are table rows and are mapped to parameter indices through GlobalParamIndexOfRow, as
    // Change and Slider take indices.
    const auto index = [](int row) { return GlobalParamIndexOfRow(row); };
    const int inertia = index(5), physicsMix = index(0), seed = index(kRowRandomSeed), speed = index(40);
    const int inertiaOffset = index(6), loopStart = index(kRowLoopStart), reaction = index(kRowReactionDelay);
    const int seedOffset = kGlobalParamRandomSeedOffset;
    const struct {
        const char* what;
        // count is the number in the "Mode Adjust, N controls to no change" log line. reset lists
        // the sliders whose values get written.
        std::function<void(GlobalProject&)> arrange;
        int count;
        std::set<int> reset;  // the sliders written
    } rows[] = {
        {"everything at no change", [&](GlobalProject& e) { e.Slider(seedOffset) = 0; }, 0, {}},
        {"moved sliders",
         [&](GlobalProject& e) {
             e.Slider(inertia) = 90;
             e.Slider(physicsMix) = 50;
             e.Slider(speed) = nan;
             // This is 2e-9 above 1, past the 1e-9 tolerance that the "within 1e-9" row shows is
             // ignored.
             e.Slider(seed) = 1 + 2e-9;
             e.Slider(inertiaOffset) = 3;  // offsets and the loop are left as they are
             e.Slider(loopStart) = 4;
             e.Slider(reaction) = 2;
         },
         5, {inertia, physicsMix, speed, seed, seedOffset}},
        {"within 1e-9 is no change", [&](GlobalProject& e) { e.Slider(seed) = 1 + 5e-10; }, 1, {seedOffset}},
        {"Random Seed Offset 2 stays", [&](GlobalProject& e) { e.Slider(seedOffset) = 2; }, 0, {}},
        {"keyframed Inertia",
         [&](GlobalProject& e) {
             e.Slider(inertia) = 90;
             // A keyframed stream is left at its moved value and uncounted; only the seed offset
             // is reset.
             e.own->streams[size_t(inertia)].keyframes = 3;
         },
         1, {seedOffset}},
        {"Inertia driven by an expression",
         [&](GlobalProject& e) {
             e.Slider(inertia) = 90;
             // Leading spaces and a tab do not stop a switched-on expression from counting as one
             // that drives the stream.
             e.own->streams[size_t(inertia)].expression = u" \twiggle(1, 5)";
             e.own->streams[size_t(inertia)].expressionEnabled = true;
         },
         1, {seedOffset}},
        {"an expression of spaces drives nothing",
         [&](GlobalProject& e) {
             e.Slider(inertia) = 90;
             // An expression made only of whitespace counts as none, so Inertia is reset and the
             // count is 2.
             e.own->streams[size_t(inertia)].expression = u" \t\r\n ";
             e.own->streams[size_t(inertia)].expressionEnabled = true;
         },
         2, {inertia, seedOffset}},
        {"a switched-off expression drives nothing",
         [&](GlobalProject& e) {
             e.Slider(inertia) = 90;
             // expressionEnabled stays false, so this expression drives nothing.
             e.own->streams[size_t(inertia)].expression = u"value";
         },
         2, {inertia, seedOffset}},
        {"a keyframed offset",
         [&](GlobalProject& e) { e.own->streams[size_t(seedOffset)].keyframes = 1; }, 0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GlobalProject e(effectMain);
        r.arrange(e);
        std::vector<double> values;
        for (int i = 0; i < kGlobalParamCount; ++i)
            values.push_back(e.host.Param(i).param_type == PF_Param_FLOAT_SLIDER ? e.Slider(i) : 0.0);
        // Value 2 of the Mode popup ("Replace|Adjust") is Adjust.
        e.Popup(kGlobalParamMode) = 2;
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        EXPECT_EQ(e.Changed(), r.reset);
        for (int i = 0; i < kGlobalParamCount; ++i) {
            if (e.host.Param(i).param_type != PF_Param_FLOAT_SLIDER)
                continue;
            const int row = GlobalRowOfParamIndex(i);
            double want = values[size_t(i)];
            if (r.reset.count(i))
                want = i == seedOffset ? 0.0 : kGlobalParamTable[row].defaultValue;
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(e.Slider(i))) << i;
            else
                EXPECT_EQ(e.Slider(i), want) << i;
        }
        EXPECT_THAT(e.Messages(), ::testing::Contains("global: Mode Adjust, " + std::to_string(r.count) +
                                                      " controls to no change"));
        EXPECT_TRUE(e.Refreshed());
        // Switching Mode also relinks Hair with no script and no visible message, as the next two
        // lines check.
        EXPECT_TRUE(e.HairLinked()) << "the quiet relink";
        EXPECT_TRUE(e.host.scripts.empty());
        EXPECT_FALSE(e.MessageShown());
        e.ExpectClean();
    }
    {
        SCOPED_TRACE("both popups follow the reset sliders");
        GlobalProject e(effectMain);
        // The sliders hold rows 2 and 1, shown as popup values 3 and 2. Resetting the physics
        // sliders must drop both popups to Custom and write them.
        SetSliders(e, kGlobalPhysicsMembers, PhysicsValues(2));
        SetSliders(e, kGlobalForcesMembers, ForcesValues(1));
        e.Popup(kGlobalParamPreset) = 3;
        e.Popup(kGlobalParamForcesPreset) = 2;
        e.Popup(kGlobalParamMode) = 2;
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        EXPECT_EQ(e.Popup(kGlobalParamPreset), 1);
        EXPECT_EQ(e.Popup(kGlobalParamForcesPreset), 1);
        EXPECT_TRUE(e.Changed().count(kGlobalParamPreset));
        EXPECT_TRUE(e.Changed().count(kGlobalParamForcesPreset));
    }
    {
        SCOPED_TRACE("driven sliders that still hold a preset");
        GlobalProject e(effectMain);
        SetSliders(e, kGlobalForcesMembers, ForcesValues(3));
        for (const int i : kGlobalForcesMembers)
            e.own->streams[size_t(i)].keyframes = 1;
        e.Popup(kGlobalParamMode) = 2;
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        // The keyframed forces sliders still hold row 3, so the forces popup is set to 4 (row 3 +
        // 1) from its Custom start. The physics popup stays Custom and is not written.
        EXPECT_EQ(e.Popup(kGlobalParamForcesPreset), 4);
        EXPECT_EQ(e.Popup(kGlobalParamPreset), 1);
        EXPECT_FALSE(e.Changed().count(kGlobalParamPreset)) << "already Custom: not written";
    }
    {
        SCOPED_TRACE("back to Replace");
        GlobalProject e(effectMain);
        e.Slider(inertia) = 90;
        // The Mode popup keeps its starting value 1, Replace. No slider is written and no Mode
        // line is logged, but the UI still refreshes and Hair is still linked.
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        EXPECT_EQ(e.Changed(), Indices({}));
        EXPECT_THAT(e.Messages(), ::testing::Not(::testing::Contains(::testing::StartsWith("global: Mode"))));
        EXPECT_TRUE(e.Refreshed());
        EXPECT_TRUE(e.HairLinked());
        e.ExpectClean();
    }
}

// ---- Loop ----

inline void ExpectGlobalLoop(PF_EffectMainPtr effectMain)
{
    // Each row sets the comp's work area (start and duration as value and scale), sets the two
    // loop sliders, ticks Loop and gives the expected sliders and whether the work area was read.
    const struct {
        const char* what;
        A_Time start, duration;
        double loopStart, loopDuration;  // before the tick
        bool fails;                      // the work-area call fails
        double wantStart, wantDuration;
        bool read;                       // the work area was asked for
    } rows[] = {
        {"4 s for 200 s", {4, 1}, {200, 1}, 0, 2, false, 4, 120, true},
        {"Loop Duration 3", {4, 1}, {200, 1}, 0, 3, false, 0, 3, false},
        {"Loop Start 1", {4, 1}, {200, 1}, 1, 2, false, 1, 2, false},
        {"zero scale", {4, 0}, {200, 1}, 0, 2, false, 0, 2, true},
        {"empty work area", {4, 1}, {0, 1}, 0, 2, false, 0, 2, true},
        {"before 0, 0.01 s", {-3, 1}, {1, 100}, 0, 2, false, 0, 0.05, true},
        {"failing call", {4, 1}, {200, 1}, 0, 2, true, 0, 2, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GlobalEffect e(effectMain);
        e.host.comp.workAreaStart = r.start;
        e.host.comp.workAreaDuration = r.duration;
        e.Slider(kGlobalParamLoopStart) = r.loopStart;
        e.Slider(kGlobalParamLoopDuration) = r.loopDuration;
        if (r.fails)
            e.host.FailCall("AEGP_GetCompWorkAreaDuration", 1, 5);
        e.Checkbox(kGlobalParamLoop) = 1;
        EXPECT_EQ(e.Change(kGlobalParamLoop), PF_Err_NONE);
        EXPECT_EQ(e.Slider(kGlobalParamLoopStart), r.wantStart);
        EXPECT_EQ(e.Slider(kGlobalParamLoopDuration), r.wantDuration);
        // Both loop sliders are expected in Changed when either changes, and neither otherwise.
        const bool written = r.wantStart != r.loopStart || r.wantDuration != r.loopDuration;
        EXPECT_EQ(e.Changed(), written ? Indices({kGlobalParamLoopStart, kGlobalParamLoopDuration}) : Indices({}));
        EXPECT_EQ(e.host.Calls("AEGP_GetCompWorkAreaStart") > 0, r.read);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SCOPED_TRACE("Loop off, no comp, no Comp suite");
        GlobalEffect e(effectMain);
        e.host.comp.workAreaStart = {4, 1};
        // The first Change runs with Loop still unticked. The two later ones fail to reach the
        // comp, first through the parent-comp call and then without the Comp suite, and the
        // sliders keep 0 and 2 throughout.
        EXPECT_EQ(e.Change(kGlobalParamLoop), PF_Err_NONE);
        e.Checkbox(kGlobalParamLoop) = 1;
        e.host.FailCall("AEGP_GetLayerParentComp", 1, 5);
        EXPECT_EQ(e.Change(kGlobalParamLoop), PF_Err_NONE);
        e.host.RemoveSuite(kAEGPCompSuite, kAEGPCompSuiteVersion25);
        EXPECT_EQ(e.Change(kGlobalParamLoop), PF_Err_NONE);
        EXPECT_EQ(e.Slider(kGlobalParamLoopStart), 0);
        EXPECT_EQ(e.Slider(kGlobalParamLoopDuration), 2);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

// ---- Link Layers ----

inline constexpr const char* kNoCompMessage = "Corvintallish Global Controls could not reach its comp.";
// This message is shown when the comp has no layer carrying the main effect.
inline constexpr const char* kNoMainEffectsMessage =
    "There are no Corvintallish layers in this comp yet: apply Corvintallish to a layer, then click Link Layers "
    "again.";

inline void ExpectGlobalLinkLayers(PF_EffectMainPtr effectMain)
{
    // The display name is written into each expression and into the link script.
    const std::string gc = kGlobalEffectDisplayName;
    // This is the log line for this project: the one main effect, on Hair, newly linked.
    const std::string linkLine =
        "global controls: 1 Corvintallish effects in the comp, 1 linked anew to \"" + gc + "\"";
    {
        SCOPED_TRACE("a click");
        GlobalProject e(effectMain);
        EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);
        EXPECT_EQ(e.Message(), "");
        EXPECT_FALSE(e.MessageShown());
        EXPECT_TRUE(e.Refreshed());
        // Each of the kLinkedStreamCount streams from Global Rank on must hold its
        // LinkedStreamExpression. Each narrow char is widened to one char16_t for the compare.
        for (int s = kStreamGlobalRank; s < kStreamGlobalRank + kLinkedStreamCount; ++s) {
            const std::string want = LinkedStreamExpression(gc, s);
            EXPECT_EQ(e.hair->streams[size_t(s)].expression, std::u16string(want.begin(), want.end())) << s;
        }
        ASSERT_EQ(e.host.scripts.size(), 1u);
        // Exactly one script runs, built from comp item id 7 and the display name, and it is not
        // flagged for platform encoding.
        EXPECT_EQ(e.host.scripts[0].text, LinkLayersScript(7, gc));
        EXPECT_FALSE(e.host.scripts[0].platformEncoding);
        EXPECT_THAT(e.Messages(), ::testing::ElementsAre(linkLine));
        e.ExpectClean();
    }
    {
        SCOPED_TRACE("a script error");
        GlobalProject e(effectMain);
        // A script error is only logged; no message is shown and the UI still refreshes.
        e.host.scriptError = 5;
        e.host.scriptErrorText = "SyntaxError";
        EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);
        EXPECT_FALSE(e.MessageShown());
        EXPECT_TRUE(e.Refreshed());
        EXPECT_THAT(e.Messages(), ::testing::ElementsAre(linkLine, "global: link script error 5: SyntaxError"));
        e.ExpectClean();
    }
    {
        SCOPED_TRACE("an error text alone");
        GlobalProject e(effectMain);
        e.host.scriptErrorText = "no such item";
        EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);
        // An error text without an error code logs code 0.
        EXPECT_THAT(e.Messages(), ::testing::Contains("global: link script error 0: no such item"));
    }
    // Messages, and what was run, when something is out of reach.
    const struct {
        const char* what;
        std::function<void(GlobalProject&)> arrange;
        const char* message;  // "" for none
        size_t scripts;
        bool refreshed;
    } rows[] = {
        {"no comp", [](GlobalProject& e) { e.host.FailCall("AEGP_GetLayerParentComp", 1, 5); }, kNoCompMessage, 0,
         false},
        {"no PF Interface suite",
         [](GlobalProject& e) { e.host.RemoveSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1); },
         kNoCompMessage, 0, false},
        {"a nameless layer", [](GlobalProject& e) { e.host.layer.Named(u"", u""); }, kNoCompMessage, 0, false},
        {"no main effect", [](GlobalProject& e) { e.host.comp.layers.back().effects.clear(); }, kNoMainEffectsMessage,
         0, false},
        {"the source's name", [](GlobalProject& e) { e.host.layer.Named(u"", u"Settings"); }, "", 1, true},
        {"no Utility suite",
         [](GlobalProject& e) { e.host.RemoveSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13); }, "", 0, true},
        {"no script call",
         [](GlobalProject& e) {
             // The suite stays present, but its script entry is null.
             e.host.Suite<AEGP_UtilitySuite13>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13)->AEGP_ExecuteScript =
                 nullptr;
         },
         "", 0, true},
        {"no Comp suite", [](GlobalProject& e) { e.host.RemoveSuite(kAEGPCompSuite, kAEGPCompSuiteVersion25); }, "",
         0, true},
        {"no Item suite", [](GlobalProject& e) { e.host.RemoveSuite(kAEGPItemSuite, kAEGPItemSuiteVersion14); }, "",
         0, true},
        {"no item", [](GlobalProject& e) { e.host.FailCall("AEGP_GetItemFromComp", 1, 5); }, "", 0, true},
        {"no item id", [](GlobalProject& e) { e.host.FailCall("AEGP_GetItemID", 1, 5); }, "", 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GlobalProject e(effectMain);
        r.arrange(e);
        EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);
        EXPECT_EQ(e.Message(), r.message);
        // The display flag must be set exactly when a message is expected.
        EXPECT_EQ(e.MessageShown(), *r.message != 0);
        EXPECT_EQ(e.host.scripts.size(), r.scripts);
        EXPECT_EQ(e.Refreshed(), r.refreshed);
        e.ExpectClean();
    }
    {
        SCOPED_TRACE("the quiet relink runs the script only for effects it could not link");
        GlobalProject e(effectMain);
        // The new layer's main effect is one stream short. The quiet relink that follows a Mode
        // change runs the script once for it.
        e.host.comp.AddLayer(23).Named(u"Short").AddEffect(e.mainKey, kMainEffectStreamCount - 1);
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        EXPECT_EQ(e.host.scripts.size(), 1u);
        EXPECT_FALSE(e.MessageShown());
        // With that effect removed, a second Mode change runs no further script.
        e.host.comp.layers.back().effects.clear();
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        EXPECT_EQ(e.host.scripts.size(), 1u);
        // Quiet in a comp without main effects: nothing said.
        e.host.comp.layers.pop_back();
        e.host.comp.layers.back().effects.clear();
        EXPECT_EQ(e.Change(kGlobalParamMode), PF_Err_NONE);
        EXPECT_FALSE(e.MessageShown());
        e.ExpectClean();
    }
}

// The checkbox that stands in for a refused button unticks itself and links.
inline void ExpectGlobalLinkCheckbox(PF_EffectMainPtr effectMain)
{
    // A bare SetUpEffect is used so the button refusal is in place before PARAMS_SETUP.
    SetUpEffect e(effectMain);
    e.host.comp.itemId = 7;
    // The layer's name is what the link script gets, as the last check shows.
    e.host.layer.Named(u"Settings");
    e.host.comp.AddLayer(22).AddEffect(e.host.Install(kMainEffectMatchName), kMainEffectStreamCount);
    e.host.RefuseParam("Layers", PF_Param_BUTTON, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    ASSERT_EQ(e.Setup(), PF_Err_NONE);
    ASSERT_EQ(e.host.Param(kGlobalParamLayers).param_type, PF_Param_CHECKBOX);
    // Change on an unticked box runs nothing and writes nothing.
    EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);  // unticked: nothing
    EXPECT_TRUE(e.host.scripts.empty());
    EXPECT_EQ(e.Changed(), Indices({}));
    for (int click = 1; click <= 2; ++click) {
        e.Checkbox(kGlobalParamLayers) = 1;
        EXPECT_EQ(e.Change(kGlobalParamLayers), PF_Err_NONE);
        // Each tick is cleared back to 0, which puts the checkbox in Changed, and one more script
        // runs per click.
        EXPECT_EQ(e.Checkbox(kGlobalParamLayers), 0);
        EXPECT_EQ(e.Changed(), Indices({kGlobalParamLayers}));
        EXPECT_EQ(e.host.scripts.size(), size_t(click));
    }
    EXPECT_EQ(e.host.scripts.back().text, LinkLayersScript(7, "Settings"));
    EXPECT_EQ(e.host.Unreleased(), "");
}

// Indices that act on nothing: the header, groups, offsets, out of range.
inline void ExpectGlobalQuietIndices(PF_EffectMainPtr effectMain)
{
    GlobalProject e(effectMain);
    // Apart from the input layer at 0, each of these indices has no supervise flag in
    // GlobalParamTable. Inertia is moved before each one, so any preset or Mode handling would
    // have something to write.
    for (const int index : {0, 1, 4, 5, 10, 12, 26, 27, 30, 52, 53}) {
        e.Slider(GlobalParamIndexOfRow(5)) = 50;  // Inertia off the default
        EXPECT_EQ(e.Change(index), PF_Err_NONE) << index;
        EXPECT_EQ(e.Changed(), Indices({})) << index;
    }
    EXPECT_TRUE(e.host.scripts.empty());
    // No line is logged after set-up.
    EXPECT_EQ(e.temp.LogMessages().size(), e.seen);
    e.ExpectClean();
}

}  // namespace zub::testing

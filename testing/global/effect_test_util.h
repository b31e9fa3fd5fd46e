// The Global Controls effect's command tables, run against an EffectMain:
// the library's natively, CorvintallishGlobal.aex's under Wine.
#pragma once

#include "global/params.h"

#include "common/global_link.h"
#include "common/presets.h"
#include "common/product.h"
#include "testhost/effect_fixture.h"
#include "testhost/testhost.h"
#include "testing/canvas/controls_header_test_util.h"
#include "testing/common/pipl_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace zub::testing {

// An effect after GLOBAL_SETUP (so the plug-in holds an AEGP id) and
// PARAMS_SETUP.
struct GlobalEffect : SetUpEffect {
    // No layers or other effects are added, so the host's default comp and layer stand.
    explicit GlobalEffect(PF_EffectMainPtr effectMain) : SetUpEffect(effectMain)
    {
        EXPECT_EQ(host.Run(main, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(Setup(), PF_Err_NONE);
    }
};

// ---- registration ----

// The PiPL's thirteen properties, in order.
inline std::vector<ExpectedProperty> GlobalPiplProperties()
{
    // The URL is built first because its length also gives the eURL property's size.
    const std::vector<uint8_t> url = LengthByteText(kSupportUrl);
    // Each entry pairs a property key with its size and the exact bytes the compiled PiPL must
    // hold, in this order.
    return {
        {"kind", 4, Bytes({'T', 'K', 'F', 'e'})},
        {"name", 32, LengthByteText("Corvintallish Global Controls")},
        {"catg", 12, Bytes({9, 'W', 'r', 'e', 'n', 'f', 'o', 'l', 'l', 'y', 0, 0})},
        {"8664", 12, Bytes({'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0})},
        {"ePVR", 4, Bytes({2, 0, 0, 0})},
        {"eSVR", 4, Bytes({13, 0, 28, 0})},
        {"eVER", 4, Bytes({0x01, 0x06, 0x17, 0x00})},
        {"eINF", 2, Bytes({0, 0, 0, 0})},
        {"eGLO", 4, Bytes({0x00, 0x80, 0x00, 0x06})},
        {"eGL2", 4, Bytes({0x08, 0x14, 0x00, 0x08})},
        {"eMNA", 32, LengthByteText("Wrenfolly Corvintallish Global")},
        {"aeFL", 4, Bytes({8, 0, 0, 0})},
        {"eURL", uint32_t(url.size()), url},
    };
}

// One registration call with the effect's values.
inline void ExpectGlobalRegistration(const testhost::Registration& r)
{
    EXPECT_EQ(r.calls, 1);
    // The name, match name and support URL here match the name, eMNA and eURL entries of
    // GlobalPiplProperties.
    EXPECT_EQ(r.name, "Corvintallish Global Controls");
    EXPECT_EQ(r.matchName, "Wrenfolly Corvintallish Global");
    EXPECT_EQ(r.category, "Wrenfolly");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, 0x65464B54);
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 28);
    EXPECT_EQ(r.reservedInfo, 8);
    EXPECT_EQ(r.supportUrl, kSupportUrl);
}

// ---- PARAMS_SETUP ----

struct ExpectedGlobalParam {
    // index is the position after the input layer at 0. id is the uu.id checked against d.uu.id.
    // choices applies only to popups.
    int index;
    A_long id;
    std::string name;
    PF_ParamType type;
    PF_ParamFlags flags;
    PF_ParamUIFlags ui;
    std::string text;  // button or checkbox label, popup items
    int choices;       // popups
};

// The parameters as the effect's users and saved projects know them.
inline std::vector<ExpectedGlobalParam> GlobalParamTable()
{
    // These are one-letter shorthands that keep the rows short: supervise, cannot-time-vary and
    // start-collapsed.
    constexpr PF_ParamFlags S = PF_ParamFlag_SUPERVISE, T = PF_ParamFlag_CANNOT_TIME_VARY,
                            C = PF_ParamFlag_START_COLLAPSED;
    constexpr PF_ParamType F = PF_Param_FLOAT_SLIDER;
    std::vector<ExpectedGlobalParam> t = {
        {1, 1, "Wrenfolly", PF_Param_NO_DATA, 0, 0x82, "", 0},
        {2, 2, "Layers", PF_Param_BUTTON, S, 0, "Link Layers", 0},
        {3, 53, "Mode", PF_Param_POPUP, S | T, 0, "Replace|Adjust", 2},
        {4, 3, "Physics Mix", F, 0, 0, "", 0},
        {5, 4, "Offset Mode", PF_Param_POPUP, 0, 0, "Layer Order|Random", 2},
        {6, 5, "Preset", PF_Param_POPUP, S, 0, "Custom|Cloth|Hair|Wet Hair|Chains|Wire", 6},
        {7, 6, "Loop", PF_Param_CHECKBOX, S | T, 0, "Seamless loop", 0},
        {8, 7, "Loop Start (seconds)", F, T, 0, "", 0},
        {9, 8, "Loop Duration (seconds)", F, T, 0, "", 0},
        {10, 9, "Dynamics", PF_Param_GROUP_START, 0, 0, "", 0},
    };
    const char* dynamics[] = {"Inertia",     "Inertia Offset",     "Strength",        "Strength Offset",
                              "Damping",     "Damping Offset",     "Mass",            "Mass Offset",
                              "Stretch",     "Stretch Offset",     "Tip Falloff",     "Tip Falloff Offset",
                              "Max Bend",    "Max Bend Offset",    "Reaction Delay (frames)"};
    for (int k = 0; k < 15; ++k)
        t.push_back({11 + k, 10 + k, dynamics[k], F, k % 2 == 0 && k < 14 ? S : 0, 0, "", 0});
    t.push_back({26, 25, "", PF_Param_GROUP_END, 0, 0, "", 0});
    t.push_back({27, 26, "Forces", PF_Param_GROUP_START, C, 0, "", 0});
    t.push_back({28, 27, "Forces Preset", PF_Param_POPUP, S, 0, "Custom|Wind|Gentle Breeze|Underwater|Chain", 5});
    const char* forces[] = {"Wave Amplitude",         "Wave Amplitude Offset",   "Wave Frequency",
                            "Wave Frequency Offset",  "Wave Delay",              "Wave Delay Offset",
                            "Wave Falloff",           "Wave Falloff Offset",     "Wave Offset",
                            "Wave Timing Offset (frames)", "Gravity X",          "Gravity Y",
                            "Wind X",                 "Wind X Offset",           "Wind Y",
                            "Wind Y Offset",          "Turbulence",              "Turbulence Offset",
                            "Turbulence Size",        "Turbulence Size Offset",  "Turbulence Speed",
                            "Turbulence Speed Offset", "Random Seed",            "Random Seed Offset"};
    const std::set<std::string> supervised = {"Wave Amplitude", "Wave Frequency", "Wave Delay", "Wave Falloff",
                                              "Wave Offset",    "Gravity X",      "Gravity Y",  "Wind X",
                                              "Wind Y",         "Turbulence"};
    for (int k = 0; k < 24; ++k)
        t.push_back({29 + k, 28 + k, forces[k], F, supervised.count(forces[k]) ? S : 0, 0, "", 0});
    // This brings the table to 53 rows, indices 1 to 53, which ExpectGlobalParamsTable asserts.
    t.push_back({53, 52, "", PF_Param_GROUP_END, 0, 0, "", 0});
    return t;
}

// The table row of that name (the values a row's parameter is made from).
inline const GlobalParamRow* RowNamed(const std::string& name)
{
    // This is a linear search by exact name, giving nullptr for a name not in kGlobalParamTable.
    // Only float sliders need a row.
    for (const GlobalParamRow& row : kGlobalParamTable)
        if (name == row.name)
            return &row;
    return nullptr;
}

inline void ExpectGlobalParam(const testhost::AddedParam& got, const ExpectedGlobalParam& e)
{
    // Every field is checked with non-fatal EXPECTs, so one call reports all mismatches of a
    // parameter.
    SCOPED_TRACE(::testing::Message() << "parameter " << e.index << " \"" << e.name << "\"");
    const PF_ParamDef& d = got.def;
    EXPECT_EQ(got.result, PF_Err_NONE);
    EXPECT_EQ(std::string(d.name), e.name);
    EXPECT_EQ(d.param_type, e.type);
    EXPECT_EQ(d.uu.id, e.id);
    EXPECT_EQ(d.flags, e.flags);
    EXPECT_EQ(d.ui_flags, e.ui);
    EXPECT_EQ(got.text, e.text);
    const GlobalParamRow* row = RowNamed(e.name);
    switch (e.type) {
    case PF_Param_FLOAT_SLIDER:
        // ASSERT_NE only leaves this function, so later parameters are still checked.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(d.u.fs_d.value, row->defaultValue);
        // The stored value is compared as given, but default and ranges as float, the type these
        // slider fields hold.
        EXPECT_EQ(d.u.fs_d.dephault, float(row->defaultValue));
        EXPECT_EQ(d.u.fs_d.valid_min, float(row->validMin));
        EXPECT_EQ(d.u.fs_d.valid_max, float(row->validMax));
        EXPECT_EQ(d.u.fs_d.slider_min, float(row->sliderMin));
        EXPECT_EQ(d.u.fs_d.slider_max, float(row->sliderMax));
        EXPECT_EQ(d.u.fs_d.precision, row->precision);
        // Physics Mix alone shows as a percent.
        EXPECT_EQ(d.u.fs_d.display_flags, e.name == "Physics Mix" ? PF_ValueDisplayFlag_PERCENT : 0);
        EXPECT_EQ(d.u.fs_d.curve_tolerance, 0.0f);
        EXPECT_EQ(d.u.fs_d.exponent, 0.0f);
        EXPECT_EQ(d.u.fs_d.useExponent, 0);
        break;
    case PF_Param_POPUP:
        EXPECT_EQ(d.u.pd.num_choices, e.choices);
        // Popups start on their first item, value 1.
        EXPECT_EQ(d.u.pd.value, 1);
        EXPECT_EQ(d.u.pd.dephault, 1);
        break;
    case PF_Param_CHECKBOX:  // Loop starts off
        EXPECT_EQ(d.u.bd.value, 0);
        EXPECT_EQ(d.u.bd.dephault, 0);
        break;
    case PF_Param_NO_DATA:
        EXPECT_EQ(d.ui_width, 300);
        EXPECT_EQ(d.ui_height, 38);
        break;
    default:
        break;
    }
}

inline std::string AddParamFailure(const char* name, int type, int id, int error)
{
    // The parameter type and id are printed as numbers, followed by the host's error code.
    return "global: add_param \"" + std::string(name) + "\" (type " + std::to_string(type) + ", id " +
           std::to_string(id) + ") failed: " + std::to_string(error);
}

inline void ExpectGlobalParamsTable(PF_EffectMainPtr effectMain)
{
    const std::vector<ExpectedGlobalParam> table = GlobalParamTable();
    ASSERT_EQ(table.size(), 53u);
    const char* choiceTexts[2] = {nullptr, nullptr};
    // Set-up runs twice, each time in a fresh host, so the second run checks that the effect hands
    // out the same choice-text pointers again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first PARAMS_SETUP" : "second PARAMS_SETUP");
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        EXPECT_EQ(e.host.out_data.num_params, 54);
        // There are 53 added parameters plus the input layer, which add_param does not report,
        // making 54.
        ASSERT_EQ(e.host.added.size(), 53u);
        ASSERT_EQ(e.host.ParamCount(), 54);
        for (const ExpectedGlobalParam& row : table)
            ExpectGlobalParam(e.host.added[size_t(row.index - 1)], row);
        EXPECT_EQ(e.host.registerUiCalls, 1);
        EXPECT_EQ(e.host.registeredUi.events, PF_CustomEFlag_EFFECT);
        PF_CustomUIInfo zero{};
        zero.events = PF_CustomEFlag_EFFECT;
        // Comparing with memcmp requires every other byte of the registered PF_CustomUIInfo,
        // padding included, to be zero.
        EXPECT_EQ(std::memcmp(&e.host.registeredUi, &zero, sizeof zero), 0);
        EXPECT_THAT(e.temp.LogMessages(), ::testing::ElementsAre("global: params set up (54)"));
        EXPECT_EQ(e.host.Unreleased(), "");
        // The host keeps pointing at the choice texts: a second set-up hands
        // the same ones.
        const char* texts[2] = {e.host.Param(kGlobalParamPreset).u.pd.namesptr,
                                e.host.Param(kGlobalParamForcesPreset).u.pd.namesptr};
        if (run == 1) {
            EXPECT_EQ(texts[0], choiceTexts[0]);
            EXPECT_EQ(texts[1], choiceTexts[1]);
        }
        // Run 0 stores its pointers for run 1 to compare against.
        choiceTexts[0] = texts[0];
        choiceTexts[1] = texts[1];
    }
}

// A refused header or button becomes a checkbox with its id and every later
// index keeps its id; any other refusal, or a refused stand-in, ends the
// command with the host's error, the parameters before it kept.
inline void ExpectGlobalParamsFallbacks(PF_EffectMainPtr effectMain)
{
    constexpr PF_Err kRefused = PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Index 0 holds 0 for the input layer; the table ids follow in index order.
    std::vector<A_long> ids = {0};
    for (const ExpectedGlobalParam& row : GlobalParamTable())
        ids.push_back(row.id);
    {
        SCOPED_TRACE("header refused");
        SetUpEffect e(effectMain);
        e.host.RefuseParam("Wrenfolly", PF_Param_NO_DATA, kRefused);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        EXPECT_EQ(e.host.ParamIds(), ids);
        // The refused header is replaced by an invisible checkbox with no flags or label. Set-up
        // still succeeds with all 54 ids, logging the failure before the usual line.
        const PF_ParamDef& box = e.host.Param(kGlobalParamHeader);
        EXPECT_EQ(box.param_type, PF_Param_CHECKBOX);
        EXPECT_STREQ(box.name, "Wrenfolly");
        EXPECT_EQ(box.ui_flags, PF_PUI_INVISIBLE);
        EXPECT_EQ(box.flags, 0);
        EXPECT_EQ(e.host.added[1].text, "");
        EXPECT_EQ(e.host.Param(kGlobalParamLayers).param_type, PF_Param_BUTTON);
        EXPECT_THAT(e.temp.LogMessages(), ::testing::ElementsAre(AddParamFailure("Wrenfolly", 9, 1, kRefused),
                                                                 "global: params set up (54)"));
    }
    {
        SCOPED_TRACE("button refused");
        SetUpEffect e(effectMain);
        e.host.RefuseParam("Layers", PF_Param_BUTTON, kRefused);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        EXPECT_EQ(e.host.ParamIds(), ids);
        const PF_ParamDef& box = e.host.Param(kGlobalParamLayers);
        EXPECT_EQ(box.param_type, PF_Param_CHECKBOX);
        EXPECT_STREQ(box.name, "Layers");
        // The checkbox keeps the button's supervise flag and takes the label Link, so clicks still
        // reach the effect.
        EXPECT_EQ(box.flags, PF_ParamFlag_SUPERVISE);
        EXPECT_EQ(box.ui_flags, 0);
        EXPECT_EQ(box.u.bd.value, 0);
        EXPECT_EQ(e.host.added[2].text, "Link");
        EXPECT_THAT(e.temp.LogMessages(), ::testing::ElementsAre(AddParamFailure("Layers", 15, 2, kRefused),
                                                                 "global: params set up (54)"));
    }
    const struct {
        const char* name;
        // A type of -1 also refuses the checkbox retry, giving two failure lines. kept counts the
        // parameters added before the refused one: Stretch Offset is index 20, so 19 stay.
        PF_ParamType type;  // -1: every definition of that name
        int kept;           // parameters after the input layer
        std::vector<std::string> lines;
    } refusals[] = {
        {"Wrenfolly", -1, 0,
         {AddParamFailure("Wrenfolly", 9, 1, kRefused), AddParamFailure("Wrenfolly", 4, 1, kRefused)}},
        {"Layers", -1, 1, {AddParamFailure("Layers", 15, 2, kRefused), AddParamFailure("Layers", 4, 2, kRefused)}},
        {"Stretch Offset", -1, 19, {AddParamFailure("Stretch Offset", 10, 19, kRefused)}},
        {"Mode", -1, 2, {AddParamFailure("Mode", 7, 53, kRefused)}},
        {"", PF_Param_GROUP_END, 25, {AddParamFailure("", 14, 25, kRefused)}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(::testing::Message() << "refused: \"" << r.name << "\"");
        SetUpEffect e(effectMain);
        e.host.RefuseParam(r.name, r.type, kRefused);
        // A failed add returns the host's error, logs only failure lines with no "params set up"
        // line, and skips register_ui.
        EXPECT_EQ(e.Setup(), kRefused);
        EXPECT_EQ(e.host.ParamCount(), 1 + r.kept);
        EXPECT_EQ(e.host.ParamIds(), std::vector<A_long>(ids.begin(), ids.begin() + 1 + r.kept));
        EXPECT_EQ(e.temp.LogMessages(), r.lines);
        EXPECT_EQ(e.host.registerUiCalls, 0);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SCOPED_TRACE("register_ui refused");
        SetUpEffect e(effectMain);
        e.host.FailCall("register_ui", 1, 7);
        // A failed register_ui is only logged; set-up still succeeds with 54 parameters.
        EXPECT_EQ(e.Setup(), PF_Err_NONE);
        EXPECT_EQ(e.host.out_data.num_params, 54);
        EXPECT_THAT(e.temp.LogMessages(),
                    ::testing::ElementsAre("global: register_ui failed: 7", "global: params set up (54)"));
    }
}

// ---- UPDATE_PARAMS_UI ----

inline void ExpectGlobalUpdateParamsUi(PF_EffectMainPtr effectMain)
{
    // Mode 2 (Adjust) must disable both preset popups; mode 1 (Replace) must enable them.
    for (const A_long mode : {2, 1}) {
        SCOPED_TRACE(::testing::Message() << "Mode " << mode);
        GlobalEffect e(effectMain);
        e.Popup(kGlobalParamMode) = mode;
        // Start from the other state, so that both directions show.
        for (const int index : {kGlobalParamPreset, kGlobalParamForcesPreset})
            e.host.Param(index).ui_flags = mode == 2 ? 0 : PF_PUI_DISABLED;
        EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        ASSERT_EQ(e.host.uiUpdates.size(), 2u);
        const int indices[2] = {kGlobalParamPreset, kGlobalParamForcesPreset};
        for (int k = 0; k < 2; ++k) {
            const testhost::ParamUiUpdate& u = e.host.uiUpdates[size_t(k)];
            // Updates come in order, Preset first, and each carries the popup type and the same
            // choice-text pointer the parameter holds.
            EXPECT_EQ(u.index, indices[k]);
            EXPECT_EQ(u.def.ui_flags, mode == 2 ? PF_PUI_DISABLED : 0);
            EXPECT_EQ(u.def.param_type, PF_Param_POPUP);
            EXPECT_EQ(u.def.u.pd.namesptr, e.host.Param(indices[k]).u.pd.namesptr);
        }
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SCOPED_TRACE("no Param Utils suite");
        GlobalEffect e(effectMain);
        e.Popup(kGlobalParamMode) = 2;
        e.host.RemoveSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
        EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        // Without the suite no update is made, and the command still succeeds.
        EXPECT_TRUE(e.host.uiUpdates.empty());
    }
    {
        SCOPED_TRACE("failed updates are ignored");
        GlobalEffect e(effectMain);
        e.host.FailCall("PF_UpdateParamUI", 1, 7);
        EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        // A failed update does not stop the second one, and its error is not returned.
        EXPECT_EQ(e.host.Calls("PF_UpdateParamUI"), 2);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

// ---- EVENT: the header ----

inline void ExpectGlobalHeaderEvent(PF_EffectMainPtr effectMain)
{
    // PF_Rect is left, top, right, bottom, so this frame is 320 by 30. At display scale 2 the
    // image is 640 by 60.
    const PF_Rect frame{10, 20, 330, 50};
    const struct Case {
        const char* what;
        PF_Rect frame;
        float display;
        DRAWBOT_Boolean bgra;
        bool surfaceTwo;
        A_long mode;
        // followers get a Global Rank of 0, 1 and so on, and others get -1. All of them have Use
        // Global Controls on, and all count as candidates.
        int followers, others;  // main-effect layers that follow, and that do not
        int width, height;      // 0: nothing drawn
        float scale;
    } cases[] = {
        {"no main effects", frame, 1, 1, true, 1, 0, 0, 320, 30, 1},
        {"scale 2, two of three follow, Adjust", frame, 2, 1, true, 2, 2, 1, 640, 60, 2},
        {"A, R, G, B bytes", frame, 1, 0, true, 1, 1, 1, 320, 30, 1},
        {"scale 5 counts as 1", frame, 5, 1, true, 1, 0, 0, 320, 30, 1},
        {"4 pixels high", {10, 20, 330, 24}, 1, 1, true, 1, 0, 0, 0, 0, 1},
        {"no Surface suite 2", frame, 1, 1, false, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalEffect e(effectMain);
        e.Popup(kGlobalParamMode) = c.mode;
        e.host.drawbot.displayScale = c.display;
        e.host.drawbot.supportsBgra = c.bgra;
        if (!c.surfaceTwo)
            e.host.RemoveSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2);
        const AEGP_InstalledEffectKey mainKey = e.host.Install(kMainEffectMatchName);
        for (int k = 0; k < c.followers + c.others; ++k) {
            testhost::TestEffect& main = e.host.comp.AddLayer(10 + k).AddEffect(mainKey, kMainEffectStreamCount);
            main.streams[kStreamUseGlobalControls].value = 1;
            main.streams[kStreamGlobalRank].value = k < c.followers ? k : -1;
        }
        PF_EventExtra extra = e.host.PanelEvent(c.frame);
        EXPECT_EQ(e.host.Event(effectMain, extra), PF_Err_NONE);
        EXPECT_EQ(e.host.Unreleased(), "");
        EXPECT_EQ(e.host.drawbot.Unbalanced(), "");
        // Version 1 of the Surface suite must never be acquired.
        EXPECT_EQ(e.host.Acquired(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1), 0);
        if (c.width == 0) {
            EXPECT_EQ(extra.evt_out_flags, 0);
            EXPECT_TRUE(e.host.drawbot.images.empty());
            continue;
        }
        EXPECT_EQ(extra.evt_out_flags, PF_EO_HANDLED_EVENT);
        ASSERT_EQ(e.host.drawbot.images.size(), 1u);
        const testhost::DrawbotImage& image = e.host.drawbot.images[0];
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.layout, c.bgra ? kDRAWBOT_PixelLayout_32BGRA_Premul : kDRAWBOT_PixelLayout_32ARGB_Premul);
        HeaderStatus status{};
        status.isGlobal = true;
        status.adjust = c.mode == 2;
        status.followers = c.followers;
        status.candidates = c.followers + c.others;
        // The drawn bytes must equal HeaderBytes for the same size, scale and status, with its
        // last argument set when the host lacks BGRA.
        EXPECT_TRUE(image.bytes == HeaderBytes(c.width, c.height, c.scale, status, !c.bgra));
        // A transform is drawn only when the scale is not 1.
        EXPECT_EQ(e.host.drawbot.Count("transform"), c.scale != 1 ? 1 : 0);
    }
}

// ---- commands without a handler ----

inline void ExpectGlobalIgnoredCommands(PF_EffectMainPtr effectMain)
{
    // For each of these command values the effect must return no error, acquire no suite, set no
    // out flag, leave no message and write nothing to its log.
    for (const PF_Cmd cmd : {-1, 2, 3, 5, 22, 25, 31, 1000}) {
        SCOPED_TRACE(::testing::Message() << "command " << cmd);
        SetUpEffect e(effectMain);
        EXPECT_EQ(e.host.Run(effectMain, cmd), PF_Err_NONE);
        EXPECT_EQ(e.host.Calls("AcquireSuite"), 0);
        EXPECT_EQ(e.host.out_data.out_flags, 0);
        EXPECT_EQ(e.host.out_data.return_msg[0], 0);
        EXPECT_EQ(e.temp.Read(), "");
    }
}

}  // namespace zub::testing

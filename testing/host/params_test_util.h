// The tables of PARAMS_SETUP, UPDATE_PARAMS_UI and USER_CHANGED_PARAM, run
// against an EffectMain: the host library's natively, the .aex's under Wine.
#pragma once

#include "host/arbitrary_data.h"
#include "host/params.h"

#include "rig/rig_format.h"

#include "common/presets.h"
#include "testhost/effect_fixture.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace zub::testing {

// ---- PARAMS_SETUP ----

struct ExpectedParam {
    // One-based parameter index. With no refusals, host.added holds one entry fewer than
    // ParamCount(), so ExpectParamsSetupTable finds this row at added[index - 1].
    int index;
    std::string name;
    PF_ParamType type;
    // The id handed to the host in uu.id. Ids do not follow index order: Root Nulls at index 3 has
    // id 30, and Use Global Controls at index 5 has id 52.
    A_long id;
    PF_ParamFlags flags;
    // Compared exactly with ui_flags, so an extra flag set by the effect fails the row just as a
    // missing one does.
    PF_ParamUIFlags ui;
    // Sliders: valid, slider, default, precision, display flags. Popups:
    // item count and default. Checkboxes: default.
    std::vector<double> values;
    // Popup items are joined with '|', and their count must agree with values[0]. Preset lists six
    // names against {6, 1}, and Forces Preset lists five against {5, 1}.
    std::string text;  // checkbox or button label, popup items
};

// Builds the expected row for every parameter PARAMS_SETUP adds: 43 literal rows, then eight Root
// Null sliders, Global Rank, and one mirror slider per global row. The caller asserts 97 rows in
// all, so with 52 rows before the last loop, kGlobalRowCount must be 45.
inline std::vector<ExpectedParam> MainParamTable()
{
    // One-letter flag names that keep each literal row on a single line. They are combined with |
    // where a parameter needs both, as Loop's S | T does.
    constexpr PF_ParamFlags S = PF_ParamFlag_SUPERVISE, T = PF_ParamFlag_CANNOT_TIME_VARY,
                            C = PF_ParamFlag_START_COLLAPSED;
    // Hidden parameters. The two arbitrary-data rows also carry PF_PUI_NO_ECW_UI.
    constexpr PF_ParamUIFlags H = PF_PUI_INVISIBLE;
    // Slider example: Physics Mix {0, 100, 0, 100, 100, 1, 1} is valid 0..100, slider 0..100,
    // default 100, precision 1, display flags 1. Popup example: Quality {4, 2} is four items with
    // the second the default. Arbitrary-data rows put their arb_d.id in values[0], which here
    // equals the parameter id (3 and 31).
    std::vector<ExpectedParam> t = {
        {1, "Wrenfolly", PF_Param_NO_DATA, 1, 0, 0x82, {}, ""},
        {2, "Rig", PF_Param_BUTTON, 2, S, 0, {}, "Edit Rig..."},
        {3, "Root Nulls", PF_Param_BUTTON, 30, S, 0, {}, "Create Root Nulls"},
        {4, "Global Controls", PF_Param_BUTTON, 51, S, 0, {}, "Create Global Controls"},
        {5, "Use Global Controls", PF_Param_CHECKBOX, 52, S, 0, {1}, "On"},
        {6, "Rig Data", PF_Param_ARBITRARY_DATA, 3, 0, H | PF_PUI_NO_ECW_UI, {3}, ""},
        {7, "Physics Mix", PF_Param_FLOAT_SLIDER, 4, 0, 0, {0, 100, 0, 100, 100, 1, 1}, ""},
        {8, "Preset", PF_Param_POPUP, 40, S, 0, {6, 1}, "Custom|Cloth|Hair|Wet Hair|Chains|Wire"},
        {9, "Loop", PF_Param_CHECKBOX, 47, S | T, 0, {0}, "Seamless loop"},
        {10, "Loop Start (seconds)", PF_Param_FLOAT_SLIDER, 48, T, 0, {0, 3600, 0, 10, 0, 2, 0}, ""},
        {11, "Loop Duration (seconds)", PF_Param_FLOAT_SLIDER, 49, T, 0, {0.05, 120, 0.5, 10, 2, 2, 0}, ""},
        {12, "Dynamics", PF_Param_GROUP_START, 5, 0, 0, {}, ""},
        {13, "Inertia", PF_Param_FLOAT_SLIDER, 6, S, 0, {0, 100, 0, 100, 85, 1, 0}, ""},
        {14, "Strength", PF_Param_FLOAT_SLIDER, 7, S, 0, {0, 100, 0, 100, 20, 1, 0}, ""},
        {15, "Damping", PF_Param_FLOAT_SLIDER, 8, S, 0, {0, 100, 0, 100, 15, 1, 0}, ""},
        {16, "Mass", PF_Param_FLOAT_SLIDER, 9, S, 0, {0.05, 50, 0.1, 10, 1, 2, 0}, ""},
        {17, "Stretch", PF_Param_FLOAT_SLIDER, 10, S, 0, {0, 100, 0, 100, 0, 1, 0}, ""},
        {18, "Tip Falloff", PF_Param_FLOAT_SLIDER, 11, S, 0, {0, 100, 0, 100, 25, 1, 0}, ""},
        {19, "Max Bend", PF_Param_FLOAT_SLIDER, 12, S, 0, {0, 180, 0, 180, 65, 1, 0}, ""},
        {20, "", PF_Param_GROUP_END, 13, 0, 0, {}, ""},
        {21, "Forces", PF_Param_GROUP_START, 14, C, 0, {}, ""},
        {22, "Forces Preset", PF_Param_POPUP, 41, S, 0, {5, 1}, "Custom|Wind|Gentle Breeze|Underwater|Chain"},
        {23, "Wave Amplitude", PF_Param_FLOAT_SLIDER, 42, S, 0, {0, 180, 0, 90, 0, 1, 0}, ""},
        {24, "Wave Frequency", PF_Param_FLOAT_SLIDER, 43, S, 0, {0, 20, 0, 4, 1, 2, 0}, ""},
        {25, "Wave Delay", PF_Param_FLOAT_SLIDER, 44, S, 0, {0, 10, 0, 3, 0.5, 2, 0}, ""},
        {26, "Wave Falloff", PF_Param_FLOAT_SLIDER, 45, S, 0, {-100, 100, -100, 100, 60, 1, 0}, ""},
        {27, "Wave Offset", PF_Param_FLOAT_SLIDER, 46, S, 0, {0, 100, 0, 100, 30, 1, 0}, ""},
        {28, "Gravity X", PF_Param_FLOAT_SLIDER, 15, S, 0, {-1000, 1000, -100, 100, 0, 1, 0}, ""},
        {29, "Gravity Y", PF_Param_FLOAT_SLIDER, 16, S, 0, {-1000, 1000, -100, 100, 0, 1, 0}, ""},
        {30, "Wind X", PF_Param_FLOAT_SLIDER, 17, S, 0, {-1000, 1000, -100, 100, 0, 1, 0}, ""},
        {31, "Wind Y", PF_Param_FLOAT_SLIDER, 18, S, 0, {-1000, 1000, -100, 100, 0, 1, 0}, ""},
        {32, "Turbulence", PF_Param_FLOAT_SLIDER, 19, S, 0, {0, 1000, 0, 100, 0, 1, 0}, ""},
        {33, "Turbulence Size", PF_Param_FLOAT_SLIDER, 20, 0, 0, {1, 10000, 10, 2000, 200, 0, 0}, ""},
        {34, "Turbulence Speed", PF_Param_FLOAT_SLIDER, 21, 0, 0, {-100, 100, 0, 10, 1, 2, 0}, ""},
        {35, "Random Seed", PF_Param_FLOAT_SLIDER, 22, 0, 0, {0, 100000, 0, 1000, 1, 0, 0}, ""},
        {36, "", PF_Param_GROUP_END, 23, 0, 0, {}, ""},
        {37, "Render", PF_Param_GROUP_START, 24, C, 0, {}, ""},
        {38, "Quality", PF_Param_POPUP, 25, 0, 0, {4, 2}, "Draft|Normal|High|Best"},
        {39, "Overlap", PF_Param_POPUP, 26, 0, 0, {2, 1}, "Moving parts in front|Moving parts behind"},
        {40, "Show Rig", PF_Param_CHECKBOX, 27, 0, 0, {0}, "Mesh and pins"},
        {41, "", PF_Param_GROUP_END, 28, 0, 0, {}, ""},
        {42, "Motion Link", PF_Param_POINT_3D, 29, 0, H, {}, ""},
        {43, "Root Data", PF_Param_ARBITRARY_DATA, 31, 0, H | PF_PUI_NO_ECW_UI, {31}, ""},
    };
    // Root Null n sits at index 43 + n with id 31 + n: n = 1 gives index 44 and id 32, n = 8 gives
    // index 51 and id 39. All eight are hidden whole-number sliders defaulting to 0.
    for (int n = 1; n <= 8; ++n)
        t.push_back({43 + n, "Root Null " + std::to_string(n), PF_Param_FLOAT_SLIDER, 31 + n, 0, H,
                     {0, 1000000, 0, 1000, 0, 0, 0}, ""});
    // Global Rank's valid range starts at -1, which is also its default. ExpectUpdateParamsUiTable
    // treats rank -1 as not linked.
    t.push_back({52, "Global Rank", PF_Param_FLOAT_SLIDER, 53, 0, H, {-1, 1000000, -1, 1000, -1, 3, 0}, ""});
    // Mirror row r lands at index 53 + r with id 54 + r, named "G " plus the table name and
    // defaulting to the table's value. For example, r = 0 gives index 53 and id 54.
    for (int r = 0; r < kGlobalRowCount; ++r)
        t.push_back({53 + r, std::string("G ") + kGlobalParamTable[r].name, PF_Param_FLOAT_SLIDER, 54 + r, 0, H,
                     {-1000000, 1000000, 0, 1000, kGlobalParamTable[r].defaultValue, 3, 0}, ""});
    // Rows come out in index order, though ExpectParamsSetupTable looks each one up by its index
    // field rather than by position.
    return t;
}

// Compares one recorded add_param call with its expected row. The fields common to every type are
// checked first, then a per-type switch checks the union members that type actually uses.
inline void ExpectParam(const testhost::AddedParam& got, const ExpectedParam& e, testhost::Host& host)
{
    // Labels every failure below with the row's index and name, so one bad field among 97 rows can
    // be traced.
    SCOPED_TRACE(::testing::Message() << "parameter " << e.index << " " << e.name);
    const PF_ParamDef& d = got.def;
    // The host must have accepted the add. A refused call is recorded too, with its error here.
    EXPECT_EQ(got.result, PF_Err_NONE);
    EXPECT_EQ(std::string(d.name), e.name);
    EXPECT_EQ(d.param_type, e.type);
    EXPECT_EQ(d.uu.id, e.id);
    EXPECT_EQ(d.flags, e.flags);
    EXPECT_EQ(d.ui_flags, e.ui);
    // Compared for every type, so rows without a label or items must produce an empty text.
    EXPECT_EQ(got.text, e.text);
    switch (e.type) {
    case PF_Param_FLOAT_SLIDER:
        // The slider's range and default fields are float, so each expected double is cast first.
        // Loop Duration's 0.05 is compared as float(0.05), which is not equal to the double 0.05.
        EXPECT_EQ(d.u.fs_d.valid_min, float(e.values[0]));
        EXPECT_EQ(d.u.fs_d.valid_max, float(e.values[1]));
        EXPECT_EQ(d.u.fs_d.slider_min, float(e.values[2]));
        EXPECT_EQ(d.u.fs_d.slider_max, float(e.values[3]));
        EXPECT_EQ(d.u.fs_d.dephault, float(e.values[4]));
        // The value is compared with the unrounded double default, because a freshly added
        // parameter must hold exactly its default.
        EXPECT_EQ(d.u.fs_d.value, e.values[4]);
        EXPECT_EQ(d.u.fs_d.precision, e.values[5]);
        EXPECT_EQ(d.u.fs_d.display_flags, e.values[6]);
        // The effect must leave both curve fields at zero.
        EXPECT_EQ(d.u.fs_d.curve_tolerance, 0.0f);
        EXPECT_EQ(d.u.fs_d.exponent, 0.0f);
        break;
    case PF_Param_POPUP:
        // A new popup must hold its default choice. Preset must start at 1, the first item.
        EXPECT_EQ(d.u.pd.num_choices, e.values[0]);
        EXPECT_EQ(d.u.pd.dephault, e.values[1]);
        EXPECT_EQ(d.u.pd.value, e.values[1]);
        break;
    case PF_Param_CHECKBOX:
        EXPECT_EQ(d.u.bd.dephault, e.values[0]);
        EXPECT_EQ(d.u.bd.value, e.values[0]);
        break;
    case PF_Param_ARBITRARY_DATA:
        // Arbitrary-data parameters get a 1 by 1 UI size. Their default handle must hold the bytes
        // the library produces.
        EXPECT_EQ(d.u.arb_d.id, e.values[0]);
        EXPECT_EQ(d.ui_width, 1);
        EXPECT_EQ(d.ui_height, 1);
        // Id 3 is Rig Data. Every other arbitrary-data row, which is only Root Data with id 31,
        // must hold the root-data default.
        EXPECT_EQ(host.HandleBytes(d.u.arb_d.dephault), e.id == 3 ? DefaultRigBytes() : DefaultRootDataBytes());
        break;
    case PF_Param_NO_DATA:
        // The banner's custom UI area is checked by size alone.
        EXPECT_EQ(d.ui_width, 300);
        EXPECT_EQ(d.ui_height, 38);
        break;
    case PF_Param_POINT_3D:
        // The point's value is not checked, only its three defaults.
        EXPECT_EQ(d.u.point3d_d.x_dephault, 0.0);
        EXPECT_EQ(d.u.point3d_d.y_dephault, 0.0);
        EXPECT_EQ(d.u.point3d_d.z_dephault, 0.0);
        break;
    // Buttons and group markers are covered only by the common checks above.
    default:
        break;
    }
}

// Runs PARAMS_SETUP once and checks the totals, every table row, custom UI registration, the exact
// log, and handle bookkeeping. No handle may stay locked, and four must stay live.
inline void ExpectParamsSetupTable(PF_EffectMainPtr effectMain)
{
    SetUpEffect e(effectMain);
    ASSERT_EQ(e.Setup(), PF_Err_NONE);
    // num_params counts one parameter more than the 97 add_param calls, which matches ParamCount()
    // below.
    EXPECT_EQ(e.host.out_data.num_params, 98);
    const std::vector<ExpectedParam> table = MainParamTable();
    ASSERT_EQ(table.size(), 97u);
    ASSERT_EQ(e.host.added.size(), 97u);
    ASSERT_EQ(e.host.ParamCount(), 98);
    // Indexing by row.index - 1 holds only because nothing was refused here. See
    // ExpectParamsSetupFallbacks for the shifted case.
    for (const ExpectedParam& row : table)
        ExpectParam(e.host.added[size_t(row.index - 1)], row, e.host);
    // The custom UI must be registered exactly once, for effect-window events only, with zero
    // width in the comp, layer and preview windows.
    EXPECT_EQ(e.host.registerUiCalls, 1);
    EXPECT_EQ(e.host.registeredUi.events, PF_CustomEFlag_EFFECT);
    EXPECT_EQ(e.host.registeredUi.comp_ui_width + e.host.registeredUi.layer_ui_width +
                  e.host.registeredUi.preview_ui_width,
              0);
    // The middle line reports "ok" or "button" for each of the five parameters that can fall back
    // to a checkbox.
    EXPECT_EQ(e.temp.LogMessages(),
              (std::vector<std::string>{"PARAMS_SETUP",
                                        "params set up (98; banner ok, edit button, null button, global button, link ok)",
                                        "PARAMS_SETUP done"}));
    // An empty string from Unreleased() means every suite and handle taken during the command was
    // given back.
    EXPECT_EQ(e.host.Unreleased(), "");
    EXPECT_EQ(e.host.LockedHandles(), 0);
    EXPECT_EQ(e.host.LiveHandles(), 4) << "two defaults and the two values made from them";
}

// Refused user-interface parameters become checkboxes with their ids; any
// other refusal fails the command with the host's error.
inline void ExpectParamsSetupFallbacks(PF_EffectMainPtr effectMain)
{
    // Refusing with this code makes the effect try a checkbox with the same id. Other codes, such
    // as the 7 used for Mass below, end the command.
    constexpr PF_Err kRefused = PF_Err_INTERNAL_STRUCT_DAMAGED;
    // refused is the name the host turns down; name is what the checkbox is then called. These
    // differ for Rig, whose checkbox is named "Edit Rig" with the label "Open".
    struct Fallback {
        int index;
        const char* refused;
        PF_ParamType type;
        const char* name;
        A_long id;
        const char* label;
        PF_ParamFlags flags;
        PF_ParamUIFlags ui;
        const char* summary;
    };
    // The five parameters that have a checkbox fallback: the banner, the three buttons and Motion
    // Link. Each keeps its id, and the banner and link stay invisible.
    const Fallback rows[] = {
        {1, "Wrenfolly", PF_Param_NO_DATA, "Wrenfolly", 1, "", 0, PF_PUI_INVISIBLE,
         "params set up (98; banner stand-in, edit button, null button, global button, link ok)"},
        {2, "Rig", PF_Param_BUTTON, "Edit Rig", 2, "Open", PF_ParamFlag_SUPERVISE, 0,
         "params set up (98; banner ok, edit stand-in, null button, global button, link ok)"},
        {3, "Root Nulls", PF_Param_BUTTON, "Root Nulls", 30, "Create", PF_ParamFlag_SUPERVISE, 0,
         "params set up (98; banner ok, edit button, null stand-in, global button, link ok)"},
        {4, "Global Controls", PF_Param_BUTTON, "Global Controls", 51, "Create", PF_ParamFlag_SUPERVISE, 0,
         "params set up (98; banner ok, edit button, null button, global stand-in, link ok)"},
        {42, "Motion Link", PF_Param_POINT_3D, "Motion Link", 29, "", 0, PF_PUI_INVISIBLE,
         "params set up (98; banner ok, edit button, null button, global button, link stand-in)"},
    };
    // Each row gets a fresh effect, so only one parameter is refused per run.
    for (const Fallback& f : rows) {
        SCOPED_TRACE(f.refused);
        SetUpEffect e(effectMain);
        // Passing the original type refuses only that kind of add. The checkbox added under the
        // same name, as for "Wrenfolly", still goes through.
        e.host.RefuseParam(f.refused, f.type, kRefused);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        // The checkbox takes the refused parameter's slot, so the count stays at 98.
        ASSERT_EQ(e.host.ParamCount(), 98);
        const PF_ParamDef& p = e.host.Param(f.index);
        EXPECT_EQ(p.param_type, PF_Param_CHECKBOX);
        EXPECT_EQ(std::string(p.name), f.name);
        // ParamIds() is indexed by host parameter index. The checkbox must carry the original
        // parameter's id.
        EXPECT_EQ(e.host.ParamIds()[size_t(f.index)], f.id);
        EXPECT_EQ(p.flags, f.flags);
        EXPECT_EQ(p.ui_flags, f.ui);
        // The checkbox starts unticked.
        EXPECT_EQ(p.u.bd.value, 0);
        // This uses added[index], not index - 1, because the refused call is recorded as well. For
        // the banner, added[0] is the refused attempt and added[1] is the checkbox.
        EXPECT_EQ(e.host.added[size_t(f.index)].text, f.label);
        const std::vector<std::string> log = e.temp.LogMessages();
        // The failing add_param line, the fallback line and the changed summary must all appear,
        // while the command still finishes normally.
        EXPECT_THAT(log, ::testing::Contains(::testing::StartsWith(std::string("add_param \"") + f.refused + "\"")));
        EXPECT_THAT(log, ::testing::Contains(std::string("using a stand-in for \"") + f.name + "\""));
        EXPECT_THAT(log, ::testing::Contains(std::string(f.summary)));
        EXPECT_EQ(log.back(), "PARAMS_SETUP done");
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SCOPED_TRACE("a refused stand-in ends the command");
        SetUpEffect e(effectMain);
        // Type -1 matches any type, so the checkbox attempt is refused too. Only the one parameter
        // that never goes through add_param remains, giving ParamCount() 1.
        e.host.RefuseParam("Wrenfolly", -1, kRefused);
        EXPECT_EQ(e.Setup(), kRefused);
        EXPECT_EQ(e.host.ParamCount(), 1);
        EXPECT_EQ(e.temp.LogMessages(),
                  (std::vector<std::string>{"PARAMS_SETUP",
                                            "add_param \"Wrenfolly\" (type 9, flags 0x0, ui 0x82, id 1) failed: 512",
                                            "using a stand-in for \"Wrenfolly\"",
                                            "add_param \"Wrenfolly\" (type 4, flags 0x0, ui 0x200, id 1) failed: 512",
                                            "PARAMS_SETUP returned error 512"}));
    }
    {
        SCOPED_TRACE("any other refusal ends the command at once");
        SetUpEffect e(effectMain);
        // Mass is index 16, so the count of 16 covers index 0 and parameters 1 through 15. No
        // parameter after the refused one is added.
        e.host.RefuseParam("Mass", -1, 7);
        EXPECT_EQ(e.Setup(), 7);
        EXPECT_EQ(std::string(e.host.added.back().def.name), "Mass");
        EXPECT_EQ(e.host.ParamCount(), 16);
        EXPECT_THAT(e.temp.LogMessages(),
                    ::testing::ElementsAre("PARAMS_SETUP", "add_param \"Mass\" (type 10, flags 0x40, ui 0x0, id 9) failed: 7",
                                           "PARAMS_SETUP returned error 7"));
    }
    {
        // After Rig Data is refused, no handle may remain live, including the default handle made
        // for it.
        SCOPED_TRACE("a refused Rig Data gives its default handle back");
        SetUpEffect e(effectMain);
        e.host.RefuseParam("Rig Data", -1, kRefused);
        EXPECT_EQ(e.Setup(), kRefused);
        EXPECT_EQ(e.host.LiveHandles(), 0);
    }
    // Fails the k-th host_new_handle call. Whatever code the host gives, setup must report out of
    // memory, with a log line naming the default that could not be made.
    for (int k : {1, 2}) {
        SCOPED_TRACE("no handle for a default");
        SetUpEffect e(effectMain);
        e.host.FailCall("host_new_handle", k, 1);  // Rig Data's default, then Root Data's
        EXPECT_EQ(e.Setup(), PF_Err_OUT_OF_MEMORY);
        EXPECT_THAT(e.temp.LogMessages(),
                    ::testing::Contains(k == 1 ? "no handle for the rig parameter's default"
                                               : "no handle for the root data parameter's default"));
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        // Setup still succeeds without the custom UI; only the log records the failure.
        SCOPED_TRACE("register_ui failing is not an error");
        SetUpEffect e(effectMain);
        e.host.FailCall("register_ui", 1, 9);
        EXPECT_EQ(e.Setup(), PF_Err_NONE);
        EXPECT_THAT(e.temp.LogMessages(), ::testing::Contains("register_ui failed: 9 (the banner will not be drawn)"));
    }
}

// ---- UPDATE_PARAMS_UI ----

inline void ExpectUpdateParamsUiTable(PF_EffectMainPtr effectMain)
{
    // The 26 parameters UPDATE_PARAMS_UI rewrites, in the order the host must see them. The group
    // markers at 12, 20 and 21 and everything past 35 are left out.
    const std::vector<int> driven = {7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 19, 22,
                                     23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    // The three outcomes a row can expect: every driven parameter disabled, none disabled, or only
    // the Loop trio 9 to 11 disabled.
    const std::set<int> all(driven.begin(), driven.end()), none, loop = {9, 10, 11};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // rank, mode and globalLoop are written straight into Global Rank and the mode and loop mirror
    // sliders. NaN is allowed in rank and mode.
    const struct {
        const char* what;
        bool useGlobal;
        double rank, mode, globalLoop;
        std::set<int> disabled;
    } rows[] = {
        {"not following", false, 0, 1, 0, none},
        {"Global Rank -1 is not linked", true, -1, 1, 0, none},
        {"Global Rank not finite", true, nan, 1, 0, none},
        {"Replace", true, 0, 1, 0, all},
        {"Replace, rank 3", true, 3, 1, 1, all},
        {"Adjust, Global Controls not looping", true, 0, 2, 0, none},
        {"Adjust, Global Controls looping", true, 0, 2, 1, loop},
        {"Mode 1.6 rounds to Adjust", true, 0, 1.6, 1, loop},
        {"Mode NaN counts as Replace", true, 0, nan, 1, all},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh setup, with every driven parameter enabled except the
        // Inertia flag planted below.
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        e.Checkbox(kParamUseGlobalControls) = row.useGlobal ? 1 : 0;
        e.Slider(kParamGlobalRank) = row.rank;
        // Mirror sliders sit at kParamGlobalMirror plus the row offset of the global setting.
        e.Slider(kParamGlobalMirror + kRowMode) = row.mode;
        e.Slider(kParamGlobalMirror + kRowLoop) = row.globalLoop;
        // A flag left from an earlier update is cleared as well as set.
        e.host.Param(ParamOfSetting(kSettingInertia)).ui_flags |= PF_PUI_DISABLED;
        // Remembers the log length so the command can be shown to write no line.
        const size_t lines = e.temp.LogMessages().size();
        EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        // Exactly one update per driven parameter, and none for others.
        ASSERT_EQ(e.host.uiUpdates.size(), driven.size());
        for (size_t i = 0; i < driven.size(); ++i) {
            const testhost::ParamUiUpdate& u = e.host.uiUpdates[i];
            EXPECT_EQ(u.index, driven[i]);
            // The streamed output notes which index failed.
            EXPECT_EQ((u.def.ui_flags & PF_PUI_DISABLED) != 0, row.disabled.count(driven[i]) == 1) << driven[i];
            // Each update must keep the parameter's own type.
            EXPECT_EQ(u.def.param_type, e.host.Param(driven[i]).param_type);
        }
        EXPECT_EQ(e.temp.LogMessages().size(), lines) << "no log line";
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    // Without the param-utils suite, the command must still succeed and send no updates at all.
    SetUpEffect e(effectMain);
    ASSERT_EQ(e.Setup(), PF_Err_NONE);
    e.host.RemoveSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_TRUE(e.host.uiUpdates.empty());
}

// ---- USER_CHANGED_PARAM ----

inline void ExpectUserChangedParamTable(PF_EffectMainPtr effectMain)
{
    using Set = std::set<int>;
    // The nine sliders a main preset writes: Dynamics 13 to 19 plus Gravity X and Y at 28 and 29.
    const Set physics = {13, 14, 15, 16, 17, 18, 19, 28, 29};
    {
        SCOPED_TRACE("Hair, then leaving it");
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        // Popups count from 1, so 3 picks Hair from Custom|Cloth|Hair|...
        e.Popup(kParamPreset) = 3;
        EXPECT_EQ(e.Change(kParamPreset), PF_Err_NONE);
        // Listed in ascending index order, the order std::set iterates physics in: 13 gets 85 and
        // 29 gets 8.
        const double hair[9] = {85, 15, 16, 0.8, 0, 45, 80, 0, 8};
        int i = 0;
        for (int index : physics)
            EXPECT_EQ(e.Slider(index), hair[i++]) << index;
        EXPECT_EQ(e.Popup(kParamPreset), 3);
        // Changed() gives the indices the command wrote back. Choosing Hair writes exactly the
        // nine sliders, not the popup.
        EXPECT_EQ(e.Changed(), physics);

        // Editing a slider a preset controls turns the popup to Custom (1) and writes only the
        // popup.
        e.Slider(ParamOfSetting(kSettingDamping)) = 17;
        EXPECT_EQ(e.Change(ParamOfSetting(kSettingDamping)), PF_Err_NONE);
        EXPECT_EQ(e.Popup(kParamPreset), 1);
        EXPECT_EQ(e.Changed(), Set({kParamPreset}));
        e.Slider(ParamOfSetting(kSettingDamping)) = 16;
        EXPECT_EQ(e.Change(ParamOfSetting(kSettingDamping)), PF_Err_NONE);
        // Matching Hair's values again does not restore the preset. The popup is already Custom,
        // so nothing is written.
        EXPECT_EQ(e.Popup(kParamPreset), 1) << "back at Hair's values, but not back to Hair";
        EXPECT_EQ(e.Changed(), Set());

        // The popup is set back to Hair without a change event, then Gravity X is edited. Gravity
        // is among the sliders a main preset controls, so the popup drops to Custom.
        e.Popup(kParamPreset) = 3;
        e.Slider(ParamOfSetting(kSettingGravityX)) = 5;
        EXPECT_EQ(e.Change(ParamOfSetting(kSettingGravityX)), PF_Err_NONE);
        EXPECT_EQ(e.Popup(kParamPreset), 1);

        // Choosing Custom writes no slider and keeps the hand-set 33.
        e.Popup(kParamPreset) = 1;
        e.Slider(ParamOfSetting(kSettingInertia)) = 33;
        EXPECT_EQ(e.Change(kParamPreset), PF_Err_NONE);
        EXPECT_EQ(e.Slider(ParamOfSetting(kSettingInertia)), 33) << "Custom changes no slider";
        EXPECT_EQ(e.Changed(), Set());
        EXPECT_EQ(e.temp.LogMessages().back(), "USER_CHANGED_PARAM done");
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SCOPED_TRACE("forces presets");
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        // Wind Y is set to 3 first, to show the preset overwriting it: index 31 must read 0
        // afterwards.
        e.Slider(ParamOfSetting(kSettingWindY)) = 3;
        e.Popup(kParamForcesPreset) = 2;
        EXPECT_EQ(e.Change(kParamForcesPreset), PF_Err_NONE);
        // Values for indices 23 to 27, 30, 31 and 32 in turn. Gravity at 28 and 29 is not part of
        // a forces preset.
        const double wind[8] = {38, 1.1, 0.55, 60, 35, 0, 0, 0};
        const int indices[8] = {23, 24, 25, 26, 27, 30, 31, 32};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(e.Slider(indices[i]), wind[i]) << indices[i];
        EXPECT_EQ(e.Changed(), Set(indices, indices + 8));
        EXPECT_EQ(e.Popup(kParamForcesPreset), 2);
        // Gravity Y is not among the forces sliders, so the forces popup stays on Wind.
        e.Slider(ParamOfSetting(kSettingGravityY)) = 40;
        EXPECT_EQ(e.Change(ParamOfSetting(kSettingGravityY)), PF_Err_NONE);
        EXPECT_EQ(e.Popup(kParamForcesPreset), 2) << "gravity is not a force of the presets";
        // Wind X is a forces slider, so editing it drops the forces popup to Custom and writes
        // only that popup.
        e.Slider(ParamOfSetting(kSettingWindX)) = 1;
        EXPECT_EQ(e.Change(ParamOfSetting(kSettingWindX)), PF_Err_NONE);
        EXPECT_EQ(e.Popup(kParamForcesPreset), 1);
        EXPECT_EQ(e.Changed(), Set({kParamForcesPreset}));
        // Choosing Custom again leaves Wind X at the hand-set 1.
        e.Popup(kParamForcesPreset) = 1;
        EXPECT_EQ(e.Change(kParamForcesPreset), PF_Err_NONE);
        EXPECT_EQ(e.Slider(ParamOfSetting(kSettingWindX)), 1);
    }
    {
        SCOPED_TRACE("Use Global Controls asks for a redraw");
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        // Both ticking and unticking must ask the host to redraw the UI.
        for (A_long on : {1, 0}) {
            e.Checkbox(kParamUseGlobalControls) = on;
            EXPECT_EQ(e.Change(kParamUseGlobalControls), PF_Err_NONE);
            EXPECT_TRUE(e.host.out_data.out_flags & PF_OutFlag_REFRESH_UI);
        }
    }
    {
        SCOPED_TRACE("a checkbox standing in for a button acts as one");
        SetUpEffect e(effectMain);
        // Each button is refused with code 1, yet setup still succeeds, so all three become
        // checkboxes.
        e.host.RefuseParam("Rig", PF_Param_BUTTON, 1);
        e.host.RefuseParam("Root Nulls", PF_Param_BUTTON, 1);
        e.host.RefuseParam("Global Controls", PF_Param_BUTTON, 1);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        for (int index : {kParamEditRig, kParamRootNulls, kParamGlobalControls}) {
            // Ticking the checkbox works as a press: the command unticks it again and reports it
            // as the one written parameter.
            e.Checkbox(index) = 1;
            EXPECT_EQ(e.Change(index), PF_Err_NONE);
            EXPECT_EQ(e.Checkbox(index), 0);
            EXPECT_EQ(e.Changed(), Set({index}));
            // A second change with the box already off writes nothing.
            EXPECT_EQ(e.Change(index), PF_Err_NONE);
            EXPECT_EQ(e.Changed(), Set()) << "a change that leaves it off does nothing";
        }
    }
    {
        SCOPED_TRACE("no extra record");
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        // A plain run without a changed-parameter record must succeed and write nothing.
        EXPECT_EQ(e.host.Run(effectMain, PF_Cmd_USER_CHANGED_PARAM), PF_Err_NONE);
        EXPECT_EQ(e.Changed(), Set());
    }
}

// Ticking Loop while Loop Start and Duration are still 0 and 2.
inline void ExpectLoopFromWorkArea(PF_EffectMainPtr effectMain)
{
    const struct {
        const char* what;
        // Each time is a value and scale pair in A_Time: {30, 30} is 1 s and {120, 30} is 4 s.
        A_Time start, duration;
        double loopStart, loopDuration;  // the values before the tick
        double wantStart, wantDuration;
        const char* line;  // null: nothing written
    } rows[] = {
        {"1 s for 4 s", {30, 30}, {120, 30}, 0, 2, 1, 4, "loop from the work area: 1.000 s for 4.000 s"},
        {"already set", {30, 30}, {120, 30}, 0.5, 2, 0.5, 2, nullptr},
        {"300 s is held to 120", {0, 1}, {300, 1}, 0, 2, 0, 120, "loop from the work area: 0.000 s for 120.000 s"},
        {"0.01 s is held to 0.05", {0, 1}, {1, 100}, 0, 2, 0, 0.05, "loop from the work area: 0.000 s for 0.050 s"},
        {"before 0 is held to 0", {-5, 1}, {3, 1}, 0, 2, 0, 3, "loop from the work area: 0.000 s for 3.000 s"},
        {"zero scale", {30, 0}, {120, 30}, 0, 2, 0, 2, nullptr},
        {"empty work area", {30, 30}, {0, 30}, 0, 2, 0, 2, nullptr},
    };
    // Each row gets a fresh effect, so the sliders start from their defaults before the row's
    // values are set.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        // The work area read by the effect comes from the host's comp.
        e.host.comp.workAreaStart = row.start;
        e.host.comp.workAreaDuration = row.duration;
        e.Slider(kParamLoopStart) = row.loopStart;
        e.Slider(kParamLoopDuration) = row.loopDuration;
        e.Checkbox(kParamLoop) = 1;
        EXPECT_EQ(e.Change(kParamLoop), PF_Err_NONE);
        EXPECT_EQ(e.Slider(kParamLoopStart), row.wantStart);
        EXPECT_EQ(e.Slider(kParamLoopDuration), row.wantDuration);
        // When the loop is filled in, exactly Loop Start and Loop Duration are written.
        const std::set<int> written = row.line ? std::set<int>{kParamLoopStart, kParamLoopDuration} : std::set<int>{};
        EXPECT_EQ(e.Changed(), written);
        const std::vector<std::string> log = e.temp.LogMessages();
        if (row.line)
            EXPECT_THAT(log, ::testing::Contains(std::string(row.line)));
        else
            EXPECT_THAT(log, ::testing::Not(::testing::Contains(::testing::StartsWith("loop from"))));
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        // Three changes that must all leave the Loop sliders at 0 and 2 with no error returned.
        SCOPED_TRACE("unticking, a missing suite, a failing call");
        SetUpEffect e(effectMain);
        ASSERT_EQ(e.Setup(), PF_Err_NONE);
        e.host.comp.workAreaStart = {30, 30};
        // With Loop unticked, a change does nothing, even though a work area is set.
        EXPECT_EQ(e.Change(kParamLoop), PF_Err_NONE);  // Loop is off
        e.Checkbox(kParamLoop) = 1;
        // A failing comp lookup is swallowed: the command still returns no error and writes
        // nothing.
        e.host.FailCall("AEGP_GetLayerParentComp", 1, 5);
        EXPECT_EQ(e.Change(kParamLoop), PF_Err_NONE);
        // Without the comp suite the same holds.
        e.host.RemoveSuite(kAEGPCompSuite, kAEGPCompSuiteVersion25);
        EXPECT_EQ(e.Change(kParamLoop), PF_Err_NONE);
        // All three attempts left the defaults in place.
        EXPECT_EQ(e.Slider(kParamLoopStart), 0);
        EXPECT_EQ(e.Slider(kParamLoopDuration), 2);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

}  // namespace zub::testing

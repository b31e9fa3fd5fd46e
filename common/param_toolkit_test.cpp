/*
 * Exercises the parameter toolkit on hand-built arrays and a test host, without a running plug-in.
 * AddParam runs against testhost::Host, which can be told to refuse a named parameter of a given
 * type. The preset, changed-parameter and button tests share Array, whose last entry is null, so
 * each function's handling of a missing parameter is checked alongside present ones. Refusals and
 * UI updates are recorded into globals, because the toolkit takes plain function pointers that
 * cannot capture state.
 */
#include "common/param_toolkit.h"

#include "hostapi/pf_suites.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zub {
namespace {

using ::testing::ElementsAre;

TEST(Definition, ANameIsCutToTheHostsLengthAndNullIsEmpty)
{
    // 40 characters exceed the host's field, so only the first 31 should survive.
    const std::string longName(40, 'x');
    const struct {
        const char* name;
        std::string want;
    } rows[] = {{nullptr, ""}, {"", ""}, {"Mass", "Mass"}, {longName.c_str(), longName.substr(0, 31)}};
    for (const auto& row : rows) {
        EXPECT_EQ(std::string(Definition(PF_Param_GROUP_END, row.name, 7).name), row.want);
        // The checkbox builder goes through Definition too, so it must show the same name
        // handling.
        EXPECT_EQ(std::string(CheckboxDefinition(row.name, "On", true, 7).name), row.want);
    }
}

// The plug-in's own line for each refusal, with the definition as the host
// saw it; nothing for an accepted one.
std::vector<std::string> g_refusals;
// Each line joins name, id and error, so the expectations below show which definition was refused
// with which error.
void RecordRefusal(const PF_ParamDef& def, PF_Err err)
{
    g_refusals.push_back(std::string(def.name) + " " + std::to_string(def.uu.id) + " " + std::to_string(err));
}

TEST(AddParam, ReportsEachRefusalThroughTheCallersLog)
{
    // The vector is global and outlives each test, so it is cleared first.
    g_refusals.clear();
    testhost::Host host;
    host.RefuseParam("Mass", PF_Param_FLOAT_SLIDER, PF_Err_OUT_OF_MEMORY);
    PF_ParamDef mass = SliderDefinition("Mass", {0.05, 50, 0.1, 10, 1, 2, 0}, 9);
    PF_ParamDef loop = CheckboxDefinition("Loop", "Seamless loop", false, 47);
    EXPECT_EQ(AddParam(&host.in_data, mass, &RecordRefusal), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(AddParam(&host.in_data, loop, &RecordRefusal), PF_Err_NONE);
    // The last three calls never reach the host; the two with a log add entries, and the one with
    // a null log adds none.
    EXPECT_EQ(AddParam(nullptr, loop, &RecordRefusal), PF_Err_INVALID_CALLBACK);
    host.in_data.inter.add_param = nullptr;
    EXPECT_EQ(AddParam(&host.in_data, loop, &RecordRefusal), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(AddParam(&host.in_data, loop, nullptr), PF_Err_INVALID_CALLBACK);
    // Each entry ends in the error AddParam returned for that call: the host's refusal of Mass,
    // then INVALID_CALLBACK twice.
    EXPECT_THAT(g_refusals, ElementsAre("Mass 9 4", "Loop 47 515", "Loop 47 515"));
    // Only the two calls that reached add_param were seen by the host; the second carries the
    // checkbox label.
    ASSERT_EQ(host.added.size(), 2u);
    EXPECT_EQ(host.added[1].text, "Seamless loop");
}

// Row 0 of a table carries no values: the popup always offers Custom there,
// whatever the row is called.
TEST(PresetItems, CustomThenTheNamesOfTheOtherRows)
{
    struct Row {
        const char* name;
    };
    // Row 0 is called "Own", and that name must never appear.
    const Row rows[] = {{"Own"}, {"Cloth"}, {"Wet Hair"}};
    EXPECT_EQ(PresetItems(rows), "Custom|Cloth|Wet Hair");
    const Row one[] = {{"Own"}};
    EXPECT_EQ(PresetItems(one), "Custom");
    EXPECT_STREQ(PhysicsPresetItems(), "Custom|Cloth|Hair|Wet Hair|Chains|Wire");
    EXPECT_STREQ(ForcesPresetItems(), "Custom|Wind|Gentle Breeze|Underwater|Chain");
    // Equal pointers show that the string is built once and the same buffer is returned.
    EXPECT_EQ(PhysicsPresetItems(), PhysicsPresetItems()) << "built once";
}

// A small parameter array: index 0 a popup, 1 to 3 sliders, 4 a checkbox, 5
// a button, 6 missing.
struct Array {
    PF_ParamDef defs[6] = {};
    // One more slot than definitions; the last stays null and stands for a parameter the array
    // lacks.
    PF_ParamDef* params[7] = {};

    Array()
    {
        for (int i = 0; i < 6; ++i)
            params[i] = &defs[i];
        defs[0].param_type = PF_Param_POPUP;
        // The popup starts on item 1, Custom.
        defs[0].u.pd.value = 1;
        for (int i = 1; i <= 3; ++i)
            defs[i].param_type = PF_Param_FLOAT_SLIDER;
        defs[4].param_type = PF_Param_CHECKBOX;
        defs[5].param_type = PF_Param_BUTTON;
    }
    // The flag shows that a write took place, even when the written value equals the old one.
    bool Changed(int i) const { return (defs[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0; }
};

TEST(ApplyPreset, WritesTheValuesAndShowsTheRow)
{
    Array a;
    // Three sliders and two values: only 3 and 1 are written, and 6, the null entry, is never
    // reached.
    const int sliders[] = {3, 1, 6};
    const double values[] = {2.5, -4.0};
    ApplyPreset(a.params, sliders, values, 0, 2);
    EXPECT_EQ(a.defs[3].u.fs_d.value, 2.5);
    EXPECT_EQ(a.defs[1].u.fs_d.value, -4.0);
    EXPECT_FALSE(a.Changed(2)) << "a slider without a value is left alone";
    EXPECT_TRUE(a.Changed(1) && a.Changed(3));
    // Row 2 shows as item 3, one past Custom.
    EXPECT_EQ(a.defs[0].u.pd.value, 3);
    EXPECT_TRUE(a.Changed(0));

    Array shown;
    shown.defs[0].u.pd.value = 3;
    ApplyPreset(shown.params, sliders, values, 0, 2);
    EXPECT_FALSE(shown.Changed(0)) << "a popup already there is not written";
    // Index 6 is the null entry, so the popup step must do nothing.
    ApplyPreset(shown.params, sliders, values, 6, 2);  // no popup in the array
}

TEST(FollowPresetSliders, OnlyARowTheSlidersLeftGoesBackToCustom)
{
    const struct {
        A_long shown;
        int held;
        A_long want;
    } rows[] = {
        {1, 0, 1},  // Custom stays
        {1, 2, 1},  // Custom is not turned into the row the sliders happen to hold
        {3, 2, 3},  // the sliders still hold the row shown
        {3, 0, 1},
        {3, 4, 1},
        {5, 0, 1},  // the last row
        {6, 0, 6},  // not a row of this table
        {0, 0, 0},
        {-2, 0, -2},
    };
    for (const auto& row : rows) {
        Array a;
        a.defs[0].u.pd.value = row.shown;
        // rowCount 5 makes items 2 to 5 the table's rows; item 6 and anything below 2 are left
        // alone.
        FollowPresetSliders(a.params, 0, 5, row.held);
        EXPECT_EQ(a.defs[0].u.pd.value, row.want) << row.shown << " " << row.held;
        // The changed flag is set exactly when the popup moved.
        EXPECT_EQ(a.Changed(0), row.want != row.shown);
    }
    // A null array reads the popup as Custom and returns without touching anything.
    FollowPresetSliders(nullptr, 0, 5, 0);
}

TEST(ChangedParam, OnlyAParameterInTheArrayAfterTheInput)
{
    Array a;
    // -1 and 0 fall below the first parameter, 7 and 1000 lie past the array, and 6 is inside it
    // but null.
    for (const int index : {-1, 0, 6, 7, 1000}) {
        const PF_UserChangedParamExtra extra{index};
        EXPECT_EQ(ChangedParam(a.params, &extra, 7), nullptr) << index;
    }
    const PF_UserChangedParamExtra extra{5};
    EXPECT_EQ(ChangedParam(a.params, &extra, 7), &a.defs[5]);
    // With count 5, index 5 is past the end although the array has that entry.
    EXPECT_EQ(ChangedParam(a.params, &extra, 5), nullptr) << "a shorter array";
    EXPECT_EQ(ChangedParam(nullptr, &extra, 7), nullptr);
    EXPECT_EQ(ChangedParam(a.params, nullptr, 7), nullptr);
}

// What PF_UpdateParamUI was handed: index and UI flags.
std::vector<std::pair<int, PF_ParamUIFlags>> g_updates;
// The definition is a local copy made by ShowParamDisabled and lives only for the call, so only
// its index and flags are kept.
PF_Err RecordUpdate(PF_ProgPtr, PF_ParamIndex index, const PF_ParamDef* def)
{
    g_updates.push_back({index, def->ui_flags});
    return PF_Err_NONE;
}

TEST(ShowParamDisabled, HandsOverACopyWithOnlyThatFlagChanged)
{
    g_updates.clear();
    Array a;
    // INVISIBLE stands for any other flag, which must come through unchanged.
    a.defs[1].ui_flags = PF_PUI_INVISIBLE;
    a.defs[2].ui_flags = PF_PUI_DISABLED | PF_PUI_INVISIBLE;
    // A zeroed in_data is enough: its effect_ref is only passed through to the recorder.
    PF_InData in_data = {};
    PF_ParamUtilsSuite3 utils = {};
    utils.PF_UpdateParamUI = &RecordUpdate;
    ShowParamDisabled(&in_data, utils, a.params, 1, true);
    ShowParamDisabled(&in_data, utils, a.params, 2, false);
    // Index 6 is missing, so no update is recorded for it.
    ShowParamDisabled(&in_data, utils, a.params, 6, true);
    EXPECT_THAT(g_updates, ElementsAre(std::pair{1, PF_PUI_DISABLED | PF_PUI_INVISIBLE}, std::pair{2, PF_PUI_INVISIBLE}));
    EXPECT_EQ(a.defs[1].ui_flags, PF_PUI_INVISIBLE) << "the host's own definition is left alone";
}

TEST(ButtonClicked, AButtonOrATickedStandIn)
{
    Array a;
    // A real button counts as clicked, with no state to inspect or reset.
    EXPECT_TRUE(ButtonClicked(a.params, 5));
    EXPECT_FALSE(ButtonClicked(a.params, 4)) << "an unticked stand-in";
    EXPECT_FALSE(a.Changed(4));
    a.defs[4].u.bd.value = 1;
    EXPECT_TRUE(ButtonClicked(a.params, 4));
    EXPECT_EQ(a.defs[4].u.bd.value, 0) << "the tick is taken back";
    EXPECT_TRUE(a.Changed(4));
    // A missing entry is never a click.
    EXPECT_FALSE(ButtonClicked(a.params, 6));
}

}  // namespace
}  // namespace zub

/*
 * Tests the value controls by driving an Editor through EditorDriver. The helpers build Dynamics
 * from a preset row, turn a slider fraction into a window x, sweep a slider across 200,001
 * positions collecting each value, and type then commit text as the keys would. Tests cover the
 * row table, value texts, the drag steps, round trips from value to knob and back, undo steps,
 * typed and clamped values, field editing, the Tab rings, brush limits, preset matching, text
 * placement and a decimal-comma locale.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include "canvas/text.h"
#include "common/physics_settings.h"
#include "common/presets.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <set>

namespace zub {
namespace {

using testing::DiscImage;
using testing::EditorDriver;
using testing::GridInput;
using testing::MakeInput;
using testing::TestImage;

// These are row positions in the catalogue, matching the order in PhysicsRows: Inertia 0, Mass 3,
// Max Bend 6, Gravity X and Y 7 and 8.
constexpr int32_t kMass = kCtlPhysics + 3;
constexpr int32_t kInertia = kCtlPhysics + 0;
constexpr int32_t kGravityX = kCtlPhysics + 7;
constexpr int32_t kGravityY = kCtlPhysics + 8;

// Fills each physics member from preset row `row`; the row must exist in kDynamicsPresets.
Dynamics PresetValues(int32_t row)
{
    Dynamics d;
    for (int32_t i = 0; i < kPhysicsValueCount; ++i)
        d.*kPhysicsSettings[i].member = kDynamicsPresets[row].values[i];
    return d;
}

// The window x at a fraction t along a control's slider.
double SliderX(const Editor& e, int32_t id, double t)
{
    // Dereferences the optional, so the id must have a rectangle, which means a hidden tool slider
    // cannot be used.
    const UiRect r = *e.SliderRect(id);
    return r.x + t * r.width;
}

// Every value a sweep of the slider gives, rounded to 1e-9.
std::set<double> Sweep(Editor& e, int32_t id, double (*read)(const Editor&))
{
    std::set<double> seen;
    // The steps are fine enough to hit every quantised value. Rounding to 1e-9 merges float noise,
    // such as 3 * 0.05, into one entry. No release is sent, so trace sliders never retrace.
    for (int32_t k = 0; k <= 200000; ++k) {
        e.DragSlider(id, SliderX(e, id, k / 200000.0), false);
        seen.insert(std::round(read(e) * 1e9) / 1e9);
    }
    return seen;
}

// A typed text committed into a field, as the keys do it.
void TypeValue(EditorDriver& d, int32_t id, const std::string& text)
{
    // BeginTyping sets replace mode, so the typed text replaces the shown value rather than adding
    // to it.
    d.editor.BeginTyping(id);
    d.Type(text);
    d.editor.CommitTypedValue();
}

// [Texts]

// The rows as the user meets them: the names, ranges and decimals come from
// the Global Controls rows, the rest from the editor's part of the catalogue.
TEST(EditorValues, PhysicsRows)
{
    const struct {
        const char* name;
        double sliderMin, sliderMax, typedMin, typedMax, step;
        int32_t decimals;
        const char* unit;
        bool logarithmic;
        const char* tooltip;
    } rows[kDynamicsParamCount] = {
        {"Inertia", 0, 100, 0, 100, 1, 1, "", false, "Inertia: how much the chains lag behind the layer's motion."},
        {"Strength", 0, 100, 0, 100, 0.5, 1, "", false,
         "Strength: how strongly the chains spring back to their drawn shape."},
        {"Damping", 0, 100, 0, 100, 1, 1, "", false, "Damping: how quickly the swing calms down."},
        {"Mass", 0.1, 10, 0.05, 50, 0.05, 2, "", true, "Mass: heavier chains swing slower and longer."},
        {"Stretch", 0, 100, 0, 100, 1, 1, "", false,
         "Stretch: lets the chains stretch along their length (0: they keep it)."},
        {"Tip Falloff", 0, 100, 0, 100, 1, 1, "", false, "Tip Falloff: makes the tips looser than the roots."},
        {"Max Bend", 0, 180, 0, 180, 1, 1, "\xC2\xB0", false,
         "Max Bend: the largest bend between neighbouring segments, and away from the drawn direction."},
        {"Gravity X", -100, 100, -1000, 1000, 0.5, 1, "", false,
         "Gravity X: a constant pull sideways in the comp (positive: right)."},
        {"Gravity Y", -100, 100, -1000, 1000, 0.5, 1, "", false,
         "Gravity Y: a constant pull in the comp (positive: down)."},
    };
    for (int32_t i = 0; i < kDynamicsParamCount; ++i) {
        const DynamicsParam& got = kDynamicsParams[size_t(i)];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(got.name, rows[i].name);
        EXPECT_EQ(got.sliderMin, rows[i].sliderMin);
        EXPECT_EQ(got.sliderMax, rows[i].sliderMax);
        EXPECT_EQ(got.typedMin, rows[i].typedMin);
        EXPECT_EQ(got.typedMax, rows[i].typedMax);
        EXPECT_EQ(got.step, rows[i].step);
        EXPECT_EQ(got.decimals, rows[i].decimals);
        EXPECT_STREQ(got.unit, rows[i].unit);
        EXPECT_EQ(got.logarithmic, rows[i].logarithmic);
        EXPECT_STREQ(got.tooltip, rows[i].tooltip);
    }
}

TEST(EditorValues, ValueTexts)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    // Gravity X at one decimal is expected to show "0". The "50%" and Mass "1" expectations rest
    // on the driver's starting values.
    e.dynamics.maxBend = 65;
    e.dynamics.gravityX = -0.04;
    e.expansion = 3;
    e.targetTriangles = 1250;
    struct Case {
        int32_t id;
        const char* text;
    };
    const Case mesh[] = {
        {kCtlTriangles, "1,250"}, {kCtlExpansion, "3.0 px"}, {kCtlOutlineDetail, "50%"},
        {kCtlPhysics + 6, "65\xC2\xB0"}, {kGravityX, "0"}, {kMass, "1"},
    };
    for (const Case& c : mesh)
        EXPECT_EQ(e.ControlValueText(c.id), c.text) << c.id;
    // A pending drag value is shown in place of targetTriangles.
    e.pendingTriangles = 8000;
    EXPECT_EQ(e.ControlValueText(kCtlTriangles), "8,000") << "the dragged value is shown";

    e.SetPaintWeights(true);
    e.brushSize = 1500;
    const std::pair<double, const char*> weights[] = {
        {0.0, "0% \xC2\xB7 held"}, {1.0, "100% \xC2\xB7 moves"}, {0.5, "50%"}, {0.004, "0% \xC2\xB7 held"},
    };
    for (const auto& [w, text] : weights) {
        e.weightValue = w;
        EXPECT_EQ(e.ControlValueText(kCtlWeight), text);
    }
    EXPECT_EQ(e.ControlValueText(kCtlBrushSize), "1,500 px");
    EXPECT_EQ(e.ControlValueText(kCtlStrength), "50%");
    // A command id is not a value control, so both its text and its unit are empty.
    EXPECT_EQ(e.ControlValueText(kCmdOk), "");

    const std::pair<int32_t, const char*> units[] = {
        {kCtlExpansion, "px"}, {kCtlBrushSize, "px"}, {kCtlOutlineDetail, "%"}, {kCtlWeight, "%"},
        {kCtlStrength, "%"},   {kCtlTriangles, ""},   {kCtlPhysics + 6, "\xC2\xB0"}, {kMass, ""}, {kCmdOk, ""},
    };
    for (const auto& [id, unit] : units)
        EXPECT_EQ(UnitSuffix(id), unit) << id;
}

// [Dragging]

TEST(EditorValues, DragSteps)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;

    std::set<double> triangles;
    // These are the expected Triangles values: 100 to 990 in tens, then 1000 to 8000 in fifties,
    // as DragSlider's rounding down gives.
    for (int32_t n = 100; n < 1000; n += 10)
        triangles.insert(n);
    for (int32_t n = 1000; n <= 8000; n += 50)
        triangles.insert(n);
    EXPECT_EQ(Sweep(e, kCtlTriangles, [](const Editor& x) { return double(x.pendingTriangles); }), triangles);
    EXPECT_EQ(e.targetTriangles, 100) << "only the shown value moves during the drag";

    // These are the expected Mass values: 0.10 to 0.99 by 0.01, 1.00 to 3.95 by 0.05, then 4.0 to
    // 10.0 by 0.1. They are rounded as Sweep rounds.
    std::set<double> mass;
    for (int32_t k = 10; k < 100; ++k)
        mass.insert(k / 100.0);
    for (int32_t k = 20; k < 80; ++k)
        mass.insert(std::round(k * 0.05 * 1e9) / 1e9);
    for (int32_t k = 40; k <= 100; ++k)
        mass.insert(std::round(k * 0.1 * 1e9) / 1e9);
    EXPECT_EQ(Sweep(e, kMass, [](const Editor& x) { return x.dynamics.mass; }), mass);
    // Without a release sliderUndoPushed stays set, so the whole sweep shares one undo step.
    EXPECT_EQ(e.undoStack.size(), 1u) << "a drag without its release is still one step";
}

TEST(EditorValues, DraggedValuesReadBackToTheirSliderPosition)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    e.SetPaintWeights(true);
    const int32_t paint[] = {kCtlWeight, kCtlBrushSize, kCtlStrength};
    std::vector<int32_t> ids(paint, paint + 3);
    for (int32_t i = 0; i < kDynamicsParamCount; ++i)
        ids.push_back(kCtlPhysics + i);
    for (int32_t id : ids)
        for (int32_t k = 0; k <= 40; ++k) {
            const double t = k / 40.0;
            e.DragSlider(id, SliderX(e, id, t), false);
            const double value = e.ControlValue(id);
            const double position = e.SliderPosition(id);
            // The knob's place drags to the very same value.
            e.DragSlider(id, SliderX(e, id, position), false);
            EXPECT_EQ(e.ControlValue(id), value) << id << " at " << t;
            if (id >= kCtlPhysics && !kDynamicsParams[id - kCtlPhysics].logarithmic) {
                const DynamicsParam& row = kDynamicsParams[id - kCtlPhysics];
                EXPECT_LE(std::fabs(position - t), row.step / (row.sliderMax - row.sliderMin) / 2 + 1e-9) << id;
            }
        }
    e.SetPaintWeights(false);
    // The trace sliders use pending values here, since no release is sent.
    for (int32_t id : {kCtlTriangles, kCtlExpansion, kCtlOutlineDetail})
        for (int32_t k = 0; k <= 40; ++k) {
            e.DragSlider(id, SliderX(e, id, k / 40.0), false);
            const double value = e.ControlValue(id);
            e.DragSlider(id, SliderX(e, id, e.SliderPosition(id)), false);
            EXPECT_EQ(e.ControlValue(id), value) << id;
        }
}

TEST(EditorValues, OneUndoStepPerDrag)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    const double start = e.SliderPosition(kInertia);

    // A press and release where the knob sits change nothing.
    e.sliderUndoPushed = false;
    e.DragSlider(kInertia, SliderX(e, kInertia, start), false);
    e.DragSlider(kInertia, SliderX(e, kInertia, start), true);
    EXPECT_TRUE(e.undoStack.empty());

    // Across many values: one step, and Undo brings the start back.
    const double before = e.dynamics.inertia;
    e.sliderUndoPushed = false;
    // The final release at 0.1 puts Inertia (0 to 100, step 1) at exactly 10.
    for (double t = start; t >= 0.1; t -= 0.05)
        e.DragSlider(kInertia, SliderX(e, kInertia, t), false);
    e.DragSlider(kInertia, SliderX(e, kInertia, 0.1), true);
    EXPECT_EQ(e.dynamics.inertia, 10.0);
    EXPECT_EQ(e.undoStack.size(), 1u);
    EXPECT_FALSE(e.sliderUndoPushed);
    e.Undo();
    EXPECT_EQ(e.dynamics.inertia, before);

    // The weight brush values act only while painting.
    e.DragSlider(kCtlWeight, 1e6, false);
    EXPECT_EQ(e.weightValue, 0.0);
}

TEST(EditorValues, ReleasingATraceSliderTracesOnce)
{
    // A disc image gives Retrace an outline to trace. t = 0.5 gives 890, as traced in DragSlider,
    // and only the release commits it and adds one undo step.
    EditorDriver d(MakeInput(DiscImage()));
    Editor& e = d.editor;
    const size_t steps = e.undoStack.size();
    e.DragSlider(kCtlTriangles, SliderX(e, kCtlTriangles, 0.3), false);
    e.DragSlider(kCtlTriangles, SliderX(e, kCtlTriangles, 0.5), false);
    EXPECT_EQ(e.targetTriangles, 100);
    e.DragSlider(kCtlTriangles, SliderX(e, kCtlTriangles, 0.5), true);
    EXPECT_EQ(e.targetTriangles, 890);
    EXPECT_EQ(e.pendingTriangles, -1);
    EXPECT_EQ(e.undoStack.size(), steps + 1);
}

// [Typing]

TEST(EditorValues, TypedValues)
{
    struct Case {
        const char* name;
        int32_t id;
        const char* typed;
        double stored;
        double position;  // -1: not checked
        const char* shown;
    };
    // Mass 0.01 is clamped to its typed minimum of 0.05, below the slider's 0.1, so the knob reads
    // 0. Gravity Y 500 is kept but pins the knob at 1. "4x2" loses its letter at typing time.
    const Case cases[] = {
        {"comma_into_mass", kMass, "1,5", 1.5, -1, "1.5"},
        {"comma_into_inertia", kInertia, "12,5", 12.5, -1, "12.5"},
        {"mass_below_its_range", kMass, "0.01", 0.05, 0, "0.05"},
        {"gravity_past_the_slider", kGravityY, "500", 500, 1, "500"},
        {"gravity_past_its_range", kGravityY, "-12000", -1000, 0, "-1000"},
        {"minus_sign", kGravityX, "\xE2\x88\x92" "7.5", -7.5, -1, "-7.5"},
        {"plus_and_a_point_first", kInertia, "+.5", 0.5, -1, "0.5"},
        {"letters_are_not_typed", kInertia, "4x2", 42, -1, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(GridInput(4));
        TypeValue(d, c.id, c.typed);
        EXPECT_EQ(d.editor.ControlValue(c.id), c.stored);
        if (c.position >= 0) {
            EXPECT_EQ(d.editor.SliderPosition(c.id), c.position);
        }
        EXPECT_EQ(d.editor.ControlValueText(c.id), c.shown);
        // Each accepted commit adds one undo step and leaves no field open.
        EXPECT_EQ(d.editor.undoStack.size(), 1u);
        EXPECT_EQ(d.editor.typedControl, 0);
    }
}

TEST(EditorValues, TheValueField)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    e.dynamics.inertia = 85;

    e.BeginTyping(kInertia);
    // Inertia shows one decimal, yet 85 is expected to open as "85".
    EXPECT_EQ(e.typedText, "85");
    EXPECT_TRUE(e.replaceOnType);
    d.Type("7");
    EXPECT_EQ(e.typedText, "7") << "the first character replaces the text";
    // "7" plus sixteen more characters makes seventeen, and the last is dropped at the
    // 16-character limit.
    d.Type("1234567890123456");
    EXPECT_EQ(e.typedText, "7123456789012345") << "the 17th character is dropped";
    e.EditValueField(kKeyHome);
    // The text is full, so nothing is inserted at the start. After Delete frees one place, "9"
    // fits.
    d.Type("9");
    EXPECT_EQ(e.typedText, "7123456789012345");
    e.EditValueField(kKeyDelete);
    d.Type("9");
    EXPECT_EQ(e.typedText, "9123456789012345");
    e.CancelTyping();
    EXPECT_EQ(e.dynamics.inertia, 85.0);

    // Backspace right after opening empties the field; an empty Enter is silent.
    e.statusText.clear();
    e.BeginTyping(kInertia);
    e.EditValueField(kKeyBackspace);
    EXPECT_EQ(e.typedText, "");
    e.CommitTypedValue();
    EXPECT_EQ(e.dynamics.inertia, 85.0);
    EXPECT_EQ(e.statusText, "");
    EXPECT_TRUE(e.undoStack.empty());

    // Caret keys.
    e.BeginTyping(kInertia);
    // Left in replace mode goes to 0 and ends replace mode. Right then moves to 1, and Backspace
    // removes the 8, leaving "5".
    e.EditValueField(kKeyLeft);
    EXPECT_EQ(e.caret, 0);
    e.EditValueField(kKeyRight);
    EXPECT_EQ(e.caret, 1);
    e.EditValueField(kKeyBackspace);
    EXPECT_EQ(e.typedText, "5");
    e.EditValueField(kKeyEnd);
    // This makes "5.2.3", whose two points ReadNumber rejects.
    d.Type(".");
    d.Type("2.3");
    e.CommitTypedValue();
    EXPECT_EQ(e.statusText, "\"5.2.3\" is not a number: the value stays.");
    EXPECT_EQ(e.statusSeconds, 3.0);
    EXPECT_EQ(e.dynamics.inertia, 85.0);

    // Only the shown tool sliders open, Expansion and Outline detail not on a hand mesh.
    e.BeginTyping(kCtlWeight);
    EXPECT_EQ(e.typedControl, 0);
    e.BeginTyping(kCmdOk);
    EXPECT_EQ(e.typedControl, 0);
    e.handEdited = true;
    e.BeginTyping(kCtlExpansion);
    EXPECT_EQ(e.typedControl, 0);
    e.BeginTyping(kCtlTriangles);
    EXPECT_EQ(e.typedText, "100") << "no thousands separator while typing";

    // Opening another field commits the open one.
    e.BeginTyping(kCtlTriangles);
    d.Type("3");
    // Opening Mass commits the typed Triangles text before switching fields.
    e.BeginTyping(kMass);
    EXPECT_EQ(e.typedControl, kMass);
    e.CancelTyping();
}

TEST(EditorValues, TabRings)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    struct Case {
        int32_t id, step, next;
    };
    // The physics ring wraps both ways across its nine rows. The tool ring with painting off is
    // Triangles, Expansion, Outline detail, and Weight is not in it, so it gives 0.
    const Case physics[] = {
        {kCtlPhysics + 8, 1, kCtlPhysics}, {kCtlPhysics, -1, kCtlPhysics + 8}, {kMass, 1, kMass + 1},
        {kCtlTriangles, -1, kCtlOutlineDetail}, {kCtlOutlineDetail, 1, kCtlTriangles}, {kCtlWeight, 1, 0},
        {kCmdOk, 1, 0},
    };
    for (const Case& c : physics)
        EXPECT_EQ(e.NextValueField(c.id, c.step), c.next) << c.id;
    e.handEdited = true;
    // Hand editing disables two of the three tool sliders, so Triangles steps to itself.
    EXPECT_EQ(e.NextValueField(kCtlTriangles, -1), kCtlTriangles) << "the ring has one entry";
    e.handEdited = false;
    e.SetPaintWeights(true);
    // The painting ring is Weight, Brush size, Strength, so Strength steps forward to Weight and
    // the hidden Triangles gives 0.
    EXPECT_EQ(e.NextValueField(kCtlWeight, 1), kCtlBrushSize);
    EXPECT_EQ(e.NextValueField(kCtlStrength, 1), kCtlWeight);
    EXPECT_EQ(e.NextValueField(kCtlTriangles, 1), 0);
}

TEST(EditorValues, BrushValuesAreHeldToTheirRanges)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    e.SetPaintWeights(true);
    struct Case {
        int32_t id;
        double typed;
        double shown;
    };
    // Values are typed in shown units: Strength 0.2 rises to 1%, Weight -5 to 0, Brush size 1 to
    // 2, and values past the top stop at 100% or 2000.
    const Case cases[] = {
        {kCtlStrength, 0.2, 1},    {kCtlStrength, 250, 100}, {kCtlStrength, 37, 37},
        {kCtlWeight, -5, 0},       {kCtlWeight, 140, 100},   {kCtlBrushSize, 1, 2},
        {kCtlBrushSize, 9000, 2000},
    };
    for (const Case& c : cases) {
        e.SetControlValue(c.id, c.typed);
        EXPECT_DOUBLE_EQ(e.ControlValue(c.id), c.shown) << c.id << " " << c.typed;
    }
    e.DragSlider(kCtlStrength, SliderX(e, kCtlStrength, 0), false);
    EXPECT_EQ(e.brushStrength, 0.01) << "never below 1%";
    // A point left of the track, where raw is negative, gives Weight 0.
    e.DragSlider(kCtlWeight, SliderX(e, kCtlWeight, -0.5), false);
    EXPECT_EQ(e.weightValue, 0.0);
    e.DragSlider(kCtlBrushSize, SliderX(e, kCtlBrushSize, 1), false);
    EXPECT_EQ(e.brushSize, 2000.0);
    const double size = e.brushSize;
    // A NaN typed value is ignored.
    e.SetControlValue(kCtlBrushSize, std::nan(""));
    EXPECT_EQ(e.brushSize, size);
}

TEST(EditorValues, PresetFollowsTheValues)
{
    // The driver starts on preset row 2's values with preset index 2, so a match is expected at
    // once.
    EditorDriver d(MakeInput(TestImage{}, {}, PresetValues(2), 2));
    Editor& e = d.editor;
    EXPECT_EQ(e.presetIndex, 2);
    EXPECT_FALSE(e.hasCustomDynamics);
    // The changed Gravity X no longer matches, so the values turn Custom and the Custom chip shows
    // as active after Layout.
    e.SetControlValue(kGravityX, 0.5);
    EXPECT_EQ(e.presetIndex, 0);
    EXPECT_TRUE(e.hasCustomDynamics);
    EXPECT_EQ(e.customDynamics, e.dynamics);
    bool customChip = false;
    for (const EditorButton& b : e.buttons)
        customChip |= b.id == kCmdPresetChip && b.active;
    EXPECT_TRUE(customChip);
    // Going back to 0 matches row 2 again, while the Custom copy keeps 0.5.
    e.SetControlValue(kGravityX, 0);
    EXPECT_EQ(e.presetIndex, 2);
    EXPECT_EQ(e.customDynamics.gravityX, 0.5) << "the Custom copy stays";

    // The rest detection of the preview is cleared by any stored value.
    e.atRest = true;
    e.stillSeconds = 2;
    // A direct store through SetDynamicsValue resets the rest state too.
    e.SetDynamicsValue(1, 15);
    EXPECT_FALSE(e.atRest);
    EXPECT_EQ(e.stillSeconds, 0.0);
}

TEST(EditorValues, ValueTextRight)
{
    EditorDriver d(GridInput(4));
    Editor& e = d.editor;
    Canvas canvas;
    const UiRect box = e.ValueBoxRect(kCtlPhysics + 6);
    // The expected edges are unscaled, so they rely on the driver's uiScale of 1.
    EXPECT_DOUBLE_EQ(e.ValueTextRight(canvas, kCtlPhysics + 6),
                     box.x + 74 - 6 - 3 - canvas.MeasureText(1, "\xC2\xB0", 12));
    const UiRect plain = e.ValueBoxRect(kInertia);
    EXPECT_DOUBLE_EQ(e.ValueTextRight(canvas, kInertia), plain.x + 74 - 6);
}

// Numbers read and written the same under a locale with a decimal comma.
TEST(EditorValues, DecimalCommaLocale)
{
    // Locale names differ across platforms, so several are tried. The test is skipped if none of
    // them gives a decimal comma.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "de-DE"};
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool set = false;
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            set = true;
            break;
        }
    if (!set) {
        // The old locale is restored before skipping, so later tests are not affected.
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    // These helpers are expected to write a point and comma separators whatever the locale.
    EXPECT_EQ(FormatNumber(0.05, 2), "0.05");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    {
        EditorDriver d(GridInput(4));
        EXPECT_EQ(d.editor.ControlValueText(kCtlExpansion), "3.0 px");
        // The typed comma becomes a point while typing, so it parses under this locale and reopens
        // as "1.5".
        TypeValue(d, kMass, "1,5");
        EXPECT_EQ(d.editor.dynamics.mass, 1.5);
        EXPECT_EQ(d.editor.ControlValueText(kMass), "1.5");
        d.editor.BeginTyping(kMass);
        EXPECT_EQ(d.editor.typedText, "1.5");
        d.editor.CancelTyping();
    }
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
} // namespace zub

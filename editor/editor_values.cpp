// The fifteen value controls: nine physics rows in the left panel and three
// tool sliders in the right (Triangles, Expansion, Outline detail; while
// Paint Weights is on Weight, Brush size, Strength). Each can be dragged or
// typed into. Here: where each value lives, its text, the slider mapping
// both ways, the value field with its commit, and the storing of a physics
// value with the preset match.
//
// Numbers are written and read in the C locale's form whatever the host's
// locale is: std::to_chars and std::from_chars, with "," typed as ".".
#include "editor/editor.h"

#include "base/maths.h"
#include "common/physics_settings.h"
#include "common/presets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zub {

// The Global Controls row gives a row's name, the slider's ends (its slider
// range), the typed range (its valid range) and the decimals.
const std::array<DynamicsParam, kDynamicsParamCount> kDynamicsParams = [] {
    // Built once at static initialisation. Entry i joins physics setting i with the Global
    // Controls row its globalRow names, so every globalRow must index kGlobalParamTable. The
    // table's order is the order of the physics ids from kCtlPhysics upward.
    std::array<DynamicsParam, kDynamicsParamCount> rows{};
    for (int32_t i = 0; i < kDynamicsParamCount; ++i) {
        const PhysicsSetting& s = kPhysicsSettings[i];
        const GlobalParamRow& r = kGlobalParamTable[s.globalRow];
        rows[size_t(i)] = {r.name,         r.sliderMin, r.sliderMax,         r.validMin,      r.validMax,
                           s.editor.step, r.precision, s.editor.unit, s.editor.logarithmic, s.editor.tooltip};
    }
    return rows;
}();

namespace {

// TypeIntoField stops inserting once the text holds this many characters, so a 17th typed
// character is dropped.
constexpr size_t kMaxTypedLength = 16;
// The brush slider maps 2 * 1000^t, which spans exactly these two ends, 2 to 2000.
constexpr double kMinBrushSize = 2.0;
constexpr double kMaxBrushSize = 2000.0;
// Dragging and typing both hold strength at or above 1%, so the brush never reaches zero strength.
constexpr double kMinStrength = 0.01;
constexpr double kChangeBelow = 1e-12;  // a physics value closer than this is unchanged

// The value of physics row i.
double& RowValue(Dynamics& d, int32_t i) { return d.*kPhysicsSettings[i].member; }
double RowValue(const Dynamics& d, int32_t i) { return d.*kPhysicsSettings[i].member; }

// The physics ids form one contiguous block, one per row, so id - kCtlPhysics is the row index.
bool IsPhysicsId(int32_t id) { return id >= kCtlPhysics && id < kCtlPhysics + kDynamicsParamCount; }

// Nearest integer, halves away from zero; 0 for what is not finite.
int64_t RoundAway(double v)
{
    // The clamp keeps the value inside int64_t's range (about ±9.22e18) before the cast. Ties
    // round outward: 2.5 gives 3, -2.5 gives -3.
    return std::isfinite(v) ? int64_t(std::round(std::clamp(v, -9.0e18, 9.0e18))) : 0;
}

// Fixed decimals without trimming, as printf "%.*f" writes them.
std::string Fixed(double v, int32_t decimals)
{
    // 400 characters hold the fixed form of any double, whose whole part has at most 309 digits,
    // plus the small decimal counts used here. A conversion error yields an empty string.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return error == std::errc{} ? std::string(buffer, end) : std::string{};
}

// The NaN test is needed because std::clamp passes NaN through unchanged: both of its comparisons
// are false.
double Clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// An optional sign, digits, an optional point and digits, with a digit
// somewhere; nothing else.
bool ReadNumber(const std::string& text, double& out)
{
    // The sign is taken off before parsing because std::from_chars does not accept a leading '+'.
    // For example, "+.5" leaves the body ".5", which parses to 0.5.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::string_view body(text.data() + i, text.size() - i);
    bool digit = false;
    int32_t points = 0;
    for (char c : body) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    // "." fails here for lacking a digit, and "5.2.3" for having two points.
    if (!digit || points > 1)
        return false;
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
    // The end test rejects a parse that stops before the text does. An overflowing digit string
    // fails through the error code.
    if (error != std::errc{} || end != body.data() + body.size() || !std::isfinite(value))
        return false;
    out = negative ? -value : value;
    return true;
}

} // namespace

// ---- Units -------------------------------------------------------------------

std::string UnitSuffix(int32_t id)
{
    // ValueTextRight uses this suffix to reserve room after the number. Triangles and unknown ids
    // have none.
    if (id == kCtlExpansion || id == kCtlBrushSize)
        return "px";
    if (id == kCtlOutlineDetail || id == kCtlWeight || id == kCtlStrength)
        return "%";
    if (IsPhysicsId(id))
        return kDynamicsParams[id - kCtlPhysics].unit;
    return {};
}

// ---- Which controls ------------------------------------------------------------

std::array<int32_t, 3> Editor::VisibleSliders() const
{
    // The order fixes slot k of toolSliderRects and the Tab order of the tool ring.
    if (paintWeights)
        return {kCtlWeight, kCtlBrushSize, kCtlStrength};
    return {kCtlTriangles, kCtlExpansion, kCtlOutlineDetail};
}

std::optional<UiRect> Editor::SliderRect(int32_t id) const
{
    // Physics rows always have a rectangle. A tool slider has one only while it is shown, so
    // DragSlider ignores drags on a hidden one.
    if (IsPhysicsId(id))
        return physicsRowRects[size_t(id - kCtlPhysics)];
    const std::array<int32_t, 3> ids = VisibleSliders();
    for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k] == id)
            return toolSliderRects[k];
    return std::nullopt;
}

bool Editor::SliderEnabled(int32_t id) const
{
    // Only Expansion and Outline detail are turned off on a hand-edited mesh; Triangles stays
    // usable.
    return !(handEdited && (id == kCtlExpansion || id == kCtlOutlineDetail));
}

// ---- Values and texts ------------------------------------------------------------

double Editor::ControlValue(int32_t id) const
{
    switch (id) {
    // A pending value, set while a trace slider is dragged, wins over the committed one. "No
    // pending value" is marked by pendingTriangles <= 0 or a negative pending fraction. Outline
    // detail, Weight and Strength are stored as fractions and returned as percents.
    case kCtlTriangles: return pendingTriangles > 0 ? pendingTriangles : targetTriangles;
    case kCtlExpansion: return pendingExpansion >= 0.0 ? pendingExpansion : expansion;
    case kCtlOutlineDetail: return 100.0 * (pendingOutlineDetail >= 0.0 ? pendingOutlineDetail : outlineDetail);
    case kCtlWeight: return 100.0 * weightValue;
    case kCtlBrushSize: return brushSize;
    case kCtlStrength: return 100.0 * brushStrength;
    default: return IsPhysicsId(id) ? RowValue(dynamics, id - kCtlPhysics) : 0.0;
    }
}

std::string Editor::ControlValueText(int32_t id) const
{
    // Weight rounds before the end labels are chosen: 0.004 gives 0.4, which rounds to 0 and so
    // carries the 0% label. Triangles and Brush size get thousands separators, for example 1250
    // becomes "1,250".
    const double v = ControlValue(id);
    switch (id) {
    case kCtlTriangles: return FormatThousands(RoundAway(v));
    case kCtlExpansion: return Fixed(v, 1) + " px";
    case kCtlOutlineDetail:
    case kCtlStrength: return std::to_string(RoundAway(v)) + "%";
    case kCtlWeight: {
        const int64_t w = RoundAway(v);
        return std::to_string(w) + (w == 0 ? "% \xC2\xB7 held" : w == 100 ? "% \xC2\xB7 moves" : "%");
    }
    case kCtlBrushSize: return FormatThousands(RoundAway(v)) + " px";
    default:
        if (!IsPhysicsId(id))
            return {};
        const DynamicsParam& row = kDynamicsParams[id - kCtlPhysics];
        return FormatNumber(v, row.decimals) + row.unit;
    }
}

double Editor::SliderPosition(int32_t id) const
{
    switch (id) {
    // These are the inverses of DragSlider's mappings. Triangles follows 100 * 80^t, so 890 sits
    // at ln 8.9 / ln 80 ≈ 0.4995. Brush size follows 2 * 1000^t; its floor at 2 keeps the
    // logarithm finite.
    case kCtlTriangles: return Clamp01(Ln(ControlValue(id) / 100.0) / Ln(80.0));
    case kCtlExpansion: return Clamp01(ControlValue(id) / kMaxExpansion);
    case kCtlOutlineDetail: return Clamp01(ControlValue(id) / 100.0);
    case kCtlWeight: return Clamp01(weightValue);
    case kCtlStrength: return Clamp01(brushStrength);
    case kCtlBrushSize: return Clamp01(Ln(std::max(brushSize, kMinBrushSize) / 2.0) / Ln(1000.0));
    default:
        break;
    }
    if (!IsPhysicsId(id))
        return 0.0;
    const DynamicsParam& row = kDynamicsParams[id - kCtlPhysics];
    const double v = RowValue(dynamics, id - kCtlPhysics);
    // A logarithmic row needs sliderMin > 0. For Mass (0.1 to 10), the value 1 sits at ln 10 / ln
    // 100 = 0.5. Typed values past the slider's ends pin the knob at 0 or 1.
    if (row.logarithmic)
        return Clamp01(Ln(std::max(v, 1e-9) / row.sliderMin) / Ln(row.sliderMax / row.sliderMin));
    return Clamp01((v - row.sliderMin) / (row.sliderMax - row.sliderMin));
}

// ---- Dragging ----------------------------------------------------------------

void Editor::DragSlider(int32_t id, double x, bool release)
{
    const std::optional<UiRect> rect = SliderRect(id);
    if (!rect || !std::isfinite(x))
        return;
    // The width floor of 1 avoids dividing by zero. raw stays unclamped because Weight and
    // Strength test it for a position left of the track.
    const double raw = (x - rect->x) / std::max(rect->width, 1.0);
    const double t = std::clamp(raw, 0.0, 1.0);

    if (id == kCtlTriangles || id == kCtlExpansion || id == kCtlOutlineDetail) {
        if (id == kCtlTriangles) {
            // Steps of 10 below 1000, of 50 from there.
            int64_t n = RoundAway(100.0 * Pow(80.0, t));
            // Rounds down to the step. For example, t = 0.5 gives 100 * √80 ≈ 894.4, so 894, minus
            // 4, gives 890; 1234 would become 1200.
            n -= n > 999 ? n % 50 : n % 10;
            pendingTriangles = int32_t(std::clamp<int64_t>(n, kMinTriangles, kMaxTriangles));
        } else if (id == kCtlExpansion) {
            // Half-pixel steps from 0 to 40. For example, t = 0.37 gives RoundAway(29.6) = 30, so
            // 15.0.
            pendingExpansion = double(RoundAway(80.0 * t)) / 2.0;
        } else {
            // Twentieths of the full range, that is 5% steps.
            pendingOutlineDetail = double(RoundAway(20.0 * t)) / 20.0;
        }
        if (release) {
            // The mesh is traced again only once the drag ends.
            const int32_t tri = pendingTriangles > 0 ? pendingTriangles : targetTriangles;
            const double exp = pendingExpansion >= 0.0 ? pendingExpansion : expansion;
            const double detail = pendingOutlineDetail >= 0.0 ? pendingOutlineDetail : outlineDetail;
            // The pending markers are cleared before Retrace, so ControlValue reads the committed
            // values from then on.
            pendingTriangles = -1;
            pendingExpansion = -1.0;
            pendingOutlineDetail = -1.0;
            Retrace(tri, exp, detail);
        }
        redrawWanted = true;
        return;
    }

    if (id == kCtlWeight || id == kCtlStrength || id == kCtlBrushSize) {
        // The brush values change only in Paint Weights mode, even if a drag reaches here with a
        // stale id.
        if (!paintWeights)
            return;
        if (id == kCtlBrushSize) {
            const double b = 2.0 * Pow(1000.0, t);
            // The step grows with the size. For example, t = 0.6 gives 2 * 1000^0.6 ≈ 126.2, which
            // rounds to 25 steps of 5, so 125.
            const double q = b < 100.0 ? 1.0 : b < 500.0 ? 5.0 : 10.0;
            brushSize = std::clamp(double(RoundAway(b / q)) * q, kMinBrushSize, kMaxBrushSize);
        } else {
            // A point left of the track gives 0. Otherwise the value moves in 1% steps; Strength
            // is then held at 1% or more.
            const double v = raw < 0.0 ? 0.0 : double(RoundAway(100.0 * std::min(raw, 1.0))) / 100.0;
            if (id == kCtlWeight)
                weightValue = v;
            else
                brushStrength = std::clamp(v, kMinStrength, 1.0);
        }
        redrawWanted = true;
        return;
    }

    // A physics row: one undo step for the whole drag, none when nothing changed.
    const int32_t i = id - kCtlPhysics;
    const DynamicsParam& row = kDynamicsParams[i];
    double e = 0.0;
    double q = row.step;
    // Logarithmic rows step by magnitude: 0.01 below 1, 0.05 up to 4, and 0.1 above. Linear rows
    // use the row's step; for example, Inertia (0 to 100, step 1) at t = 0.1 gives 10.
    if (row.logarithmic) {
        e = row.sliderMin * Pow(row.sliderMax / row.sliderMin, t);
        q = e < 1.0 ? 0.01 : e < 4.0 ? 0.05 : 0.1;
    } else {
        e = row.sliderMin + (row.sliderMax - row.sliderMin) * t;
    }
    // Dragging is held to the slider range; only typing reaches the wider typed range.
    const double value = std::clamp(double(RoundAway(e / q)) * q, row.sliderMin, row.sliderMax);
    // A current value that is not a number counts as different.
    if (!(std::fabs(value - RowValue(dynamics, i)) <= kChangeBelow)) {
        // The first change of a drag pushes undo before storing, so Undo restores the value from
        // before the drag. Later changes in the same drag add no step.
        if (!sliderUndoPushed) {
            PushUndo();
            sliderUndoPushed = true;
        }
        SetDynamicsValue(i, value);
    }
    // The flag is reset on release even when nothing changed. A drag that never releases keeps
    // adding to the same undo step.
    if (release)
        sliderUndoPushed = false;
    redrawWanted = true;
}

// ---- Setting -----------------------------------------------------------------

void Editor::SetControlValue(int32_t id, double value)
{
    // NaN and infinities leave every value untouched, with no layout pass.
    if (!std::isfinite(value))
        return;
    switch (id) {
    case kCtlTriangles:
        // Typed tool values retrace at once with the committed values of the other two.
        Retrace(int32_t(std::clamp<int64_t>(RoundAway(value), kMinTriangles, kMaxTriangles)), expansion,
                outlineDetail);
        break;
    case kCtlExpansion: Retrace(targetTriangles, std::clamp(value, 0.0, kMaxExpansion), outlineDetail); break;
    case kCtlOutlineDetail: Retrace(targetTriangles, expansion, std::clamp(value / 100.0, 0.0, 1.0)); break;
    // Weight and Strength are typed in percent. Strength below 1 becomes 1%, so typing 0.2 shows
    // 1%.
    case kCtlWeight: weightValue = value < 0.0 ? 0.0 : std::min(value, 100.0) / 100.0; break;
    case kCtlStrength: brushStrength = value < 1.0 ? kMinStrength : std::min(value, 100.0) / 100.0; break;
    case kCtlBrushSize: brushSize = std::clamp(value, kMinBrushSize, kMaxBrushSize); break;
    default:
        if (IsPhysicsId(id)) {
            const int32_t i = id - kCtlPhysics;
            // The typed range can be wider than the slider's: Gravity accepts ±1000 while its
            // slider spans ±100.
            const double v = std::clamp(value, kDynamicsParams[i].typedMin, kDynamicsParams[i].typedMax);
            // An undo step is pushed only when the value actually moves.
            if (!(std::fabs(v - RowValue(dynamics, i)) < kChangeBelow)) {
                PushUndo();
                SetDynamicsValue(i, v);
            }
        }
        break;
    }
    Layout();
    redrawWanted = true;
}

void Editor::SetDynamicsValue(int32_t index, double value)
{
    // An out-of-range index is ignored, which keeps RowValue's precondition.
    if (index < 0 || index >= kDynamicsParamCount)
        return;
    RowValue(dynamics, index) = value;
    // A changed value sets the preview moving again.
    atRest = false;
    stillSeconds = 0.0;
    restBoxes.clear();
    // The test the Edit Rig command uses, so both agree on the preset.
    if (const int32_t row = FindPhysicsPreset(dynamics); row > 0) {
        presetIndex = row;
    } else {
        presetIndex = 0;
        customDynamics = dynamics;
        hasCustomDynamics = true;
    }
    // Layout runs so the preset chip shows the new choice.
    Layout();
    redrawWanted = true;
}

// ---- The value field ------------------------------------------------------------

void Editor::BeginTyping(int32_t id)
{
    const std::array<int32_t, 3> visible = VisibleSliders();
    const bool tool = id == kCtlTriangles || id == kCtlExpansion || id == kCtlOutlineDetail || id == kCtlWeight ||
                      id == kCtlBrushSize || id == kCtlStrength;
    // Physics rows always open. A tool value opens only while its slider is shown and enabled.
    if (!IsPhysicsId(id) && !(tool && std::find(visible.begin(), visible.end(), id) != visible.end()))
        return;
    if (!SliderEnabled(id))
        return;
    // Any field already open is committed first, so moving to another field keeps what was typed.
    CommitTypedValue();
    // The text reads back as a number: Triangles without its separators,
    // percents as whole numbers.
    int32_t decimals = 0;
    if (id == kCtlExpansion)
        decimals = 1;
    else if (IsPhysicsId(id))
        decimals = kDynamicsParams[id - kCtlPhysics].decimals;
    typedControl = id;
    typedText = FormatNumber(ControlValue(id), decimals);
    caret = int32_t(typedText.size());
    // The first typed character replaces the whole text, and the first Backspace or Delete empties
    // it.
    replaceOnType = true;
    redrawWanted = true;
}

void Editor::TypeIntoField(char16_t unit)
{
    // Typing is ignored when no field is open or once the dialog has a close result.
    if (typedControl == 0 || closeResult != kStillOpen)
        return;
    // Only digits, the signs, and ',' or '.' get through, ',' becoming '.'. Other characters are
    // dropped, so typing "4x2" gives "42".
    char c = 0;
    if (unit >= u'0' && unit <= u'9')
        c = char(unit);
    else if (unit == u',' || unit == u'.')
        c = '.';
    else if (unit == u'+')
        c = '+';
    else if (unit == u'-' || unit == u'\u2212')
        c = '-';
    else
        return;
    if (replaceOnType) {
        typedText.clear();
        caret = 0;
        replaceOnType = false;
    }
    if (typedText.size() < kMaxTypedLength) {
        // The caret is clamped before inserting so that a stale caret cannot insert past the end.
        const size_t at = size_t(std::clamp(caret, 0, int32_t(typedText.size())));
        typedText.insert(at, 1, c);
        caret = int32_t(at) + 1;
    }
    redrawWanted = true;
}

void Editor::EditValueField(int32_t key)
{
    if (typedControl == 0)
        return;
    const int32_t length = int32_t(typedText.size());
    caret = std::clamp(caret, 0, length);
    switch (key) {
    case kKeyBackspace:
    case kKeyDelete:
        // In replace mode both keys empty the whole text.
        if (replaceOnType) {
            typedText.clear();
            caret = 0;
        } else if (key == kKeyBackspace && caret > 0) {
            typedText.erase(size_t(--caret), 1);
        } else if (key == kKeyDelete && caret < length) {
            typedText.erase(size_t(caret), 1);
        }
        break;
    // In replace mode, Left and Right jump to the start or the end and end replace mode. For
    // example, on "85", Left then Right puts the caret at 1.
    case kKeyLeft: caret = replaceOnType ? 0 : std::max(caret - 1, 0); break;
    case kKeyRight: caret = replaceOnType ? length : std::min(caret + 1, length); break;
    case kKeyUp:
    case kKeyHome: caret = 0; break;
    case kKeyDown:
    case kKeyEnd: caret = length; break;
    // Other keys return early and leave replace mode and the redraw as they were.
    default: return;
    }
    replaceOnType = false;
    redrawWanted = true;
}

void Editor::CommitTypedValue()
{
    if (typedControl == 0)
        return;
    // The id is saved first, because CancelTyping zeroes typedControl. Cancelling before storing
    // closes the field even when the text is rejected.
    const int32_t id = typedControl;
    std::string text;
    for (char c : typedText)
        if (c != ' ')
            text.push_back(c == ',' ? '.' : c);
    CancelTyping();
    // An empty field commits nothing and sets no status.
    if (text.empty())
        return;
    double value = 0.0;
    if (ReadNumber(text, value))
        SetControlValue(id, value);
    else
        SetStatus("\"" + text + "\" is not a number: the value stays.", 3.0);
}

void Editor::CancelTyping()
{
    if (typedControl == 0)
        return;
    typedControl = 0;
    typedText.clear();
    caret = 0;
    replaceOnType = false;
    redrawWanted = true;
}

int32_t Editor::NextValueField(int32_t id, int32_t step) const
{
    // The ring is all physics rows, or else the shown and enabled tool sliders. An id outside its
    // ring gives 0.
    std::vector<int32_t> ring;
    if (IsPhysicsId(id)) {
        for (int32_t i = 0; i < kDynamicsParamCount; ++i)
            ring.push_back(kCtlPhysics + i);
    } else {
        for (int32_t v : VisibleSliders())
            if (SliderEnabled(v))
                ring.push_back(v);
    }
    const auto at = std::find(ring.begin(), ring.end(), id);
    if (at == ring.end())
        return 0;
    const int32_t n = int32_t(ring.size());
    const int32_t k = int32_t(at - ring.begin());
    // The double modulo wraps negative steps. For example, with k = 0, step = -1 and n = 9, -1 % 9
    // = -1, and (-1 + 9) % 9 = 8, the last row.
    return ring[size_t(((k + step % n) % n + n) % n)];
}

double Editor::ValueTextRight(Canvas& canvas, int32_t id) const
{
    const double s = uiScale;
    const UiRect box = ValueBoxRect(id);
    const std::string unit = UnitSuffix(id);
    const double right = box.x + 74.0 * s;
    // The number's right edge sits a fixed padding inside the box's right side, scaled by uiScale,
    // and is moved further left by the unit's measured width plus a gap when there is a unit.
    return right - 6.0 * s - (unit.empty() ? 0.0 : 3.0 * s + canvas.MeasureText(1, unit, 12.0 * s));
}

} // namespace zub

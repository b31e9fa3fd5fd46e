// Test motions and the layer drag: what moves the layer in the live
// preview. Drag, Wind and Underwater replay the user's own drag and turn of
// the layer from a two-second history, so the 240 Hz simulation sees the
// motion between frames; Slide and Shake are generated from the preview
// time. Wind and Underwater also bring their waves.
#include "editor/editor.h"

#include "base/maths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kPeriod = 2.6;             // seconds of one Slide or Shake cycle
constexpr double kHistorySeconds = 2.0;
constexpr double kTurnRadius = 6.0;         // UI pixels around the pivot that move instead
constexpr double kAtOrigin = 1e-12;
constexpr double kSameTime = 1e-9;

// The waves of the Wind and Underwater motions, as the forces presets of
// those names hold them.
struct MotionWaves {
    double amplitude, frequency, delay, falloff, offset;
};
constexpr MotionWaves kWindWaves{38.0, 1.1, 0.55, 60.0, 35.0};
constexpr MotionWaves kUnderwaterWaves{34.0, 0.28, 1.6, 30.0, 60.0};

// Shake: 2π times 6.1, 7.3, 11.9, 8.7 and 13.1 cycles per second.
constexpr double kShakeTurn = 38.32743037379547;
constexpr double kShakeX1 = 45.867252742410976;
constexpr double kShakeX2 = 74.76990515543707;
constexpr double kShakeY1 = 54.6637121724624;
constexpr double kShakeY2 = 82.30972752405258;

double Smoothstep(double x)
{
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}

bool FollowsDrag(int32_t motion)
{
    return motion == kMotionDrag || motion == kMotionWind || motion == kMotionUnderwater;
}

Vec2 Rotate(Vec2 p, double angle)
{
    const double c = Cos(angle), s = Sin(angle);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

} // namespace

// ---- Physics values and transform of a motion ---------------------------------------------

Dynamics Editor::TestMotionForces() const
{
    Dynamics d = dynamics;
    if (testMotion == kMotionWind || testMotion == kMotionUnderwater) {
        const MotionWaves& w = testMotion == kMotionWind ? kWindWaves : kUnderwaterWaves;
        d.windX = 0.0;
        d.windY = 0.0;
        d.turbulence = 0.0;
        d.waveAmplitude = w.amplitude;
        d.waveFrequency = w.frequency;
        d.waveDelay = w.delay;
        d.waveFalloff = w.falloff;
        d.waveOffset = w.offset;
    }
    return d;
}

Affine3 Editor::TestMotionDrive(double t) const
{
    Affine3 a;
    if (testMotion != kMotionSlide && testMotion != kMotionShake) {
        const LayerPlace p = DraggedTransformAt(t);
        const double c = Cos(p.angle), s = Sin(p.angle);
        a.m00 = c;
        a.m01 = -s;
        a.m10 = s;
        a.m11 = c;
        a.tx = p.x;
        a.ty = p.y;
        return a;
    }

    // Slide and Shake scale with the working mesh.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    if (!MeshBox(x0, y0, x1, y1))
        return a;
    const double L = std::max(x1 - x0, y1 - y0);
    if (!(L > 0.0) || !std::isfinite(L))
        return a;
    const double u = std::isfinite(t) ? std::max(t, 0.0) : 0.0;
    const double g = std::fmod(u, kPeriod);

    if (testMotion == kMotionSlide) {
        a.tx = (Smoothstep((g - 0.15) / 0.42) - Smoothstep((g - 1.45) / 0.42)) * 0.16 * L;
        return a;
    }
    const double v = Smoothstep((g - 0.2) / 0.08) * (1.0 - Smoothstep((g - 0.85) / 0.2));
    const double angle = 0.06 * v * Sin(kShakeTurn * u + 0.4);
    const double c = Cos(angle), s = Sin(angle);
    const Vec2 centre{(x0 + x1) * 0.5, (y0 + y1) * 0.5};
    const Vec2 turned = Rotate(centre, angle);
    const double k = 0.045 * L * v;
    a.m00 = c;
    a.m01 = -s;
    a.m10 = s;
    a.m11 = c;
    a.tx = centre.x - turned.x + k * (0.65 * Sin(kShakeX1 * u) + 0.35 * Sin(kShakeX2 * u + 1.3));
    a.ty = centre.y - turned.y + k * (0.5 * Sin(kShakeY1 * u + 0.6) + 0.3 * Sin(kShakeY2 * u + 2.1));
    return a;
}

// ---- Recording and replaying the drag -------------------------------------------------------

void Editor::RecordLayerDrag()
{
    if (!dragHistory.empty() && dragHistory.back().time >= previewClock - kSameTime)
        dragHistory.back().place = layerDrag;
    else
        dragHistory.push_back({previewClock, layerDrag});
    // Two records always stay, so the last two seconds can be interpolated.
    while (dragHistory.size() >= 3 && dragHistory[1].time < previewClock - kHistorySeconds)
        dragHistory.pop_front();
}

LayerPlace Editor::DraggedTransformAt(double t) const
{
    if (dragHistory.empty())
        return layerDrag;
    if (t <= dragHistory.front().time)
        return dragHistory.front().place;
    if (t >= dragHistory.back().time)
        return dragHistory.back().place;
    size_t lo = 0, hi = dragHistory.size() - 1;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (dragHistory[mid].time <= t)
            lo = mid;
        else
            hi = mid;
    }
    const DragRecord& a = dragHistory[lo];
    const DragRecord& b = dragHistory[hi];
    const double f = (t - a.time) / std::max(b.time - a.time, 1e-12);
    return {a.place.angle + (b.place.angle - a.place.angle) * f, a.place.x + (b.place.x - a.place.x) * f,
            a.place.y + (b.place.y - a.place.y) * f};
}

// ---- Dragging and turning the layer -------------------------------------------------------------

std::optional<Vec2> Editor::LayerDragPivot() const
{
    for (const EditorChain& chain : chains)
        if (chain.pins.size() >= 2)
            return chain.pins.front();
    for (const EditorChain& chain : chains)
        if (!chain.pins.empty())
            return chain.pins.front();
    return std::nullopt;
}

void Editor::DragLayer(double x, double y, bool turn)
{
    if (testMotion == kMotionSlide || testMotion == kMotionShake)
        SetLive(true, kMotionDrag);
    if (!live)
        return;
    atRest = false;
    stillSeconds = 0.0;
    restBoxes.clear();
    dragKind = kDragLayer;
    dragButton = kButtonLeft;
    grabPoint = {x, y};
    grabState = layerDrag;
    turning = false;
    easingBack = false;
    if (turn) {
        if (const std::optional<Vec2> pivot = LayerDragPivot()) {
            turnPivot = Rotate(*pivot, layerDrag.angle) + Vec2{layerDrag.x, layerDrag.y};
            const Vec2 P{turnPivot.x * zoom + panX, turnPivot.y * zoom + panY};
            if (Hypot(x - P.x, y - P.y) > kTurnRadius * uiScale) {
                turning = true;
                turnStartAngle = turnLastAngle = Atan2(y - P.y, x - P.x);
            }
        }
    }
    RecordLayerDrag();
    redrawWanted = true;
}

void Editor::TurnLayer(double x, double y)
{
    LayerPlace next;
    if (turning) {
        const Vec2 P{turnPivot.x * zoom + panX, turnPivot.y * zoom + panY};
        // The pointer angle is unwrapped: brought within π of the last one
        // in one step, so a turn through several full turns keeps adding up.
        double d = Atan2(y - P.y, x - P.x) - turnLastAngle;
        if (d > std::numbers::pi)
            d -= kTwoPi * std::ceil((d - std::numbers::pi) / kTwoPi);
        else if (d < -std::numbers::pi)
            d += kTwoPi * std::ceil((-std::numbers::pi - d) / kTwoPi);
        if (std::isfinite(d))
            turnLastAngle += d;
        const double theta = turnLastAngle - turnStartAngle;
        const Vec2 offset = turnPivot + Rotate(Vec2{grabState.x, grabState.y} - turnPivot, theta);
        next = {grabState.angle + theta, offset.x, offset.y};
    } else {
        next = {grabState.angle, (x - grabPoint.x) / zoom + grabState.x, (y - grabPoint.y) / zoom + grabState.y};
    }
    layerDrag = next;
    RecordLayerDrag();
    previewDue = true;
    redrawWanted = true;
}

// ---- Putting the layer back --------------------------------------------------------------------------

void Editor::PutLayerBack()
{
    if (!live || !FollowsDrag(testMotion))
        return;
    if (dragKind == kDragLayer)
        dragKind = kDragNone;
    if (std::abs(layerDrag.angle) <= kAtOrigin && std::abs(layerDrag.x) <= kAtOrigin &&
        std::abs(layerDrag.y) <= kAtOrigin)
        return;
    atRest = false;
    stillSeconds = 0.0;
    restBoxes.clear();
    easingBack = true;
    easeStart = previewClock;
    releasedState = layerDrag;
    redrawWanted = true;
}

// ---- Choosing the test motion --------------------------------------------------------------------------

void Editor::SetTestMotion(bool on, int32_t motion)
{
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    if (on) {
        int32_t m = kMotionDrag;
        if (motion >= kMotionSlide && motion <= kMotionShake) {
            m = motion;
            lastTestMotion = m;
        } else if (motion != kMotionDrag) {
            m = lastTestMotion;
        }
        LeaveMode();
        if (AllPinsOnMesh()) {
            SetLive(true, m);
        } else {
            testMotion = m;
            SetStatus(CountPinsOffMesh() > 0 ? "Move the red pins onto the layer first (Edit Chain)."
                                             : "Create a chain first (Create Chain on the right), then the layer "
                                               "can swing.",
                      3.5);
            UpdateLive();
        }
    } else {
        const int32_t was = testMotion;
        if (testMotion != kMotionDrag && live)
            SetLive(true, kMotionDrag);
        if ((was == kMotionSlide || was == kMotionShake) && live)
            PutLayerBack();
    }
    Layout();
    redrawWanted = true;
}

} // namespace zub

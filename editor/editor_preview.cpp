// The live preview: while no tool is on, the editor's own rig swings under
// the test motion. The rig is prepared through the shared runtime cache,
// its chains are simulated at 240 steps per second of preview time, shown
// one step behind the clock (interpolated between the last two steps), bent
// by the waves, and the mesh is deformed from them and moved by the test
// motion. The clock is only what Tick and OnTimer are handed: the editor
// reads no clock, so a scripted session replays bit for bit.
#include "editor/editor.h"

#include "base/maths.h"
#include "common/physics_settings.h"
#include "common/presets.h"
#include "deform/rig_runtime_cache.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

constexpr double kStepsPerSecond = 240.0;
constexpr double kStep = 1.0 / kStepsPerSecond;
constexpr double kSlack = 1e-9;
constexpr double kResetAhead = 2.0;       // seconds the clock may run ahead of the simulation
constexpr double kLongestTick = 0.25;
constexpr double kRestSeconds = 0.6;
constexpr double kEaseSeconds = 0.45;     // a released layer drag eases back to rest
constexpr double kRestBoxMin = 0.4;       // layer pixels
constexpr double kRestBoxWindow = 0.5;    // window pixels
constexpr double kWaveEpsilon = 1e-9;
constexpr double kPinHit = 10.0;          // UI pixels
constexpr double kBoneExtra = 3.0;        // UI pixels, squared into the bone score
constexpr double kFailureSeconds = 4.0;
constexpr double kPresetSeconds = 4.0;

bool FollowsDrag(int32_t motion)
{
    return motion == kMotionDrag || motion == kMotionWind || motion == kMotionUnderwater;
}

// Everything but the waves reaches the simulation.
bool SameSimulatedValues(const Dynamics& a, const Dynamics& b)
{
    for (int32_t i = 0; i < kChainSettingCount; ++i)
        if (!(a.*kPhysicsSettings[i].member == b.*kPhysicsSettings[i].member))
            return false;
    return a.randomSeed == b.randomSeed && a.quality == b.quality;
}

double SimulationTime(const ChainSet& set)
{
    return set.startTime + double(set.frameCount) / kStepsPerSecond;
}

const std::vector<ChainJoint>* JointsOf(const RigRuntime& runtime)
{
    return runtime.rig.joints.empty() ? nullptr : &runtime.rig.joints;
}

// Squared distance from p to the segment a-b, the projection held to it.
double SegmentDistance2(Vec2 p, Vec2 a, Vec2 b)
{
    const Vec2 ab = b - a;
    const double len2 = Dot(ab, ab);
    double t = len2 > 0.0 ? Dot(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Vec2 d = p - (a + ab * t);
    return Dot(d, d);
}

void RestartRestBoxes(const std::vector<std::vector<Vec2>>& shown, std::vector<std::vector<RestBox>>& boxes)
{
    boxes.assign(shown.size(), {});
    for (size_t c = 0; c < shown.size(); ++c)
        for (const Vec2& p : shown[c])
            boxes[c].push_back({p.x, p.y, p.x, p.y});
}

} // namespace

// ---- When the preview runs ---------------------------------------------------

void Editor::UpdateLive()
{
    const bool may = chainMode == kChainToolNone && !editMesh && !paintWeights && AllPinsOnMesh() &&
                     closeResult == kStillOpen && !discardOpen;
    if (may && !live) {
        testMotion = kMotionDrag;
        SetLive(true, kMotionDrag);
    } else if (!may && live) {
        SetLive(false, -1);
    }
}

void Editor::SetLive(bool on, int32_t motion)
{
    if (on && editMesh) {
        SetEditMesh(false);
        Layout();
    }
    const int32_t oldMotion = testMotion;
    const bool wasLive = live;
    if (motion >= kMotionDrag && motion <= kMotionShake)
        testMotion = motion;
    live = on && AllPinsOnMesh();
    atRest = false;
    stillSeconds = 0.0;
    restBoxes.clear();
    if (dragKind == kDragLayer)
        dragKind = kDragNone;
    redrawWanted = true;

    if (!live) {
        livePoseValid = false;
        liveChains.started = false;
        Layout();
        return;
    }
    if (wasLive && (oldMotion == testMotion || (FollowsDrag(oldMotion) && FollowsDrag(testMotion)))) {
        // The simulation and the dragged layer go on.
    } else if (wasLive && FollowsDrag(testMotion) && liveChains.started) {
        // From Slide or Shake: the drag takes over where the generated motion left the layer.
        easingBack = false;
        dragHistory.clear();
        layerDrag = {Atan2(layerTransform.m10, layerTransform.m00), layerTransform.tx, layerTransform.ty};
        RecordLayerDrag();
    } else {
        easingBack = false;
        previewClock = 0.0;
        layerDrag = {};
        dragHistory.clear();
        RecordLayerDrag();
        resetWanted = true;
    }
    livePoseValid = false;
    RunPreview();
    Layout();
}

// ---- The preview run ------------------------------------------------------------

void Editor::RunPreview()
{
    if (!liveRuntime) {
        liveRuntime = AcquireRigRuntime(BuildRig());
        resetWanted = true;
    }
    if (!liveRuntime->ready) {
        SetStatus("The preview could not run: " + liveRuntime->error, kFailureSeconds);
        live = false;
        livePoseValid = false;
        liveChains.started = false;
        Layout();
        return;
    }
    const RigRuntime& runtime = *liveRuntime;
    const std::vector<ChainJoint>* joints = JointsOf(runtime);
    previewDue = false;

    const Dynamics values = TestMotionForces();
    double t = SimulationTime(liveChains);
    if (resetWanted || !liveChains.started || previewClock - t > kResetAhead || previewClock < t - kStep) {
        // The chains settle under the layer held still, so the simulation's
        // time ends on the clock.
        layerTransform = TestMotionDrive(previewClock);
        const int64_t preRoll = int64_t(std::ceil(values.SettleSeconds() * kStepsPerSecond));
        liveChains.Reset(values, kStepsPerSecond, 2, runtime.restChains, layerTransform, nullptr,
                         previewClock - double(preRoll) / kStepsPerSecond, joints);
        for (int64_t i = 0; i < preRoll; ++i)
            liveChains.Step(layerTransform, nullptr);
        simDynamics = values;
        resetWanted = false;
        liveChains.WritePoses(currentPoses);
        previousPoses = currentPoses;
        t = SimulationTime(liveChains);
    } else if (!SameSimulatedValues(values, simDynamics)) {
        liveChains.SetDynamics(values);
        simDynamics = values;
    }

    // At most one step per 1/240 s of clock; the gap is bounded by the reset above.
    while (t + kStep <= previewClock + kSlack) {
        layerTransform = TestMotionDrive(t + kStep);
        std::swap(previousPoses, currentPoses);
        liveChains.Step(layerTransform, nullptr);
        liveChains.WritePoses(currentPoses);
        t = SimulationTime(liveChains);
    }

    // Shown one step behind the clock, between the last two steps.
    const double w = std::clamp(((previewClock - kStep) - (t - kStep)) / kStep, 0.0, 1.0);
    std::vector<std::vector<Vec2>> shown = currentPoses;
    for (size_t c = 0; c < shown.size() && c < previousPoses.size(); ++c) {
        const std::vector<Vec2>& prev = previousPoses[c];
        for (size_t i = 0; i < shown[c].size() && i < prev.size(); ++i)
            shown[c][i] = prev[i] + (shown[c][i] - prev[i]) * w;
    }
    ApplyWaves(values, previewClock - kStep, runtime.restChains, shown, joints);

    // Rest detection: every shown point keeps within a box of half a window pixel.
    const bool eligible = testMotion == kMotionDrag &&
                          (!(values.waveAmplitude > kWaveEpsilon) || !std::isfinite(values.waveAmplitude)) &&
                          dragKind != kDragLayer && !easingBack;
    bool sameShape = restBoxes.size() == shown.size();
    for (size_t c = 0; sameShape && c < shown.size(); ++c)
        sameShape = restBoxes[c].size() == shown[c].size();
    if (!eligible || !sameShape) {
        RestartRestBoxes(shown, restBoxes);
        stillSeconds = 0.0;
    } else {
        const double side = std::max(kRestBoxMin, kRestBoxWindow / std::max(1e-6, zoom));
        bool moved = false;
        for (size_t c = 0; c < shown.size() && !moved; ++c)
            for (size_t i = 0; i < shown[c].size() && !moved; ++i) {
                RestBox& b = restBoxes[c][i];
                const Vec2 p = shown[c][i];
                b.minX = std::min(b.minX, p.x);
                b.minY = std::min(b.minY, p.y);
                b.maxX = std::max(b.maxX, p.x);
                b.maxY = std::max(b.maxY, p.y);
                moved = b.maxX - b.minX > side || b.maxY - b.minY > side;
            }
        if (moved) {
            RestartRestBoxes(shown, restBoxes);
            stillSeconds = 0.0;
        } else {
            stillSeconds += std::max(previewClock - lastRunClock, 0.0);
            if (stillSeconds > kRestSeconds)
                atRest = true;
        }
    }
    lastRunClock = previewClock;

    const bool anyChain = std::any_of(runtime.rig.chains.begin(), runtime.rig.chains.end(),
                                      [](const RigChain& c) { return c.pinCount >= 2; });
    livePoseValid = runtime.Deform(anyChain ? &shown : nullptr, {}, 1.0, livePose);

    // The most displaced triangles are drawn last.
    const size_t pointCount = points.size() / 2;
    const size_t posed = livePose.vertices.size() / 2;
    const size_t triangleCount = triangles.size() / 3;
    std::vector<std::pair<float, size_t>> keys(triangleCount);
    for (size_t k = 0; k < triangleCount; ++k) {
        double dx = 0.0, dy = 0.0;
        for (size_t j = 0; j < 3; ++j) {
            const int32_t v = triangles[3 * k + j];
            if (v < 0 || size_t(v) >= posed || size_t(v) >= pointCount)
                continue;
            dx += livePose.vertices[2 * size_t(v)] - double(points[2 * size_t(v)]);
            dy += livePose.vertices[2 * size_t(v) + 1] - double(points[2 * size_t(v) + 1]);
        }
        keys[k] = {float(dx * dx + dy * dy), k};
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) { return a.first < b.first; });
    liveDrawOrder.resize(3 * triangleCount);
    for (size_t k = 0; k < triangleCount; ++k)
        for (size_t j = 0; j < 3; ++j)
            liveDrawOrder[3 * k + j] = triangles[3 * keys[k].second + j];

    // Where the test motion shows the layer now.
    const Affine3 T = TestMotionDrive(previewClock);
    for (size_t v = 0; v + 1 < livePose.vertices.size(); v += 2) {
        const double x = livePose.vertices[v], y = livePose.vertices[v + 1];
        livePose.vertices[v] = T.m00 * x + T.m01 * y + T.tx;
        livePose.vertices[v + 1] = T.m10 * x + T.m11 * y + T.ty;
    }
    for (Vec2& p : livePose.pins)
        p = {T.m00 * p.x + T.m01 * p.y + T.tx, T.m10 * p.x + T.m11 * p.y + T.ty};
    redrawWanted = true;
}

const MeshPose* Editor::LivePose()
{
    if (live && previewDue)
        RunPreview();
    return live && livePoseValid ? &livePose : nullptr;
}

// ---- Clock and ticks ---------------------------------------------------------------

void Editor::Tick(double dt)
{
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0, kLongestTick) : 0.0;
    if (statusSeconds > 0.0) {
        statusSeconds -= dt;
        if (statusSeconds <= 0.0) {
            statusText.clear();
            statusSeconds = 0.0;
            redrawWanted = true;
        }
    }
    if (!live)
        return;
    previewClock += dt;
    if (FollowsDrag(testMotion)) {
        if (easingBack) {
            const double e = std::clamp((previewClock - easeStart) / kEaseSeconds, 0.0, 1.0);
            const double s = e * e * (3.0 - 2.0 * e);
            if (s >= 1.0) {
                easingBack = false;
                layerDrag = {};
            } else {
                layerDrag = {releasedState.angle * (1.0 - s), releasedState.x * (1.0 - s),
                             releasedState.y * (1.0 - s)};
            }
        }
        RecordLayerDrag();
    }
    previewDue = true;
    redrawWanted = true;
}

void Editor::OnTimer(double dt)
{
    Tick(dt);
    if (live)
        RunPreview();
}

// ---- The selecting click -------------------------------------------------------------

void Editor::PickLiveChain(double x, double y)
{
    if (!viewRect.Contains(x, y))
        return;
    const bool posed = live && livePoseValid && liveRuntime;
    const Vec2 click{x, y};
    const double extra = (kBoneExtra * uiScale) * (kBoneExtra * uiScale);
    double best = (kPinHit * uiScale) * (kPinHit * uiScale);
    int32_t found = -1;
    size_t firstPin = 0;  // pins of the earlier chains, hidden ones included
    for (size_t c = 0; c < chains.size(); firstPin += chains[c].pins.size(), ++c) {
        if (!IsChainVisible(int32_t(c)))
            continue;
        const std::vector<Vec2>& pins = chains[c].pins;
        auto place = [&](size_t j) {
            const size_t k = firstPin + j;
            const Vec2 p = posed && k < livePose.pins.size() ? livePose.pins[k] : pins[j];
            return Vec2{p.x * zoom + panX, p.y * zoom + panY};
        };
        for (size_t j = 0; j < pins.size(); ++j) {
            const Vec2 a = place(j);
            double score = Dot(click - a, click - a);
            if (j + 1 < pins.size())
                score = std::min(score, SegmentDistance2(click, a, place(j + 1)) + extra);
            if (score < best) {
                best = score;
                found = int32_t(c);
            }
        }
    }
    if (found >= 0) {
        SelectChain(found);
        return;
    }

    // A click on the moved layer finds what lies there at rest.
    Vec2 q{(x - panX) / zoom, (y - panY) / zoom};
    if (posed) {
        double u = 0.0, v = 0.0;
        if (TestMotionDrive(previewClock).PlaneCoords(q.x, q.y, 0.0, u, v))
            q = {u, v};
    }
    selectedChain = -1;
    SelectMeshAt(q);
}

// ---- Physics presets --------------------------------------------------------------------

Dynamics Editor::PresetDynamics(int32_t preset) const
{
    if (preset == 0)
        return customDynamics;
    Dynamics d = input.dynamics;
    if (preset >= 1 && preset < kDynamicsPresetCount && preset != input.presetIndex) {
        for (int32_t i = 0; i < kPhysicsValueCount; ++i)
            d.*kPhysicsSettings[i].member = kDynamicsPresets[preset].values[i];
        d.gravityX = 0.0;
    }
    return d;
}

void Editor::ApplyPreset(int32_t preset)
{
    const int32_t p = std::clamp(preset, 0, kDynamicsPresetCount - 1);
    if (p == 0 && !hasCustomDynamics)
        return;
    const Dynamics target = PresetDynamics(p);
    if (p == presetIndex && DynamicsEqual(dynamics, target))
        return;
    CommitTypedValue();
    PushUndo();
    presetIndex = p;
    dynamics = target;
    atRest = false;
    stillSeconds = 0.0;
    restBoxes.clear();
    if (live) {
        livePoseValid = false;
        RunPreview();
    }
    const DynamicsPreset& row = kDynamicsPresets[p];
    SetStatus(p == 0 ? std::string("Custom: your own values. OK applies them to Effect Controls.")
                     : std::string(row.name) + ": " + row.description +
                           ". The sliders show its values; moving one makes them Custom.",
              kPresetSeconds);
    Layout();
    redrawWanted = true;
}

} // namespace zub

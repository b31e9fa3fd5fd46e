// Posing a prepared rig for one frame: root poses, simulated chains and
// waves become pin places; the pins, root vertices, chain samples and
// painted-weight vertices become handle targets; two safeguards keep
// handles that lie close over the mesh from being pulled apart and mesh
// edges from stretching far beyond their rest length; the mesh system
// solves for the vertices; painted weights blend each vertex between the
// pose of the root poses alone and the full pose.

#include "deform/rig_runtime.h"

#include "base/maths.h"
#include "common/numeric.h"
#include "sim/chain_set.h"
#include "sim/time_windows.h"
#include "sim/vec3.h"
#include "sim/window_sim.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Upper bounds on sweeps for the phase-one distance relaxation, the phase-two close-pair pull and
// the vertex edge limit; each loop also stops early once its largest move in a sweep falls below
// its settled threshold.
constexpr int kDistanceSweeps = 60;
constexpr int kClosePairSweeps = 8;
constexpr int kEdgeSweeps = 100;
// The most distinct pins one distance limit can move; further pins of its two handles are left out
// of that limit's correction.
constexpr int kMaxCoupledPins = 8;
constexpr double kSettledMove = 0.001;   // pixels: the distance relaxation has settled
constexpr double kSettledPull = 0.01;    // pixels: close pairs and edges have settled
constexpr double kSlack = 0.25;          // pixels allowed beyond every limit
// Added to the denominator and subtracted as a fraction of the multiplier, so a multiplier shrinks
// once its limit is met. Example: lambda 2, gap exactly at the limit, S 1: next = 2 + (0 - 0.5) /
// 1.25 = 1.6.
constexpr double kMultiplierDamping = 0.25;

// A rotation by angle radians about the origin, with s and c as the sine and cosine.
Vec2 Rotate(Vec2 v, double angle)
{
    double s, c;
    SinCos(angle, s, c);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// The root pose of chain c applied to p; p itself without a valid pose.
Vec2 ApplyRootPose(const std::vector<RootPose>& poses, int32_t chain, Vec2 p)
{
    // A negative or out-of-range chain index, or an invalid pose, leaves p unmoved.
    if (chain < 0 || size_t(chain) >= poses.size() || !poses[size_t(chain)].valid)
        return p;
    const RootPose& r = poses[size_t(chain)];
    // Rotates about the pivot, then puts the pivot at (x, y). Example: pivot (10,5), x 60, y 40,
    // angle 0: p (10,35) goes to (60,70).
    return Vec2{r.x, r.y} + Rotate(p - r.pivot, r.angle);
}

// An empty vector counts as finite.
bool AllFinite(const std::vector<double>& v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

double Norm(Vec2 v)
{
    return std::sqrt(Dot(v, v));
}

// How far apart two handles with rest distance D over the mesh may be:
// more where their chains are stretched (d the larger stretch ratio), and
// always a little more than at rest.
double Allowed(double median, double d, double D)
{
    // Example: median 10, D 6. At rest (d 1): 0 + 2*6 + 0.25 = 12.25. At d 1.5 the factor stays 2:
    // 5 + 12 + 0.25 = 17.25. At d 3: 20 + 18 + 0.25 = 38.25.
    return median * (d - 1.0) + std::max(d, 2.0) * D + kSlack;
}

} // namespace

// Vertices are flat x,y pairs copied from the rig; pins take their rest places, one per rig pin.
void RigRuntime::RestPose(MeshPose& out) const
{
    out.vertices.assign(rig.vertices.begin(), rig.vertices.end());
    out.pins.resize(rig.pins.size());
    for (size_t i = 0; i < rig.pins.size(); ++i)
        out.pins[i] = {double(rig.pins[i].x), double(rig.pins[i].y)};
}

// Returns false and leaves out untouched when not ready. A drive is used only if its x, y and
// angle tracks each hold one sample per window frame; chains without one keep an invalid root
// pose, so no root motion.
bool RigRuntime::PoseFrame(const Dynamics& dynamics, const MotionWindow& window, double amount, MeshPose& out,
                           const std::vector<const RootDrive*>* drives) const
{
    if (!ready)
        return false;
    const size_t F = window.frames.size();
    const size_t chains = rig.chains.size();
    std::vector<RootPose> rootPoses(chains);
    std::vector<const RootDrive*> simDrives(chains, nullptr);

    // Where the current time lies among the window's frames.
    const int32_t L = window.loopFrames;
    const bool loop = L >= 1;
    double f = 0.0;
    size_t i0 = 0, i1 = 0;
    // Without frames or a loop, i0, i1 and f stay 0 and only the sliding-window branch below is
    // used. Example, F 4, position 3.5: i0 3, i1 wraps to 0, f 0.5, halfway between the last and
    // first samples.
    if (F > 0 && loop) {
        const double q = window.CurrentPosition();
        i0 = std::min(F - 1, size_t(std::floor(q)));
        i1 = (i0 + 1) % F;
        f = q - double(i0);
    }

    bool anyDrive = false;
    if (drives) {
        for (size_t c = 0; c < chains && c < drives->size(); ++c) {
            const RootDrive* d = (*drives)[c];
            if (!d || F == 0 || d->x.size() != F || d->y.size() != F || d->angle.size() != F)
                continue;
            auto sample = [&](size_t k) { return RootPose{true, d->pivot, d->x[k], d->y[k], d->angle[k]}; };
            // The f threshold takes the i0 sample as-is for positions that are a whole frame up to
            // rounding, such as 1 + 1e-10.
            if (loop)
                rootPoses[c] = f > 1e-9 ? LerpRootPose(sample(i0), sample(i1), f) : sample(i0);
            else if (F > 1 && window.subFrame < 1.0)
                rootPoses[c] = LerpRootPose(sample(F - 2), sample(F - 1), std::max(window.subFrame, 0.0));
            else
                rootPoses[c] = sample(F - 1);
            simDrives[c] = d;
            anyDrive = true;
        }
    }

    // Only chains of two or more pins are simulated; a rig of single-pin anchors can still be
    // moved by drives.
    bool chainToSimulate = false;
    for (const RigChain& c : rig.chains)
        chainToSimulate = chainToSimulate || c.pinCount >= 2;
    const bool simulate = amount > 0.0 && F > 0 && chainToSimulate;
    if (!simulate && !anyDrive) {
        RestPose(out);
        return true;
    }

    // Joints are passed as null when the rig has none.
    const std::vector<ChainJoint>* joints = rig.joints.empty() ? nullptr : &rig.joints;
    std::vector<std::vector<Vec2>> points;
    if (simulate) {
        SimulateMotion(dynamics, window, restChains, points, anyDrive ? &simDrives : nullptr, joints);
        // Waves repeat with a loop: a whole number of cycles per period.
        const double fps = window.fps > 0.0 && std::isfinite(window.fps) ? window.fps : 30.0;
        Dynamics waves = dynamics;
        if (loop)
            waves.waveFrequency = SnapToLoop(waves.waveFrequency, double(L) / fps);
        ApplyWaves(waves, window.CurrentTime(), restChains, points, joints);
    }
    // Without simulation Deform receives only the root poses.
    return Deform(simulate ? &points : nullptr, rootPoses, amount, out);
}

bool RigRuntime::Deform(const std::vector<std::vector<Vec2>>* chainPoints, const std::vector<RootPose>& rootPoses,
                        double amount, MeshPose& out) const
{
    if (!ready)
        return false;
    // out starts at rest, so every early return below leaves the rest pose.
    RestPose(out);
    amount = Clamp(amount, 0.0, 1.0);
    const size_t chains = rig.chains.size();
    bool anyRoot = false;
    for (size_t c = 0; c < std::min(rootPoses.size(), chains); ++c)
        anyRoot = anyRoot || rootPoses[c].valid;
    // A chain-point list whose length differs from the chain count is ignored, as is any list when
    // amount is 0.
    const bool follow = chainPoints && chainPoints->size() == chains && amount > 0.0;
    if (!follow && !anyRoot)
        return true;

    // Pins: moved with their chain's root, then toward the simulated points.
    auto placePins = [&](bool withChains, std::vector<Vec2>& pins) {
        pins.resize(rig.pins.size());
        for (size_t c = 0; c < chains; ++c) {
            const RigChain& chain = rig.chains[c];
            for (int32_t k = 0; k < chain.pinCount; ++k) {
                const size_t pin = size_t(chain.firstPin + k);
                // A chain whose pins run past the rig's pin list stops at the last existing pin.
                if (pin >= rig.pins.size())
                    break;
                const Vec2 rest{double(rig.pins[pin].x), double(rig.pins[pin].y)};
                const Vec2 h = ApplyRootPose(rootPoses, int32_t(c), rest);
                Vec2 p = h;
                if (withChains && chain.pinCount >= 2 && k > 0 && size_t(k) < (*chainPoints)[c].size()) {
                    const Vec2 sim = (*chainPoints)[c][size_t(k)];
                    if (IsFinite(sim))
                        p = h + (sim - h) * amount;
                }
                pins[pin] = IsFinite(p) ? p : rest;
            }
        }
    };
    placePins(follow, out.pins);

    const size_t vertexCount = rig.vertices.size() / 2;
    // Painted weights apply only while chains are followed and there is exactly one weight per
    // vertex.
    const bool painted = follow && weights.size() == vertexCount;
    std::vector<Vec2> targets, solved(vertexCount);
    std::vector<double> rootOnly;
    // Writes the solve for the current targets into vertices as flat x,y pairs; targets must
    // already hold what RelaxDistances gathered for the same pins.
    auto solve = [&](std::vector<double>& vertices) {
        meshSystem.Solve(targets.data(), solved.data());
        vertices.resize(2 * vertexCount);
        for (size_t v = 0; v < vertexCount; ++v) {
            vertices[2 * v] = solved[v].x;
            vertices[2 * v + 1] = solved[v].y;
        }
    };

    // The mesh under the root poses alone, which painted weights blend toward.
    if (painted && anyRoot) {
        std::vector<Vec2> rootPins;
        placePins(false, rootPins);
        RelaxDistances(rootPins, rootPoses, targets, nullptr);
        solve(rootOnly);
        if (AllFinite(rootOnly))
            LimitVertexPairs(rootOnly, 1.0);
        // The edge limit squares edge vectors, which overflows for a mesh
        // spread over an astronomical distance even when the solve did not.
        if (!AllFinite(rootOnly))
            rootOnly.clear();
    }

    // With a root-only mesh available, the weight-blend handles target it directly.
    RelaxDistances(out.pins, rootPoses, targets, rootOnly.empty() ? nullptr : &rootOnly);
    solve(out.vertices);
    if (!AllFinite(out.vertices)) {
        RestPose(out);
        return false;
    }
    // The largest stretch over all chains, never below 1, widens the edge limit for the whole
    // mesh.
    std::vector<double> ratios;
    MaxStretchRatio(out.pins, ratios);
    double r = 1.0;
    for (double x : ratios)
        r = std::max(r, x);
    LimitVertexPairs(out.vertices, r);

    // A weight of 1 or more, or NaN, keeps the full pose. Example: base x 10, full x 20, weight
    // 0.5 gives 15; weight 0 gives the base. The blend can stretch edges between vertices of
    // different weights, so the edge limit runs again.
    if (painted) {
        for (size_t v = 0; v < vertexCount; ++v) {
            const double w = weights[v];
            if (!(w < 1.0))
                continue;
            const double bx = rootOnly.empty() ? double(rig.vertices[2 * v]) : rootOnly[2 * v];
            const double by = rootOnly.empty() ? double(rig.vertices[2 * v + 1]) : rootOnly[2 * v + 1];
            out.vertices[2 * v] = bx + w * (out.vertices[2 * v] - bx);
            out.vertices[2 * v + 1] = by + w * (out.vertices[2 * v + 1] - by);
        }
        LimitVertexPairs(out.vertices, r);
    }
    // Checked again after the edge limits and the blend, which can
    // overflow where the solve's result was still finite.
    if (!AllFinite(out.vertices)) {
        RestPose(out);
        return false;
    }
    return true;
}

// Targets are appended in handle order: pins, root vertices, chain samples, weight-blend vertices.
// RelaxDistances indexes targets by handle and requires their count to equal the handle count.
void RigRuntime::GatherTargets(const std::vector<Vec2>& pins, const std::vector<RootPose>& rootPoses,
                               std::vector<Vec2>& targets, const std::vector<double>* rootOnly) const
{
    targets.clear();
    targets.insert(targets.end(), pins.begin(), pins.end());

    // Each root vertex is moved by its chain's root pose only; an invalid pose leaves it at rest.
    for (size_t i = 0; i < rootVertexChains.size() && 2 * i + 1 < rootVertexRest.size(); ++i)
        targets.push_back(
            ApplyRootPose(rootPoses, rootVertexChains[i], {rootVertexRest[2 * i], rootVertexRest[2 * i + 1]}));

    if (!samples.empty()) {
        // The chains as their pins stand now, joined pairs continued through
        // their partners.
        std::vector<std::vector<Vec2>> lines(rig.chains.size()), joined;
        for (size_t c = 0; c < rig.chains.size(); ++c) {
            const RigChain& chain = rig.chains[c];
            for (int32_t k = 0; k < chain.pinCount && size_t(chain.firstPin + k) < pins.size(); ++k)
                lines[c].push_back(pins[size_t(chain.firstPin + k)]);
        }
        JoinPairedOutlines(lines, rig.joints.empty() ? nullptr : &rig.joints, joined);
        for (const ChainSample& s : samples) {
            const size_t c = size_t(s.chain);
            // The rest root direction turned by the chain's root angle is the tangent hint at the
            // chain's first point; (0,1) is used for chains without a stored direction.
            Vec2 hint = c < restRootDirections.size() ? restRootDirections[c] : Vec2{0.0, 1.0};
            if (c < rootPoses.size() && rootPoses[c].valid)
                hint = Rotate(hint, rootPoses[c].angle);
            // A sample whose chain has no joined line targets the origin.
            targets.push_back(c < joined.size() ? HermiteOnPolyline(joined[c], hint, s.segment, s.t) : Vec2{});
        }
    }

    const size_t vertexCount = rig.vertices.size() / 2;
    // The root-only mesh is used only when it has exactly one x,y pair per vertex.
    const bool useRootOnly = rootOnly && rootOnly->size() == 2 * vertexCount;
    for (const WeightBlend& b : weightBlends) {
        const size_t v = size_t(b.vertex);
        const Vec2 rest{double(rig.vertices[2 * v]), double(rig.vertices[2 * v + 1])};
        if (useRootOnly) {
            targets.push_back({(*rootOnly)[2 * v], (*rootOnly)[2 * v + 1]});
            continue;
        }
        // The vertex moved by the root poses of the chains nearest to it.
        Vec2 sum{};
        double weightSum = 0.0;
        bool anyValid = false;
        // Empty slots hold -1. A chain with an invalid pose still adds its weight with the vertex
        // at rest. Example: weight 1 on a chain shifted by 10 in x and 3 on an unposed chain gives
        // (10*1 + 0*3) / 4 = 2.5.
        for (int slot = 0; slot < 3; ++slot) {
            const int32_t chain = b.chains[slot];
            if (chain == -1)
                continue;
            anyValid = anyValid || (size_t(chain) < rootPoses.size() && rootPoses[size_t(chain)].valid);
            sum = sum + ApplyRootPose(rootPoses, chain, rest) * double(b.weights[slot]);
            weightSum += double(b.weights[slot]);
        }
        // With no valid pose among the slots, or a zero weight sum, the vertex targets its rest
        // place.
        targets.push_back(anyValid && weightSum > 0.0 ? sum * (1.0 / weightSum) : rest);
    }
}

void RigRuntime::MaxStretchRatio(const std::vector<Vec2>& pins, std::vector<double>& ratios) const
{
    // Every chain starts at 1 and only rises; chains of fewer than two pins or without a rest
    // chain stay at 1. Example: a rest segment of 30 now 45 long gives 1.5.
    ratios.assign(rig.chains.size(), 1.0);
    for (size_t c = 0; c < rig.chains.size(); ++c) {
        const RigChain& chain = rig.chains[c];
        if (chain.pinCount < 2 || c >= restChains.size())
            continue;
        for (int32_t k = 1; k < chain.pinCount; ++k) {
            const size_t pin = size_t(chain.firstPin + k);
            if (pin >= pins.size() || size_t(k) >= restChains[c].size())
                break;
            const double rest = Norm(restChains[c][size_t(k)] - restChains[c][size_t(k) - 1]);
            const double now = Norm(pins[pin] - pins[pin - 1]);
            if (rest > 1e-9 && std::isfinite(now))
                ratios[c] = std::max(ratios[c], now / rest);
        }
    }
}

void RigRuntime::RelaxDistances(const std::vector<Vec2>& pins, const std::vector<RootPose>& rootPoses,
                                std::vector<Vec2>& targets, const std::vector<double>* rootOnly) const
{
    // Targets are gathered first, so both early returns leave the unrelaxed targets.
    GatherTargets(pins, rootPoses, targets, rootOnly);
    const size_t handles = handleChains.size();
    if (distanceLimits.empty() && closePairs.empty())
        return;
    if (pins.size() != rig.pins.size() || targets.size() != handles || handlePinStart.size() != handles + 1 ||
        pinHandleStart.size() != pins.size() + 1)
        return;

    const double M = medianEdgeLength;
    std::vector<double> ratios;
    MaxStretchRatio(pins, ratios);
    // A handle tied to no chain, or to one beyond the ratios, counts as unstretched.
    auto ratioOf = [&](int32_t handle) {
        const int32_t chain = handleChains[size_t(handle)];
        return chain < 0 || size_t(chain) >= ratios.size() ? 1.0 : ratios[size_t(chain)];
    };
    auto stretchOf = [&](const HandleLimit& l) { return std::max({1.0, ratioOf(l.a), ratioOf(l.b)}); };

    // Phase 1: each distance limit is a constraint |t_b - t_a| <= g on the
    // pins that move its two handles; its multiplier grows while it is
    // violated (damped, so that it also lets go), and the pins move along
    // the pair's direction by coefficient times the change.
    std::vector<Vec2> P;
    std::vector<double> lambda;
    int32_t kept[kMaxCoupledPins];
    double coefficient[kMaxCoupledPins];
    // P, the corrected pins, and the multipliers are created only when some limit first needs
    // work; if no limit does, the sweep loop ends with targets as gathered.
    for (int sweep = 0; sweep < kDistanceSweeps; ++sweep) {
        double moved = 0.0;
        for (size_t i = 0; i < distanceLimits.size(); ++i) {
            const HandleLimit& lim = distanceLimits[i];
            const Vec2 e = targets[size_t(lim.b)] - targets[size_t(lim.a)];
            const double e2 = Dot(e, e);
            if (!std::isfinite(e2))
                continue;
            const double g = Allowed(M, stretchOf(lim), double(lim.distance));
            // A satisfied limit with a positive multiplier still runs, so its multiplier can
            // decay.
            if (!(e2 > g * g) && (lambda.empty() || lambda[i] == 0.0))
                continue;
            if (P.empty()) {
                P = pins;
                lambda.assign(distanceLimits.size(), 0.0);
            }
            int count = 0;
            // Pins of handle b get plus their weight and pins of handle a minus; a pin that moves
            // both handles has its two weights summed. S, the sum of squared coefficients, is how
            // strongly the pins move the gap.
            auto addPins = [&](int32_t handle, double sign) {
                for (int32_t j = handlePinStart[size_t(handle)]; j < handlePinStart[size_t(handle) + 1]; ++j) {
                    const int32_t pin = handlePins[size_t(j)];
                    const double w = sign * double(handlePinWeights[size_t(j)]);
                    int k = 0;
                    while (k < count && kept[k] != pin)
                        ++k;
                    if (k < count) {
                        coefficient[k] += w;
                    } else if (count < kMaxCoupledPins) {
                        kept[count] = pin;
                        coefficient[count] = w;
                        ++count;
                    }
                }
            };
            addPins(lim.b, 1.0);
            addPins(lim.a, -1.0);
            double S = 0.0;
            for (int k = 0; k < count; ++k)
                S += coefficient[k] * coefficient[k];
            const double f = std::sqrt(e2);
            if (!(S > 1e-12) || !(f > 1e-9))
                continue;
            // Example: gap f 20, allowed g 12.25, lambda 0, S 1: next = 7.75 / 1.25 = 6.2, so one
            // sweep closes the gap to 13.8 and later sweeps continue.
            const double next =
                std::max(0.0, lambda[i] + ((f - g) - kMultiplierDamping * lambda[i]) / (S + kMultiplierDamping));
            const double delta = next - lambda[i];
            lambda[i] = next;
            if (delta == 0.0)
                continue;
            // n points from b toward a, so a positive coefficient moves a pin toward a. Every
            // handle that pin drives moves by its own share of the move.
            const Vec2 n = e * (-1.0 / f);
            for (int k = 0; k < count; ++k) {
                const Vec2 m = n * (coefficient[k] * delta);
                const size_t pin = size_t(kept[k]);
                P[pin] = P[pin] + m;
                for (int32_t j = pinHandleStart[pin]; j < pinHandleStart[pin + 1]; ++j)
                    targets[size_t(pinHandles[size_t(j)])] =
                        targets[size_t(pinHandles[size_t(j)])] + m * double(pinHandleWeights[size_t(j)]);
                moved = std::max(moved, Norm(m));
            }
        }
        // Nothing ever violated: the targets stay as gathered.
        if (P.empty())
            break;

        // Neighbouring pins never differ in correction by more than half
        // their segment: first spread the difference from the tip down (the
        // root segment is left to the second loop), then clamp it.
        for (const RigChain& chain : rig.chains) {
            if (chain.pinCount < 3)
                continue;
            for (int32_t k = chain.firstPin + chain.pinCount - 1; k >= chain.firstPin + 2; --k) {
                const size_t a = size_t(k), b = size_t(k - 1);
                if (a >= P.size())
                    continue;
                Vec2 g = (P[a] - pins[a]) - (P[b] - pins[b]);
                const double h = Norm(pins[a] - pins[b]) / 2.0;
                const double gl = Norm(g);
                if (gl > h) {
                    g = g * ((gl - h) / (2.0 * gl));
                    P[a] = P[a] - g;
                    P[b] = P[b] + g;
                }
            }
        }
        // Walking from the root, each pin's correction is clamped to within h of its parent's,
        // moving only the child, so after this loop every segment, the root one included, keeps
        // the rule.
        for (const RigChain& chain : rig.chains)
            for (int32_t k = chain.firstPin + 1; k < chain.firstPin + chain.pinCount; ++k) {
                const size_t a = size_t(k), b = size_t(k - 1);
                if (a >= P.size())
                    break;
                const Vec2 delta = P[b] - pins[b];
                const Vec2 e = P[a] - pins[a] - delta;
                const double h = Norm(pins[a] - pins[b]) / 2.0;
                const double el = Norm(e);
                if (el > h)
                    P[a] = pins[a] + delta + e * (h / std::max(el, 1e-300));
            }
        // Targets are gathered again from the clamped pins, replacing the per-handle increments
        // made above.
        GatherTargets(P, rootPoses, targets, rootOnly);
        if (moved < kSettledMove)
            break;
    }

    // Phase 2: close pairs pull their targets straight back, each taking
    // its share of the correction.
    for (int sweep = 0; sweep < kClosePairSweeps; ++sweep) {
        double worst = 0.0;
        for (const HandleLimit& pair : closePairs) {
            const Vec2 v = targets[size_t(pair.b)] - targets[size_t(pair.a)];
            const double v2 = Dot(v, v);
            if (!std::isfinite(v2))
                continue;
            const double u = Allowed(M, stretchOf(pair), double(pair.distance));
            const double len = std::sqrt(v2);
            // pair.a moves share of the excess toward b and b the rest toward a, so this pair ends
            // exactly at its allowed distance. Example: share 0.5, length 20, allowed 12.25: each
            // moves 3.875. Only targets change here, not pins.
            if (len > u) {
                const double x = len - u;
                const Vec2 dir = v * (1.0 / len);
                targets[size_t(pair.a)] = targets[size_t(pair.a)] + dir * (double(pair.share) * x);
                targets[size_t(pair.b)] = targets[size_t(pair.b)] - dir * ((1.0 - double(pair.share)) * x);
                worst = std::max(worst, x);
            }
        }
        if (worst < kSettledPull)
            break;
    }
}

void RigRuntime::LimitVertexPairs(std::vector<double>& vertices, double maxRatio) const
{
    // Nothing changes unless there is exactly one x,y pair per mobility entry.
    if (vertices.size() != 2 * vertexMobility.size())
        return;
    const double M = medianEdgeLength;
    // At a ratio up to 2 reach is 2. Example: median 10, rest 10, ratio 1: limit 2*10 + 10 = 30;
    // ratio 3 gives reach 3.5 and limit 45.
    const double reach = std::max(1.5 * maxRatio, 3.0) - 1.0;
    const size_t edges = std::min(meshEdges.size() / 2, edgeRestLengths.size());
    for (int sweep = 0; sweep < kEdgeSweeps; ++sweep) {
        double worst = 0.0;
        // Edges are corrected in order, each seeing the positions earlier edges already moved.
        for (size_t e = 0; e < edges; ++e) {
            const size_t a = size_t(meshEdges[2 * e]), b = size_t(meshEdges[2 * e + 1]);
            const double rest = double(edgeRestLengths[e]);
            const double limit = std::max(M, rest) * reach + rest;
            const double dx = vertices[2 * b] - vertices[2 * a], dy = vertices[2 * b + 1] - vertices[2 * a + 1];
            const double len = std::sqrt(dx * dx + dy * dy);
            const double ma = vertexMobility[a], mb = vertexMobility[b];
            // A NaN length also fails the comparison and is skipped, as is an edge with both ends
            // held.
            if (!(len > limit) || ma + mb == 0.0)
                continue;
            // Shared equally between two mobile ends; a held end stays.
            const double x = len - limit;
            const double wx = dx / len, wy = dy / len;
            // Ends are weighted by mobility: a moves toward b and b toward a, and a held end takes
            // none of the correction.
            vertices[2 * a] += x * wx * ma / (ma + mb);
            vertices[2 * a + 1] += x * wy * ma / (ma + mb);
            vertices[2 * b] -= x * wx * mb / (ma + mb);
            vertices[2 * b + 1] -= x * wy * mb / (ma + mb);
            worst = std::max(worst, x);
        }
        if (worst < kSettledPull)
            break;
    }
}

} // namespace zub

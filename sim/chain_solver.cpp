/*
 * Prepares a ChainSolver for stepping. SetParams normalises the parameters. Prepare derives the
 * per-sub-step constants: the time step, each segment's spring and velocity retention, the
 * bend-barrier shape and the stretch-spring terms. Init sizes every buffer to the node count and
 * places the chain at rest through the root frame, and PlaceRest maps layer-pixel rest vectors
 * into composition space. PinFarEnd and SetParams clear `constants.prepared`, so the next Prepare,
 * run by Init or by StepFrame, sees the new split and parameters.
 */
#include "sim/chain_solver.h"

#include "base/maths.h"
#include "common/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub {

namespace {

// Upper bound that SetParams clamps `params.subSteps` to; the lower bound is 1.
constexpr int32_t kMaxSubsteps = 256;
// Bend limits and barrier widths, in radians.
constexpr double kBendOffBelow = std::numbers::pi - 1e-6;
constexpr double kMaxLimit = 3.036872898470133;        // 174 degrees
constexpr double kBarrierEnd = 3.12413936106985;       // 179 degrees
constexpr double kMinBarrierWidth = 0.08726646259971647;  // 5 degrees
constexpr double kMaxBarrierWidth = 0.2617993877991494;   // 15 degrees
// Barrier stiffness per dt^2 and segment weight (the sub-step's 6400 h c_i).
constexpr double kBarrierStiffness = 6400.0;

template <class T>
void Resize(std::vector<T>& v, int32_t n)
{
    // `assign` overwrites every element with a value-initialised T, so resizing also clears
    // whatever the buffer held before.
    v.assign(size_t(n), T{});
}

void ResizeCandidate(ChainCandidate& c, int32_t n)
{
    Resize(c.cos, n);
    Resize(c.sin, n);
    Resize(c.length, n);
    Resize(c.node, n);
    Resize(c.gradient, n);
    Resize(c.absGradient, n);
    Resize(c.absCurvature, n);
    Resize(c.relGradient, n);
    Resize(c.relCurvature, n);
    Resize(c.stretchGradient, n);
    Resize(c.stretchCurvature, n);
    Resize(c.turn, n);
}

} // namespace

void ChainSolver::SetParams(const ChainParams& p)
{
    params = p;
    // Any dims other than 3, including 0, becomes 2.
    params.dims = p.dims == 3 ? 3 : 2;
    // NaN fails the `> 0.0` test, so NaN, zero, negative and infinite fps all fall back to 30.
    if (!(params.fps > 0.0) || !std::isfinite(params.fps))
        params.fps = 30.0;
    params.subSteps = std::clamp(params.subSteps, 1, kMaxSubsteps);
    constants.prepared = false;
    // Before Init, n is 0, so Prepare is left to Init.
    if (n >= 1)
        Prepare();
}

void ChainSolver::Prepare()
{
    ChainConstants& k = constants;
    settled.valid = false;
    // For example, 4 sub-steps at 30 fps give dt = 1/120 s.
    k.dt = 1.0 / (double(params.subSteps) * params.fps);
    Resize(k.spring, n);
    Resize(k.retention, n);
    if (n >= 1)
        k.retention[0] = 1.0;

    // Springs weaken toward the tip: omega = K (1 - tau d) sqrt(g), d the
    // segment's place along its chain (each half of a joined pair measured
    // from its own root). omega^2 is capped so that an explicit sub-step
    // stays stable; the damping uses the uncapped omega.
    const double sqrtG =
        params.inverseMass > 0.0 && std::isfinite(params.inverseMass) ? std::sqrt(params.inverseMass) : 1.0;
    // The chain is split only when the far end is held and the junction lies strictly inside, from
    // node 1 to node n - 2.
    const bool split = farEndHeld && junction > 0 && junction <= n - 2;
    for (int32_t i = 1; i < n; ++i) {
        double d = double(i) / double(n - 1);
        // With n = 7 and junction 3, d is 1/3, 2/3, 1 for nodes 1 to 3. For nodes 4 to 6 it is 1,
        // 2/3, 1/3, counted from node n - 1 as the second root.
        if (split)
            d = i <= junction ? double(i) / double(junction) : double(n - i) / double(n - 1 - junction);
        const double omega = std::max(params.stiffness, 0.0) * std::max(1.0 - params.tipFalloff * d, 0.0) * sqrtG;
        // At dt = 1/120 this caps omega at 60, so `spring` is at most 3600.
        const double capped = std::min(omega, 0.5 / k.dt);
        k.spring[i] = capped * capped;
        // Because the uncapped omega is used here, damping keeps rising with stiffness even after
        // the spring itself has hit its cap.
        k.retention[i] =
            Exp(-(2.0 * std::max(params.dampingRatio, 0.0) * omega + std::max(params.drag, 0.0)) * k.dt);
    }

    // Bend barrier: a log wall of width w beyond the limit L, continued
    // quadratically past m = w sqrt(1 - delta), where its curvature has grown
    // to q times the base stiffness: q delta^2 + delta = 2.
    k.bendLimitOn = params.bendLimit >= 0.0 && params.bendLimit < kBendOffBelow;
    // A negative limit, or one within 1e-6 of pi, switches the barrier off.
    if (k.bendLimitOn) {
        k.limit = std::min(params.bendLimit, kMaxLimit);
        // The width is L/4 clamped to [5, 15] degrees, cut further so that L + w never passes
        // kBarrierEnd. L = 1 rad gives 0.25, clamped to 0.2618; L = 0.2 gives 0.05, raised to
        // 0.0873.
        k.barrierWidth = std::min(kBarrierEnd - k.limit, Clamp(k.limit / 4.0, kMinBarrierWidth, kMaxBarrierWidth));
        k.cosLimit = Cos(k.limit);
        const double q = std::max(1e4 / (kBarrierStiffness * k.dt * k.dt), 2.0);
        // This is the positive root of q delta^2 + delta - 2 = 0. At the floor q = 2 it gives
        // (sqrt(17) - 1) / 4 ≈ 0.78, and larger q gives a smaller delta.
        k.switchFactor = (std::sqrt(8.0 * q + 1.0) - 1.0) / (2.0 * q);
        k.switchPoint = k.barrierWidth * std::sqrt(1.0 - k.switchFactor);
    } else {
        k.limit = 0.0;
        k.cosLimit = 1.0;
        k.barrierWidth = 0.0;
        k.switchPoint = 0.0;
        k.switchFactor = 1.0;
        // With the barrier off, hold flags are cleared so none left from an earlier limit act.
        // Before Init these vectors are empty and the fills do nothing.
        std::fill(state.bendHold.begin(), state.bendHold.end(), uint8_t(0));
        std::fill(state.relHold.begin(), state.relHold.end(), uint8_t(0));
    }

    // Stretch springs: sigma = 0.97 stretch, k = 3600 (1 - sqrt(sigma)) / sqrt(sigma),
    // critically damped (2 sqrt(k)).
    const double stretch = Clamp(params.stretch, 0.0, 1.0);
    k.stretchOn = stretch > 1e-6;
    if (k.stretchOn) {
        const double rootSigma = std::sqrt(0.97 * stretch);
        // Stretch 1 gives sigma 0.97, root ≈ 0.9849 and ks ≈ 55.2. Stretch 0.5 gives ks ≈ 1569, so
        // less stretch means stiffer springs.
        const double ks = 3600.0 * (1.0 - rootSigma) / rootSigma;
        // Stiffness and damping are stored pre-multiplied by dt^2 and dt so the sub-step can use
        // them directly.
        k.stretchStiffness = ks * k.dt * k.dt;
        k.stretchDamping = 2.0 * std::sqrt(ks) * k.dt;
    } else {
        k.stretchStiffness = 0.0;
        k.stretchDamping = 0.0;
    }
    k.prepared = true;
}

// Rest vectors r (layer pixels) go to R0 (S r).x + R1 (S r).y.
void ChainSolver::PlaceRest(Vec3 origin, Vec3 r0, Vec3 r1, double s11, double s12, double s22)
{
    if (n < 1)
        return;
    work.restPlace[0] = origin;
    for (int32_t i = 1; i < n; ++i) {
        const Vec2 r = restSegment[size_t(i)];
        // The symmetric matrix [[s11, s12], [s12, s22]] is applied to r, then the result is laid
        // along r0 and r1.
        const Vec3 seg = r0 * (s11 * r.x + s12 * r.y) + r1 * (s12 * r.x + s22 * r.y);
        work.placedSegment[size_t(i)] = seg;
        // Rest lengths follow the placed segments, so a change of scale or shear changes them.
        state.restLength[size_t(i)] = Length(seg);
        const Vec2 o = restOffset[size_t(i)];
        work.restPlace[size_t(i)] = origin + r0 * (s11 * o.x + s12 * o.y) + r1 * (s12 * o.x + s22 * o.y);
    }
}

void ChainSolver::PinFarEnd(int32_t junctionNode)
{
    farEndHeld = true;
    junction = junctionNode;
    holdWeight = kHoldWeight;
    // Forces the next Prepare to compute the split spring falloff.
    constants.prepared = false;
}

void ChainSolver::Init(const std::vector<Vec2>& points, const RootFrame& frame, const Vec3* farPoint)
{
    // Entry 0 of restSegment and restOffset stays zero, because the loops start at node 1.
    n = int32_t(points.size());
    Resize(restSegment, n);
    Resize(restOffset, n);
    for (int32_t i = 1; i < n; ++i) {
        restSegment[size_t(i)] = points[size_t(i)] - points[size_t(i) - 1];
        restOffset[size_t(i)] = points[size_t(i)] - points[0];
    }

    ChainState& s = state;
    Resize(s.position, n);
    Resize(s.previous, n);
    Resize(s.restLength, n);
    Resize(s.bendHoldAngle, n);
    Resize(s.relHoldAngle, n);
    Resize(s.bendHold, n);
    Resize(s.relHold, n);

    ChainWork& w = work;
    Resize(w.placedSegment, n);
    Resize(w.restPlace, n);
    Resize(w.referenceLength, n);
    Resize(w.plane, n);
    Resize(w.predicted, n);
    Resize(w.restDirection, n);
    Resize(w.valid, n);
    Resize(w.bendStiffness, n);
    Resize(w.bendHoldK, n);
    Resize(w.relStiffness, n);
    Resize(w.relHoldK, n);
    Resize(w.lengthOffset, n);
    for (ChainCandidate& c : w.candidate)
        ResizeCandidate(c, n);
    Resize(w.dTheta, n);
    Resize(w.dLength, n);
    Resize(w.bendGradient, n);
    w.recursion.assign(size_t(std::max(n, 0)) * ChainWork::kRecursionValues, 0.0);
    Resize(w.stepped, n);
    w.barrierDeep = false;

    SettledSubstep& m = settled;
    for (std::vector<Vec3>* v : {&m.position, &m.previous, &m.restPlace, &m.placedSegment})
        Resize(*v, n);
    for (std::vector<double>* v : {&m.restLength, &m.referenceLength, &m.bendHoldAngle, &m.relHoldAngle})
        Resize(*v, n);
    Resize(m.bendHold, n);
    Resize(m.relHold, n);

    // Runs after sizing, so spring and retention get n entries and Prepare's hold-flag fills reach
    // sized vectors.
    Prepare();

    const DecomposedFrame d = DecomposeRootFrame(frame);
    s.previousFrame = d;
    if (d.valid) {
        PlaceRest(d.origin, d.r0, d.r1, d.s11, d.s12, d.s22);
    } else if (n >= 1) {
        // A degenerate frame still places the chain, through its raw axes.
        w.restPlace[0] = frame.origin;
        for (int32_t i = 1; i < n; ++i) {
            const Vec2 o = restOffset[size_t(i)];
            const Vec2 r = restSegment[size_t(i)];
            w.restPlace[size_t(i)] = frame.origin + frame.u * o.x + frame.v * o.y;
            w.placedSegment[size_t(i)] = frame.u * r.x + frame.v * r.y;
            s.restLength[size_t(i)] = Length(w.placedSegment[size_t(i)]);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        Vec3& place = w.restPlace[size_t(i)];
        // A non-finite place falls back to the zero vector.
        if (!IsFinite(place))
            place = Vec3{};
        s.position[size_t(i)] = place;
        s.previous[size_t(i)] = place;
        // referenceLength starts at the rest lengths, so the first sub-step's length offsets
        // measure against them.
        w.referenceLength[size_t(i)] = s.restLength[size_t(i)];
    }
    s.holdPoint = n >= 1 ? w.restPlace[size_t(n) - 1] : Vec3{};
    // The far point is used only for a held far end on a chain of at least 2 nodes. Setting both
    // position and previous gives the tip no initial velocity.
    if (farPoint && farEndHeld && n > 1 && IsFinite(*farPoint)) {
        s.position[size_t(n) - 1] = *farPoint;
        s.previous[size_t(n) - 1] = *farPoint;
        s.holdPoint = *farPoint;
    }
    s.firstStep = false;
}

void ChainSolver::MarkFirstStep()
{
    // Makes the next StepFrame start the chain moving with its root instead of from rest.
    state.firstStep = true;
}

} // namespace zub

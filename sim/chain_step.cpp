// The time step of one chain: the root's move from one frame to the next
// spread over the sub-steps, and per sub-step a position-Verlet prediction
// followed by the constraint projection (chain_projection.cpp).

#include "sim/chain_solver.h"

#include "base/maths.h"
#include "common/numeric.h"
#include "sim/noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zub {

namespace {

// A root moving or turning faster than this (chain lengths, radians per
// second) carries the chain rigidly by the excess.
constexpr double kMaxFollowSpeed = 25.0;
// Shares of a segment's spring: toward the rest place and around its root.
constexpr double kPlaceSpring = 0.4;
constexpr double kTurnSpring = 0.6;
// Bend barrier and hold coefficients per segment weight (n - i) l^2.
constexpr double kBarrierStiffness = 6400.0;
constexpr double kHoldStiffness = 112.0;
constexpr uint32_t kTurbulenceSeedB = 0x9e3779b9u;
constexpr uint32_t kTurbulenceSeedC = 0x85ebca6bu;

Vec2 ApplyS(double s11, double s12, double s22, Vec2 v)
{
    return {s11 * v.x + s12 * v.y, s12 * v.x + s22 * v.y};
}

Vec2 ApplySInverse(double s11, double s12, double s22, Vec2 v)
{
    const double det = s11 * s22 - s12 * s12;
    return {(s22 * v.x - s12 * v.y) / det, (s11 * v.y - s12 * v.x) / det};
}

struct Axes {
    Vec3 r0, r1, normal;
};

// Bit for bit, so that -0 and +0 differ and a NaN equals itself.
template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

struct SubstepArguments {
    Vec3 p, o, target, a, b;
};

bool StateAsSettled(const ChainSolver& s)
{
    const SettledSubstep& m = s.settled;
    const ChainState& st = s.state;
    return SameBits(m.position, st.position) && SameBits(m.previous, st.previous) &&
           SameBits(m.restLength, st.restLength) && SameBits(m.bendHold, st.bendHold) &&
           SameBits(m.relHold, st.relHold) && SameBits(m.bendHoldAngle, st.bendHoldAngle) &&
           SameBits(m.relHoldAngle, st.relHoldAngle);
}

// Everything a sub-step reads but its own scratch: its arguments, the
// parameters it takes directly, the rest shape placed for it and the state.
bool InputsAsSettled(const ChainSolver& s, const SubstepArguments& x)
{
    const SettledSubstep& m = s.settled;
    return m.valid && SameBits(m.p, x.p) && SameBits(m.o, x.o) && SameBits(m.target, x.target) &&
           SameBits(m.a, x.a) && SameBits(m.b, x.b) && SameBits(m.gravity, s.params.gravity) &&
           SameBits(m.wind, s.params.wind) && SameBits(m.inverseMass, s.params.inverseMass) &&
           SameBits(m.holdWeight, s.holdWeight) && m.dims == s.params.dims && m.farEndHeld == s.farEndHeld &&
           SameBits(m.restPlace, s.work.restPlace) && SameBits(m.placedSegment, s.work.placedSegment) &&
           SameBits(m.referenceLength, s.work.referenceLength) && StateAsSettled(s);
}

void RememberInputs(ChainSolver& s, const SubstepArguments& x)
{
    SettledSubstep& m = s.settled;
    const ChainState& st = s.state;
    m.valid = false;
    m.p = x.p;
    m.o = x.o;
    m.target = x.target;
    m.a = x.a;
    m.b = x.b;
    m.gravity = s.params.gravity;
    m.wind = s.params.wind;
    m.inverseMass = s.params.inverseMass;
    m.holdWeight = s.holdWeight;
    m.dims = s.params.dims;
    m.farEndHeld = s.farEndHeld;
    m.restPlace = s.work.restPlace;
    m.placedSegment = s.work.placedSegment;
    m.referenceLength = s.work.referenceLength;
    m.position = st.position;
    m.previous = st.previous;
    m.restLength = st.restLength;
    m.bendHold = st.bendHold;
    m.relHold = st.relHold;
    m.bendHoldAngle = st.bendHoldAngle;
    m.relHoldAngle = st.relHoldAngle;
}

} // namespace

Vec3 TurbulenceAt(const ChainSolver& solver, Vec3 p, double time)
{
    const ChainParams& k = solver.params;
    const double amplitude = k.turbulence;
    if (!(amplitude > 0.0))
        return {};
    const double s = k.inverseTurbulenceSize;
    const double x = p.x * s + k.noiseOffset.x;
    const double y = p.y * s + k.noiseOffset.y;
    const double z = time * k.turbulenceSpeed + (p.z * s + k.noiseOffset.z);
    const uint32_t q = uint32_t(k.noiseSeed);
    Vec3 f{GradientNoise3(x, y, z, q), GradientNoise3(x + 31.416, y + 47.853, z + 12.679, q ^ kTurbulenceSeedB),
           0.0};
    if (k.dims == 3)
        f.z = GradientNoise3(x - 19.123, y + 7.718, z + 61.337, q ^ kTurbulenceSeedC);
    return f * amplitude;
}

void ChainSolver::StepFrame(const RootFrame& frame, double t0, const Vec3* farPoint)
{
    if (n < 2)
        return;
    if (!constants.prepared)
        Prepare();
    ChainState& st = state;
    const bool is3d = params.dims == 3;
    const DecomposedFrame d1 = DecomposeRootFrame(frame);
    const DecomposedFrame d0 = st.previousFrame;
    // A flat layer that was mirrored jumps to its mirror image: nothing
    // physical moved, so it gets no velocity from it. A 3D layer turning
    // through its back is a real motion.
    const bool reset = !(d0.valid && d1.valid) || (!is3d && d0.sign != d1.sign);

    Vec3 t1 = st.holdPoint;
    if (farPoint && IsFinite(*farPoint)) {
        t1 = *farPoint;
    } else if (d1.valid) {
        const Vec2 q = ApplyS(d1.s11, d1.s12, d1.s22, restOffset[size_t(n) - 1]);
        t1 = d1.origin + d1.r0 * q.x + d1.r1 * q.y;
    }
    if (!IsFinite(t1))
        t1 = st.holdPoint;
    const Vec3 t0Target = st.holdPoint;
    const int32_t F = params.subSteps;
    const double dt = constants.dt;
    const Vec3 flatA{1.0, 0.0, 0.0}, flatB{0.0, 1.0, 0.0};

    if (reset) {
        ResetToRest(d0, d1);
        if (d1.valid) {
            PlaceRest(d1.origin, d1.r0, d1.r1, d1.s11, d1.s12, d1.s22);
            work.referenceLength = st.restLength;
            for (int32_t j = 1; j <= F; ++j)
                Substep(d1.origin, d1.origin, t1, is3d ? d1.r0 : flatA, is3d ? d1.r1 : flatB, t0 + j * dt);
        }
        st.previousFrame = d1;
        st.holdPoint = t1;
        st.firstStep = false;
        return;
    }

    // The frame's turn: M = B1 B0^T for the orthonormal bases B = [r0 r1 N];
    // cos(theta) = (trace M - 1) / 2 and the axis from M's skew part.
    const Axes b0{d0.r0, d0.r1, d0.normal}, b1{d1.r0, d1.r1, d1.normal};
    double M[3][3];
    const Vec3* c0[3] = {&b0.r0, &b0.r1, &b0.normal};
    const Vec3* c1[3] = {&b1.r0, &b1.r1, &b1.normal};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = 0.0;
            for (int e = 0; e < 3; ++e) {
                const double a = r == 0 ? c1[e]->x : r == 1 ? c1[e]->y : c1[e]->z;
                const double b = c == 0 ? c0[e]->x : c == 1 ? c0[e]->y : c0[e]->z;
                v += a * b;
            }
            M[r][c] = v;
        }
    const double cosTheta = (M[0][0] + M[1][1] + M[2][2] - 1.0) / 2.0;
    const Vec3 skew{M[2][1] - M[1][2], M[0][2] - M[2][0], M[1][0] - M[0][1]};
    const double skewLength = Length(skew);
    double theta = Atan2(skewLength / 2.0, cosTheta);
    Vec3 axis{0.0, 0.0, 1.0};
    if (skewLength > 1e-9) {
        axis = skew / skewLength;
    } else if (cosTheta < 0.0) {
        // A half turn: M + I = 2 k k^T, any non-zero column is along k.
        double best = -1.0;
        Vec3 column;
        for (int c = 0; c < 3; ++c) {
            const Vec3 v{M[0][c] + (c == 0), M[1][c] + (c == 1), M[2][c] + (c == 2)};
            const double len = Length(v);
            if (len > best) {
                best = len;
                column = v;
            }
        }
        if (best > 1e-9)
            axis = column / best;
    } else {
        theta = 0.0;
    }
    if (!is3d)
        axis = {0.0, 0.0, axis.z >= 0.0 ? 1.0 : -1.0};

    // Sub-step j of F sits at t_j = j / F between the two frames.
    auto axesAt = [&](int32_t j) {
        if (j == 0)
            return b0;
        if (j == F)
            return b1;
        const double a = theta * double(j) / double(F);
        return Axes{RotateAbout(b0.r0, axis, a), RotateAbout(b0.r1, axis, a), RotateAbout(b0.normal, axis, a)};
    };
    auto originAt = [&](int32_t j) {
        return j == F ? d1.origin : d0.origin + (d1.origin - d0.origin) * (double(j) / double(F));
    };
    struct Stretch {
        double s11, s12, s22;
    };
    auto stretchAt = [&](int32_t j) {
        if (j == F)
            return Stretch{d1.s11, d1.s12, d1.s22};
        const double t = double(j) / double(F);
        return Stretch{d0.s11 + t * (d1.s11 - d0.s11), d0.s12 + t * (d1.s12 - d0.s12),
                       d0.s22 + t * (d1.s22 - d0.s22)};
    };

    // Whatever part of the root's move the chain could not follow at 25
    // chain lengths per second is carried rigidly.
    const Vec3 step = (d1.origin - d0.origin) / double(F);
    const double stepLength = Length(step);
    double chainLength = 0.0;
    for (int32_t i = 1; i < n; ++i)
        chainLength += st.restLength[size_t(i)];
    chainLength = std::max(chainLength, 1e-6);
    double carry = Clamp(params.carry, 0.0, 1.0);
    const double follow = kMaxFollowSpeed * chainLength * dt;
    if (follow < stepLength * (1.0 - carry))
        carry = 1.0 - follow / stepLength;
    const double excessTurn = theta / double(F) - kMaxFollowSpeed * dt;
    const bool restretch = std::fabs(d1.s11 - d0.s11) + std::fabs(d1.s12 - d0.s12) + std::fabs(d1.s22 - d0.s22) >
                           1e-12 * (d0.s11 + d0.s22);
    // Only a root that holds still can give a sub-step the very inputs of
    // the one before; turbulence changes with time.
    const bool still = stepLength == 0.0 && theta == 0.0 && !restretch && !(params.turbulence > 0.0);

    for (int32_t j = 1; j <= F; ++j) {
        const Vec3 p = originAt(j - 1) + step * carry;
        for (int32_t i = 1; i < n; ++i) {
            st.position[size_t(i)] = st.position[size_t(i)] + step * carry;
            st.previous[size_t(i)] = st.previous[size_t(i)] + step * carry;
        }
        const Stretch sj = stretchAt(j);
        if (restretch) {
            // Scale and shear changes carry the chain along: in the axes of
            // the sub-step before, (a, b) -> S_j S_(j-1)^-1 (a, b) about the
            // carried root, the normal part unchanged.
            const Axes ax = axesAt(j - 1);
            const Stretch sp = stretchAt(j - 1);
            auto restretchPoint = [&](Vec3& x) {
                const Vec3 d = x - p;
                const Vec2 ab = ApplyS(sj.s11, sj.s12, sj.s22,
                                       ApplySInverse(sp.s11, sp.s12, sp.s22, Vec2{Dot(ax.r0, d), Dot(ax.r1, d)}));
                x = p + ax.r0 * ab.x + ax.r1 * ab.y + ax.normal * Dot(ax.normal, d);
            };
            for (int32_t i = 1; i < n; ++i) {
                restretchPoint(st.position[size_t(i)]);
                restretchPoint(st.previous[size_t(i)]);
            }
        }
        if (excessTurn > 0.0) {
            for (int32_t i = 1; i < n; ++i) {
                st.position[size_t(i)] = p + RotateAbout(st.position[size_t(i)] - p, axis, excessTurn);
                st.previous[size_t(i)] = p + RotateAbout(st.previous[size_t(i)] - p, axis, excessTurn);
            }
        }
        const Axes ax = axesAt(j);
        const Vec3 o = originAt(j);
        work.referenceLength = st.restLength;
        PlaceRest(o, ax.r0, ax.r1, sj.s11, sj.s12, sj.s22);
        if (st.firstStep) {
            // Start moving with the root rather than from rest.
            for (int32_t i = 1; i < n; ++i)
                st.previous[size_t(i)] = st.position[size_t(i)] * 2.0 - work.restPlace[size_t(i)];
            st.firstStep = false;
        }
        const Vec3 target = j == F ? t1 : t0Target + (t1 - t0Target) * (double(j) / double(F));
        const Vec3 a = is3d ? ax.r0 : flatA, b = is3d ? ax.r1 : flatB;
        // A chain that still moves cannot be settled: only a resting one is
        // worth keeping what the sub-step is given. The tip, which moves
        // most, rules out a moving chain at once.
        const bool watch = still && SameBits(st.position[size_t(n) - 1], st.previous[size_t(n) - 1]) &&
                           SameBits(st.position, st.previous);
        if (watch) {
            const SubstepArguments args{p, o, target, a, b};
            if (InputsAsSettled(*this, args))
                continue;
            RememberInputs(*this, args);
        }
        Substep(p, o, target, a, b, t0 + j * dt);
        if (watch)
            settled.valid = StateAsSettled(*this);
    }
    st.previousFrame = d1;
    st.holdPoint = t1;
}

void ChainSolver::ResetToRest(const DecomposedFrame& d0, const DecomposedFrame& d1)
{
    ChainState& st = state;
    if (d0.valid && d1.valid) {
        // Keep every node's coordinates in the frame (its normal part dropped).
        auto carry = [&](Vec3& x) {
            const Vec3 d = x - d0.origin;
            const Vec2 rest = ApplySInverse(d0.s11, d0.s12, d0.s22, Vec2{Dot(d0.r0, d), Dot(d0.r1, d)});
            const Vec2 q = ApplyS(d1.s11, d1.s12, d1.s22, rest);
            x = d1.origin + d1.r0 * q.x + d1.r1 * q.y;
        };
        for (int32_t i = 1; i < n; ++i) {
            carry(st.position[size_t(i)]);
            carry(st.previous[size_t(i)]);
        }
    } else if (d1.valid) {
        PlaceRest(d1.origin, d1.r0, d1.r1, d1.s11, d1.s12, d1.s22);
        for (int32_t i = 1; i < n; ++i)
            st.position[size_t(i)] = st.previous[size_t(i)] = work.restPlace[size_t(i)];
    } else {
        for (int32_t i = 1; i < n; ++i)
            st.position[size_t(i)] = st.previous[size_t(i)] = d1.origin;
    }
    if (n >= 1)
        st.position[0] = st.previous[0] = d1.origin;
    std::fill(st.bendHold.begin(), st.bendHold.end(), uint8_t(0));
    std::fill(st.relHold.begin(), st.relHold.end(), uint8_t(0));
}

namespace {

// The sub-step's plane: in 3D spanned by the frame's axes through o, in 2D
// the composition's x-y plane (the axes are then x and y themselves, and
// the third coordinates are zero).
struct TiltedPlane {
    Vec3 o, a, b;
    Vec2 Coords(Vec3 v) const { return {Dot(a, v), Dot(b, v)}; }      // a vector
    Vec2 At(Vec3 p) const { return Coords(p - o); }                   // a point
    Vec3 Point(Vec2 x) const { return o + a * x.x + b * x.y; }
};

struct FlatPlane {
    Vec3 o;
    Vec2 Coords(Vec3 v) const { return {v.x, v.y}; }
    Vec2 At(Vec3 p) const { return {p.x - o.x, p.y - o.y}; }
    Vec3 Point(Vec2 x) const { return {o.x + x.x, o.y + x.y, 0.0}; }
};

// Prediction per node i (plane coordinates, h = dt^2):
//   x~ = x + r (x - x') + h (0.4 omega^2 (rest - x) + gravity + (wind + turbulence) / mass)
// then an angular spring per segment turns node i (and back node i - 1) by
//   f = -0.6 omega^2 theta l^2 / |seg| h  along the segment's normal,
// theta the segment's turn from its rest direction.
template <class Plane>
void SubstepIn(ChainSolver& solver, const Plane& plane, Vec3 p, Vec3 target, double time)
{
    ChainState& st = solver.state;
    ChainWork& w = solver.work;
    const ChainConstants& k = solver.constants;
    const ChainParams& params = solver.params;
    const int32_t n = solver.n;
    const double dt = k.dt, h = dt * dt;

    Vec3* position = st.position.data();
    Vec3* previous = st.previous.data();
    const double* restLength = st.restLength.data();
    uint8_t* bendHold = st.bendHold.data();
    uint8_t* relHold = st.relHold.data();
    const Vec3* restPlace = w.restPlace.data();
    const Vec3* placedSegment = w.placedSegment.data();
    const double* referenceLength = w.referenceLength.data();
    const double* springs = k.spring.data();
    const double* retention = k.retention.data();
    Vec2* planeAt = w.plane.data();
    Vec2* predicted = w.predicted.data();
    Vec2* restDirection = w.restDirection.data();
    uint8_t* valid = w.valid.data();
    double* bendStiffness = w.bendStiffness.data();
    double* bendHoldK = w.bendHoldK.data();
    double* relStiffness = w.relStiffness.data();
    double* relHoldK = w.relHoldK.data();
    double* lengthOffset = w.lengthOffset.data();

    const Vec2 gravity = plane.Coords(params.gravity);
    const Vec2 wind = plane.Coords(params.wind);
    const double invMass =
        params.inverseMass > 0.0 && std::isfinite(params.inverseMass) ? params.inverseMass : 1.0;
    const bool turbulent = params.turbulence > 0.0;
    const Vec2 steady = gravity + wind * invMass;

    planeAt[0] = plane.At(p);
    predicted[0] = {};
    for (int32_t i = 1; i < n; ++i) {
        const Vec2 x = plane.At(position[i]);
        const Vec2 xp = plane.At(previous[i]);
        const Vec2 rest = plane.At(restPlace[i]);
        planeAt[i] = x;
        Vec2 acc = steady;
        if (turbulent)
            acc = acc + plane.Coords(TurbulenceAt(solver, position[i], time)) * invMass;
        const double spring = kPlaceSpring * springs[i];
        const double r = retention[i];
        predicted[i] = {x.x + r * (x.x - xp.x) + h * (spring * (rest.x - x.x) + acc.x),
                        x.y + r * (x.y - xp.y) + h * (spring * (rest.y - x.y) + acc.y)};
    }

    for (int32_t i = 1; i < n; ++i) {
        const double l = restLength[i];
        const Vec2 restSeg = plane.Coords(placedSegment[i]);
        const double G = Length(restSeg);
        valid[i] = l > 1e-9 && G > 1e-9;
        bendStiffness[i] = bendHoldK[i] = relStiffness[i] = relHoldK[i] = 0.0;
        if (!valid[i]) {
            restDirection[i] = {1.0, 0.0};
            lengthOffset[i] = 0.0;
            bendHold[i] = relHold[i] = 0;
            continue;
        }
        const Vec2 restDir{restSeg.x / G, restSeg.y / G};
        restDirection[i] = restDir;
        const Vec2 now = planeAt[i] - planeAt[i - 1];
        const double K = Length(now);
        lengthOffset[i] = K - referenceLength[i];
        if (K > 1e-12 && springs[i] > 0.0) {
            const Vec2 unit{now.x / K, now.y / K};
            const double turn = Atan2(Cross(restDir, unit), Dot(restDir, unit));
            const double f = -kTurnSpring * springs[i] * turn * l * l / K * h;
            const Vec2 push = Vec2{-now.y, now.x} * (f / K);
            predicted[i] = predicted[i] + push;
            if (i > 1)
                predicted[i - 1] = predicted[i - 1] - push;
        }
        if (k.bendLimitOn) {
            // Each segment's barrier weighs what hangs beyond it.
            const double ci = double(n - i) * l * l;
            bendStiffness[i] = kBarrierStiffness * h * ci;
            bendHoldK[i] = kHoldStiffness * dt * ci;
            if (i > 1 && valid[i - 1]) {
                const double lp = restLength[i - 1];
                const double cp = double(n - i + 1) * lp * lp;
                const double cr = ci * cp / (cp + ci);
                relStiffness[i] = kBarrierStiffness * h * cr;
                relHoldK[i] = kHoldStiffness * dt * cr;
            } else {
                relHold[i] = 0;
            }
        }
    }

    if (solver.farEndHeld) {
        const Vec2 t = plane.At(target);
        if (IsFinite(t)) {
            const double W = solver.holdWeight;
            Vec2& last = predicted[n - 1];
            last = {(W * t.x + last.x) / (W + 1.0), (W * t.y + last.y) / (W + 1.0)};
        }
    }

    ChainCandidate& c0 = w.candidate[0];
    double* cos0 = c0.cos.data();
    double* sin0 = c0.sin.data();
    double* length0 = c0.length.data();
    bool finite = true;
    for (int32_t i = 1; i < n; ++i) {
        finite = finite && IsFinite(predicted[i]);
        if (!valid[i]) {
            cos0[i] = 1.0;
            sin0[i] = 0.0;
            length0[i] = 0.0;
            continue;
        }
        const Vec2 d = predicted[i] - predicted[i - 1];
        const double len = Length(d);
        if (len > 1e-12) {
            cos0[i] = d.x / len;
            sin0[i] = d.y / len;
        } else {
            cos0[i] = restDirection[i].x;
            sin0[i] = restDirection[i].y;
        }
        const double l = restLength[i];
        length0[i] = k.stretchOn ? Clamp(len, 0.25 * l, 4.0 * l) : l;
    }

    int solved = -1;
    if (finite) {
        solved = solver.SolveConstraints(true);
        const Vec2* node = w.candidate[solved].node.data();
        for (int32_t i = 1; i < n && solved >= 0; ++i)
            if (!IsFinite(node[i]))
                solved = -1;
    }
    if (solved >= 0) {
        const ChainCandidate& c = w.candidate[solved];
        const Vec2* node = c.node.data();
        for (int32_t i = 1; i < n; ++i) {
            previous[i] = position[i];
            position[i] = plane.Point(node[i]);
        }
        if (k.bendLimitOn) {
            // Segments at or past their limit hold where they ended, so the
            // next sub-step damps their motion along the wall. The solve's
            // last look at this shape took every turn read here.
            const double* cosv = c.cos.data();
            const double* sinv = c.sin.data();
            const double* taken = c.turn.data();
            double* bendHoldAngle = st.bendHoldAngle.data();
            double* relHoldAngle = st.relHoldAngle.data();
            RestTurn parent;
            for (int32_t i = 1; i < n; ++i) {
                if (!valid[i])
                    continue;
                const Vec2 d{cosv[i], sinv[i]};
                const Vec2 r = restDirection[i];
                RestTurn turn{Dot(d, r), Cross(r, d), taken[i]};
                const double x = turn.x, y = turn.y, xp = parent.x, yp = parent.y;
                bendHold[i] = k.cosLimit > x;
                if (bendHold[i])
                    bendHoldAngle[i] = TurnAngle(turn);
                relHold[i] = 0;
                if (relStiffness[i] > 0.0) {
                    const bool folded = -k.cosLimit > x && xp < -k.cosLimit && y * yp < 0.0;
                    if (k.cosLimit > x * xp + y * yp || folded) {
                        // Not wrapped: a fold through the back keeps its full turn.
                        relHoldAngle[i] = TurnAngle(turn) - TurnAngle(parent);
                        relHold[i] = std::fabs(relHoldAngle[i]) > k.limit;
                    }
                }
                parent = turn;
            }
        }
    } else {
        // Numerical trouble: back to rest for this sub-step.
        for (int32_t i = 1; i < n; ++i)
            position[i] = previous[i] = restPlace[i];
        std::fill(st.bendHold.begin(), st.bendHold.end(), uint8_t(0));
        std::fill(st.relHold.begin(), st.relHold.end(), uint8_t(0));
    }
    position[0] = previous[0] = plane.o;
}

} // namespace

void ChainSolver::Substep(Vec3 p, Vec3 o, Vec3 target, Vec3 a, Vec3 b, double time)
{
    if (params.dims == 3)
        SubstepIn(*this, TiltedPlane{o, a, b}, p, target, time);
    else
        SubstepIn(*this, FlatPlane{o}, p, target, time);
}

} // namespace zub

// The constraint projection of one sub-step: the chain shape nearest to the
// sub-step's prediction that keeps the chain's lengths and bend limits.
//
// Unknowns are, per segment i (joining node i - 1 to node i), its direction
// d_i = (cos, sin) and its length l_i; the root sits at the plane origin and
// P_k = sum(i <= k) l_i d_i. Every iterate is therefore a whole chain.

#include "sim/chain_solver.h"

#include "base/maths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace zub {

namespace {

constexpr int kMaxIterations = 80;
constexpr int kMaxHalvings = 30;
constexpr int kMaxDoublings = 30;
constexpr double kMaxTurn = 0.6;          // radians (and relative length change) per iteration
constexpr double kArmijo = 1e-4;
constexpr double kMinLengthShare = 0.05;  // of the placed rest length
// Stretch walls at a quarter and four times the rest length.
constexpr double kWallStiffness = 10000.0;

double WrapOnce(double a)
{
    constexpr double kPi = std::numbers::pi;
    if (a > kPi)
        return a - 2.0 * kPi;
    if (a < -kPi)
        return a + 2.0 * kPi;
    return a;
}

struct BarrierTerm {
    double energy = 0.0;
    double gradient = 0.0;   // dE/de
    double curvature = 0.0;  // d2E/de2
};

// A wall at w beyond the limit, for an excess e > 0 and stiffness beta:
//   e < m:  E = -beta w^2 / 2 ln(1 - F),  F = (e / w)^2
//           E' = beta e / (1 - F),  E'' = beta (1 + F) / (1 - F)^2
//   e >= m: the second-order expansion at m, where 1 - (m / w)^2 = delta:
//           E = C / 2 (e - m)^2 - beta w^2 / 2 ln delta + (e - m) beta m / delta,
//           E' = C (e - m) + beta m / delta,  E'' = C = (1 + (m / w)^2) beta / delta^2
// so the energy stays finite and twice differentiable for any bend.
BarrierTerm Barrier(double e, double beta, const ChainConstants& k, bool& deep)
{
    const double w = k.barrierWidth, m = k.switchPoint, delta = k.switchFactor;
    BarrierTerm t;
    if (e < m) {
        const double F = (e / w) * (e / w);
        t.energy = -beta * w * w / 2.0 * Ln(1.0 - F);
        t.gradient = beta * e / (1.0 - F);
        t.curvature = beta * (1.0 + F) / ((1.0 - F) * (1.0 - F));
    } else {
        const double mw = (m / w) * (m / w);
        const double C = (1.0 + mw) * beta / (delta * delta);
        const double x = e - m;
        t.energy = C / 2.0 * x * x - beta * w * w / 2.0 * Ln(delta) + x * beta * m / delta;
        t.gradient = x * C + beta * m / delta;
        t.curvature = C;
    }
    if (e > m)
        deep = true;
    return t;
}

// One bend angle's terms: barrier(|a| - L) past the limit and, while held,
// eta / 2 (a - hold)^2 with the difference wrapped once; each adds its
// energy to E and its derivatives along a to gradient and curvature.
void AddBendTerms(double a, double stiffness, bool held, double holdAngle, double eta, const ChainConstants& k,
                  bool& deep, double& E, double& gradient, double& curvature)
{
    const double e = std::fabs(a) - k.limit;
    if (e > 0.0) {
        const BarrierTerm t = Barrier(e, stiffness, k, deep);
        E += t.energy;
        gradient += a < 0.0 ? -t.gradient : t.gradient;
        curvature += t.curvature;
    }
    if (held) {
        const double delta = WrapOnce(a - holdAngle);
        E += eta * delta * delta / 2.0;
        gradient += eta * delta;
        curvature += eta;
    }
}

// The positive semi-definite part of the symmetric block [a b; b c]: its
// larger eigenvalue mu times the projector onto its eigenvector.
void ProjectBlock(double& a, double& b, double& c)
{
    const double det = a * c - b * b;
    if (a >= 0.0 && c >= 0.0 && det >= 0.0)
        return;
    const double half = (a + c) / 2.0;
    const double mu = half + std::sqrt(std::max(half * half - det, 0.0));
    if (!(mu > 0.0)) {
        a = b = c = 0.0;
        return;
    }
    Vec2 v{b, mu - a};
    if (std::fabs(mu - a) + std::fabs(b) < 1e-300)
        v = {mu - c, b};
    const double vv = Dot(v, v);
    if (vv == 0.0) {
        a = std::max(a, 0.0);
        c = std::max(c, 0.0);
        b = 0.0;
        return;
    }
    a = mu * v.x * v.x / vv;
    b = mu * v.x * v.y / vv;
    c = mu * v.y * v.y / vv;
}

} // namespace

// E = sum(k >= 1) w_k / 2 |P_k - x~_k|^2                 inertia (w = W + 1 at a held far end)
//   + sum(i) barrier(|theta_i| - L) + eta_i / 2 (theta_i - hold_i)^2       bend against rest
//   + sum(i) barrier(|theta_i - theta_p| - L) + eta'_i / 2 (... - hold'_i)^2  bend against parent
//   + sum(i) k_s / 2 (l_i - lambda_i)^2 + c_s / 2 (l_i - lambda_i - o_i)^2    stretch (+ walls)
// theta_i = atan2(r_i x d_i, r_i . d_i) is segment i's turn from its rest
// direction r_i; theta_p that of the last valid segment before it.
double ChainSolver::EvaluateEnergy(int ci)
{
    ChainCandidate& c = work.candidate[ci];
    const ChainConstants& k = constants;
    work.barrierDeep = false;
    if (n < 1)
        return 0.0;

    const double* cosv = c.cos.data();
    const double* sinv = c.sin.data();
    const double* length = c.length.data();
    const uint8_t* valid = work.valid.data();
    Vec2* node = c.node.data();
    Vec2* gradient = c.gradient.data();
    double* absGradient = c.absGradient.data();
    double* absCurvature = c.absCurvature.data();
    double* relGradient = c.relGradient.data();
    double* relCurvature = c.relCurvature.data();
    double* stretchGradient = c.stretchGradient.data();
    double* stretchCurvature = c.stretchCurvature.data();

    double E = 0.0;
    node[0] = {};
    gradient[0] = {};
    const Vec2* predicted = work.predicted.data();
    const int32_t heldNode = farEndHeld ? n - 1 : 0;  // 0: none, the root is no unknown
    const double heldWeight = holdWeight + 1.0;
    Vec2 P{};
    for (int32_t i = 1; i < n; ++i) {
        P = P + Vec2{length[i] * cosv[i], length[i] * sinv[i]};
        node[i] = P;
        const double w = i == heldNode ? heldWeight : 1.0;
        const Vec2 d = P - predicted[i];
        E += w / 2.0 * Dot(d, d);
        gradient[i] = d * w;
        // The bend and stretch terms below add to these.
        absGradient[i] = absCurvature[i] = relGradient[i] = relCurvature[i] = 0.0;
        stretchGradient[i] = stretchCurvature[i] = 0.0;
    }
    absGradient[0] = absCurvature[0] = relGradient[0] = relCurvature[0] = 0.0;
    stretchGradient[0] = stretchCurvature[0] = 0.0;

    if (k.bendLimitOn) {
        const Vec2* restDirection = work.restDirection.data();
        const uint8_t* bendHold = state.bendHold.data();
        const uint8_t* relHold = state.relHold.data();
        const double* bendHoldAngle = state.bendHoldAngle.data();
        const double* relHoldAngle = state.relHoldAngle.data();
        const double* bendStiffness = work.bendStiffness.data();
        const double* bendHoldK = work.bendHoldK.data();
        const double* relStiffness = work.relStiffness.data();
        const double* relHoldK = work.relHoldK.data();
        const double cosLimit = k.cosLimit;
        double* taken = c.turn.data();
        RestTurn parent;  // the last valid segment's, (1, 0) before the first
        for (int32_t i = 1; i < n; ++i) {
            if (!valid[i]) {
                taken[i] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            const Vec2 d{cosv[i], sinv[i]};
            const Vec2 r = restDirection[i];
            RestTurn turn{Dot(d, r), Cross(r, d)};
            const double x = turn.x, y = turn.y, xp = parent.x, yp = parent.y;
            const bool absolute = cosLimit > x || bendHold[i];
            // Two neighbours turned past pi - L in opposite directions have
            // folded through each other: the cosine alone would miss it.
            const bool relative = relStiffness[i] > 0.0 &&
                                  (cosLimit > x * xp + y * yp || (-cosLimit > x && xp < -cosLimit && y * yp < 0.0) ||
                                   relHold[i]);
            if (absolute)
                AddBendTerms(TurnAngle(turn), bendStiffness[i], bendHold[i], bendHoldAngle[i], bendHoldK[i], k,
                             work.barrierDeep, E, absGradient[i], absCurvature[i]);
            if (relative)
                AddBendTerms(TurnAngle(turn) - TurnAngle(parent), relStiffness[i], relHold[i], relHoldAngle[i],
                             relHoldK[i], k, work.barrierDeep, E, relGradient[i], relCurvature[i]);
            taken[i] = turn.angle;
            parent = turn;
        }
    }

    if (k.stretchOn) {
        // The second spring damps the change of stretch within the sub-step:
        // o_i is the stretch the segment had when the sub-step began.
        const double* restLength = state.restLength.data();
        const double* lengthOffset = work.lengthOffset.data();
        for (int32_t i = 1; i < n; ++i) {
            if (!valid[i])
                continue;
            const double rest = restLength[i];
            const double l = length[i];
            const double st = l - rest;
            const double sd = st - lengthOffset[i];
            E += k.stretchStiffness * st * st / 2.0 + k.stretchDamping * sd * sd / 2.0;
            double g = k.stretchStiffness * st + k.stretchDamping * sd;
            double h = k.stretchStiffness + k.stretchDamping;
            if (l > 4.0 * rest) {
                const double e = l - 4.0 * rest;
                E += kWallStiffness / 2.0 * e * e;
                g += kWallStiffness * e;
                h += kWallStiffness;
            } else if (l < 0.25 * rest) {
                const double e = 0.25 * rest - l;
                E += kWallStiffness / 2.0 * e * e;
                g -= kWallStiffness * e;
                h += kWallStiffness;
            }
            stretchGradient[i] = g;
            stretchCurvature[i] = h;
        }
    }
    return E;
}

namespace {

// The Newton step on x_i = (dtheta_i, dl_i) (dtheta_i alone without stretch).
//
// Turning segment i by dtheta_i and lengthening it by dl_i moves node i and
// every node beyond it by v_i = A_i x_i, A_i = [l_i d_i^perp, d_i]. With
// G_k = dE/dP_k and S_i = sum(k >= i) G_k, the quadratic model is
//   Q = sum_k (G_k . dP_k + w_k / 2 |dP_k|^2)
//     + sum_i (b_i . x_i + 1/2 x_i^T B_i x_i + c'_i / 2 (dtheta_i - dtheta_(i-1))^2),
//   dP_k = sum(i <= k) v_i,
//   b_i = (bend gradient, stretch gradient),
//   B_i = [-l_i d_i . S_i + absolute curvature, d_i^perp . S_i;
//          d_i^perp . S_i,                     stretch curvature]
// (the inertia's own second derivatives within a segment, d2P/dtheta2 =
// -l d and d2P/dtheta dl = d^perp, plus the bend and stretch curvatures),
// and c'_i the relative curvature. Its gradient is the exact gradient of E:
//   dE/dtheta_i = l_i d_i^perp . S_i + bend gradient,  dE/dl_i = d_i . S_i + stretch gradient.
//
// Elimination from the tip: what lies beyond segment i, minimised over its
// own unknowns, is a quadratic in the move u of node i - 1 and the parent's
// turn t:
//   V_i(u, t) = q_i . u + 1/2 u^T M_i u + 1/2 a_i t^2 + t (e_i + f_i . u).
// With Mb = M_(i+1) + w_i I, qb = q_(i+1) + G_i and e = (1, 0):
//   K  = A^T Mb A + B_i + (c'_i + a_(i+1)) e e^T + e f^T A + A^T f e^T,  f = f_(i+1)
//   r0 = A^T qb + b_i + e_(i+1) e,   R = A^T Mb + e f^T,   rho = -c'_i e
//   x_i = -K^-1 (r0 + R u + rho t)
//   M_i = Mb - R^T K^-1 R,  q_i = qb - R^T K^-1 r0,
//   a_i = c'_i - c'_i^2 (K^-1)_00,  e_i = c'_i (K^-1 r0)_0,  f_i = c'_i R^T K^-1 e.
// The pass keeps y0 = K^-1 r0, Y = K^-1 R and w = c'_i K^-1 e (eight values)
// for the pass from the root, x_i = -y0 - Y u + w t. The step with lengths
// as unknowns and the one without are two loops, each with only its own
// variables to keep in registers.
template <bool kStretch>
double NewtonStep(ChainSolver& solver, int ci, bool unprojected)
{
    ChainWork& work = solver.work;
    const int32_t n = solver.n;
    const ChainCandidate& c = work.candidate[ci];
    constexpr int kR = ChainWork::kRecursionValues;
    const double* cosv = c.cos.data();
    const double* sinv = c.sin.data();
    const double* length = c.length.data();
    const Vec2* gradient = c.gradient.data();
    const double* absGradient = c.absGradient.data();
    const double* absCurvature = c.absCurvature.data();
    const double* relGradient = c.relGradient.data();
    const double* relCurvature = c.relCurvature.data();
    const double* stretchGradient = c.stretchGradient.data();
    const double* stretchCurvature = c.stretchCurvature.data();
    const uint8_t* valid = work.valid.data();
    uint8_t* stepped = work.stepped.data();
    double* recursion = work.recursion.data();
    double* bendGradient = work.bendGradient.data();

    double m00 = 0.0, m01 = 0.0, m11 = 0.0;  // M beyond
    Vec2 q{};                                // q beyond
    double ca = 0.0, ce = 0.0;               // coupling to the parent's turn
    Vec2 cf{};
    Vec2 S{};
    double next = 0.0;                       // the relative gradient of the segment beyond
    double nextWeight = solver.farEndHeld ? solver.holdWeight + 1.0 : 1.0;  // the tip's, then 1
    for (int32_t i = n - 1; i >= 1; --i) {
        const double w = nextWeight;
        nextWeight = 1.0;
        const Vec2 G = gradient[i];
        S = S + G;
        const double b00 = m00 + w, b01 = m01, b11 = m11 + w;
        const Vec2 qb = q + G;
        double* rec = recursion + size_t(i) * kR;
        const double beyond = next;
        next = relGradient[i];
        stepped[i] = 0;

        // A segment that takes no step passes the weight of its end node and
        // all that lies beyond on to its parent. A pivot that fails in the
        // projected solve makes its segment one of these, and its turn no
        // longer couples to its neighbours' (the coupling passed up from the
        // child assumed a turn that this segment will not make).
        auto passOn = [&] {
            m00 = b00;
            m01 = b01;
            m11 = b11;
            q = qb;
            ca = ce = 0.0;
            cf = {};
        };
        if (!valid[i]) {
            passOn();
            continue;
        }

        const double l = length[i];
        const Vec2 dir{cosv[i], sinv[i]};
        const Vec2 at = Vec2{-sinv[i], cosv[i]} * l;  // dP/dtheta
        const double relC = relCurvature[i];
        const double bendG = absGradient[i] + relGradient[i] - beyond;
        bendGradient[i] = bendG;
        const Vec2 mat{b00 * at.x + b01 * at.y, b01 * at.x + b11 * at.y};  // Mb dP/dtheta

        double la = -l * Dot(dir, S) + absCurvature[i];
        if constexpr (!kStretch) {
            if (!unprojected && la < 0.0)
                la = 0.0;
            const double K = Dot(at, mat) + la + relC + ca + 2.0 * Dot(cf, at);
            if (!(K > 1e-8 * l * l)) {
                if (unprojected)
                    return 1.0;
                passOn();
                continue;
            }
            const double r0 = Dot(at, qb) + bendG + ce;
            const Vec2 R = mat + cf;
            const double y0 = r0 / K;
            const Vec2 Y{R.x / K, R.y / K};
            // Curvatures only add, so relC is +0 or above, and +0 / K is
            // relC itself: most segments' relative barrier is off, and the
            // division is the slowest step of the pass.
            const double wv = relC == 0.0 ? relC : relC / K;
            rec[0] = y0;
            rec[1] = Y.x;
            rec[2] = Y.y;
            rec[3] = wv;
            m00 = b00 - R.x * Y.x;
            m01 = b01 - R.x * Y.y;
            m11 = b11 - R.y * Y.y;
            q = qb - R * y0;
            ca = relC - relC * wv;
            ce = relC * y0;
            cf = R * wv;
        } else {
            double lb = Dot(Vec2{-sinv[i], cosv[i]}, S);
            double lc = stretchCurvature[i];
            if (!unprojected)
                ProjectBlock(la, lb, lc);
            const Vec2 mdir{b00 * dir.x + b01 * dir.y, b01 * dir.x + b11 * dir.y};  // Mb dP/dl
            const double k00 = Dot(at, mat) + la + relC + ca + 2.0 * Dot(cf, at);
            const double k01 = Dot(at, mdir) + lb + Dot(cf, dir);
            const double k11 = Dot(dir, mdir) + lc;
            const double det = k00 * k11 - k01 * k01;
            if (!(k00 > 0.0) || !(det > 1e-8 * k00)) {
                if (unprojected)
                    return 1.0;
                passOn();
                continue;
            }
            const double i00 = k11 / det, i01 = -k01 / det, i11 = k00 / det;  // K^-1
            const double r0t = Dot(at, qb) + bendG + ce;
            const double r0l = Dot(dir, qb) + stretchGradient[i];
            // R rows: dtheta (mat + f) and dl (mdir), columns u.x, u.y.
            const Vec2 Rt = mat + cf;
            const Vec2 Rl = mdir;
            const double y0t = i00 * r0t + i01 * r0l;
            const double y0l = i01 * r0t + i11 * r0l;
            const Vec2 Yt = Rt * i00 + Rl * i01;
            const Vec2 Yl = Rt * i01 + Rl * i11;
            const double wt = relC * i00, wl = relC * i01;
            rec[0] = y0t;
            rec[1] = y0l;
            rec[2] = Yt.x;
            rec[3] = Yt.y;
            rec[4] = Yl.x;
            rec[5] = Yl.y;
            rec[6] = wt;
            rec[7] = wl;
            m00 = b00 - (Rt.x * Yt.x + Rl.x * Yl.x);
            m01 = b01 - (Rt.x * Yt.y + Rl.x * Yl.y);
            m11 = b11 - (Rt.y * Yt.y + Rl.y * Yl.y);
            q = qb - Vec2{Rt.x * y0t + Rl.x * y0l, Rt.y * y0t + Rl.y * y0l};
            ca = relC - relC * wt;
            ce = relC * y0t;
            cf = Vec2{Rt.x * wt + Rl.x * wl, Rt.y * wt + Rl.y * wl};
        }
        stepped[i] = 1;
    }

    // From the root: each segment's step from its parent's node move and turn.
    double* dTheta = work.dTheta.data();
    double* dLength = work.dLength.data();
    Vec2 u{};
    double parentTurn = 0.0;
    double slope = 0.0;  // g . p
    for (int32_t i = 1; i < n; ++i) {
        double dt = 0.0, dl = 0.0;
        if (stepped[i]) {
            const double* rec = recursion + size_t(i) * kR;
            const double l = length[i];
            const Vec2 dir{cosv[i], sinv[i]};
            const Vec2 at = Vec2{-sinv[i], cosv[i]} * l;
            if constexpr (!kStretch) {
                dt = -rec[0] - (rec[1] * u.x + rec[2] * u.y) + rec[3] * parentTurn;
                u = u + at * dt;
            } else {
                dt = -rec[0] - (rec[2] * u.x + rec[3] * u.y) + rec[6] * parentTurn;
                dl = -rec[1] - (rec[4] * u.x + rec[5] * u.y) + rec[7] * parentTurn;
                u = u + at * dt + dir * dl;
            }
            slope += bendGradient[i] * dt + stretchGradient[i] * dl;
        }
        dTheta[i] = dt;
        dLength[i] = dl;
        parentTurn = dt;
        slope += Dot(gradient[i], u);
    }
    return slope;
}

} // namespace

double ChainSolver::NewtonDirection(int ci, bool unprojected)
{
    return constants.stretchOn ? NewtonStep<true>(*this, ci, unprojected) : NewtonStep<false>(*this, ci, unprojected);
}

// A turn by atan(h dtheta), which keeps the direction a unit vector:
//   (c, s) -> (c - s a, a c + s) / sqrt(a^2 + 1),  a = h dtheta.
// A segment the step does not turn (it took no step) has sqrt(0 + 1) = 1
// exactly, so it keeps its direction without the root and the divisions.
void ChainSolver::ApplyStep(int from, int to, double h)
{
    const ChainCandidate& a = work.candidate[from];
    ChainCandidate& b = work.candidate[to];
    const double* dTheta = work.dTheta.data();
    const double* cosFrom = a.cos.data();
    const double* sinFrom = a.sin.data();
    double* cosTo = b.cos.data();
    double* sinTo = b.sin.data();
    for (int32_t i = 1; i < n; ++i) {
        const double t = h * dTheta[i];
        const double c0 = cosFrom[i], s0 = sinFrom[i];
        if (t == 0.0) {
            cosTo[i] = c0 - s0 * t;
            sinTo[i] = t * c0 + s0;
            continue;
        }
        const double norm = std::sqrt(t * t + 1.0);
        cosTo[i] = (c0 - s0 * t) / norm;
        sinTo[i] = (t * c0 + s0) / norm;
    }
    const double* lengthFrom = a.length.data();
    double* lengthTo = b.length.data();
    if (constants.stretchOn) {
        const double* dLength = work.dLength.data();
        const double* restLength = state.restLength.data();
        const uint8_t* valid = work.valid.data();
        for (int32_t i = 1; i < n; ++i)
            lengthTo[i] = valid[i] ? std::max(lengthFrom[i] + h * dLength[i], kMinLengthShare * restLength[i])
                                   : lengthFrom[i];
    } else {
        for (int32_t i = 1; i < n; ++i)
            lengthTo[i] = lengthFrom[i];
    }
}

// Projected Newton with a backtracking line search. An unprojected Newton
// step is used whenever it descends; otherwise the step of the Hessian with
// each segment's local block made positive semi-definite.
int ChainSolver::SolveConstraints(bool allowSecondStart)
{
    int cur = 0, trial = 1, spare = 2;
    double E = EvaluateEnergy(cur);

    // Deep in a barrier, the prediction may have folded the chain through a
    // limit; the chain's shape from the start of the sub-step may lie on the
    // right side of it.
    if (allowSecondStart && constants.bendLimitOn && work.barrierDeep) {
        const ChainCandidate& a = work.candidate[0];
        ChainCandidate& b = work.candidate[1];
        for (int32_t i = 1; i < n; ++i) {
            const size_t s = size_t(i);
            const Vec2 d = work.plane[s] - work.plane[s - 1];
            const double len = Length(d);
            if (work.valid[s] && len > 1e-12) {
                b.cos[s] = d.x / len;
                b.sin[s] = d.y / len;
            } else {
                b.cos[s] = a.cos[s];
                b.sin[s] = a.sin[s];
            }
            b.length[s] = a.length[s];
        }
        const double E1 = EvaluateEnergy(1);
        if (E1 < E) {
            std::swap(cur, trial);
            E = E1;
        }
    }
    if (work.energyTrace)
        work.energyTrace->push_back(E);

    const bool stretch = constants.stretchOn;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        const double D = NewtonDirection(cur, true);
        const bool newton = D < 0.0;
        const double e = newton ? D : NewtonDirection(cur, false);
        if (!(e < 0.0) || 1e-15 * E >= -e || n < 2)
            break;

        double s = 0.0;
        for (int32_t i = 1; i < n; ++i) {
            s = std::max(s, std::fabs(work.dTheta[size_t(i)]));
            if (stretch && work.valid[size_t(i)])
                s = std::max(s, std::fabs(work.dLength[size_t(i)]) / state.restLength[size_t(i)]);
        }
        if (s <= 1e-10)
            break;

        double h = s > kMaxTurn ? kMaxTurn / s : 1.0;
        ApplyStep(cur, trial, h);
        double Et = EvaluateEnergy(trial);
        int halvings = 0;
        bool accepted = true;
        // Not-a-number energies are never accepted.
        while (!(Et <= E + 1e-14 * E + kArmijo * h * e)) {
            if (halvings == kMaxHalvings) {
                accepted = false;
                break;
            }
            h /= 2.0;
            ApplyStep(cur, trial, h);
            Et = EvaluateEnergy(trial);
            ++halvings;
        }
        if (!accepted)
            break;

        // A full projected step that descends may be too short: try doubling
        // it, each longer trial built in the spare so the accepted one keeps
        // its evaluation.
        if (!newton && h >= 1.0) {
            for (int doubling = 0; doubling < kMaxDoublings; ++doubling) {
                const double h2 = 2.0 * h;
                if (s * h2 > kMaxTurn)
                    break;
                ApplyStep(cur, spare, h2);
                if (stretch) {
                    const ChainCandidate& t = work.candidate[trial];
                    ChainCandidate& x = work.candidate[spare];
                    for (int32_t i = 1; i < n; ++i) {
                        const size_t k = size_t(i);
                        if (work.valid[k])
                            x.length[k] = std::max(t.length[k] + (h2 - h) * work.dLength[k],
                                                   kMinLengthShare * state.restLength[k]);
                    }
                }
                const double Ex = EvaluateEnergy(spare);
                if (!(Ex <= Et + kArmijo * (h2 - h) * e))
                    break;
                std::swap(trial, spare);
                h = h2;
                Et = Ex;
            }
        }

        std::swap(cur, trial);
        const bool converged = s * h <= 1e-6 || (newton && s <= 2e-4 && h >= 1.0) ||
                               (s * h <= 1e-3 && E - Et <= 1e-9 * E);
        E = Et;
        if (work.energyTrace)
            work.energyTrace->push_back(E);
        if (converged)
            break;
    }
    return cur;
}

} // namespace zub

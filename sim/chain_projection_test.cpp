/*
 * Checks the chain solver's Newton step, energy evaluation and constraint solve against
 * independent references. RandomProblem fills a solver's state and work arrays as a sub-step
 * would: random stiffnesses, holds and predictions, with a turned start shape in candidate 0.
 * Assemble rebuilds the same Newton system densely from an evaluated candidate. That lets the
 * solver's direction be compared with a plain Gaussian solve, and its gradient and Hessian with
 * central differences. Small hand-built chains (Bent, TurnedPair) pin down the barrier's switch
 * point, hold wrap-around, folded neighbours and the held far end's weight. EvaluateEnergy must
 * run on a candidate before Assemble reads it.
 */
#include "sim/chain_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace zub {
namespace {

constexpr double kPi = std::numbers::pi;
// Degrees to radians; the hold cases write angles in degrees and square this factor to convert
// their energies.
constexpr double kDeg = kPi / 180.0;

// Options for RandomProblem: n nodes (segments 1 to n - 1), stretching on or off, a pinned far
// end, randomly drawn holds, and one segment marked invalid.
struct Shape {
    int n = 4;
    bool stretch = false;
    bool held = false;
    bool holds = true;          // random bend and relative holds
    bool invalidSegment = false;
    double turn = 2.5;          // radians: how far the start shape turns from rest
};

// A sub-step's worth of solve input, as the time step would set it up, with
// random predictions, holds and start shape.
ChainSolver RandomProblem(std::mt19937& rng, const Shape& shape)
{
    std::uniform_real_distribution<double> U(0.0, 1.0);
    // U draws from [0, 1) and uni maps it linearly onto [a, b).
    auto uni = [&](double a, double b) { return a + (b - a) * U(rng); };
    const int n = shape.n;

    ChainParams p;
    p.fps = 30.0;
    p.subSteps = 4;
    // The bend limit is drawn between 20 and 120 degrees; stretch stays 0 unless the shape asks
    // for it.
    p.bendLimit = uni(20.0, 120.0) * kDeg;
    p.stretch = shape.stretch ? uni(0.2, 1.0) : 0.0;
    ChainSolver s;
    // The pinned index is drawn from [1, n - 2] when n > 2, else it is 1.
    if (shape.held)
        s.PinFarEnd(n > 2 ? 1 + int(U(rng) * (n - 2)) : 1);
    s.SetParams(p);
    // Node 0 sits at the origin; each further node steps 5 to 20 units along a heading that
    // wanders by at most 0.5 rad per node.
    std::vector<Vec2> points{{0.0, 0.0}};
    double a = uni(-kPi, kPi);
    for (int i = 1; i < n; ++i) {
        a += uni(-0.5, 0.5);
        const double len = uni(5.0, 20.0);
        points.push_back(points.back() + Vec2{len * std::cos(a), len * std::sin(a)});
    }
    s.Init(points, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);

    // Springs below scale with dt squared (h), hold dampers with dt.
    const double dt = s.constants.dt, h = dt * dt;
    ChainWork& w = s.work;
    // bad is one segment index in [1, n - 1] to mark invalid, or -1 for none.
    const int bad = shape.invalidSegment ? 1 + int(U(rng) * (n - 1)) : -1;
    for (int i = 1; i < n; ++i) {
        const size_t k = size_t(i);
        const double rest = s.state.restLength[k];
        w.valid[k] = i != bad;
        const Vec3 seg = w.placedSegment[k];
        // The rest direction is the placed segment's x, y scaled by 1 / rest; an invalid segment
        // gets x as a placeholder.
        w.restDirection[k] = w.valid[k] ? Vec2{seg.x / rest, seg.y / rest} : Vec2{1.0, 0.0};
        // Everything starts at zero, so an invalid segment contributes nothing and relative terms
        // stay off unless both neighbours are valid.
        w.bendStiffness[k] = w.bendHoldK[k] = w.relStiffness[k] = w.relHoldK[k] = 0.0;
        s.state.bendHold[k] = s.state.relHold[k] = 0;
        if (!w.valid[k])
            continue;
        // ci weights segment i by n - i, the count of segments from it to the far end, times rest
        // squared; n = 4, i = 1, rest 10 gives 300.
        const double ci = double(n - i) * rest * rest;
        w.bendStiffness[k] = 6400.0 * h * ci;
        w.bendHoldK[k] = 112.0 * dt * ci;
        if (shape.holds && U(rng) < 0.3) {
            s.state.bendHold[k] = 1;
            s.state.bendHoldAngle[k] = uni(-kPi, kPi);
        }
        if (i > 1 && w.valid[k - 1]) {
            const double cp = double(n - i + 1) * s.state.restLength[k - 1] * s.state.restLength[k - 1];
            // Neighbours combine like springs in series: ci = 300 and cp = 400 give 120000 / 700,
            // about 171.4, below either one.
            const double cr = ci * cp / (cp + ci);
            w.relStiffness[k] = 6400.0 * h * cr;
            w.relHoldK[k] = 112.0 * dt * cr;
            if (shape.holds && U(rng) < 0.3) {
                s.state.relHold[k] = 1;
                // Relative hold angles reach past a half turn either way.
                s.state.relHoldAngle[k] = uni(-1.5 * kPi, 1.5 * kPi);
            }
        }
        // A pending length offset of up to 10% of rest either way.
        w.lengthOffset[k] = uni(-0.1, 0.1) * rest;
    }

    ChainCandidate& c = w.candidate[0];
    Vec2 P{};
    for (int i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        // plane, the shape when the sub-step began, is the rest placement; each prediction other
        // than the fixed root scatters up to 8 units per axis from it.
        w.plane[k] = {w.restPlace[k].x, w.restPlace[k].y};
        w.predicted[k] = i == 0 ? Vec2{} : w.plane[k] + Vec2{uni(-8, 8), uni(-8, 8)};
        if (i == 0)
            continue;
        // An invalid segment is a zero-length unit direction, so it moves no node.
        if (!w.valid[k]) {
            c.cos[k] = 1.0;
            c.sin[k] = 0.0;
            c.length[k] = 0.0;
            continue;
        }
        // Each valid segment turns from its rest direction by an independent amount within plus or
        // minus shape.turn radians.
        const double ang = std::atan2(w.restDirection[k].y, w.restDirection[k].x) + uni(-shape.turn, shape.turn);
        c.cos[k] = std::cos(ang);
        c.sin[k] = std::sin(ang);
        const double rest = s.state.restLength[k];
        // With stretch the start length is 0.2 to 4.5 times rest, far from rest on purpose.
        c.length[k] = shape.stretch ? rest * uni(0.2, 4.5) : rest;
        P = P + Vec2{c.cos[k], c.sin[k]} * c.length[k];
    }
    return s;
}

// The Newton system written out densely from its definition:
//   H = J^T W J + local blocks (made positive semi-definite when projected)
//     + relative curvatures on (theta_(i-1), theta_i),  g = J^T G + bend and stretch gradients.
struct Dense {
    std::vector<int> theta, length;  // variable of each segment, -1 none
    std::vector<std::vector<double>> H;
    std::vector<double> g;
};

// Projects the symmetric matrix [[a, b], [b, c]] onto the positive semi-definite ones: it keeps
// the larger eigenvalue mu with eigenvector v, giving mu v v^T / |v|^2, or zero when mu <= 0.
// Example: a = -1, b = 0, c = 2 gives half 0.5, det -2, mu 2, v = (0, 3), so a = b = 0 and c = 2.
void ProjectReference(double& a, double& b, double& c)
{
    if (a >= 0 && c >= 0 && a * c - b * b >= 0)
        return;
    const double half = (a + c) / 2, det = a * c - b * b;
    // mu is the larger eigenvalue; the max keeps rounding from making the discriminant negative.
    const double mu = half + std::sqrt(std::max(half * half - det, 0.0));
    if (mu <= 0) {
        a = b = c = 0;
        return;
    }
    // v solves the first row of (A - mu I) v = 0; when that row vanishes, with b and mu - a both
    // near 0, the second row gives (mu - c, b).
    Vec2 v{b, mu - a};
    if (std::fabs(mu - a) + std::fabs(b) < 1e-300)
        v = {mu - c, b};
    const double vv = Dot(v, v);
    a = mu * v.x * v.x / vv;
    b = mu * v.x * v.y / vv;
    c = mu * v.y * v.y / vv;
}

// Builds H and g over the valid segments' angles, plus lengths when stretching, from the node
// gradients and segment curvatures EvaluateEnergy stored in candidate ci. With project set, each
// segment's local block is made positive semi-definite.
Dense Assemble(const ChainSolver& s, int ci, bool project)
{
    const ChainCandidate& c = s.work.candidate[ci];
    const int n = s.n;
    const bool stretch = s.constants.stretchOn;
    Dense d;
    d.theta.assign(size_t(n), -1);
    d.length.assign(size_t(n), -1);
    // Variables are numbered in segment order, angle before length: n = 4 with stretch on and
    // segment 2 invalid gives theta {-1, 0, -1, 2} and length {-1, 1, -1, 3}.
    int m = 0;
    for (int i = 1; i < n; ++i)
        if (s.work.valid[size_t(i)]) {
            d.theta[size_t(i)] = m++;
            if (stretch)
                d.length[size_t(i)] = m++;
        }
    d.H.assign(size_t(m), std::vector<double>(size_t(m), 0.0));
    d.g.assign(size_t(m), 0.0);

    struct Column { int var; Vec2 j; };
    // Node k moves with each segment up to k. Turning segment i moves it by length_i along the
    // perpendicular, and stretching it moves it along the direction. These Jacobian columns give
    // the J^T W J and J^T G terms.
    for (int k = 1; k < n; ++k) {
        // Only the far end of a held chain weighs holdWeight + 1; the gradient term here is added
        // unweighted.
        const double w = s.farEndHeld && k == n - 1 ? s.holdWeight + 1.0 : 1.0;
        std::vector<Column> cols;
        for (int i = 1; i <= k; ++i) {
            const size_t si = size_t(i);
            if (d.theta[si] >= 0)
                cols.push_back({d.theta[si], Vec2{-c.sin[si], c.cos[si]} * c.length[si]});
            if (d.length[si] >= 0)
                cols.push_back({d.length[si], Vec2{c.cos[si], c.sin[si]}});
        }
        for (const Column& a : cols) {
            d.g[size_t(a.var)] += Dot(a.j, c.gradient[size_t(k)]);
            for (const Column& b : cols)
                d.H[size_t(a.var)][size_t(b.var)] += w * Dot(a.j, b.j);
        }
    }
    // Second derivatives of node positions: S sums the gradients of all nodes that segment i
    // moves.
    for (int i = 1; i < n; ++i) {
        const size_t si = size_t(i);
        if (d.theta[si] < 0)
            continue;
        Vec2 S{};
        for (int k = i; k < n; ++k)
            S = S + c.gradient[size_t(k)];
        const Vec2 dir{c.cos[si], c.sin[si]}, perp{-c.sin[si], c.cos[si]};
        // a is the angle's second derivative, the node term -length dir.S plus bend curvature. b
        // is the angle-length cross term and cc the stretch curvature.
        double a = -c.length[si] * Dot(dir, S) + c.absCurvature[si];
        double b = Dot(perp, S);
        double cc = c.stretchCurvature[si];
        // Only this local block is projected; without stretch it is 1x1 and is clamped at zero.
        if (project) {
            if (stretch)
                ProjectReference(a, b, cc);
            else
                a = std::max(a, 0.0);
        }
        const size_t t = size_t(d.theta[si]);
        d.H[t][t] += a;
        // The relative angle of segment i is theta_i - theta_(i-1), so theta_i takes its own
        // relative gradient minus the next segment's; the last segment has no next.
        const double next = i + 1 < n ? c.relGradient[si + 1] : 0.0;
        d.g[t] += c.absGradient[si] + c.relGradient[si] - next;
        if (stretch) {
            const size_t l = size_t(d.length[si]);
            d.H[t][l] += b;
            d.H[l][t] += b;
            d.H[l][l] += cc;
            d.g[l] += c.stretchGradient[si];
        }
        // Relative curvature adds cr [[1, -1], [-1, 1]] on the two neighbouring angles, only when
        // the previous segment is valid.
        if (i > 1 && d.theta[si - 1] >= 0) {
            const size_t p = size_t(d.theta[si - 1]);
            const double cr = c.relCurvature[si];
            d.H[t][t] += cr;
            d.H[p][p] += cr;
            d.H[t][p] -= cr;
            d.H[p][t] -= cr;
        }
    }
    return d;
}

// Cholesky factorisation of a copy, reading the lower triangle; it fails at the first pivot that
// is not strictly positive, and !(d > 0) rejects NaN as well.
bool IsPositiveDefinite(std::vector<std::vector<double>> A)
{
    const size_t m = A.size();
    for (size_t j = 0; j < m; ++j) {
        double d = A[j][j];
        for (size_t k = 0; k < j; ++k)
            d -= A[j][k] * A[j][k];
        if (!(d > 0.0))
            return false;
        d = std::sqrt(d);
        A[j][j] = d;
        for (size_t i = j + 1; i < m; ++i) {
            double v = A[i][j];
            for (size_t k = 0; k < j; ++k)
                v -= A[i][k] * A[j][k];
            A[i][j] = v / d;
        }
    }
    return true;
}

// Gaussian elimination with partial pivoting.
std::vector<double> Solve(std::vector<std::vector<double>> A, std::vector<double> b)
{
    // In this file Solve runs only after IsPositiveDefinite has passed on A.
    const size_t m = b.size();
    for (size_t col = 0; col < m; ++col) {
        size_t piv = col;
        for (size_t r = col + 1; r < m; ++r)
            if (std::fabs(A[r][col]) > std::fabs(A[piv][col]))
                piv = r;
        std::swap(A[col], A[piv]);
        std::swap(b[col], b[piv]);
        for (size_t r = col + 1; r < m; ++r) {
            const double f = A[r][col] / A[col][col];
            for (size_t k = col; k < m; ++k)
                A[r][k] -= f * A[col][k];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> x(m);
    // Back substitution from the last row; the r-- > 0 form ends after row 0 without the unsigned
    // index wrapping.
    for (size_t r = m; r-- > 0;) {
        double v = b[r];
        for (size_t k = r + 1; k < m; ++k)
            v -= A[r][k] * x[k];
        x[r] = v / A[r][r];
    }
    return x;
}

// Largest magnitude, 0 for an empty vector; it scales the tolerances below.
double MaxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Over 7 chain sizes, 8 variants and 12 trials, the solver's Newton step must equal a dense solve
// of H p = -g, in projected and unprojected mode.
TEST(NewtonDirection, MatchesDenseSolve)
{
    std::mt19937 rng(11);
    int compared = 0, refused = 0;
    for (int n = 2; n <= 8; ++n)
        for (int variant = 0; variant < 8; ++variant)
            for (int trial = 0; trial < 12; ++trial) {
                Shape shape;
                shape.n = n;
                // Variant bits: 1 stretch, 2 held far end, 4 one invalid segment, used only when n
                // > 2.
                shape.stretch = variant & 1;
                shape.held = variant & 2;
                shape.invalidSegment = (variant & 4) && n > 2;
                ChainSolver s = RandomProblem(rng, shape);
                s.EvaluateEnergy(0);
                for (bool unprojected : {false, true}) {
                    // Assemble projects exactly when NewtonDirection is told not to skip
                    // projection.
                    const Dense d = Assemble(s, 0, !unprojected);
                    const double slope = s.NewtonDirection(0, unprojected);
                    // An indefinite unprojected system must be refused with slope 1.0, which an
                    // accepted step never returns since its slope must be negative.
                    if (unprojected && !IsPositiveDefinite(d.H)) {
                        // Some pivot of an indefinite system is not positive.
                        EXPECT_EQ(slope, 1.0) << n << " " << variant;
                        ++refused;
                        continue;
                    }
                    ASSERT_TRUE(IsPositiveDefinite(d.H));
                    std::vector<double> minus(d.g.size());
                    for (size_t i = 0; i < minus.size(); ++i)
                        minus[i] = -d.g[i];
                    const std::vector<double> p = Solve(d.H, minus);
                    std::vector<double> got(p.size(), 0.0);
                    for (int i = 1; i < n; ++i) {
                        const size_t si = size_t(i);
                        // An invalid segment has no variable, and its step must be exactly zero.
                        if (d.theta[si] >= 0)
                            got[size_t(d.theta[si])] = s.work.dTheta[si];
                        else
                            EXPECT_EQ(s.work.dTheta[si], 0.0);
                        if (d.length[si] >= 0)
                            got[size_t(d.length[si])] = s.work.dLength[si];
                        else
                            EXPECT_EQ(s.work.dLength[si], 0.0);
                    }
                    // Step tolerance is relative to the largest step component.
                    const double scale = MaxAbs(p);
                    for (size_t i = 0; i < p.size(); ++i)
                        ASSERT_NEAR(got[i], p[i], 1e-9 * scale)
                            << "n " << n << " variant " << variant << " trial " << trial << " unprojected "
                            << unprojected << " var " << i;
                    double gp = 0.0, gabs = 0.0;
                    for (size_t i = 0; i < p.size(); ++i) {
                        gp += d.g[i] * p[i];
                        gabs += std::fabs(d.g[i] * p[i]);
                    }
                    // The returned slope is g . p, the energy's derivative along the step; its
                    // tolerance scales with the sum of |g_i p_i| to absorb cancellation.
                    EXPECT_NEAR(slope, gp, 1e-9 * gabs);
                    EXPECT_LT(slope, 0.0);
                    ++compared;
                }
            }
    // 672 problems in two modes give 1344 attempts; the floors show both branches ran often
    // enough.
    EXPECT_GT(compared, 600);
    EXPECT_GT(refused, 10);  // the fixture does reach indefinite systems
}

// Turns segment i of candidate 0 by eps (and lengthens it by eps when
// `length`), into candidate 1.
void Perturb(ChainSolver& s, int i, bool length, double eps)
{
    // Each call copies from candidate 0 again, so +eps and -eps are both taken about the same
    // shape.
    ChainCandidate& a = s.work.candidate[0];
    ChainCandidate& b = s.work.candidate[1];
    b.cos = a.cos;
    b.sin = a.sin;
    b.length = a.length;
    const size_t k = size_t(i);
    if (length) {
        b.length[k] += eps;
    } else {
        // Rotation by eps through the angle-sum formulas, keeping cos^2 + sin^2 at 1 up to
        // rounding.
        b.cos[k] = a.cos[k] * std::cos(eps) - a.sin[k] * std::sin(eps);
        b.sin[k] = a.sin[k] * std::cos(eps) + a.cos[k] * std::sin(eps);
    }
}

// Central differences of the energy and of the assembled gradient in each variable must match
// candidate 0's unprojected gradient and Hessian column.
TEST(EvaluateEnergy, GradientAndCurvatureAgreeWithFiniteDifferences)
{
    std::mt19937 rng(3);
    const double eps = 1e-5;  // small enough for the barriers, large against rounding
    for (int trial = 0; trial < 120; ++trial) {
        Shape shape;
        // Sizes cycle through 2 to 7 nodes, stretch alternates, and every third trial holds the
        // far end.
        shape.n = 2 + trial % 6;
        shape.stretch = trial % 2;
        shape.held = trial % 3 == 0;
        ChainSolver s = RandomProblem(rng, shape);
        const double E = s.EvaluateEnergy(0);
        const Dense d = Assemble(s, 0, false);
        const double gscale = 1.0 + MaxAbs(d.g);
        for (int i = 1; i < s.n; ++i)
            for (bool length : {false, true}) {
                const int var = length ? d.length[size_t(i)] : d.theta[size_t(i)];
                if (var < 0)
                    continue;
                Perturb(s, i, length, eps);
                const double ep = s.EvaluateEnergy(1);
                const Dense dp = Assemble(s, 1, false);
                Perturb(s, i, length, -eps);
                const double em = s.EvaluateEnergy(1);
                const Dense dm = Assemble(s, 1, false);
                // The tolerance is 1e-6 of the gradient scale plus the rounding in E, about 1e-13
                // E, magnified by the difference's 1 / eps.
                EXPECT_NEAR((ep - em) / (2 * eps), d.g[size_t(var)], 1e-6 * gscale + 1e-13 * E / eps)
                    << "trial " << trial << " segment " << i << " length " << length;
                // The Hessian column is the derivative of the gradient.
                double hscale = 1.0;
                for (size_t r = 0; r < d.g.size(); ++r)
                    hscale = std::max(hscale, std::fabs(d.H[r][size_t(var)]));
                for (size_t r = 0; r < d.g.size(); ++r)
                    EXPECT_NEAR((dp.g[r] - dm.g[r]) / (2 * eps), d.H[r][size_t(var)], 1e-5 * hscale)
                        << "trial " << trial << " segment " << i << " length " << length << " row " << r;
            }
    }
}

// A one-segment chain whose start shape turns by `theta` from rest; bend
// limit 40 degrees, no holds, prediction at the shape itself.
ChainSolver Bent(double theta)
{
    // With rest direction x, theta is the bend angle itself, and stiffness 50 sets the barrier's
    // weight.
    ChainParams p;
    p.bendLimit = 40.0 * kDeg;
    p.subSteps = 2;
    ChainSolver s;
    s.SetParams(p);
    s.Init({{0, 0}, {10, 0}}, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    ChainWork& w = s.work;
    w.valid[1] = 1;
    w.restDirection[1] = {1, 0};
    w.bendStiffness[1] = 50.0;
    ChainCandidate& c = w.candidate[0];
    c.cos[1] = std::cos(theta);
    c.sin[1] = std::sin(theta);
    c.length[1] = 10.0;
    // The prediction sits at the shape's own end node, so tracking adds nothing and only the
    // barrier remains.
    w.predicted[1] = {10 * std::cos(theta), 10 * std::sin(theta)};
    return s;
}

TEST(EvaluateEnergy, BarrierIsSmoothAtItsSwitchPointAndFiniteFarBeyond)
{
    ChainSolver probe = Bent(0.0);
    // The barrier changes form, flagged by barrierDeep, at m past the limit L; m > 0 puts that
    // point beyond the limit.
    const double L = probe.constants.limit, m = probe.constants.switchPoint;
    ASSERT_GT(m, 0.0);
    for (double sign : {1.0, -1.0}) {
        // Both sides of the switch, 2e-9 rad apart, for positive and negative bends.
        ChainSolver below = Bent(sign * (L + m - 1e-9));
        ChainSolver above = Bent(sign * (L + m + 1e-9));
        const double eb = below.EvaluateEnergy(0);
        EXPECT_FALSE(below.work.barrierDeep);
        const double ea = above.EvaluateEnergy(0);
        EXPECT_TRUE(above.work.barrierDeep);
        const ChainCandidate& cb = below.work.candidate[0];
        const ChainCandidate& ca = above.work.candidate[0];
        EXPECT_NEAR(ea, eb, 1e-6 * eb);
        // Across 2e-9 radian the gradient moves by the curvature times that.
        EXPECT_NEAR(ca.absGradient[1], cb.absGradient[1], 4e-9 * cb.absCurvature[1]);
        EXPECT_NEAR(ca.absCurvature[1], cb.absCurvature[1], 1e-5 * cb.absCurvature[1]);
        // A bend past the limit is pushed back, so the gradient's sign follows the bend's sign.
        EXPECT_EQ(cb.absGradient[1] > 0, sign > 0);
    }
    // Under the limit nothing; far past it finite, and the flag is cleared
    // again by the next evaluation.
    ChainSolver s = Bent(179.0 * kDeg);
    EXPECT_TRUE(std::isfinite(s.EvaluateEnergy(0)));
    EXPECT_TRUE(s.work.barrierDeep);
    ChainCandidate& c = s.work.candidate[0];
    // Half the limit, with the prediction moved to match, lies inside the limit with no tracking
    // error, so the energy is exactly 0.
    c.cos[1] = std::cos(0.5 * L);
    c.sin[1] = std::sin(0.5 * L);
    s.work.predicted[1] = {10 * c.cos[1], 10 * c.sin[1]};
    EXPECT_EQ(s.EvaluateEnergy(0), 0.0);
    EXPECT_FALSE(s.work.barrierDeep);
}

// Two segments of length 10 along their rest direction x, turned by theta1
// and theta2; bend limit 40 degrees, the relative bend at stiffness 1.
ChainSolver TurnedPair(double theta1, double theta2)
{
    // relStiffness[2] = 1 turns on the relative bend between segments 1 and 2 only; bend stiffness
    // and predictions are left for each test to set.
    ChainParams p;
    p.bendLimit = 40.0 * kDeg;
    ChainSolver s;
    s.SetParams(p);
    s.Init({{0, 0}, {10, 0}, {20, 0}}, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    ChainWork& w = s.work;
    ChainCandidate& c = w.candidate[0];
    for (int i = 1; i <= 2; ++i) {
        const size_t k = size_t(i);
        const double a = i == 1 ? theta1 : theta2;
        w.valid[k] = 1;
        w.restDirection[k] = {1, 0};
        c.cos[k] = std::cos(a);
        c.sin[k] = std::sin(a);
        c.length[k] = 10.0;
    }
    w.relStiffness[2] = 1.0;
    return s;
}

TEST(EvaluateEnergy, HoldsDampWithinTheLimitAndTakeTheShortWay)
{
    // Two segments along their rest direction x, turned by theta1 and
    // theta2, the prediction at the shape itself and every bend within the
    // 40 degree limit: only the holds count, eta / 2 times the hold's
    // difference brought into [-180, 180] degrees by one turn.
    struct Case { double theta1, theta2, bendHold, relHold, want; };
    // NAN leaves that hold off; wants are in degrees squared, converted by kDeg squared below. In
    // the last two cases the relative angle theta2 - theta1 is 10 degrees, and 10 - (-5) gives 15.
    const Case cases[] = {
        {10, 20, 30, NAN, 7.0 / 2 * 20 * 20},        // a bend hold inside the limit still holds
        {-30, -30, 170, NAN, 7.0 / 2 * 160 * 160},   // -200 degrees is 160 the short way
        {10, 20, NAN, 350, 5.0 / 2 * 20 * 20},       // the relative hold: 10 - 350 is 20
        {10, 20, NAN, -5, 5.0 / 2 * 15 * 15},
    };
    for (const Case& c : cases) {
        ChainSolver s = TurnedPair(c.theta1 * kDeg, c.theta2 * kDeg);
        ChainWork& w = s.work;
        const ChainCandidate& cand = w.candidate[0];
        Vec2 P{};
        // Predictions follow the turned shape's own nodes, so tracking adds nothing.
        for (size_t k = 1; k <= 2; ++k) {
            w.bendStiffness[k] = 50.0;
            P = P + Vec2{cand.cos[k], cand.sin[k]} * 10.0;
            w.predicted[k] = P;
        }
        // Only segment 1's bend hold and segment 2's relative hold have dampers, 7 and 5.
        w.bendHoldK[1] = 7.0;
        w.relHoldK[2] = 5.0;
        if (!std::isnan(c.bendHold)) {
            s.state.bendHold[1] = 1;
            s.state.bendHoldAngle[1] = c.bendHold * kDeg;
        }
        if (!std::isnan(c.relHold)) {
            s.state.relHold[2] = 1;
            s.state.relHoldAngle[2] = c.relHold * kDeg;
        }
        EXPECT_NEAR(s.EvaluateEnergy(0), c.want * kDeg * kDeg, 1e-12) << c.theta1 << " " << c.bendHold << " " << c.relHold;
    }
}

TEST(EvaluateEnergy, FoldedNeighboursTakeTheRelativeBarrier)
{
    // Two segments at +170 and -170 degrees from a rest pointing along x:
    // their cosine says 20 degrees apart, but they have folded through the back.
    ChainSolver s = TurnedPair(170.0 * kDeg, -170.0 * kDeg);
    const ChainCandidate& c = s.work.candidate[0];
    s.EvaluateEnergy(0);
    // Positive curvature shows the relative barrier is active, which a 20 degree difference,
    // inside the 40 degree limit, would not give.
    EXPECT_GT(c.relCurvature[2], 0.0);
    EXPECT_LT(c.relGradient[2], 0.0);  // phi = -340 degrees: pushed back up
}

TEST(EvaluateEnergy, HeldFarEndWeighsTenThousandAndOne)
{
    ChainParams p;
    ChainSolver s;
    s.PinFarEnd(1);
    s.SetParams(p);
    s.Init({{0, 0}, {10, 0}, {20, 0}}, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    ChainWork& w = s.work;
    for (int i = 1; i <= 2; ++i) {
        w.valid[size_t(i)] = 1;
        w.candidate[0].cos[size_t(i)] = 1.0;
        w.candidate[0].length[size_t(i)] = 10.0;
    }
    // Node 1 is 1 off its prediction at weight 1; node 2, the held far end, is 2 off at weight
    // 10001: 0.5 + 20002.
    w.predicted[1] = {10, 1};
    w.predicted[2] = {20, 2};
    EXPECT_DOUBLE_EQ(s.EvaluateEnergy(0), 0.5 * 1.0 + 10001.0 / 2.0 * 4.0);
}

// Over 160 random problems the traced energy never rises, each angle stays a unit vector and
// lengths keep their rule.
TEST(SolveConstraints, EnergyNeverRisesAndLengthsHold)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 160; ++trial) {
        Shape shape;
        // n cycles through 2 to 8, stretch flips every 7 trials and held every 14. Every fifth
        // trial with n > 2 has an invalid segment, and every third starts turned up to 3.1 rad,
        // nearly folded.
        shape.n = 2 + trial % 7;
        shape.stretch = (trial / 7) % 2;
        shape.held = (trial / 14) % 2;
        shape.invalidSegment = trial % 5 == 0 && shape.n > 2;
        shape.turn = trial % 3 == 0 ? 3.1 : 1.0;
        ChainSolver s = RandomProblem(rng, shape);
        std::vector<double> trace;
        s.work.energyTrace = &trace;
        // The result is the index of the candidate holding the solution; true allows the second
        // start tried in the last test.
        const int r = s.SolveConstraints(true);
        ASSERT_FALSE(trace.empty());
        for (size_t i = 1; i < trace.size(); ++i)
            EXPECT_LE(trace[i], trace[i - 1] * (1.0 + 1e-13)) << "trial " << trial << " iteration " << i;
        const ChainCandidate& c = s.work.candidate[r];
        for (int i = 1; i < s.n; ++i) {
            const size_t k = size_t(i);
            EXPECT_NEAR(c.cos[k] * c.cos[k] + c.sin[k] * c.sin[k], 1.0, 1e-12);
            if (!s.work.valid[k])
                continue;
            const double rest = s.state.restLength[k];
            // Stretching lengths stay at or above 5% of rest; without stretch they stay exactly at
            // rest.
            if (shape.stretch)
                EXPECT_GE(c.length[k], 0.05 * rest);
            else
                EXPECT_EQ(c.length[k], rest);
        }
        // The returned candidate holds the evaluation of its own shape.
        std::vector<Vec2> nodes = c.node;
        s.work.energyTrace = nullptr;
        EXPECT_DOUBLE_EQ(s.EvaluateEnergy(r), trace.back());
        EXPECT_EQ(nodes, s.work.candidate[r].node);
    }
}

TEST(SolveConstraints, FeasiblePredictionComesBackUnchanged)
{
    std::mt19937 rng(23);
    for (bool stretch : {false, true}) {
        Shape shape;
        shape.n = 6;
        shape.stretch = stretch;
        shape.holds = false;
        shape.turn = 0.2;  // within every limit
        ChainSolver s = RandomProblem(rng, shape);
        // The prediction is the start shape itself, at rest length with no
        // pending stretch.
        ChainCandidate& c = s.work.candidate[0];
        Vec2 P{};
        for (int i = 1; i < s.n; ++i) {
            const size_t k = size_t(i);
            // Rest length and zero offset make the prediction reachable without any change.
            c.length[k] = s.state.restLength[k];
            s.work.lengthOffset[k] = 0.0;
            P = P + Vec2{c.cos[k], c.sin[k]} * c.length[k];
            s.work.predicted[k] = P;
        }
        const std::vector<double> cos0 = c.cos, sin0 = c.sin;
        const int r = s.SolveConstraints(true);
        for (int i = 1; i < s.n; ++i) {
            EXPECT_NEAR(s.work.candidate[r].cos[size_t(i)], cos0[size_t(i)], 1e-12);
            EXPECT_NEAR(s.work.candidate[r].sin[size_t(i)], sin0[size_t(i)], 1e-12);
            // Each node lands on its prediction within 1e-9.
            EXPECT_NEAR(Length(s.work.candidate[r].node[size_t(i)] - s.work.predicted[size_t(i)]), 0.0, 1e-9);
        }
    }
}

TEST(SolveConstraints, SecondStartTriesTheSubstepsStartShape)
{
    // The start shape folded 175 degrees past rest sits deep in the barrier;
    // the chain as it stood when the sub-step began (along its rest
    // direction) is tried as well and, being lower, is where the solve starts.
    for (bool allow : {true, false}) {
        ChainSolver s = Bent(175.0 * kDeg);
        // plane holds the sub-step's start, here the rest shape along x.
        s.work.plane[0] = {0, 0};
        s.work.plane[1] = {10, 0};
        // A fresh rest-shape solver with the same prediction measures the energy of that start.
        ChainSolver start = Bent(0.0);
        start.work.predicted = s.work.predicted;
        const double startEnergy = start.EvaluateEnergy(0);
        const double foldedEnergy = s.EvaluateEnergy(0);
        ASSERT_LT(startEnergy, foldedEnergy);
        std::vector<double> trace;
        s.work.energyTrace = &trace;
        s.SolveConstraints(allow);
        // With the second start allowed, the first traced energy is the rest shape's; without it,
        // the folded shape's.
        EXPECT_EQ(trace.front(), allow ? startEnergy : foldedEnergy);
        EXPECT_LE(trace.back(), trace.front());
    }
}

} // namespace
} // namespace zub

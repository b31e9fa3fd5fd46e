#include "sim/chain_set.h"

#include "base/maths.h"
#include "common/hash.h"
#include "common/numeric.h"

#include <cmath>
#include <numbers>

namespace zub {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Non-finite counts as 0, then the range.
double Setting(double v, double lo, double hi)
{
    return Clamp(FiniteOr(v, 0.0), lo, hi);
}

} // namespace

// Segment k of a chain (1 to w) turns, on top of all segments before it, by
//   sin(2 pi f (t - tau u_k) + phase) a_k A / sum(a),
// u_k its middle's share of the chain's rest length, a_k its weight: the
// wave runs from root to tip in tau seconds and the tip turns by at most A.
void ApplyWaves(const Dynamics& d, double time, const std::vector<std::vector<Vec2>>& rest,
                std::vector<std::vector<Vec2>>& posed, const std::vector<ChainJoint>* joints)
{
    double t = time;
    if (std::isfinite(d.waveTimeShift))
        t -= d.waveTimeShift;
    if (!std::isfinite(t) || !std::isfinite(d.waveAmplitude) || !(d.waveAmplitude > 1e-9))
        return;

    const size_t count = std::min(rest.size(), posed.size());
    std::vector<uint8_t> joined(count, 0);
    for (const ChainJoint& j : PairChainJoints(rest, joints)) {
        if (size_t(j.chainA) < count)
            joined[size_t(j.chainA)] = 1;
        if (size_t(j.chainB) < count)
            joined[size_t(j.chainB)] = 1;
    }

    const double A = Clamp(d.waveAmplitude, 0.0, 180.0) * std::numbers::pi / 180.0;
    const double f = Setting(d.waveFrequency, 0.0, 100.0);
    const double tau = Setting(d.waveDelay, 0.0, 100.0);
    const double e = Setting(d.waveFalloff, -100.0, 100.0) / 100.0;
    const double spread = Setting(d.waveOffset, 0.0, 100.0) / 100.0;
    const uint32_t seed = uint32_t(d.randomSeed) * 0x8da6b343u;

    std::vector<double> u, weight;
    std::vector<Vec2> old;
    for (size_t i = 0; i < count; ++i) {
        if (joined[i] || rest[i].size() < 2 || posed[i].size() < 2)
            continue;
        const size_t n = std::min(rest[i].size(), posed[i].size());
        const size_t w = n - 1;
        double total = 0.0;
        for (size_t k = 1; k < n; ++k)
            total += Length(rest[i][k] - rest[i][k - 1]);
        u.assign(w + 1, 0.0);
        double along = 0.0;
        for (size_t k = 1; k <= w; ++k) {
            const double len = Length(rest[i][k] - rest[i][k - 1]);
            u[k] = total <= 1e-9 ? (double(k) - 0.5) / double(w) : (along + len / 2.0) / total;
            along += len;
        }
        // Positive falloff grows the wave toward the tip (1 - e to 1 + e);
        // negative gathers it at the root segment, the sum staying w.
        weight.assign(w + 1, 0.0);
        double sum = 0.0;
        for (size_t k = 1; k <= w; ++k) {
            if (e >= 0.0)
                weight[k] = 1.0 + e * (2.0 * u[k] - 1.0);
            else
                weight[k] = k == 1 ? 1.0 + e * (1.0 - double(w)) : 1.0 + e;
            sum += weight[k];
        }
        if (!(sum > 1e-12))
            continue;
        const uint32_t v = MixHash32((0x72542637u + uint32_t(i) * 0xd8163841u) ^ seed ^ 0x3f34008fu);
        const double phase = double((v & 0xffffffu) ^ (v >> 16)) * 0x1p-24 * spread * kTwoPi;

        old.assign(posed[i].begin(), posed[i].begin() + std::ptrdiff_t(n));
        double angle = 0.0;
        for (size_t k = 1; k <= w; ++k) {
            angle += Sin(kTwoPi * f * (t - tau * u[k]) + phase) * weight[k] * A / sum;
            const Vec2 seg = old[k] - old[k - 1];
            double s, c;
            SinCos(angle, s, c);
            const Vec2 p = posed[i][k - 1] + Vec2{c * seg.x - s * seg.y, s * seg.x + c * seg.y};
            if (!IsFinite(p))
                break;
            posed[i][k] = p;
        }
    }
}

} // namespace zub

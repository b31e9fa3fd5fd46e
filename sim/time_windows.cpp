#include "sim/time_windows.h"

#include "base/maths.h"
#include "common/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub {

namespace {

constexpr double kDefaultFrameDuration = 1.0 / 30.0;

// Frame numbers are kept within +-2^50 (35,000 years at 1000 fps) so that
// every sum of frames below stays far inside int64.
constexpr double kMaxFrames = 1125899906842624.0;

double FrameDurationOr30(double fd)
{
    return fd > 0.0 && std::isfinite(fd) ? fd : kDefaultFrameDuration;
}

double SnapNearWhole(double v)
{
    const double whole = std::round(v);
    return std::fabs(v - whole) <= 1e-6 ? whole : v;
}

int64_t FrameOf(double frames)
{
    return SaturateToInt64(Clamp(frames, -kMaxFrames, kMaxFrames));
}

} // namespace

// The slower decay rate of x'' + a x' + w_tip^2 x = 0 (the overdamped root
// when there is one), floored at 0.6 per second; six time constants of it.
// The constants are those the chain parameters are compiled with.
double Dynamics::SettleSeconds() const
{
    const double s = Clamp(strength, 0.0, 100.0) / 100.0;
    const double d = Clamp(damping, 0.0, 100.0) / 100.0;
    const double K = s > 0.0 ? 16.0 * std::numbers::pi * Pow(s, 1.1) : 0.0;
    const double g = mass >= 0.05 ? 1.0 / std::min(mass, 50.0) : 20.0;  // NaN mass: as below 0.05
    const double omega = K * std::sqrt(g);
    const double tau = Clamp(tipFalloff, 0.0, 100.0) / 100.0;
    const double omegaTip = omega * (1.0 - tau);
    const double omegaMid = omega * (1.0 - tau / 2.0);
    const double zeta = 0.9 * d + 0.2;
    const double c = 3.0 * d + 0.2;
    double a = 2.0 * zeta * omegaTip + c + std::max(0.0, 2.0 * (0.6 - (zeta * omegaMid + c / 2.0)));
    if (a * a > 4.0 * omegaTip * omegaTip)
        a = a - std::sqrt(a * a - 4.0 * omegaTip * omegaTip);
    const double lambda = std::max(0.6, a / 2.0);
    const double T = 6.0 / lambda;
    if (T < 0.5)
        return 0.5;
    return T < 10.0 ? T : 10.0;
}

double MotionWindow::CurrentPosition() const
{
    const int32_t L = loopFrames;
    if (L <= 0)
        return 0.0;
    double q = std::isfinite(loopPosition) ? std::fmod(loopPosition, double(L)) : 0.0;
    if (q < 0.0)
        q += double(L);
    return q >= 0.0 && q < double(L) ? q : 0.0;
}

double MotionWindow::CurrentTime() const
{
    const double rate = fps > 0.0 && std::isfinite(fps) ? fps : 30.0;
    const double p = loopFrames <= 0 ? double(frames.size()) - 2.0 + subFrame : CurrentPosition();
    return startTime + p / rate;
}

LoopWindow ComputeLoopWindow(double time, double frameDuration, double loopStart, double loopDuration,
                             int32_t frameCap)
{
    const double D = loopDuration >= 0.0 && std::isfinite(loopDuration) ? std::min(loopDuration, 1e6) : 0.0;
    const double fd = FrameDurationOr30(frameDuration);
    const double S = Clamp(FiniteOr(loopStart, 0.0), -1e6, 1e6);
    const double T = FiniteOr(time, 0.0);

    LoopWindow w;
    w.startFrame = FrameOf(std::round(S / fd));
    const int64_t n = FrameOf(std::round(D / fd));
    const int64_t cap = frameCap < 3 ? 2 : frameCap;
    w.frameCount = int32_t(n < 2 ? 2 : std::min(cap, n));

    const double L = w.frameCount;
    double phase = std::fmod(T / fd - double(w.startFrame), L);
    if (!std::isfinite(phase))
        phase = 0.0;
    if (phase < 0.0)
        phase += L;
    phase = SnapNearWhole(phase);
    if (phase >= L)
        phase = 0.0;
    w.phase = phase;
    return w;
}

// The run starts on a grid of half-windows h anchored at s0, the first frame
// of a run that begins `history` before time 0, so consecutive frames share
// one start. In the last b frames before a run would reach 2h frames, a
// second run that starts half a window later fades in, which hides the jump
// of the start at the next grid line.
SlidingWindow ComputeSlidingWindow(double time, double frameDuration, double history, int32_t sizeCap)
{
    const double fd = FrameDurationOr30(frameDuration);
    const double t = FiniteOr(time, 0.0);
    const double hist = history > 0.0 && std::isfinite(history) ? history : 0.0;

    const double a = Clamp(SnapNearWhole(t / fd), -kMaxFrames, kMaxFrames);
    SlidingWindow w;
    w.currentFrame = FrameOf(std::ceil(a));
    w.fraction = Clamp(a - double(w.currentFrame) + 1.0, 0.0, 1.0);

    const int64_t s0 = std::min(w.currentFrame - 1, FrameOf(std::floor(1e-9 - Clamp(hist / fd, 0.0, kMaxFrames))));
    const int64_t h = sizeCap / 2 >= 3 ? sizeCap / 2 : 2;
    int64_t b = FrameOf(std::round(Clamp(1.5 / fd, 0.0, kMaxFrames)));
    b = b <= 0 ? 1 : std::min(b, h / 2);

    const int64_t k = FrameOf(std::floor((a - double(s0)) / double(h)));
    const int64_t m = s0 + std::max<int64_t>(k - 1, 0) * h;
    w.firstFrame = std::min(w.currentFrame - 1, m);

    const int64_t q = m + 2 * h - b;
    if (a > double(q)) {
        const double x = Clamp((a - double(q)) / double(b), 0.0, 1.0);
        w.secondRunWeight = x * x * (3.0 - 2.0 * x);
        w.secondRunStart = std::min(w.currentFrame - 1, m + h);
    }
    return w;
}

RootPose LerpRootPose(const RootPose& a, const RootPose& b, double t)
{
    if (!a.valid || !b.valid)
        return t < 0.5 ? a : b;
    RootPose r;
    r.valid = true;
    r.pivot = a.pivot + (b.pivot - a.pivot) * t;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double delta = b.angle - a.angle;
    if (std::fabs(delta) <= 64.0 * kTwoPi) {
        while (delta > std::numbers::pi)
            delta -= kTwoPi;
        while (delta < -std::numbers::pi)
            delta += kTwoPi;
    } else if (std::isfinite(delta)) {
        delta = std::remainder(delta, kTwoPi);  // stepping would take too long
    }
    r.angle = a.angle + delta * t;
    return r;
}

double SnapToLoop(double frequency, double loopDuration)
{
    if (!(frequency > 0.0) || !std::isfinite(frequency) || !(loopDuration > 0.0) || !std::isfinite(loopDuration))
        return frequency;
    return std::max(std::round(frequency * loopDuration), 1.0) / loopDuration;
}

} // namespace zub

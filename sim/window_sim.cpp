/*
 * Computes the chains' points at a motion window's current time. SimulateMotion sends loop windows
 * to SimulateLoop; other windows get one or two RunWindow calls, blended by the second-run weight.
 * Each run is a SimTimeline fed the window's frames and the DrivenPoses root poses; it reads the
 * last two frames and blends them by the sub-frame. SimulateLoop indexes its timeline modulo the
 * period, reads the same phase in the last two periods and cross-fades them with a smoothstep.
 * BlendChainSets blends chain by chain with BlendChain, then blends each joined pair again as one
 * path.
 */
#include "sim/window_sim.h"

#include "base/maths.h"
#include "common/numeric.h"
#include "sim/chain_set.h"
#include "sim/sim_timeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int32_t kMinPreroll = 2;
constexpr int32_t kMaxPreroll = 400;
constexpr double kSettleShare = 1.5;

double Fps(const MotionWindow& w)
{
    // Zero, negative, NaN and infinite rates all fall back to 30.
    return w.fps > 0.0 && std::isfinite(w.fps) ? w.fps : 30.0;
}

// The root poses of one run: for chains with a usable drive, the drive's
// samples at a window frame; null for every frame when no chain has one.
class DrivenPoses {
public:
    // A drive counts only when x, y and angle each hold exactly `frames` samples; a 24-frame
    // window ignores a drive with 23 angles. With none usable, At returns null.
    DrivenPoses(const std::vector<const RootDrive*>* drives, size_t chains, size_t frames) : drives_(drives)
    {
        usable_.assign(chains, 0);
        if (!drives || frames == 0)
            return;
        for (size_t c = 0; c < std::min(drives->size(), chains); ++c) {
            const RootDrive* d = (*drives)[c];
            if (d && d->x.size() == frames && d->y.size() == frames && d->angle.size() == frames) {
                usable_[c] = 1;
                any_ = true;
            }
        }
        if (any_)
            poses_.resize(chains);
    }

    // Refills the one poses_ vector on every call, so the contents seen through an earlier
    // returned pointer change; unusable chains get a default pose with valid false.
    const std::vector<RootPose>* At(size_t index)
    {
        if (!any_)
            return nullptr;
        for (size_t c = 0; c < poses_.size(); ++c) {
            if (!usable_[c]) {
                poses_[c] = RootPose{};
                continue;
            }
            const RootDrive& d = *(*drives_)[c];
            poses_[c] = {true, d.pivot, d.x[index], d.y[index], d.angle[index]};
        }
        return &poses_;
    }

private:
    const std::vector<const RootDrive*>* drives_;
    std::vector<uint8_t> usable_;
    bool any_ = false;
    std::vector<RootPose> poses_;
};

// One run from window frame `first` to the window's end; the current time
// lies between the last two frames, `subFrame` past the second to last.
void RunWindow(const Dynamics& dynamics, const MotionWindow& window, uint64_t first, const ChainPoints& rest,
               const std::vector<const RootDrive*>* drives, ChainPoints& out, const std::vector<ChainJoint>* joints)
{
    const uint64_t F = window.frames.size();
    const uint64_t n = F - first;
    // With a single frame there is no frame n - 2 to read, so the sub-frame is forced to 1 and
    // ignored.
    const double w = n <= 1 ? 1.0 : Clamp(window.subFrame, 0.0, 1.0);
    const double fps = Fps(window);
    DrivenPoses poses(drives, rest.size(), F);
    // Timeline index i is window frame first + i, and its start time is the time of that frame.
    SimTimeline timeline(
        dynamics, fps, window.dims, rest, window.startTime + double(first) / fps, n,
        [&](uint64_t i) { return window.frames[size_t(first + i)]; },
        [&](uint64_t i) { return poses.At(size_t(first + i)); }, 0, joints);
    ChainPoints previous;
    if (w < 1.0)
        timeline.PosesAt(n - 2, previous);
    timeline.PosesAt(n - 1, out);
    // With w = 0.25 the result lies a quarter of the way from frame n - 2 toward frame n - 1.
    if (w < 1.0 && previous.size() == out.size()) {
        const ChainPoints last = out;
        BlendChainSets(previous, last, w, out, joints);
    }
}

} // namespace

// Example: 10 settle seconds and a 30-frame loop at 30 fps give ceil(15 / 1) = 15 periods. Loops
// shorter than 2 frames count as 1 frame.
int32_t PrerollLoops(const Dynamics& dynamics, int32_t loopFrames, double fps)
{
    const double rate = fps > 0.0 && std::isfinite(fps) ? fps : 30.0;
    const double loopSeconds = double(loopFrames < 2 ? 1 : loopFrames) / rate;
    const double periods = std::ceil(dynamics.SettleSeconds() * kSettleShare / loopSeconds);
    // The negated test also sends a NaN period count to the minimum.
    if (!(periods > kMinPreroll))
        return kMinPreroll;
    return periods > kMaxPreroll ? kMaxPreroll : int32_t(periods);
}

void SimulateMotion(const Dynamics& dynamics, const MotionWindow& window, const ChainPoints& rest, ChainPoints& out,
                    const std::vector<const RootDrive*>* drives, const std::vector<ChainJoint>* joints)
{
    // Loop windows ignore the second-run fields.
    if (window.loopFrames > 0) {
        SimulateLoop(dynamics, window, rest, out, drives, joints);
        return;
    }
    out = rest;
    const uint64_t F = window.frames.size();
    if (F == 0)
        return;
    const double w = Clamp(window.secondRunWeight, 0.0, 1.0);
    const int64_t s = window.secondRunStart;
    if (w > 0.0 && s > 0) {
        // The second run needs at least two frames from s. With F = 40 and s = 39 only the first
        // run is made.
        const bool possible = uint64_t(s) + 1 < F;
        // The first run is skipped only when weight 1 selects a possible second run on its own.
        if (w < 1.0 || !possible) {
            RunWindow(dynamics, window, 0, rest, drives, out, joints);
            if (!possible)
                return;
        }
        ChainPoints second;
        RunWindow(dynamics, window, uint64_t(s), rest, drives, second, joints);
        if (w >= 1.0) {
            out = std::move(second);
        } else {
            const ChainPoints first = out;
            BlendChainSets(first, second, w, out, joints);
        }
        return;
    }
    RunWindow(dynamics, window, 0, rest, drives, out, joints);
}

void SimulateLoop(const Dynamics& dynamics, const MotionWindow& window, const ChainPoints& rest, ChainPoints& out,
                  const std::vector<const RootDrive*>* drives, const std::vector<ChainJoint>* joints)
{
    out = rest;
    const uint64_t F = window.frames.size();
    // The window must hold exactly one period of at least 2 frames; otherwise the output stays at
    // rest.
    if (!(F > 1 && window.loopFrames > 0 && F == uint64_t(window.loopFrames)))
        return;

    // Wraps the position into [0, F): -0.25 with F = 30 gives 29.75. The later check catches a sum
    // that rounds up to F.
    double b = std::isfinite(window.loopPosition) ? std::fmod(window.loopPosition, double(F)) : 0.0;
    if (b < 0.0)
        b += double(F);
    if (!(b >= 0.0 && b < double(F)))
        b = 0.0;
    // u is the whole frame and f the fraction past it; fractions under 1e-9 count as 0.
    const uint64_t u = std::min(uint64_t(std::floor(b)), F - 1);
    double f = b - double(u);
    if (f < 1e-9)
        f = 0.0;
    const uint64_t P = uint64_t(PrerollLoops(dynamics, int32_t(F), window.fps));
    // One past the highest index read. Example: F = 30, P = 15, u = 3, f = 0.5 gives B + 1 = 484
    // and count = 485.
    const uint64_t count = u + (P + 1) * F + (f > 0.0 ? 1 : 0) + 1;

    DrivenPoses poses(drives, rest.size(), F);
    // Frames and drives repeat every F indices, so the timeline plays the period over and over.
    SimTimeline timeline(
        dynamics, Fps(window), window.dims, rest, window.startTime, count,
        [&](uint64_t i) { return window.frames[size_t(i % F)]; },
        [&](uint64_t i) { return poses.At(size_t(i % F)); }, F, joints);

    // The same phase in the last two periods: A in the one before the last.
    const uint64_t A = P * F + u, B = (P + 1) * F + u;
    ChainPoints atA, atA1, atB, atB1;
    timeline.PosesAt(A, atA);
    if (f > 0.0)
        timeline.PosesAt(A + 1, atA1);
    timeline.PosesAt(B, atB);
    if (f > 0.0)
        timeline.PosesAt(B + 1, atB1);
    // For a fractional phase, each period's pose is moved toward its next frame by f.
    if (f > 0.0) {
        if (atA.size() == atA1.size()) {
            const ChainPoints a = atA;
            BlendChainSets(a, atA1, f, atA, joints);
        }
        if (atB.size() == atB1.size()) {
            const ChainPoints a = atB;
            BlendChainSets(a, atB1, f, atB, joints);
        }
    }
    // At phase 0 the last period's pose; toward the loop's end the period
    // before's, which at the end is the last period's pose at phase 0.
    if (atA.size() == rest.size() && atB.size() == rest.size()) {
        // Smoothstep weight, flat at both ends. For b = 15 and F = 30, x = 0.5 and the weight is
        // 0.5.
        const double x = b / double(F);
        BlendChainSets(atB, atA, x * x * (3.0 - 2.0 * x), out, joints);
    }
}

void BlendChain(const std::vector<Vec2>& a, const std::vector<Vec2>& b, double t, std::vector<Vec2>& out)
{
    // Copies the inputs first, because out is resized and written while they are read.
    if (&out == &a || &out == &b) {
        const std::vector<Vec2> ca = a, cb = b;
        BlendChain(ca, cb, t, out);
        return;
    }
    // With mismatched or empty input, t >= 0.5 picks b; both empty gives a.
    if (a.empty() || a.size() != b.size()) {
        out = t >= 0.5 ? b : a;
        return;
    }
    out.resize(a.size());
    out[0] = a[0] + (b[0] - a[0]) * t;
    for (size_t i = 1; i < a.size(); ++i) {
        const Vec2 da = a[i] - a[i - 1], db = b[i] - b[i - 1];
        const double la = Length(da), lb = Length(db);
        Vec2 seg;
        // A segment of near-zero length has no direction, so it falls back to a straight vector
        // blend.
        if (la > 1e-9 && lb > 1e-9) {
            const double from = Atan2(da.y, da.x);
            double turn = Atan2(db.y, db.x) - from;
            // Takes the short way round: 170 to -170 degrees is a raw -340, wrapped to +20, so the
            // midpoint is 180.
            turn -= kTwoPi * std::round(turn / kTwoPi);
            const double angle = from + t * turn;
            const double len = la + t * (lb - la);
            seg = {len * Cos(angle), len * Sin(angle)};
        } else {
            seg = da + (db - da) * t;
        }
        // Each point hangs off its blended parent. A t outside [0, 1] extrapolates both angle and
        // length.
        out[i] = out[i - 1] + seg;
    }
}

void BlendChainSets(const ChainPoints& a, const ChainPoints& b, double t, ChainPoints& out,
                    const std::vector<ChainJoint>* joints)
{
    if (&out == &a || &out == &b) {
        const ChainPoints ca = a, cb = b;
        BlendChainSets(ca, cb, t, out, joints);
        return;
    }
    // Starts from a, so chains past b's count keep a's points.
    out = a;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        BlendChain(a[i], b[i], t, out[i]);

    std::vector<Vec2> pathA, pathB, path;
    for (const ChainJoint& j : PairChainJoints(a, joints)) {
        const size_t c1 = size_t(j.chainA), c2 = size_t(j.chainB);
        // Skips joins that fall outside b or whose chain lengths differ between a and b.
        if (c1 >= b.size() || c2 >= b.size() || a[c1].size() != b[c1].size() || a[c2].size() != b[c2].size())
            continue;
        // One path from root c1 through the joined tips to root c2.
        pathA.assign(a[c1].begin(), a[c1].end());
        // c2 is appended reversed, so the path ends at c2's root.
        pathA.insert(pathA.end(), a[c2].rbegin(), a[c2].rend());
        pathB.assign(b[c1].begin(), b[c1].end());
        pathB.insert(pathB.end(), b[c2].rbegin(), b[c2].rend());
        BlendChain(pathA, pathB, t, path);
        if (path.size() < 2)
            continue;
        // The far root goes to its own blended place; the error is spread
        // along the path by arc length, the first root staying.
        const Vec2 target = a[c2][0] + (b[c2][0] - a[c2][0]) * t;
        const Vec2 e = target - path.back();
        double total = 0.0;
        for (size_t k = 1; k < path.size(); ++k)
            total += Length(path[k] - path[k - 1]);
        double along = 0.0;
        Vec2 prev = path[0];
        for (size_t k = 1; k < path.size(); ++k) {
            along += Length(path[k] - prev);
            prev = path[k];
            // The share runs from near 0 to exactly 1 at the last point, so the far root lands on
            // target. A path of zero length spreads the error evenly by index.
            const double share = total > 1e-12 ? along / total : double(k) / double(path.size() - 1);
            path[k] = path[k] + e * share;
        }
        // The first a[c1].size() path points go back to c1; the rest go to c2 in reverse order.
        for (size_t k = 0; k < a[c1].size(); ++k)
            out[c1][k] = path[k];
        for (size_t k = 0; k < a[c2].size(); ++k)
            out[c2][k] = path[path.size() - 1 - k];
    }
}

} // namespace zub

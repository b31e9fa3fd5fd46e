// Snapshots of a chain set: a flat list of doubles that restores the set to
// the same step bit for bit. A chain set's snapshot is its step count, its
// solver count, its root-pose count, its current transform and root poses,
// then one part per solver; a solver's part holds only what persists from
// one frame to the next (ChainState). Counts and flags are stored as exact
// doubles.

#include "sim/chain_set.h"

#include "common/numeric.h"

namespace zub {

namespace {

constexpr size_t kSetHeader = 15;        // step count, solvers, poses, transform
constexpr size_t kPoseValues = 6;        // valid, pivot x, y, x, y, angle
constexpr int64_t kSolverHeader = 19;    // n, first step, decomposed frame
constexpr int64_t kNodeValues = 11;
constexpr int64_t kHoldPointValues = 3;  // joined pairs only
constexpr double kMaxPoses = 1e7;

void Put(std::vector<double>& out, Vec3 v)
{
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
}

Vec3 Take(const double*& p)
{
    const Vec3 v{p[0], p[1], p[2]};
    p += 3;
    return v;
}

} // namespace

int64_t ChainSolver::SnapshotSize() const
{
    return kSolverHeader + kNodeValues * int64_t(n) + (farEndHeld ? kHoldPointValues : 0);
}

void ChainSolver::SaveState(std::vector<double>& out) const
{
    const ChainState& s = state;
    const DecomposedFrame& d = s.previousFrame;
    out.push_back(double(n));
    out.push_back(s.firstStep ? 1.0 : 0.0);
    Put(out, d.origin);
    Put(out, d.r0);
    Put(out, d.r1);
    Put(out, d.normal);
    out.push_back(d.s11);
    out.push_back(d.s12);
    out.push_back(d.s22);
    out.push_back(d.valid ? 1.0 : 0.0);
    out.push_back(double(d.sign));
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        Put(out, s.position[k]);
        Put(out, s.previous[k]);
        out.push_back(s.restLength[k]);
        out.push_back(s.bendHoldAngle[k]);
        out.push_back(s.relHoldAngle[k]);
        out.push_back(s.bendHold[k] ? 1.0 : 0.0);
        out.push_back(s.relHold[k] ? 1.0 : 0.0);
    }
    if (farEndHeld)
        Put(out, s.holdPoint);
}

const double* ChainSolver::LoadState(const double* first, const double* end)
{
    if (!first || !end || end - first < SnapshotSize() || first[0] != double(n))
        return nullptr;
    ChainState& s = state;
    DecomposedFrame& d = s.previousFrame;
    const double* p = first + 1;
    s.firstStep = *p++ != 0.0;
    d.origin = Take(p);
    d.r0 = Take(p);
    d.r1 = Take(p);
    d.normal = Take(p);
    d.s11 = *p++;
    d.s12 = *p++;
    d.s22 = *p++;
    d.valid = *p++ != 0.0;
    d.sign = *p++ < 0.0 ? -1 : 1;
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        s.position[k] = Take(p);
        s.previous[k] = Take(p);
        s.restLength[k] = *p++;
        s.bendHoldAngle[k] = *p++;
        s.relHoldAngle[k] = *p++;
        s.bendHold[k] = *p++ != 0.0;
        s.relHold[k] = *p++ != 0.0;
    }
    if (farEndHeld)
        s.holdPoint = Take(p);
    return p;
}

void ChainSet::SaveState(std::vector<double>& out) const
{
    out.push_back(double(frameCount));
    out.push_back(double(solvers.size()));
    out.push_back(double(rootPoses.size()));
    const Affine3& a = transform;
    for (double v : {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22, a.tx, a.ty, a.tz})
        out.push_back(v);
    for (const RootPose& r : rootPoses) {
        out.push_back(r.valid ? 1.0 : 0.0);
        out.push_back(r.pivot.x);
        out.push_back(r.pivot.y);
        out.push_back(r.x);
        out.push_back(r.y);
        out.push_back(r.angle);
    }
    for (const ChainSolver& s : solvers)
        s.SaveState(out);
}

bool ChainSet::LoadState(const std::vector<double>& v)
{
    if (!started || v.size() < kSetHeader || v[1] != double(solvers.size()))
        return false;
    if (!(v[2] >= 0.0 && v[2] <= kMaxPoses))
        return false;
    const size_t poses = size_t(v[2]);
    if (v.size() < kSetHeader + kPoseValues * poses)
        return false;

    // Every part must fit before any solver changes: a solver refuses only
    // a part of the wrong length or node count.
    const double* const begin = v.data() + kSetHeader + kPoseValues * poses;
    const double* const end = v.data() + v.size();
    const double* p = begin;
    for (const ChainSolver& s : solvers) {
        if (end - p < s.SnapshotSize() || p[0] != double(s.n))
            return false;
        p += s.SnapshotSize();
    }
    if (p != end)
        return false;

    p = begin;
    for (ChainSolver& s : solvers)
        p = s.LoadState(p, end);
    frameCount = SaturateToInt64(v[0]);
    const double* t = v.data() + 3;
    transform = {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]};
    rootPoses.resize(poses);
    for (size_t j = 0; j < poses; ++j) {
        const double* r = v.data() + kSetHeader + kPoseValues * j;
        rootPoses[j] = {r[0] != 0.0, {r[1], r[2]}, r[3], r[4], r[5]};
    }
    return true;
}

} // namespace zub

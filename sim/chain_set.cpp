/*
 * Builds and steps the simulated chains of one layer, then maps their state back onto the rig's
 * points. Reset merges each rest chain's near-duplicate points into solver nodes. It appends a
 * tip-joined partner's nodes, from its tip back to its root, onto its chain's list and gives each
 * resulting list its own ChainSolver. Step advances every solver one frame under the new transform
 * and root poses. WritePoses turns solver nodes back into layer coordinates and rebuilds each
 * original point from its node plus its rest offset. The nodeMap and partnerNodeMap built in Reset
 * link points to nodes, and chains and solvers must stay index-aligned.
 */
#include "sim/chain_set.h"

#include "base/maths.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Points closer than this to the last one kept are merged into it.
constexpr double kMergeDistance = 0.001;

bool Apart(Vec2 a, Vec2 b)
{
    // Strictly greater, so a point exactly kMergeDistance from the last kept one still merges.
    return Length(a - b) > kMergeDistance;
}

int32_t DistinctPoints(const std::vector<Vec2>& chain)
{
    // Compares each point with the last one kept, not with its neighbour.
    // {{10,10},{10.0004,10},{10,10.0002}} counts 1, and a chain creeping in sub-threshold steps
    // still counts once the drift passes kMergeDistance.
    if (chain.empty())
        return 0;
    int32_t count = 1;
    Vec2 last = chain[0];
    for (size_t i = 1; i < chain.size(); ++i)
        if (Apart(chain[i], last)) {
            last = chain[i];
            ++count;
        }
    return count;
}

Vec2 Rotate(Vec2 v, double angle)
{
    double s, c;
    SinCos(angle, s, c);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

Vec2 PosePoint(const RootPose& pose, Vec2 p)
{
    // Turns p about pose.pivot, then puts the pivot at (x, y). With pivot (300,100), position
    // (310,90) and a quarter turn, (300,125) has offset (0,25), which turns to (-25,0) and lands
    // at (285,90).
    return Vec2{pose.x, pose.y} + Rotate(p - pose.pivot, pose.angle);
}

// The signed angle from a to b; 0 when either is too short to say.
double TurnBetween(Vec2 a, Vec2 b)
{
    // Negated comparisons also reject NaN lengths.
    if (!(Length(a) > 1e-9) || !(Length(b) > 1e-9))
        return 0.0;
    const double t = Atan2(Cross(a, b), Dot(a, b));
    return std::isfinite(t) ? t : 0.0;
}

// Least-squares layer coordinates of a composition point. A flat set reads
// only the transform's first two rows, which it alone fills, so that a
// point carried there and back comes back where it was.
bool LayerCoords(const Affine3& a, int32_t dims, Vec3 p, Vec2& out)
{
    if (dims == 3) {
        double u = 0.0, v = 0.0;
        // A 3D layer defers to the transform's own plane projection and fails when it fails.
        if (!a.PlaneCoords(p.x, p.y, p.z, u, v))
            return false;
        out = {u, v};
        return true;
    }
    // Normal equations of the 2×2 least-squares fit: A and B are the squared lengths of the
    // columns (m00,m10) and (m01,m11), and F is their dot product.
    const double A = a.m00 * a.m00 + a.m10 * a.m10;
    const double B = a.m01 * a.m01 + a.m11 * a.m11;
    const double F = a.m00 * a.m01 + a.m10 * a.m11;
    const double det = A * B - F * F;
    // Relative threshold that rejects zero scale, collinear columns and NaN. For a rotation with
    // scale s, A=B=s², F=0 and det=s⁴.
    if (!(std::fabs(det) > std::max(A * B, 1.0) * 1e-18))
        return false;
    const double qx = p.x - a.tx, qy = p.y - a.ty;
    const double q0 = qx * a.m00 + qy * a.m10;
    const double q1 = qx * a.m01 + qy * a.m11;
    // Cramer's rule on the Gram system. In the scaled rotation case u = q0/s², which is the
    // inverse rotation divided by the scale.
    out = {(B * q0 - F * q1) / det, (A * q1 - F * q0) / det};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

} // namespace

ChainParams CompileChainParams(const ChainSet& set, int32_t chainIndex)
{
    return CompileChainParams(set.dynamics, set.dims, set.fps, chainIndex);
}

RootFrame ComputeRootFrame(const ChainSet& set, int32_t chainIndex, const Affine3& a,
                           const std::vector<RootPose>* poses)
{
    Vec2 root;
    // An out-of-range or empty chain leaves root at Vec2's default value.
    if (chainIndex >= 0 && size_t(chainIndex) < set.restChains.size() && !set.restChains[size_t(chainIndex)].empty())
        root = set.restChains[size_t(chainIndex)][0];
    // A pose is passed only when the list has an entry for this chain. Checking its validity is
    // left to the point-based overload.
    const RootPose* pose =
        poses && chainIndex >= 0 && size_t(chainIndex) < poses->size() ? &(*poses)[size_t(chainIndex)] : nullptr;
    return ComputeRootFrame(root, set.dims, a, pose);
}

std::vector<ChainJoint> PairChainJoints(const std::vector<std::vector<Vec2>>& rest,
                                        const std::vector<ChainJoint>* joints)
{
    std::vector<ChainJoint> pairs;
    if (!joints)
        return pairs;
    // Marks chains already in a pair, so each chain joins at most once and earlier joins win.
    std::vector<uint8_t> taken(rest.size(), 0);
    const int64_t count = int64_t(rest.size());
    for (const ChainJoint& j : *joints) {
        const int64_t a = j.chainA, b = j.chainB;
        // Compared as int64_t, so negative and too-large indices are rejected without narrowing.
        if (a < 0 || b < 0 || a == b || a >= count || b >= count)
            continue;
        if (taken[size_t(a)] || taken[size_t(b)] || rest[size_t(a)].size() < 2 || rest[size_t(b)].size() < 2)
            continue;
        taken[size_t(a)] = taken[size_t(b)] = 1;
        pairs.push_back(j);
    }
    return pairs;
}

void ChainSet::Reset(const Dynamics& dyn, double rate, int32_t dimensions,
                     const std::vector<std::vector<Vec2>>& rest, const Affine3& first,
                     const std::vector<RootPose>* poses, double start, const std::vector<ChainJoint>* joints)
{
    dynamics = dyn;
    restChains = rest;
    // Any dimension other than 3 is treated as 2.
    dims = dimensions == 3 ? 3 : 2;
    // Zero, negative, NaN or infinite rates fall back to 30.
    fps = rate > 0.0 && std::isfinite(rate) ? rate : 30.0;
    startTime = std::isfinite(start) ? start : 0.0;
    frameCount = 0;
    started = true;
    transform = first;
    if (poses)
        rootPoses = *poses;
    else
        rootPoses.clear();
    chains.clear();
    solvers.clear();

    const size_t count = restChains.size();
    std::vector<int32_t> partner(count, -1);
    std::vector<uint8_t> absorbed(count, 0);
    // PairChainJoints checks only raw sizes. Here both chains must also keep two points after
    // merging.
    for (const ChainJoint& j : PairChainJoints(restChains, joints)) {
        if (DistinctPoints(restChains[size_t(j.chainA)]) >= 2 && DistinctPoints(restChains[size_t(j.chainB)]) >= 2) {
            partner[size_t(j.chainA)] = j.chainB;
            // The partner is folded into chain A's solver and never gets one of its own. If the
            // pair is dropped below, it stays unsimulated and keeps its rest points.
            absorbed[size_t(j.chainB)] = 1;
        }
    }

    std::vector<std::vector<Vec2>> nodeLists;
    for (size_t i = 0; i < count; ++i) {
        if (absorbed[i])
            continue;
        const std::vector<Vec2>& a = restChains[i];
        SimulatedChain sc;
        sc.chainIndex = int32_t(i);
        std::vector<Vec2> nodes;
        sc.nodeMap.resize(a.size());
        for (size_t j = 0; j < a.size(); ++j) {
            if (nodes.empty() || Apart(a[j], nodes.back()))
                nodes.push_back(a[j]);
            // Each raw point maps to the node it merged into. Rig chain 2's repeated point gives
            // {0,1,1,2}.
            sc.nodeMap[j] = int32_t(nodes.size()) - 1;
        }
        const int32_t k = int32_t(nodes.size());
        const int32_t b = partner[i];
        int32_t added = 0;
        if (b >= 0) {
            // The partner runs from its tip (which is this chain's tip node)
            // back to its root, the far end of the pair.
            const std::vector<Vec2>& pb = restChains[size_t(b)];
            sc.partnerNodeMap.resize(pb.size());
            Vec2 ref = pb.back();
            // The partner's tip shares the chain's tip node, the junction. The backward walk
            // compares with the partner's own last kept point, so chain 0 with partner chain 1
            // gives {5,4,3}.
            sc.partnerNodeMap.back() = k - 1;
            for (size_t j = pb.size() - 1; j-- > 0;) {
                if (Apart(pb[j], ref)) {
                    nodes.push_back(pb[j]);
                    ref = pb[j];
                    ++added;
                }
                sc.partnerNodeMap[j] = int32_t(nodes.size()) - 1;
            }
        }
        // Anchors and chains that collapse onto one node get no solver.
        if (nodes.size() < 2)
            continue;
        if (b >= 0) {
            // The pair cannot be simulated if the chain is too short or the partner adds no node.
            // The list is truncated back to the chain's own nodes and it runs alone.
            if (k < 2 || added == 0) {
                sc.partnerNodeMap.clear();
                nodes.resize(size_t(k));
                if (k < 2)
                    continue;
            } else {
                const int32_t J = k - 1;
                sc.partnerIndex = b;
                sc.junctionNode = J;
                // Both tips are moved to their midpoint so the two sides meet. restIn and restOut
                // are measured afterwards, and WritePoses turns the tip offsets by them. J+1
                // exists because added is at least 1.
                sc.junctionRest = (a.back() + restChains[size_t(b)].back()) * 0.5;
                nodes[size_t(J)] = sc.junctionRest;
                sc.restIn = nodes[size_t(J)] - nodes[size_t(J) - 1];
                sc.restOut = nodes[size_t(J) + 1] - nodes[size_t(J)];
            }
        }
        chains.push_back(std::move(sc));
        nodeLists.push_back(std::move(nodes));
    }

    solvers.resize(chains.size());
    for (size_t c = 0; c < chains.size(); ++c) {
        const SimulatedChain& sc = chains[c];
        ChainSolver& s = solvers[c];
        // A paired solver is told its junction node, and Init receives the partner's root origin
        // as the far end.
        if (sc.partnerIndex >= 0)
            s.PinFarEnd(sc.junctionNode);
        s.SetParams(CompileChainParams(*this, sc.chainIndex));
        const RootFrame frame = ComputeRootFrame(*this, sc.chainIndex, first, &rootPoses);
        if (sc.partnerIndex >= 0) {
            const Vec3 far = ComputeRootFrame(*this, sc.partnerIndex, first, &rootPoses).origin;
            s.Init(nodeLists[c], frame, &far);
        } else {
            s.Init(nodeLists[c], frame, nullptr);
        }
    }
}

void ChainSet::SetDynamics(const Dynamics& dyn)
{
    dynamics = dyn;
    // Before the first Reset the settings are only stored. They are compiled into the solvers on
    // Reset.
    if (!started)
        return;
    for (size_t c = 0; c < chains.size() && c < solvers.size(); ++c)
        solvers[c].SetParams(CompileChainParams(*this, chains[c].chainIndex));
}

void ChainSet::Step(const Affine3& a, const std::vector<RootPose>* poses)
{
    if (!started)
        return;
    // Read before the increment, so each step passes the time of the frame being left. At 24 fps
    // from 1.5, the first step passes 1.5 and the second 1.5+1/24.
    const double t0 = double(frameCount) / fps + startTime;
    ++frameCount;
    transform = a;
    if (poses)
        rootPoses = *poses;
    else
        rootPoses.clear();
    for (size_t c = 0; c < chains.size() && c < solvers.size(); ++c) {
        const SimulatedChain& sc = chains[c];
        ChainSolver& s = solvers[c];
        const RootFrame frame = ComputeRootFrame(*this, sc.chainIndex, a, &rootPoses);
        // Only the first step after Reset is marked.
        if (frameCount == 1)
            s.MarkFirstStep();
        if (sc.partnerIndex >= 0) {
            // The far end is recomputed every frame, so it follows the partner's root under the
            // current transform and pose.
            const Vec3 far = ComputeRootFrame(*this, sc.partnerIndex, a, &rootPoses).origin;
            s.StepFrame(frame, t0, &far);
        } else {
            s.StepFrame(frame, t0, nullptr);
        }
    }
}

void ChainSet::WritePoses(std::vector<std::vector<Vec2>>& out) const
{
    // Starting from the rest chains keeps unsimulated chains at rest, with only their roots moved
    // by valid poses.
    out = restChains;
    for (size_t i = 0; i < rootPoses.size() && i < out.size(); ++i)
        if (rootPoses[i].valid && !out[i].empty())
            out[i][0] = PosePoint(rootPoses[i], restChains[i][0]);

    std::vector<Vec2> restNode, nodeNow;
    for (size_t c = 0; c < chains.size() && c < solvers.size(); ++c) {
        const SimulatedChain& sc = chains[c];
        const ChainSolver& s = solvers[c];
        const size_t a = size_t(sc.chainIndex);
        const bool paired = sc.partnerIndex >= 0;
        const size_t b = paired ? size_t(sc.partnerIndex) : 0;
        const size_t n = size_t(std::max(s.n, 0));
        if (n == 0 || a >= out.size() || restChains[a].empty())
            continue;
        const std::vector<Vec2>& ra = restChains[a];

        // Rest places of the nodes: the point each node was made from (the
        // first point met for it, walking the chain from its root and the
        // partner from its tip), so that points merged into a node keep
        // their own small offsets from it. The chain's points win over the
        // partner's, the junction's midpoint over both.
        restNode.assign(n, ra[0]);
        if (paired)
            for (size_t j = 0; j < sc.partnerNodeMap.size() && j < restChains[b].size(); ++j)
                restNode[size_t(sc.partnerNodeMap[j])] = restChains[b][j];
        // Walking downward writes the lowest index last, so the point that created each node wins.
        for (size_t j = std::min(sc.nodeMap.size(), ra.size()); j-- > 0;)
            restNode[size_t(sc.nodeMap[j])] = ra[j];
        if (paired)
            restNode[size_t(sc.junctionNode)] = sc.junctionRest;

        nodeNow.assign(n, Vec2{});
        // Node 0 is the root, taken from the posed root rather than from the solver.
        nodeNow[0] = out[a][0];
        for (size_t k = 1; k < n; ++k)
            if (!LayerCoords(transform, dims, s.state.position[k], nodeNow[k]))
                nodeNow[k] = restNode[k];

        double turnIn = 0.0, turnOut = 0.0;
        const size_t J = paired ? size_t(sc.junctionNode) : 0;
        if (paired) {
            // These are the angles the segments into and out of the junction have turned from
            // rest.
            turnIn = TurnBetween(sc.restIn, nodeNow[J] - nodeNow[J - 1]);
            turnOut = TurnBetween(sc.restOut, nodeNow[J + 1] - nodeNow[J]);
        }
        // Each point keeps its rest offset from its node; at the junction the
        // offset turns with the segment on its own side.
        for (size_t j = 1; j < sc.nodeMap.size() && j < ra.size(); ++j) {
            const size_t node = size_t(sc.nodeMap[j]);
            Vec2 offset = ra[j] - restNode[node];
            if (paired && node == J)
                offset = Rotate(offset, turnIn);
            out[a][j] = nodeNow[node] + offset;
        }
        if (paired)
            for (size_t j = 1; j < sc.partnerNodeMap.size() && j < restChains[b].size(); ++j) {
                const size_t node = size_t(sc.partnerNodeMap[j]);
                Vec2 offset = restChains[b][j] - restNode[node];
                if (node == J)
                    offset = Rotate(offset, turnOut);
                out[b][j] = nodeNow[node] + offset;
            }
    }
}

} // namespace zub

// chain_set.h: the simulated chains of one layer.
//
// A ChainSet turns the rig's rest chains and tip joins into chain solvers
// (one per chain of two or more distinct points, one per joined pair of
// chains, simulated as a single chain held at both roots), steps them frame
// by frame under the layer's transform and the chains' root poses, and
// writes them back as chain points in layer pixels. Reset, then Step once
// per frame, then WritePoses whenever the points are wanted; Step before
// the first Reset does nothing. ApplyWaves bends posed chains by the
// procedural waves afterwards; it is not part of the dynamics.
//
// A chain set belongs to one thread at a time. The rig editor reads and
// writes the public fields `started`, `fps`, `startTime` and `frameCount`.
#pragma once

#include "rig/rig.h"
#include "sim/chain_solver.h"
#include "sim/types.h"

#include <cstdint>
#include <vector>

namespace zub {

// One solver's chain: a rig chain, or a chain and the partner whose tip is
// joined to its tip (the partner's points follow from its tip back to its root).
struct SimulatedChain {
    int32_t chainIndex = -1;
    int32_t partnerIndex = -1;              // -1 when not joined
    std::vector<int32_t> nodeMap;           // solver node of each of the chain's points
    std::vector<int32_t> partnerNodeMap;    // the same for the partner's points
    int32_t junctionNode = -1;              // where the two tips meet, -1 when not joined
    Vec2 junctionRest;                      // midpoint of the two rest tips
    Vec2 restIn;                            // rest segment into the junction
    Vec2 restOut;                           // rest segment out of it
};

class ChainSet {
public:
    Dynamics dynamics;
    std::vector<std::vector<Vec2>> restChains;  // every rig chain, anchors included
    std::vector<SimulatedChain> chains;
    std::vector<ChainSolver> solvers;           // one per simulated chain, same order
    int32_t dims = 2;
    double fps = 30.0;                          // steps per second
    double startTime = 0.0;                     // seconds at step 0
    int64_t frameCount = 0;                     // steps taken since the last Reset
    bool started = false;
    Affine3 transform;                          // the current frame's
    std::vector<RootPose> rootPoses;            // the current frame's, one per chain or none

    // Rebuilds everything: every chain at rest under `first`.
    void Reset(const Dynamics& dynamics, double fps, int32_t dims, const std::vector<std::vector<Vec2>>& restChains,
               const Affine3& first, const std::vector<RootPose>* poses, double startTime,
               const std::vector<ChainJoint>* joints);
    // New settings from the next step on; positions, velocities and time stay.
    void SetDynamics(const Dynamics& dynamics);
    // One frame toward `a` (1 / fps seconds).
    void Step(const Affine3& a, const std::vector<RootPose>* poses);
    // The chains now, one list per rest chain with the same counts.
    void WritePoses(std::vector<std::vector<Vec2>>& out) const;
    // Appends the set's snapshot: everything a later step depends on.
    void SaveState(std::vector<double>& out) const;
    // False, with nothing changed, unless the set is started and the
    // snapshot fits its solvers exactly.
    bool LoadState(const std::vector<double>& snapshot);
};

// The constants of chain k of the set (its Dynamics, dims and fps).
ChainParams CompileChainParams(const ChainSet& set, int32_t chainIndex);
// Where chain k's root sits under transform a and pose k of `poses` (when
// the list holds one and it is valid).
RootFrame ComputeRootFrame(const ChainSet& set, int32_t chainIndex, const Affine3& a,
                           const std::vector<RootPose>* poses);

// The tip joins that can be simulated, in the order given: each names two
// different chains of two or more points that no earlier join took.
std::vector<ChainJoint> PairChainJoints(const std::vector<std::vector<Vec2>>& restChains,
                                        const std::vector<ChainJoint>* joints);

// Bends each posed chain that is not joined by the travelling waves at
// `time` (seconds, less the wave time shift). The chains' roots stay.
void ApplyWaves(const Dynamics& dynamics, double time, const std::vector<std::vector<Vec2>>& restChains,
                std::vector<std::vector<Vec2>>& posed, const std::vector<ChainJoint>* joints);

} // namespace zub

// chain_solver.h: one simulated chain (or joined pair of chains).
//
// A ChainSolver holds a chain of n nodes in composition space, node 0 the
// root. The chain set (chain_set.h) makes one per simulated chain and calls,
// at a reset: PinFarEnd (joined pairs only), SetParams, Init; then
// StepFrame once per frame. Everything a later frame depends on lives in
// `state` (and is exactly what a snapshot stores); `constants` is rebuilt
// by Prepare from the parameters, and `work` is scratch that every sub-step
// and every energy evaluation rebuilds before reading; `settled` only lets
// StepFrame skip sub-steps whose result it already knows. All fields are public
// so that tests and snapshots can read them; only the member functions
// change them in normal use.
//
// A solver belongs to one thread at a time and never allocates after Init.
#pragma once

#include "base/maths.h"
#include "sim/chain_params.h"
#include "sim/types.h"
#include "sim/vec3.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zub {

// One shape the constraint solve considers: segment directions and lengths
// (entry i for segment i, which joins node i - 1 to node i; entry 0 unused),
// and what the last evaluation of that shape found.
struct ChainCandidate {
    std::vector<double> cos, sin, length;
    std::vector<Vec2> node;                 // plane coordinates, root at (0, 0)
    std::vector<Vec2> gradient;             // dE/dP of each node
    std::vector<double> absGradient, absCurvature;  // bend against the rest direction
    std::vector<double> relGradient, relCurvature;  // bend against the previous segment
    std::vector<double> stretchGradient, stretchCurvature;
    std::vector<double> turn;               // the turn angles the evaluation took, else NaN
};

// A segment's turn from its rest direction: the angle of (x, y) = (its
// direction . rest, rest x its direction). The arc tangent is the dearest
// step of an energy evaluation and most segments sit well inside their bend
// limit, where no term reads it, so it is taken on first use only.
struct RestTurn {
    double x = 1.0, y = 0.0;
    double angle = std::numeric_limits<double>::quiet_NaN();  // NaN until taken
};

inline double TurnAngle(RestTurn& t)
{
    if (std::isnan(t.angle))
        t.angle = Atan2(t.y, t.x);
    return t.angle;
}

// Derived by Prepare from the parameters and the node count.
struct ChainConstants {
    bool prepared = false;
    double dt = 0.0;                        // seconds per sub-step
    bool bendLimitOn = false;
    double limit = 0.0;                     // L
    double cosLimit = 1.0;
    double barrierWidth = 0.0;              // w
    double switchPoint = 0.0;               // m: the log barrier turns quadratic here
    double switchFactor = 1.0;              // delta = 1 - (m / w)^2
    bool stretchOn = false;
    double stretchStiffness = 0.0;          // times dt^2
    double stretchDamping = 0.0;            // times dt
    std::vector<double> spring;             // omega^2 per segment
    std::vector<double> retention;          // velocity kept per sub-step
};

// What persists from one frame step to the next.
struct ChainState {
    bool firstStep = false;                 // the next step starts the chain moving with its root
    DecomposedFrame previousFrame;
    Vec3 holdPoint;                         // where the held far end goes (joined pairs)
    std::vector<Vec3> position, previous;
    std::vector<double> restLength;         // placed rest length of the segment ending at each node
    std::vector<double> bendHoldAngle, relHoldAngle;
    std::vector<uint8_t> bendHold, relHold;
};

// Scratch of one sub-step and its constraint solve.
struct ChainWork {
    // The rest shape placed through the sub-step's frame.
    std::vector<Vec3> placedSegment, restPlace;
    std::vector<double> referenceLength;    // placed rest lengths of the sub-step before
    // In the sub-step's plane.
    std::vector<Vec2> plane;                // node coordinates when the sub-step began
    std::vector<Vec2> predicted;
    std::vector<Vec2> restDirection;
    std::vector<uint8_t> valid;
    std::vector<double> bendStiffness, bendHoldK, relStiffness, relHoldK, lengthOffset;
    // The solve: current, trial and a spare for the step expansion.
    static constexpr int kCandidates = 3;
    ChainCandidate candidate[kCandidates];
    std::vector<double> dTheta, dLength;    // the Newton step
    std::vector<double> recursion;          // kRecursionValues per segment, tip-to-root pass
    std::vector<double> bendGradient;       // per segment, from the tip-to-root pass to the other
    std::vector<uint8_t> stepped;           // the segment takes part in the step
    bool barrierDeep = false;               // the last evaluation went past the switch point
    std::vector<double>* energyTrace = nullptr;  // tests: accepted energies of a solve
    static constexpr int kRecursionValues = 8;
};

// What the last sub-step of a still frame was given, kept while that
// sub-step gave back exactly the state it was given. A sub-step is a pure
// function of these (turbulence, which changes with time, aside), so the
// same inputs again leave the state as it is: a chain that has come to rest
// under a layer that holds still costs nothing until something changes.
struct SettledSubstep {
    bool valid = false;
    Vec3 p, o, target, a, b, gravity, wind;
    double inverseMass = 0.0, holdWeight = 0.0;
    int32_t dims = 0;
    bool farEndHeld = false;
    std::vector<Vec3> position, previous, restPlace, placedSegment;
    std::vector<double> restLength, referenceLength, bendHoldAngle, relHoldAngle;
    std::vector<uint8_t> bendHold, relHold;
};

class ChainSolver {
public:
    static constexpr double kHoldWeight = 10000.0;

    ChainParams params;
    int32_t n = 0;
    bool farEndHeld = false;
    int32_t junction = -1;                  // node where the two chains of a pair meet
    double holdWeight = 0.0;
    std::vector<Vec2> restSegment;          // layer pixels, node i minus node i - 1
    std::vector<Vec2> restOffset;           // layer pixels, node i minus node 0
    ChainConstants constants;
    ChainState state;
    ChainWork work;
    SettledSubstep settled;                 // set by StepFrame, cleared by Prepare

    // Set-up.
    void SetParams(const ChainParams& p);
    void Prepare();
    void PlaceRest(Vec3 origin, Vec3 r0, Vec3 r1, double s11, double s12, double s22);
    void PinFarEnd(int32_t junctionNode);
    void Init(const std::vector<Vec2>& points, const RootFrame& frame, const Vec3* farPoint);
    void MarkFirstStep();

    // One frame: the root moves from the previous frame to `frame` over the
    // sub-steps. t0 is the time in seconds of the frame being left; a joined
    // pair passes where its partner's root now is as `farPoint`.
    void StepFrame(const RootFrame& frame, double t0, const Vec3* farPoint);
    // Carries (or re-places) the chain under a new frame without dynamics.
    void ResetToRest(const DecomposedFrame& d0, const DecomposedFrame& d1);
    // One sub-step in the plane through o spanned by a and b: p is where the
    // root was carried to, target where a held far end goes.
    void Substep(Vec3 p, Vec3 o, Vec3 target, Vec3 a, Vec3 b, double time);

    // Constraint projection over candidate shapes (0 to kCandidates - 1).
    // Returns the candidate that holds the solution.
    int SolveConstraints(bool allowSecondStart);
    double EvaluateEnergy(int c);
    // The step into work.dTheta / work.dLength; returns g.p, or 1 when the
    // unprojected system has a pivot that is not positive (no step).
    double NewtonDirection(int c, bool unprojected);
    void ApplyStep(int from, int to, double h);

    // Snapshots: SaveState appends this solver's persistent state;
    // LoadState reads it back from [first, end) and returns the position
    // after it, or null (with nothing changed) when the values do not fit
    // this solver's node count and kind.
    int64_t SnapshotSize() const;
    void SaveState(std::vector<double>& out) const;
    const double* LoadState(const double* first, const double* end);
};

// The turbulence force at a composition point and time; (0, 0, 0) when the
// solver's turbulence is off. The third component only for a 3D chain.
Vec3 TurbulenceAt(const ChainSolver& solver, Vec3 point, double time);

} // namespace zub

// mesh_pose.h: the posed mesh of one frame.
//
// RigRuntime::PoseFrame (deform/rig_runtime.h) fills one per rendered frame
// from the simulated chains, the waves and the chains' root poses;
// RigRuntime::Deform is its core, which the rig editor's live preview calls
// directly; RigRuntime::RestPose gives the undeformed mesh. The caller owns
// the pose; posing reads the shared runtime only, so any number of threads
// may pose one runtime at once.
#pragma once

#include "base/types.h"

#include <vector>

namespace zub {

struct MeshPose {
    std::vector<double> vertices;  // x, y of every rig vertex, layer pixels
    std::vector<Vec2> pins;        // one per rig pin, in pin order
};

} // namespace zub

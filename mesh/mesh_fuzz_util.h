// What the mesh fuzz targets share: the checks of a built mesh and of the
// messages a failed build may give.
#pragma once

#include "mesh/mesh_builder.h"
#include "testing/mesh/mesh_test_util.h"

#include "testing/fuzz/fuzz_input.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zub::fuzzing {

// A successful build: finite vertices, whole triangles with indices in
// range, every triangle positively oriented, every vertex used.
inline void RequireGoodMesh(const BuiltMesh& mesh)
{
    for (float v : mesh.vertices)
        FuzzRequire(std::isfinite(v), "finite vertices");
    FuzzRequire(!mesh.triangles.empty(), "a built mesh has triangles");
    const std::string problem = testing::MeshProblem(mesh.vertices, mesh.triangles);
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
    FuzzRequire(problem.empty(), "a sound mesh");
}

// "The outline has too many points (N). Lower Outline detail or raise
// Expansion." with N above the limit.
inline bool IsTooManyPoints(const std::string& message, int32_t limit)
{
    static const std::string head = "The outline has too many points (";
    static const std::string tail = "). Lower Outline detail or raise Expansion.";
    if (message.size() <= head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
        message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = message.substr(head.size(), message.size() - head.size() - tail.size());
    if (digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoll(digits) > int64_t(limit);
}

} // namespace zub::fuzzing

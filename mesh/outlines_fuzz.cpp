// Outline preparation, the outline check and the mesh build from one to four
// drawn rings (ring_fuzz_input.h: duplicates, straight runs, crossings, NaN,
// coordinates from 1e-4 to 1e30).
//
// The check and the preparation agree; a prepared set is cleaned, every
// point within the jitter of a drawn one, and (for coordinates whose areas
// cannot overflow) oriented by depth and nested as a tree; a build either gives a sound mesh whose boundary
// rings are sound too, or fails with an empty mesh and one of its messages.
//
// Input: uint8 ring count (1 + n mod 4), int16 Triangles, uint16 maximum
// outline points, the ring scale, then the rings.
#include "mesh/mesh_builder.h"
#include "mesh/mesh_fuzz_util.h"
#include "mesh/ring_fuzz_input.h"

#include <cmath>
#include <set>
#include <string>

namespace {

using zub::FuzzRequire;

// Legal but slow: a target of millions of triangles is left out here.
constexpr int32_t kMaxTarget = 1000;

const std::set<std::string> kPrepareMessages = {
    "There is no outline.",
    "The outline has a point that is not a number.",
    "An outline needs at least three points.",
    "An outline is too small, or its points are in a line.",
    "The outline crosses itself (or another outline).",
};

bool Near(double prepared, double drawn)
{
    return std::fabs(prepared - drawn) <= 1e-5 + std::fabs(drawn) * 1e-15;
}

// The sum of the shoelace terms' magnitudes: the scale of the rounding in
// a ring's area, which a reversed ring sums in another order.
double ShoelaceMagnitude(const zub::Ring& ring)
{
    double sum = 0.0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const zub::Vec2 a = ring[k], b = ring[(k + 1) % ring.size()];
        sum += std::fabs(a.x * b.y) + std::fabs(b.x * a.y);
    }
    return sum;
}

// Coordinates small enough that no area or product of them overflows; the
// geometric invariants are checked only then.
bool Tame(const zub::RingSet& rings)
{
    for (const zub::Ring& ring : rings)
        for (const zub::Vec2& p : ring)
            if (!(std::fabs(p.x) <= 1e100 && std::fabs(p.y) <= 1e100))
                return false;
    return true;
}

void RequirePrepared(const zub::RingSet& drawn, const zub::OutlineSet& set)
{
    const size_t n = drawn.size();
    const bool tame = Tame(drawn);
    FuzzRequire(set.rings.size() == n && set.areas.size() == n && set.depth.size() == n && set.parent.size() == n,
                "one entry per drawn ring");
    for (size_t i = 0; i < n; ++i) {
        const zub::Ring& ring = set.rings[i];
        FuzzRequire(ring.size() >= 3 && ring.size() <= drawn[i].size(), "a cleaned ring keeps 3 points or more");
        for (const zub::Vec2& p : ring) {
            FuzzRequire(std::isfinite(p.x) && std::isfinite(p.y), "finite points");
            bool jittered = false;
            for (const zub::Vec2& q : drawn[i])
                jittered = jittered || (Near(p.x, q.x) && Near(p.y, q.y));
            FuzzRequire(jittered, "every point lies within the jitter of a drawn one");
        }
        if (!tame)
            continue;
        const double area = set.areas[i];
        FuzzRequire(std::fabs(area) >= 1.0, "no ring below the smallest area");
        FuzzRequire((area > 0) == (set.depth[i] % 2 == 0), "outer rings positive, holes negative");
        FuzzRequire(std::fabs(zub::SignedArea(ring) - area) <= 1e-12 * ShoelaceMagnitude(ring),
                    "the area is the ring's");
        const int32_t parent = set.parent[i];
        FuzzRequire(parent >= -1 && parent < int32_t(n) && parent != int32_t(i), "parent in range");
        FuzzRequire((parent == -1) == (set.depth[i] == 0), "only outermost rings lack a parent");
        FuzzRequire(parent == -1 || set.depth[size_t(parent)] == set.depth[i] - 1, "the parent is one level up");
    }

    std::vector<int32_t> depth, parent;
    const std::vector<zub::RingGroup> groups = zub::GroupRings(drawn, &depth, &parent);
    std::set<int32_t> seen;
    for (const zub::RingGroup& g : groups) {
        FuzzRequire(g.outer >= 0 && size_t(g.outer) < n && depth[size_t(g.outer)] % 2 == 0,
                    "groups open at even depth");
        FuzzRequire(seen.insert(g.outer).second, "a ring is in one group");
        for (size_t k = 0; k < g.holes.size(); ++k) {
            FuzzRequire(parent[size_t(g.holes[k])] == g.outer, "a hole lies directly inside its outer ring");
            FuzzRequire(k == 0 || g.holes[k - 1] < g.holes[k], "holes ascending");
            FuzzRequire(seen.insert(g.holes[k]).second, "a ring is in one group");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zub::FuzzReader in(data, size);
    const int ringCount = 1 + in.U8() % 4;
    zub::MeshSettings settings;
    settings.targetTriangles = in.I16();
    settings.maxOutlinePoints = in.U16();
    const zub::fuzzing::RingScale scale = zub::fuzzing::ReadRingScale(in);
    zub::RingSet rings;
    for (int r = 0; r < ringCount; ++r)
        rings.push_back(zub::fuzzing::ReadRing(in, scale, rings, true));
    if (settings.targetTriangles > kMaxTarget)
        return 0;

    std::string checked = "not set", prepared = "not set";
    const bool ok = zub::CheckOutlines(rings, &checked);
    zub::OutlineSet set;
    set.depth = {7};  // preparation starts from an empty set
    FuzzRequire(zub::PrepareOutlines(rings, set, &prepared) == ok, "the check and the preparation agree");
    FuzzRequire(checked == prepared, "the check and the preparation say the same");
    if (ok) {
        FuzzRequire(checked == "not set", "success leaves the message alone");
        RequirePrepared(rings, set);
    } else {
        FuzzRequire(kPrepareMessages.count(prepared), "a failed preparation says why");
        FuzzRequire(set.rings.empty() && set.areas.empty() && set.depth.empty() && set.parent.empty(),
                    "a failed preparation leaves an empty set");
    }

    zub::BuiltMesh mesh;
    mesh.triangles = {0, 0, 0};  // a build replaces whatever was there
    std::string message = "not set";
    const bool built = zub::BuildMeshFromOutlines(rings, settings, mesh, &message);
    if (!built) {
        FuzzRequire(mesh.vertices.empty() && mesh.triangles.empty(), "a failed build leaves an empty mesh");
        if (!ok) {
            FuzzRequire(message == prepared, "a build fails as the preparation did");
            return 0;
        }
        FuzzRequire(message == "The outline could not be triangulated: move its points apart a little." ||
                        zub::fuzzing::IsTooManyPoints(message, settings.maxOutlinePoints),
                    "a failed build says why");
        return 0;
    }
    FuzzRequire(ok && message.empty(), "only prepared rings build, and success empties the message");
    zub::fuzzing::RequireGoodMesh(mesh);

    // The rig editor rebuilds the outlines of a mesh from its boundary.
    const zub::RingSet boundary = zub::MeshBoundaryRings(mesh.vertices, mesh.triangles, 0.05);
    FuzzRequire(!boundary.empty() && boundary.size() <= rings.size(), "a boundary ring per kept ring");
    for (const zub::Ring& ring : boundary) {
        FuzzRequire(ring.size() >= 3, "boundary rings of three points or more");
        for (const zub::Vec2& p : ring)
            FuzzRequire(std::isfinite(p.x) && std::isfinite(p.y), "finite boundary points");
    }
    return 0;
}

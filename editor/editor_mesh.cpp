// The working mesh and what is derived from it: tracing and hand-drawn
// outlines, the topology rebuild (edges, adjacency, outlines, grouping,
// coverage, weights), mesh visibility, and the undoable mesh replacements.
#include "editor/editor.h"

#include "common/hash.h"
#include "common/numeric.h"
#include "mesh/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zub {

namespace {

// Cap on outline points, given to both tracing and meshing of hand-drawn outlines.
constexpr int32_t kMaxOutlinePoints = 60000;
// Handed to MeshBoundaryRings when outlines are derived from a traced mesh.
constexpr double kBoundaryTolerance = 0.05;   // layer pixels
constexpr uint8_t kVisibleAlpha = 2;          // above the trace's threshold of 1
// Written into coverageOverlay for each visible cell left outside the mesh.
constexpr uint32_t kUncoveredColour = 0xAAAA2121u;
// Mixes one chain visibility flag into the signature per step.
constexpr uint64_t kFlagHashMultiplier = 0x9ffaac085635bc91ull;
// Centroids multiply each coordinate by this instead of summing and dividing.
constexpr double kThird = 0.3333333333333333;

const char* const kNoPixelsText = "The layer's pixels could not be read on this frame.";
const char* const kPinsOffText = "Some pins are now off the mesh (red): drag them back onto the layer.";
// How long mesh status messages stay up, in seconds.
constexpr double kMeshMessageSeconds = 4.0;

// Triangle targets are held to [kMinTriangles, kMaxTriangles].
int32_t ClampTriangles(int32_t t)
{
    return std::clamp(t, kMinTriangles, kMaxTriangles);
}

// A triangle counts only if all three indices lie in [0, pointCount); every loop over triangles
// skips the rest instead of reading out of range.
bool ValidTriangle(const std::vector<int32_t>& triangles, size_t t, size_t pointCount)
{
    for (size_t k = 0; k < 3; ++k) {
        const int32_t v = triangles[t * 3 + k];
        if (v < 0 || size_t(v) >= pointCount)
            return false;
    }
    return true;
}

// points is flat x, y floats: point i is at 2i and 2i + 1.
Vec2 PointAt(const std::vector<float>& points, int32_t i)
{
    return {points[size_t(i) * 2], points[size_t(i) * 2 + 1]};
}

// Disjoint sets over point indices; Join links the higher root under the lower, so each set's root
// is its lowest index.
struct UnionFind {
    std::vector<int32_t> parent;

    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }

    int32_t Find(int32_t i)
    {
        while (parent[size_t(i)] != i) {
            // Path halving: each visited node is pointed at its grandparent, shortening later
            // searches.
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    }

    void Join(int32_t a, int32_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent[size_t(std::max(a, b))] = std::min(a, b);
    }
};

} // namespace

// ---- Tracing and hand-drawn outlines -------------------------------------

bool Editor::TraceMesh(int32_t target, double expansionPixels, double detail, std::string* error)
{
    // No alpha grid means the pixels could not be read; the mesh is left as it was.
    if (alphaGrid.width <= 0) {
        if (error)
            *error = kNoPixelsText;
        return false;
    }
    MeshSettings settings;
    settings.targetTriangles = target;
    // Expansion arrives in layer pixels and the tracer works in grid cells.
    settings.expansion = expansionPixels / alphaCellSize;
    settings.alphaThreshold = 1;
    settings.detail = detail;
    settings.maxOutlinePoints = kMaxOutlinePoints;
    BuiltMesh built;
    std::string message;
    // On failure nothing of the current mesh has been touched yet.
    if (!TraceLayerMesh(alphaGrid, settings, built, &message)) {
        if (error)
            *error = message;
        return false;
    }
    // Grid corners to layer pixels, in double, kept as float.
    points.resize(built.vertices.size());
    // Vertices come back in grid cells; e.g. cell size 2 and origin -50 turn grid x 10 into layer
    // x -30.
    for (size_t i = 0; i + 1 < built.vertices.size(); i += 2) {
        points[i] = float(built.vertices[i] * alphaCellSize + input.imageOriginX);
        points[i + 1] = float(built.vertices[i + 1] * alphaCellSize + input.imageOriginY);
    }
    triangles = std::move(built.triangles);
    // Trace parameters are stored only on success, so Retrace compares against the mesh actually
    // shown.
    targetTriangles = target;
    expansion = expansionPixels;
    outlineDetail = detail;
    // A traced mesh has its outlines regenerated from its boundary in RebuildTopology.
    handEdited = false;
    // Outline point references are cleared because the outlines are about to be replaced.
    activeOutlinePoint = {};
    hoveredOutlinePoint = {};
    if (error)
        error->clear();
    RebuildTopology();
    return true;
}

bool Editor::SetOutlines(const RingSet& rings, int32_t target, std::string* error, const std::vector<int32_t>* ids)
{
    // Expansion and Outline detail shape a trace only; outlines drawn by
    // hand are meshed as they stand.
    const int32_t t = ClampTriangles(target);
    MeshSettings settings;
    settings.targetTriangles = t;
    settings.expansion = 3.0;
    settings.alphaThreshold = 1;
    settings.detail = 0.5;
    settings.maxOutlinePoints = kMaxOutlinePoints;
    BuiltMesh built;
    std::string message;
    if (!BuildMeshFromOutlines(rings, settings, built, &message)) {
        if (error)
            *error = message;
        return false;
    }
    // Ids are taken only when there is exactly one per ring; otherwise RebuildTopology renumbers
    // if the count changed.
    const bool takeIds = ids && ids->size() == rings.size();
    std::vector<int32_t> newIds = takeIds ? *ids : std::vector<int32_t>{};
    outlines = RingSet(rings);  // a copy first: `rings` may be `outlines` itself
    // Vertices are taken as built, without the grid-to-layer conversion TraceMesh applies.
    points = std::move(built.vertices);
    triangles = std::move(built.triangles);
    if (takeIds)
        outlineIds = std::move(newIds);
    // Marks the outlines as drawn, so RebuildTopology keeps them instead of deriving new ones.
    handEdited = true;
    targetTriangles = t;
    traceError.clear();
    if (error)
        error->clear();
    RebuildTopology();
    return true;
}

// ---- Topology --------------------------------------------------------------

void Editor::RebuildTopology()
{
    // Bumped on every rebuild, traced or drawn.
    ++meshRevision;
    // Coverage depends only on points, triangles and handEdited, all set before this call.
    UpdateCoverage();

    // Every distinct side once, (lower, higher), ascending; a side used by
    // one triangle only is on the boundary.
    const size_t pointCount = points.size() / 2;
    // Each side is keyed with the lower index in the high 32 bits, so sorting puts equal sides
    // together in (lower, higher) order; side (7, 3) becomes 3 << 32 | 7.
    std::vector<uint64_t> sides;
    sides.reserve(triangles.size());
    for (size_t t = 0; t < triangles.size() / 3; ++t) {
        if (!ValidTriangle(triangles, t, pointCount))
            continue;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t a = uint32_t(triangles[t * 3 + k]);
            const uint32_t b = uint32_t(triangles[t * 3 + (k + 1) % 3]);
            // Sides whose two ends are the same point are dropped.
            if (a != b)
                sides.push_back(uint64_t(std::min(a, b)) << 32 | std::max(a, b));
        }
    }
    std::sort(sides.begin(), sides.end());
    edges.clear();
    edgeIsBoundary.clear();
    boundaryPoints.clear();
    // A run of equal keys is one edge; a run of length 1 means one triangle uses it, so it lies on
    // the boundary.
    for (size_t i = 0; i < sides.size();) {
        size_t j = i + 1;
        while (j < sides.size() && sides[j] == sides[i])
            ++j;
        const int32_t a = int32_t(sides[i] >> 32);
        const int32_t b = int32_t(sides[i] & 0xffffffffu);
        edges.push_back(a);
        edges.push_back(b);
        const bool boundary = j - i == 1;
        edgeIsBoundary.push_back(boundary ? 1 : 0);
        if (boundary) {
            boundaryPoints.push_back(a);
            boundaryPoints.push_back(b);
        }
        i = j;
    }
    // Each boundary point is kept once, in ascending order.
    std::sort(boundaryPoints.begin(), boundaryPoints.end());
    boundaryPoints.erase(std::unique(boundaryPoints.begin(), boundaryPoints.end()), boundaryPoints.end());

    // Neighbours in edge order.
    adjacencyStart.assign(pointCount + 1, 0);
    for (int32_t v : edges)
        ++adjacencyStart[size_t(v) + 1];
    for (size_t p = 0; p < pointCount; ++p)
        adjacencyStart[p + 1] += adjacencyStart[p];
    adjacency.assign(edges.size(), 0);
    // One write cursor per point, starting at its slot.
    std::vector<int32_t> fill(adjacencyStart.begin(), adjacencyStart.end() - 1);
    for (size_t e = 0; e + 1 < edges.size(); e += 2) {
        // Each edge lists each end under the other, so adjacency has as many entries as edges has
        // ends.
        adjacency[size_t(fill[size_t(edges[e])]++)] = edges[e + 1];
        adjacency[size_t(fill[size_t(edges[e + 1])]++)] = edges[e];
    }

    // Only traced meshes take their outlines from the mesh boundary.
    if (!handEdited)
        outlines = MeshBoundaryRings(points, triangles, kBoundaryTolerance);
    // When the count differs, every outline gets a fresh id from nextId, not only the new ones.
    if (outlineIds.size() != outlines.size()) {
        outlineIds.resize(outlines.size());
        for (int32_t& id : outlineIds)
            id = nextId++;
    }
    GroupMeshes();
    SyncWeights();
}

bool Editor::MeshBox(double& x0, double& y0, double& x1, double& y1) const
{
    // Without a point the box is undefined; the outputs are left untouched.
    if (points.size() < 2)
        return false;
    x0 = x1 = points[0];
    y0 = y1 = points[1];
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        x0 = std::min(x0, double(points[i]));
        x1 = std::max(x1, double(points[i]));
        y0 = std::min(y0, double(points[i + 1]));
        y1 = std::max(y1, double(points[i + 1]));
    }
    return true;
}

void Editor::UpdateCoverage()
{
    // Reset first so every early return reports 0 coverage and no overlay.
    coverage = 0.0;
    coverageOverlay.clear();
    const int32_t width = alphaGrid.width;
    const int32_t height = alphaGrid.height;
    // Only hand-drawn outlines are checked, and only against a full alpha grid.
    if (!handEdited || width <= 0 || height <= 0 || triangles.size() < 3 ||
        alphaGrid.alpha.size() < size_t(width) * size_t(height))
        return;

    const size_t pointCount = points.size() / 2;
    std::vector<uint8_t> covered(size_t(width) * size_t(height), 0);
    const double ox = input.imageOriginX;
    const double oy = input.imageOriginY;
    for (size_t t = 0; t < triangles.size() / 3; ++t) {
        if (!ValidTriangle(triangles, t, pointCount))
            continue;
        Vec2 p[3];
        for (size_t k = 0; k < 3; ++k) {
            const Vec2 q = PointAt(points, triangles[t * 3 + k]);
            // Points are moved into grid cells, where each cell centre is tested.
            p[k] = {(q.x - ox) / alphaCellSize, (q.y - oy) / alphaCellSize};
        }
        const double d = Cross(p[1] - p[0], p[2] - p[0]);
        // Skips near-zero area triangles; the negated comparison also skips a NaN area.
        if (!(std::fabs(d) >= 1e-12))
            continue;
        // The sign normalises winding, so clockwise and anticlockwise triangles test alike.
        const double sign = d > 0.0 ? 1.0 : -1.0;
        // Slack proportional to the area lets a cell centre lying exactly on an edge count as
        // covered.
        const double slack = -1e-9 * std::fabs(d);
        // Bounds are clamped as doubles, so no coordinate reaches an
        // integer conversion out of range.
        auto cellRange = [](double lo, double hi, int32_t n, int32_t& first, int32_t& last) {
            // Bounds are clamped to the grid before the integer conversion.
            first = int32_t(Clamp(std::floor(lo), 0.0, double(n - 1)));
            last = int32_t(Clamp(std::ceil(hi), 0.0, double(n - 1)));
        };
        int32_t r0, r1, c0, c1;
        cellRange(std::min({p[0].y, p[1].y, p[2].y}), std::max({p[0].y, p[1].y, p[2].y}), height, r0, r1);
        cellRange(std::min({p[0].x, p[1].x, p[2].x}), std::max({p[0].x, p[1].x, p[2].x}), width, c0, c1);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                const Vec2 q{c + 0.5, r + 0.5};
                bool inside = true;
                for (size_t k = 0; k < 3 && inside; ++k)
                    inside = sign * Cross(p[(k + 1) % 3] - p[k], q - p[k]) >= slack;
                if (inside)
                    covered[size_t(r) * size_t(width) + size_t(c)] = 1;
            }
    }

    size_t visible = 0;
    size_t uncovered = 0;
    for (size_t i = 0; i < covered.size(); ++i)
        if (alphaGrid.alpha[i] >= kVisibleAlpha) {
            ++visible;
            uncovered += covered[i] ? 0 : 1;
        }
    // If every visible cell is covered, or none is visible, coverage stays 0 with no overlay.
    if (uncovered == 0 || visible == 0)
        return;
    // E.g. 30 uncovered of 1200 visible gives 0.025.
    coverage = double(uncovered) / double(visible);
    coverageOverlay.assign(covered.size(), 0);
    for (size_t i = 0; i < covered.size(); ++i)
        if (alphaGrid.alpha[i] >= kVisibleAlpha && !covered[i])
            coverageOverlay[i] = kUncoveredColour;
}

std::string Editor::CoverageMessage() const
{
    // A share that rounds to 0 still reads 1: some pixels do lie outside.
    int64_t n = SaturateToInt64(std::round(coverage * 100.0));
    if (n < 2)
        n = 1;
    return std::to_string(n) +
           "% of the layer's visible pixels lie outside the outline (red): they will not show. Drag points out "
           "to take them in.";
}

void Editor::GroupMeshes()
{
    // Meshes are rebuilt from the ring grouping, each with its outer ring and holes and a triangle
    // count recounted below.
    meshes.clear();
    const std::vector<RingGroup> groups = GroupRings(outlines, &outlineDepth, &outlineParent);
    for (const RingGroup& g : groups)
        meshes.push_back({g.outer, g.holes, 0});

    const size_t pointCount = points.size() / 2;
    if (meshes.empty() || triangles.size() < 3) {
        // Without triangles, points go to mesh 0 if there is exactly one mesh and to -1 otherwise.
        pointMesh.assign(pointCount, meshes.size() == 1 ? 0 : -1);
    } else {
        // Components of points joined by triangles; each goes to the deepest
        // mesh whose outer outline holds the centroid of its first triangle.
        UnionFind sets(pointCount);
        const size_t triangleCount = triangles.size() / 3;
        for (size_t t = 0; t < triangleCount; ++t)
            if (ValidTriangle(triangles, t, pointCount)) {
                sets.Join(triangles[t * 3], triangles[t * 3 + 1]);
                sets.Join(triangles[t * 3], triangles[t * 3 + 2]);
            }
        // Indexed by root point: first triangle and triangle count of each component.
        std::vector<int32_t> firstTriangle(pointCount, -1);
        std::vector<int32_t> componentTriangles(pointCount, 0);
        for (size_t t = 0; t < triangleCount; ++t)
            if (ValidTriangle(triangles, t, pointCount)) {
                const int32_t root = sets.Find(triangles[t * 3]);
                if (firstTriangle[size_t(root)] < 0)
                    firstTriangle[size_t(root)] = int32_t(t);
                ++componentTriangles[size_t(root)];
            }
        std::vector<int32_t> componentMesh(pointCount, -1);
        for (size_t root = 0; root < pointCount; ++root) {
            const int32_t t = firstTriangle[root];
            if (t < 0)
                continue;
            Vec2 centroid{0.0, 0.0};
            for (size_t k = 0; k < 3; ++k) {
                const Vec2 q = PointAt(points, triangles[size_t(t) * 3 + k]);
                // Centroid of the component's first triangle.
                centroid.x = centroid.x + q.x * kThird;
                centroid.y = centroid.y + q.y * kThird;
            }
            int32_t best = -1;
            for (size_t m = 0; m < meshes.size(); ++m) {
                const int32_t outer = meshes[m].outer;
                if (!PointInOutline(outlines[size_t(outer)], centroid))
                    continue;
                // The deepest containing outer ring wins; at equal depth the earlier mesh stays.
                if (best < 0 || outlineDepth[size_t(outer)] > outlineDepth[size_t(meshes[size_t(best)].outer)])
                    best = int32_t(m);
            }
            // A component whose centroid lies in no outer ring stays -1 and is counted by no mesh.
            if (best >= 0) {
                componentMesh[root] = best;
                meshes[size_t(best)].triangleCount += componentTriangles[root];
            }
        }
        pointMesh.assign(pointCount, -1);
        for (size_t p = 0; p < pointCount; ++p)
            pointMesh[p] = componentMesh[size_t(sets.Find(int32_t(p)))];
    }
    // A selection past the new mesh count is dropped.
    if (selectedMesh >= int32_t(meshes.size()))
        selectedMesh = -1;
}

// ---- Visibility ------------------------------------------------------------

bool Editor::IsMeshVisible(int32_t mesh) const
{
    if (mesh < 0 || mesh >= int32_t(meshes.size()))
        return false;
    const int32_t outer = meshes[size_t(mesh)].outer;
    // A mesh without an id always reads as visible.
    if (outer < 0 || outer >= int32_t(outlineIds.size()))
        return true;
    // Hiding goes by outline id, so it follows a mesh even when mesh indices change.
    return !hiddenMeshIds.contains(outlineIds[size_t(outer)]);
}

void Editor::SetMeshVisible(int32_t mesh, bool visible)
{
    // Nothing happens, not even a relayout, when the mesh is already in the requested state.
    if (mesh < 0 || mesh >= int32_t(meshes.size()) || IsMeshVisible(mesh) == visible)
        return;
    const int32_t outer = meshes[size_t(mesh)].outer;
    if (outer < 0 || outer >= int32_t(outlineIds.size()))
        return;  // a mesh without an id cannot be hidden
    const int32_t id = outlineIds[size_t(outer)];
    if (visible) {
        hiddenMeshIds.erase(id);
    } else {
        hiddenMeshIds.insert(id);
        // Hiding also clears the active and hovered outline points that belong to the mesh's
        // rings.
        const std::vector<int32_t> own = MeshOutlineIndices(mesh);
        auto ownsPoint = [&](const OutlinePointRef& r) {
            return std::find(own.begin(), own.end(), r.outline) != own.end();
        };
        if (ownsPoint(activeOutlinePoint))
            activeOutlinePoint = {};
        if (ownsPoint(hoveredOutlinePoint))
            hoveredOutlinePoint = {};
    }
    Layout();
    redrawWanted = true;
}

std::vector<int32_t> Editor::MeshOutlineIndices(int32_t mesh) const
{
    if (mesh < 0 || mesh >= int32_t(meshes.size()))
        return {};
    // Outer ring first, then holes in order.
    std::vector<int32_t> indices{meshes[size_t(mesh)].outer};
    indices.insert(indices.end(), meshes[size_t(mesh)].holes.begin(), meshes[size_t(mesh)].holes.end());
    return indices;
}

std::vector<uint8_t> Editor::VisibleMeshMask() const
{
    std::vector<uint8_t> mask(meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m)
        mask[m] = IsMeshVisible(int32_t(m)) ? 1 : 0;
    return mask;
}

uint64_t Editor::VisibilitySignature() const
{
    uint64_t h = kRigHashStart;
    for (size_t m = 0; m < meshes.size(); ++m) {
        // Each mesh adds a 4-byte flag to the FNV-1a hash.
        const uint8_t flag[4] = {uint8_t(IsMeshVisible(int32_t(m)) ? 1 : 0), 0, 0, 0};
        h = Fnv1a64(flag, 4, h);
    }
    // A fixed marker ends the mesh flags before the chain flags start.
    const uint8_t end[4] = {0xff, 0xff, 0xff, 0xff};
    h = Fnv1a64(end, 4, h);
    for (size_t c = 0; c < chains.size(); ++c)
        h = (h ^ (IsChainVisible(int32_t(c)) ? 1u : 0u)) * kFlagHashMultiplier;
    return h;
}

// ---- Outline tests ---------------------------------------------------------

bool Editor::PointInOutline(const Ring& ring, Vec2 p)
{
    // Even-odd test: flips on each edge a rightward ray from p crosses; an empty ring is never
    // inside.
    bool inside = false;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec2& a = ring[i];
        const Vec2& b = ring[(i + 1) % ring.size()];
        // The straddle test guarantees a.y differs from b.y, so the division is never by zero.
        if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

bool Editor::OutlinesUnchanged(const RingSet& candidate) const
{
    // Same count and same nesting (depth and parent) count as unchanged; ring positions are not
    // compared.
    if (candidate.size() != outlines.size())
        return false;
    std::vector<int32_t> depth, parent;
    GroupRings(candidate, &depth, &parent);
    return depth == outlineDepth && parent == outlineParent;
}

// ---- Undoable replacements -------------------------------------------------

bool Editor::ApplyOutlineEdit(const RingSet& rings)
{
    // The undo entry is pushed first and dropped on failure, so a failed edit leaves no undo step.
    PushUndo();
    std::string error;
    if (!SetOutlines(rings, targetTriangles, &error)) {
        DropNewestUndo();
        SetStatus(error, kMeshMessageSeconds);
        return false;
    }
    // Point references may index rings that no longer exist, so they are cleared.
    activeOutlinePoint = {};
    hoveredOutlinePoint = {};
    AfterChainEdit();
    return true;
}

void Editor::RetraceFromFrame()
{
    PushUndo();
    // Ids are cleared so RebuildTopology gives every traced outline a new one; the old ids are
    // restored on failure.
    const std::vector<int32_t> keptIds = outlineIds;
    outlineIds.clear();
    std::string error;
    if (TraceMesh(targetTriangles, expansion, outlineDetail, &error)) {
        traceError.clear();
        AfterChainEdit();
    } else {
        outlineIds = keptIds;
        DropNewestUndo();
        SetStatus(error, kMeshMessageSeconds);
    }
    // Layout runs on success and on failure alike.
    Layout();
}

void Editor::Retrace(int32_t target, double expansionPixels, double detail)
{
    // A negative or NaN detail keeps the current value; above 1 is capped at 1.
    const double d = !(detail >= 0.0) ? outlineDetail : std::min(detail, 1.0);
    const int32_t t = ClampTriangles(target);
    auto reportPinsOff = [&] {
        if (CountPinsOffMesh() > 0)
            SetStatus(kPinsOffText, kMeshMessageSeconds);
    };
    std::string error;
    // For hand-drawn outlines only the triangle target matters; the current outlines are meshed
    // again at the new count.
    if (handEdited) {
        if (t == targetTriangles)
            return;
        PushUndo();
        if (SetOutlines(outlines, t, &error)) {
            AfterChainEdit();
            reportPinsOff();
        } else {
            DropNewestUndo();
            SetStatus(error, kMeshMessageSeconds);
        }
        return;
    }
    const double e = Clamp(expansionPixels, 0.0, kMaxExpansion);
    // Nothing changed and a mesh exists: return without pushing an undo step.
    if (t == targetTriangles && e == expansion && d == outlineDetail && !triangles.empty())
        return;
    PushUndo();
    if (TraceMesh(t, e, d, &error)) {
        traceError.clear();
        AfterChainEdit();
        reportPinsOff();
    } else {
        DropNewestUndo();
        // Falls back to a general message when the tracer gives none.
        SetStatus(error.empty() ? "The mesh could not be traced." : error, kMeshMessageSeconds);
    }
}

} // namespace zub

/*
 * Builds connectivity for a triangle mesh and measures handle-to-handle distances that follow the
 * mesh. BuildMeshGraph turns flat vertex and index arrays into edge lists, triangle neighbours,
 * and offset-indexed vertex-to-triangle and vertex-to-vertex tables. The graph keeps pointers to
 * the caller's arrays, so those must outlive it. MeshGeodesicDistances runs a bounded Dijkstra
 * search from each free handle over that graph. For each handle reached, it uses the straight
 * distance when a triangle-by-triangle walk shows the segment stays inside the mesh, and otherwise
 * the larger of the straight and graph distances.
 */
#include "deform/mesh_geodesic.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

namespace zub {

namespace {

// Marks a vertex or handle not yet reached, and is the bound when no positive limit is given.
constexpr double kUnreached = 1e300;
// The straight walk starts and ends this far in from the handles towards
// their triangles' centroids, so that a handle on an edge or corner starts
// inside a triangle.
constexpr double kWalkInset = 0.001;

// One triangle edge keyed by its endpoints in ascending order, so the triangles sharing an edge
// sort next to each other; slot k is the edge from corner k to corner k + 1.
struct EdgeEntry {
    int32_t lower, higher, triangle, slot;

    bool operator<(const EdgeEntry& o) const
    {
        // Triangle and slot break ties so the order is total and the sort is deterministic.
        if (lower != o.lower)
            return lower < o.lower;
        if (higher != o.higher)
            return higher < o.higher;
        if (triangle != o.triangle)
            return triangle < o.triangle;
        return slot < o.slot;
    }
};

inline Vec2 VertexPoint(const std::vector<float>& v, int32_t i)
{
    // Vertices are packed as x, y floats, two per vertex.
    return {double(v[size_t(2) * size_t(i)]), double(v[size_t(2) * size_t(i) + 1])};
}

inline double Length(Vec2 d) { return std::sqrt(d.x * d.x + d.y * d.y); }

// A zero on either side counts as not opposite, so a point on the line is not a crossing.
inline bool StrictlyOpposite(double s, double t) { return (s > 0.0 && t < 0.0) || (s < 0.0 && t > 0.0); }

// Its sign tells which side of the line through a and b point c lies on.
inline double Orient(Vec2 a, Vec2 b, Vec2 c) { return Cross(b - a, c - a); }

class GeodesicSearch {
public:
    GeodesicSearch(const MeshGraph& graph, const std::vector<MeshHandle>& handles)
        : graph_(graph), handles_(handles), vertices_(*graph.vertices), triangles_(*graph.triangles)
    {
    }

    // The vertices a handle hangs on: its own vertex, or its triangle's three.
    int AttachedVertices(const MeshHandle& h, int32_t out[3]) const
    {
        // An in-range vertex takes precedence; a negative vertex with a valid triangle hangs on
        // all three corners; anything else hangs on nothing.
        if (h.vertex >= 0 && h.vertex < graph_.vertexCount) {
            out[0] = h.vertex;
            return 1;
        }
        if (h.vertex < 0 && h.triangle >= 0 && h.triangle < graph_.triangleCount) {
            for (int k = 0; k < 3; ++k)
                out[k] = triangles_[size_t(3) * size_t(h.triangle) + size_t(k)];
            return 3;
        }
        return 0;
    }

    bool StraightPathInside(int32_t a, int32_t b) const
    {
        const MeshHandle& ha = handles_[size_t(a)];
        const MeshHandle& hb = handles_[size_t(b)];
        // A vertex handle may start in any triangle around it, so every start and goal triangle
        // pair is tried until one walk succeeds.
        const std::vector<int32_t> from = HandleTriangles(ha), to = HandleTriangles(hb);
        for (int32_t s : from)
            for (int32_t g : to)
                if (Walk(s, g, ha.rest, hb.rest))
                    return true;
        return false;
    }

private:
    std::vector<int32_t> HandleTriangles(const MeshHandle& h) const
    {
        if (h.vertex < 0)
            return h.triangle >= 0 && h.triangle < graph_.triangleCount ? std::vector<int32_t>{h.triangle}
                                                                         : std::vector<int32_t>{};
        if (h.vertex >= graph_.vertexCount)
            return {};
        // The handle vertex's slice of the vertex-to-triangle table.
        return std::vector<int32_t>(graph_.vertexTriangles.begin() + graph_.vertexTriangleStart[size_t(h.vertex)],
                                    graph_.vertexTriangles.begin() + graph_.vertexTriangleStart[size_t(h.vertex) + 1]);
    }

    Vec2 Corner(int32_t t, int k) const
    {
        // The k % 3 lets callers ask for corners k + 1 and k + 2 without wrapping.
        return VertexPoint(vertices_, triangles_[size_t(3) * size_t(t) + size_t(k % 3)]);
    }

    Vec2 Centroid(int32_t t) const
    {
        const Vec2 a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
        return {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
    }

    // Triangle to triangle across shared edges along the segment from a to b.
    bool Walk(int32_t start, int32_t goal, Vec2 a, Vec2 b) const
    {
        // Example: an inset of 0.001 moves each end a thousandth of the way to its triangle's
        // centroid.
        const Vec2 from = a + kWalkInset * (Centroid(start) - a);
        const Vec2 to = b + kWalkInset * (Centroid(goal) - b);
        int32_t current = start;
        int entry = -1;
        // More steps than there are triangles returns false, which ends a walk that would
        // otherwise cycle.
        for (int64_t step = 0; step <= int64_t(graph_.triangleCount); ++step) {
            if (current == goal)
                return true;
            int exit = -1;
            // The exit is the edge, other than the one entered by, that has the target strictly
            // beyond it and whose endpoints lie strictly on opposite sides of the segment.
            for (int k = 0; k < 3 && exit < 0; ++k) {
                if (k == entry)
                    continue;
                const Vec2 p = Corner(current, k), q = Corner(current, k + 1), opposite = Corner(current, k + 2);
                if (StrictlyOpposite(Orient(p, q, opposite), Orient(p, q, to)) &&
                    StrictlyOpposite(Orient(from, to, p), Orient(from, to, q)))
                    exit = k;
            }
            if (exit < 0)
                return false;
            // Neighbours are indexed by triangle and slot; -1 is a boundary edge, so the segment
            // leaves the mesh there.
            const int32_t next = graph_.neighbours[size_t(3) * size_t(current) + size_t(exit)];
            if (next < 0)
                return false;
            const int32_t* tri = &triangles_[size_t(3) * size_t(current)];
            const int32_t p = tri[exit], q = tri[(exit + 1) % 3];
            const int32_t* nt = &triangles_[size_t(3) * size_t(next)];
            entry = -1;
            // Finds the next triangle's slot for the edge just crossed, so it is skipped as an
            // exit there.
            for (int k = 0; k < 3 && entry < 0; ++k) {
                const int32_t u = nt[k], v = nt[(k + 1) % 3];
                if ((u == p && v == q) || (u == q && v == p))
                    entry = k;
            }
            if (entry < 0)
                return false;
            current = next;
        }
        return false;
    }

    const MeshGraph& graph_;
    const std::vector<MeshHandle>& handles_;
    const std::vector<float>& vertices_;
    const std::vector<int32_t>& triangles_;
};

} // namespace

MeshGraph BuildMeshGraph(const std::vector<float>& vertices, const std::vector<int32_t>& triangles)
{
    MeshGraph g;
    g.vertices = &vertices;
    g.triangles = &triangles;
    // Integer division ignores an odd trailing float or a partial index triple.
    g.vertexCount = int32_t(vertices.size() / 2);
    g.triangleCount = int32_t(triangles.size() / 3);
    const size_t v = size_t(g.vertexCount), t = size_t(g.triangleCount);

    // Every triangle edge as (lower, higher, triangle, slot), sorted: a run
    // of two is an inner edge and makes the triangles neighbours.
    std::vector<EdgeEntry> entries;
    entries.reserve(3 * t);
    for (size_t i = 0; i < t; ++i)
        for (int k = 0; k < 3; ++k) {
            const int32_t p = triangles[3 * i + size_t(k)], q = triangles[3 * i + size_t((k + 1) % 3)];
            entries.push_back({std::min(p, q), std::max(p, q), int32_t(i), k});
        }
    std::sort(entries.begin(), entries.end());
    g.neighbours.assign(3 * t, -1);
    // A run of one is a boundary edge, and a run of more than two gives those triangles no
    // neighbour on that edge; each distinct edge is stored once either way.
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        while (j < entries.size() && entries[j].lower == entries[i].lower && entries[j].higher == entries[i].higher)
            ++j;
        if (j - i == 2) {
            g.neighbours[3 * size_t(entries[i].triangle) + size_t(entries[i].slot)] = entries[i + 1].triangle;
            g.neighbours[3 * size_t(entries[i + 1].triangle) + size_t(entries[i + 1].slot)] = entries[i].triangle;
        }
        g.edgeLower.push_back(entries[i].lower);
        g.edgeHigher.push_back(entries[i].higher);
        g.edgeLength.push_back(
            Length(VertexPoint(vertices, entries[i].higher) - VertexPoint(vertices, entries[i].lower)));
        i = j;
    }

    g.largestEdge.resize(t);
    for (size_t i = 0; i < t; ++i) {
        double largest = 0.0;
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, Length(VertexPoint(vertices, triangles[3 * i + size_t((k + 1) % 3)]) -
                                               VertexPoint(vertices, triangles[3 * i + size_t(k)])));
        // The longest of the triangle's three edges.
        g.largestEdge[i] = largest;
    }

    // Counting sort: counts go one place ahead, prefix sums turn them into starts, then a fill
    // cursor places triangles. Example: triangles (0, 1, 2) and (1, 2, 3) give starts 0, 1, 3, 5,
    // 6, so vertex 1 lists triangles 0 and 1.
    g.vertexTriangleStart.assign(v + 1, 0);
    for (size_t i = 0; i < 3 * t; ++i)
        ++g.vertexTriangleStart[size_t(triangles[i]) + 1];
    for (size_t i = 0; i < v; ++i)
        g.vertexTriangleStart[i + 1] += g.vertexTriangleStart[i];
    g.vertexTriangles.resize(3 * t);
    {
        std::vector<int32_t> fill(g.vertexTriangleStart.begin(), g.vertexTriangleStart.end() - 1);
        for (size_t i = 0; i < 3 * t; ++i)
            g.vertexTriangles[size_t(fill[size_t(triangles[i])]++)] = int32_t(i / 3);
    }

    // Same scheme: each distinct edge adds one neighbour at both ends, so the lists hold two
    // entries per edge.
    g.adjacencyStart.assign(v + 1, 0);
    for (size_t e = 0; e < g.edgeLower.size(); ++e) {
        ++g.adjacencyStart[size_t(g.edgeLower[e]) + 1];
        ++g.adjacencyStart[size_t(g.edgeHigher[e]) + 1];
    }
    for (size_t i = 0; i < v; ++i)
        g.adjacencyStart[i + 1] += g.adjacencyStart[i];
    g.adjacency.resize(2 * g.edgeLower.size());
    g.adjacencyLength.resize(2 * g.edgeLower.size());
    {
        std::vector<int32_t> fill(g.adjacencyStart.begin(), g.adjacencyStart.end() - 1);
        for (size_t e = 0; e < g.edgeLower.size(); ++e) {
            const int32_t lo = g.edgeLower[e], hi = g.edgeHigher[e];
            const size_t at = size_t(fill[size_t(lo)]++), bt = size_t(fill[size_t(hi)]++);
            g.adjacency[at] = hi;
            g.adjacencyLength[at] = g.edgeLength[e];
            g.adjacency[bt] = lo;
            g.adjacencyLength[bt] = g.edgeLength[e];
        }
    }
    return g;
}

// Dijkstra from each free handle over the vertices it hangs on. A handle
// reached at vertex u with path length D is at D + |b - u|. The heap keeps
// the distance each entry was pushed with; an entry whose vertex has since
// been reached by a shorter path is stale and skipped.
void MeshGeodesicDistances(const MeshGraph& graph, const std::vector<MeshHandle>& handles,
                           const std::vector<uint8_t>& freeFlags, double limit, std::vector<HandlePair>& pairs)
{
    pairs.clear();
    // Only handles with a flag are used; extra entries in the longer vector are ignored.
    const size_t handleCount = std::min(handles.size(), freeFlags.size());
    const int32_t vertexCount = graph.vertexCount;
    if (handleCount < 2 || vertexCount <= 0)
        return;
    const std::vector<float>& vertices = *graph.vertices;
    GeodesicSearch search(graph, handles);

    // Vertex to attached handles, in handle order.
    std::vector<int32_t> attachStart(size_t(vertexCount) + 1, 0);
    int32_t attached[3];
    for (size_t h = 0; h < handleCount; ++h)
        for (int k = 0, n = search.AttachedVertices(handles[h], attached); k < n; ++k)
            ++attachStart[size_t(attached[k]) + 1];
    for (int32_t i = 0; i < vertexCount; ++i)
        attachStart[size_t(i) + 1] += attachStart[size_t(i)];
    std::vector<int32_t> attachList(static_cast<size_t>(attachStart[size_t(vertexCount)]));
    {
        std::vector<int32_t> fill(attachStart.begin(), attachStart.end() - 1);
        for (size_t h = 0; h < handleCount; ++h)
            for (int k = 0, n = search.AttachedVertices(handles[h], attached); k < n; ++k)
                attachList[size_t(fill[size_t(attached[k])]++)] = int32_t(h);
    }

    // A limit of 0 or below leaves the distance unbounded, but then no edges are relaxed below, so
    // only handles hanging on one of the source's own vertices are found.
    const double bound = limit > 0.0 ? limit : kUnreached;
    std::vector<double> vertexDistance(size_t(vertexCount), kUnreached);
    std::vector<double> handleDistance(handleCount, kUnreached);
    // The touched lists let each source reset only the entries it changed instead of whole arrays.
    std::vector<uint8_t> vertexTouched(size_t(vertexCount), 0), handleTouched(handleCount, 0);
    std::vector<int32_t> touchedVertices, touchedHandles;
    using Entry = std::pair<double, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;

    // Records a shorter distance and pushes it; older heap entries for v become stale.
    auto reach = [&](int32_t v, double d) {
        if (!vertexTouched[size_t(v)]) {
            vertexTouched[size_t(v)] = 1;
            touchedVertices.push_back(v);
        }
        vertexDistance[size_t(v)] = d;
        heap.push({d, v});
    };

    for (size_t a = 0; a < handleCount; ++a) {
        if (!freeFlags[a])
            continue;
        const MeshHandle& source = handles[a];
        for (int k = 0, n = search.AttachedVertices(source, attached); k < n; ++k) {
            const double d = Length(source.rest - VertexPoint(vertices, attached[k]));
            // Seeds each vertex the source hangs on with its straight distance from the handle's
            // rest point.
            if (d < vertexDistance[size_t(attached[k])])
                reach(attached[k], d);
        }

        while (!heap.empty()) {
            const auto [pushed, u] = heap.top();
            heap.pop();
            const double du = vertexDistance[size_t(u)];
            if (pushed > du)
                continue;
            const Vec2 at = VertexPoint(vertices, u);
            for (int32_t i = attachStart[size_t(u)]; i < attachStart[size_t(u) + 1]; ++i) {
                const size_t b = size_t(attachList[size_t(i)]);
                // A handle without a free flag never runs its own search, so its pairs come only
                // from here.
                if (b == a || (freeFlags[b] && b < a))
                    continue;  // itself, or a pair already found from b
                const double c = du + Length(handles[b].rest - at);
                // Written as a negation so a NaN total is also dropped.
                if (!(c <= bound))
                    continue;
                if (!handleTouched[b]) {
                    handleTouched[b] = 1;
                    touchedHandles.push_back(int32_t(b));
                }
                // A handle hanging on three vertices can be reached through each; the smallest
                // total is kept.
                handleDistance[b] = std::min(handleDistance[b], c);
            }
            if (limit > 0.0)
                for (int32_t e = graph.adjacencyStart[size_t(u)]; e < graph.adjacencyStart[size_t(u) + 1]; ++e) {
                    const int32_t v = graph.adjacency[size_t(e)];
                    const double dv = du + graph.adjacencyLength[size_t(e)];
                    // Only paths within limit are extended.
                    if (dv <= limit && dv < vertexDistance[size_t(v)])
                        reach(v, dv);
                }
        }

        // Sorted so each source's pairs come out by ascending b.
        std::sort(touchedHandles.begin(), touchedHandles.end());
        for (int32_t b : touchedHandles) {
            const double straight = Length(source.rest - handles[size_t(b)].rest);
            // Example: a straight distance of 5 and a graph distance of 8 give 5 when the straight
            // segment stays inside the mesh, else 8; max keeps the result at least the straight
            // distance.
            const double d = search.StraightPathInside(int32_t(a), b)
                                 ? straight
                                 : std::max(straight, handleDistance[size_t(b)]);
            pairs.push_back({int32_t(a), b, d});
            // Resets b so the next source starts from unreached.
            handleDistance[size_t(b)] = kUnreached;
            handleTouched[size_t(b)] = 0;
        }
        touchedHandles.clear();
        for (int32_t v : touchedVertices) {
            vertexDistance[size_t(v)] = kUnreached;
            vertexTouched[size_t(v)] = 0;
        }
        touchedVertices.clear();
    }
}

} // namespace zub

/*
 * Prepares closed polygon outlines for meshing and recovers outlines from a built triangle mesh.
 * PrepareOutlines copies the rings, rejects non-finite points, merges near-duplicate points,
 * applies a repeatable jitter, and rejects small or flat rings. It then calls CheckRingCrossings
 * before NestRings, so the ray parity count only ever meets rings that neither cross nor touch,
 * and finally orients each ring by its nesting depth. GroupRings reuses NestRings to pair each
 * even-depth ring with its direct holes. MeshBoundaryRings walks edges used by one triangle into
 * closed loops and thins them with a closed Douglas-Peucker pass.
 */
#include "mesh/outline.h"

#include "common/hash.h"
#include "common/numeric.h"
#include "mesh/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace zub {

namespace {

// Two points this close (squared) are one point to the outline operations.
constexpr double kMergeDistanceSq = 1e-8;
// Edge boxes are grown by this much: the touching distance.
constexpr double kTouchMargin = 1e-4;
// Squared, this is a distance of 1e-4, equal to the touch margin; non-adjacent edges nearer than
// that count as touching.
constexpr double kTouchDistanceSq = 1e-8;
// This is the largest sine of the angle at a point for which a sharp reversal still counts as a
// spike.
constexpr double kSpikeTolerance = 1e-9;
// The cell size doubles until cols * rows fits under this cap.
constexpr double kMaxCrossingGridCells = 4000000.0;
// sqrt(P) reaches this cap at about 67 million points.
constexpr int32_t kMaxNestingBands = 8192;
// This is the smallest absolute signed area a cleaned, jittered ring may have.
constexpr double kMinOutlineArea = 1.0;

// Stores text only when a message pointer was given; returning false lets callers write return
// Fail(...).
bool Fail(std::string* message, const char* text)
{
    if (message)
        *message = text;
    return false;
}

// A zero on either side is not opposite, so end points lying on the other line and collinear
// overlaps are left to the distance test.
bool StrictlyOpposite(double a, double b) { return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0); }

// A grid coordinate from a distance along an axis: trunc, held to [0, count - 1].
int32_t GridCoordinate(double offset, double cell, int32_t count)
{
    // Negative offsets truncate to 0, and the clamp keeps indices in range at the far edge.
    return int32_t(Clamp(std::trunc(offset / cell), 0.0, double(count - 1)));
}

struct CrossingSegment {
    int32_t ring;
    int32_t edge;
    Vec2 p0, p1;
    // Edges within touching distance therefore have overlapping boxes and share at least one cell.
    double minX, minY, maxX, maxY;  // grown by the touching margin
};

} // namespace

// Shoelace sum including the closing edge; it is positive for counter-clockwise order. The unit
// square (0,0) (1,0) (1,1) (0,1) gives terms 0, 1, 1, 0, so the area is 1.
double SignedArea(const Ring& ring)
{
    const size_t n = ring.size();
    if (n < 3)
        return 0.0;
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Vec2 a = ring[k];
        const Vec2 b = ring[(k + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

void CleanRing(Ring& ring)
{
    size_t kept = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        // Each point is compared with the last kept point, not the previous input point, so a
        // cluster within 1e-4 of a kept point collapses onto it.
        if (kept == 0 || LengthSq(ring[i] - ring[kept - 1]) > kMergeDistanceSq)
            ring[kept++] = ring[i];
    }
    ring.resize(kept);
    // Drops end points that close back onto the first, as in a ring that repeats its start.
    while (ring.size() > 1 && LengthSq(ring.back() - ring.front()) <= kMergeDistanceSq)
        ring.pop_back();
}

bool PrepareOutlines(const RingSet& rings, OutlineSet& out, std::string* message)
{
    // Cleared first, so a failed call leaves an empty set rather than partial results.
    out = OutlineSet{};
    if (rings.empty())
        return Fail(message, "There is no outline.");

    RingSet kept;
    kept.reserve(rings.size());
    for (size_t i = 0; i < rings.size(); ++i) {
        Ring ring = rings[i];
        for (const Vec2& p : ring)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return Fail(message, "The outline has a point that is not a number.");
        // Cleaning runs before the size check and the jitter, so duplicated points cannot pad a
        // ring to three and the jitter indices j follow the cleaned points.
        CleanRing(ring);
        if (ring.size() < 3)
            return Fail(message, "An outline needs at least three points.");
        // The same rings always get the same jitter, so the same outline
        // always yields the same mesh; it breaks exact collinearity and ties.
        for (size_t j = 0; j < ring.size(); ++j) {
            double dx = 0.0, dy = 0.0;
            JitterOffset(j, i, dx, dy);
            ring[j].x += dx;
            ring[j].y += dy;
        }
        kept.push_back(std::move(ring));
    }

    std::vector<double> areas(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        areas[i] = SignedArea(kept[i]);
        // The area is taken after jitter; !(>=) makes a NaN area fail too. A 1 x 1 square passes
        // and a 0.99 x 1 rectangle does not.
        if (!(std::fabs(areas[i]) >= kMinOutlineArea))
            return Fail(message, "An outline is too small, or its points are in a line.");
    }

    if (!CheckRingCrossings(kept))
        return Fail(message, "The outline crosses itself (or another outline).");

    std::vector<int32_t> depth, parent;
    // depth counts the rings that contain each ring's first point, and parent is the smallest of
    // them.
    NestRings(kept, areas, depth, parent);

    // Outer rings (even depth) run counter-clockwise, holes clockwise.
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool even = depth[i] % 2 == 0;
        // A depth-1 hole with positive area is reversed to clockwise. Negating its area keeps
        // areas matched to the ring's new order.
        if ((areas[i] > 0.0 && !even) || (areas[i] < 0.0 && even)) {
            std::reverse(kept[i].begin(), kept[i].end());
            areas[i] = -areas[i];
        }
    }

    out.rings = std::move(kept);
    out.areas = std::move(areas);
    out.depth = std::move(depth);
    out.parent = std::move(parent);
    return true;
}

// Runs the full preparation into a set that is thrown away, so it fails with exactly the messages
// PrepareOutlines gives.
bool CheckOutlines(const RingSet& rings, std::string* message)
{
    OutlineSet scratch;
    return PrepareOutlines(rings, scratch, message);
}

// Returns true only if every ring has at least three points, every edge is at least 1e-4 long, no
// ring has a spike, and no two non-adjacent edges cross or come within 1e-4. Adjacent edges of one
// ring are never tested against each other.
bool CheckRingCrossings(const RingSet& rings)
{
    if (rings.empty())
        return false;
    // A coordinate that is not finite would never let the grid fit.
    for (const Ring& ring : rings)
        for (const Vec2& p : ring)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;

    std::vector<CrossingSegment> segments;
    double unionMinX = std::numeric_limits<double>::infinity();
    double unionMinY = unionMinX;
    double unionMaxX = -unionMinX;
    double unionMaxY = -unionMinX;
    double lengthSum = 0.0;
    for (size_t r = 0; r < rings.size(); ++r) {
        const Ring& ring = rings[r];
        const size_t n = ring.size();
        if (n < 3)
            return false;
        for (size_t k = 0; k < n; ++k) {
            const Vec2 a = ring[k];
            const Vec2 b = ring[(k + 1) % n];
            const Vec2 c = ring[(k + 2) % n];
            const double len2 = LengthSq(b - a);
            if (len2 <= kMergeDistanceSq)
                return false;
            // A spike: the ring turns straight back at b.
            const Vec2 u = a - b;
            const Vec2 v = c - b;
            // Cross(b - a, c - a) equals -Cross(u, v), so this asks whether u and v form an acute
            // angle whose sine is at most 1e-9, meaning c lies back along the incoming edge.
            if (Dot(u, v) > 0.0 &&
                std::fabs(Cross(b - a, c - a)) <= kSpikeTolerance * std::sqrt(LengthSq(u)) * std::sqrt(LengthSq(v)))
                return false;
            CrossingSegment s;
            s.ring = int32_t(r);
            s.edge = int32_t(k);
            s.p0 = a;
            s.p1 = b;
            s.minX = std::min(a.x, b.x) - kTouchMargin;
            s.minY = std::min(a.y, b.y) - kTouchMargin;
            s.maxX = std::max(a.x, b.x) + kTouchMargin;
            s.maxY = std::max(a.y, b.y) + kTouchMargin;
            unionMinX = std::min(unionMinX, s.minX);
            unionMinY = std::min(unionMinY, s.minY);
            unionMaxX = std::max(unionMaxX, s.maxX);
            unionMaxY = std::max(unionMaxY, s.maxY);
            lengthSum += std::sqrt(len2);
            segments.push_back(s);
        }
    }

    // A uniform grid of cells near the mean edge length, at most 4,000,000
    // of them. Huge finite coordinates can overflow the extents; the cell
    // then grows to infinity and one cell holds everything.
    const double width = unionMaxX - unionMinX;
    const double height = unionMaxY - unionMinY;
    // Cells start at the mean edge length, with a minimum of 1. For width 100, height 50 and mean
    // edge 2, the grid is 51 x 26 = 1326 cells.
    double cell = std::max(lengthSum / double(segments.size()), 1.0);
    double colsD = std::trunc(width / cell) + 1.0;
    double rowsD = std::trunc(height / cell) + 1.0;
    // Written as !(<=) so that a NaN product from infinite extents keeps doubling too.
    while (!(colsD * rowsD <= kMaxCrossingGridCells)) {
        cell *= 2.0;
        // Once the cell is infinite, the extents cannot be divided, so a single cell holds every
        // segment.
        if (!std::isfinite(cell)) {
            colsD = rowsD = 1.0;
            break;
        }
        colsD = std::trunc(width / cell) + 1.0;
        rowsD = std::trunc(height / cell) + 1.0;
    }
    const int32_t cols = int32_t(colsD);
    const int32_t rows = int32_t(rowsD);
    const bool oneCell = cols == 1 && rows == 1;
    // With one cell, every coordinate maps to 0 without dividing by an infinite cell.
    auto cellX = [&](double x) { return oneCell ? 0 : GridCoordinate(x - unionMinX, cell, cols); };
    auto cellY = [&](double y) { return oneCell ? 0 : GridCoordinate(y - unionMinY, cell, rows); };

    // Counting sort of the segments into every cell their grown box covers,
    // so each cell lists its segments in ascending order.
    const size_t cellCount = size_t(cols) * size_t(rows);
    std::vector<uint32_t> start(cellCount + 1, 0);
    uint64_t total = 0;
    for (const CrossingSegment& s : segments) {
        const int32_t c0 = cellX(s.minX), c1 = cellX(s.maxX);
        const int32_t r0 = cellY(s.minY), r1 = cellY(s.maxY);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                ++start[size_t(r) * cols + c + 1];
        // total counts cell entries in 64 bits. The offsets in start are 32-bit, so a longer list
        // is reported as an allocation failure.
        total += uint64_t(r1 - r0 + 1) * uint64_t(c1 - c0 + 1);
    }
    if (total > std::numeric_limits<uint32_t>::max())
        throw std::bad_alloc();
    for (size_t i = 0; i < cellCount; ++i)
        start[i + 1] += start[i];
    std::vector<int32_t> list(total);
    {
        // The fill pass repeats the counting pass's segment and cell order, so each cell's run
        // fills exactly.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < segments.size(); ++i) {
            const CrossingSegment& s = segments[i];
            const int32_t c0 = cellX(s.minX), c1 = cellX(s.maxX);
            const int32_t r0 = cellY(s.minY), r1 = cellY(s.maxY);
            for (int32_t r = r0; r <= r1; ++r)
                for (int32_t c = c0; c <= c1; ++c)
                    list[fill[size_t(r) * cols + c]++] = int32_t(i);
        }
    }

    for (size_t cellIndex = 0; cellIndex < cellCount; ++cellIndex) {
        const uint32_t begin = start[cellIndex];
        const uint32_t end = start[cellIndex + 1];
        for (uint32_t i = begin; i < end; ++i) {
            const CrossingSegment& d = segments[list[i]];
            for (uint32_t j = i + 1; j < end; ++j) {
                const CrossingSegment& g = segments[list[j]];
                const double ox = std::max(d.minX, g.minX);
                const double oy = std::max(d.minY, g.minY);
                // Boxes that do not overlap cannot hold points within touching distance.
                if (ox > std::min(d.maxX, g.maxX) || oy > std::min(d.maxY, g.maxY))
                    continue;
                // Each pair once: in the cell of its overlap's minimum corner.
                if (size_t(cellY(oy)) * cols + cellX(ox) != cellIndex)
                    continue;
                if (d.ring == g.ring) {
                    const int32_t n = int32_t(rings[d.ring].size());
                    // Consecutive edges share an end point and would always count as touching; on
                    // a three-point ring every pair is consecutive.
                    if ((d.edge + 1) % n == g.edge || (g.edge + 1) % n == d.edge)
                        continue;
                }
                const Vec2 p0 = d.p0, p1 = d.p1, q0 = g.p0, q1 = g.p1;
                // A proper crossing: each segment's end points lie strictly on opposite sides of
                // the other segment's line.
                if (StrictlyOpposite(Cross(p1 - p0, q0 - p0), Cross(p1 - p0, q1 - p0)) &&
                    StrictlyOpposite(Cross(q1 - q0, p0 - q0), Cross(q1 - q0, p1 - q0)))
                    return false;
                // Touching at an end, a T-junction and a collinear overlap all put some end point
                // within 1e-4 of the other segment.
                const double nearest = std::min(
                    std::min(SegmentDistanceSq(p0, q0, q1), SegmentDistanceSq(p1, q0, q1)),
                    std::min(SegmentDistanceSq(q0, p0, p1), SegmentDistanceSq(q1, p0, p1)));
                if (nearest <= kTouchDistanceSq)
                    return false;
            }
        }
    }
    return true;
}

// Casts a ray toward +x from each ring's first point and counts, per other ring, the edges it
// crosses; an odd count means that ring encloses the point. depth and parent are assigned first,
// so zero or one ring yields depth 0 and parent -1.
void NestRings(const RingSet& rings, const std::vector<double>& areas, std::vector<int32_t>& depth,
               std::vector<int32_t>& parent)
{
    const size_t ringCount = rings.size();
    depth.assign(ringCount, 0);
    parent.assign(ringCount, -1);
    if (ringCount <= 1)
        return;

    double minY = std::numeric_limits<double>::infinity();
    double maxY = -minY;
    size_t pointCount = 0;
    for (const Ring& ring : rings) {
        pointCount += ring.size();
        for (const Vec2& p : ring) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (pointCount == 0)
        return;

    // Horizontal bands, about sqrt(P) of them, each listing the edges that
    // reach into it; one ray per ring then meets only its band's edges.
    const int32_t bands = int32_t(Clamp(std::trunc(std::sqrt(double(pointCount))), 1.0, double(kMaxNestingBands)));
    // The 1e-9 minimum lets rings that all lie at one height still divide. For example, 10,000
    // points give 100 bands.
    const double bandHeight = std::max((maxY - minY) / bands, 1e-9);
    // bandOf rises with y, so an edge spanning y0 also covers y0's band and is listed there.
    auto bandOf = [&](double y) {
        return int32_t(Clamp(std::trunc((y - minY) / bandHeight), 0.0, double(bands - 1)));
    };

    // Edges are named by ring and first point; listed ring after ring, edge
    // after edge, by a counting sort.
    struct EdgeRef {
        int32_t ring;
        int32_t point;
    };
    std::vector<size_t> start(size_t(bands) + 1, 0);
    auto edgeBands = [&](const Ring& ring, size_t k, int32_t& b0, int32_t& b1) {
        const double ya = ring[k].y;
        const double yb = ring[(k + 1) % ring.size()].y;
        b0 = bandOf(std::min(ya, yb));
        b1 = bandOf(std::max(ya, yb));
    };
    for (const Ring& ring : rings)
        for (size_t k = 0; k < ring.size(); ++k) {
            int32_t b0, b1;
            edgeBands(ring, k, b0, b1);
            for (int32_t b = b0; b <= b1; ++b)
                ++start[size_t(b) + 1];
        }
    for (int32_t b = 0; b < bands; ++b)
        start[size_t(b) + 1] += start[size_t(b)];
    std::vector<EdgeRef> listed(start[size_t(bands)]);
    {
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t r = 0; r < ringCount; ++r) {
            const Ring& ring = rings[r];
            for (size_t k = 0; k < ring.size(); ++k) {
                int32_t b0, b1;
                edgeBands(ring, k, b0, b1);
                for (int32_t b = b0; b <= b1; ++b)
                    listed[fill[size_t(b)]++] = EdgeRef{int32_t(r), int32_t(k)};
            }
        }
    }

    // A ring with no entry in areas counts as area 0.
    auto absArea = [&](size_t r) { return r < areas.size() ? std::fabs(areas[r]) : 0.0; };
    // parity and seen are reset only through met after each ring, so a ring's work is bounded by
    // its band's edges, not by the ring count.
    std::vector<uint8_t> parity(ringCount, 0);
    std::vector<uint8_t> seen(ringCount, 0);
    std::vector<int32_t> met;  // in the order first met: ascending, as listed
    for (size_t j = 0; j < ringCount; ++j) {
        if (rings[j].empty())
            continue;
        const double x0 = rings[j][0].x;
        const double y0 = rings[j][0].y;
        const int32_t band = bandOf(y0);
        met.clear();
        for (size_t e = start[size_t(band)]; e < start[size_t(band) + 1]; ++e) {
            const EdgeRef ref = listed[e];
            // A ring's own edges never add to its depth.
            if (size_t(ref.ring) == j)
                continue;
            const Ring& ring = rings[ref.ring];
            const Vec2 a = ring[ref.point];
            const Vec2 b = ring[(size_t(ref.point) + 1) % ring.size()];
            // Half-open in y, so a vertex exactly at y0 is met once and a horizontal edge is never
            // met.
            if ((a.y <= y0) == (b.y <= y0))
                continue;
            const double x = a.x + (b.x - a.x) * (y0 - a.y) / (b.y - a.y);
            if (!(x > x0))
                continue;
            if (!seen[ref.ring]) {
                seen[ref.ring] = 1;
                met.push_back(ref.ring);
            }
            // A ring the ray enters and leaves toggles twice, ends even and does not enclose.
            parity[ref.ring] ^= 1;
        }
        double bestArea = 0.0;
        for (int32_t v : met) {
            if (parity[v]) {
                ++depth[j];
                // Every enclosing ring adds to depth. Strict < keeps the first-met, lowest-index
                // ring on equal areas.
                if (parent[j] < 0 || absArea(size_t(v)) < bestArea) {
                    parent[j] = v;
                    bestArea = absArea(size_t(v));
                }
            }
            parity[v] = 0;
            seen[v] = 0;
        }
    }
}

// Computes its own areas, so it also works on rings that PrepareOutlines has not prepared; depth
// and parent are copied out only when asked for.
std::vector<RingGroup> GroupRings(const RingSet& rings, std::vector<int32_t>* depthOut,
                                  std::vector<int32_t>* parentOut)
{
    std::vector<double> areas(rings.size());
    for (size_t i = 0; i < rings.size(); ++i)
        areas[i] = SignedArea(rings[i]);
    std::vector<int32_t> depth, parent;
    NestRings(rings, areas, depth, parent);

    std::vector<RingGroup> groups;
    std::vector<int32_t> groupOf(rings.size(), -1);
    for (size_t i = 0; i < rings.size(); ++i) {
        // Each even-depth ring heads a group, in ascending ring order.
        if (depth[i] % 2 == 0) {
            groupOf[i] = int32_t(groups.size());
            groups.push_back(RingGroup{int32_t(i), {}});
        }
    }
    for (size_t i = 0; i < rings.size(); ++i) {
        // An odd-depth ring joins only the group its parent heads. If the parent heads none, the
        // ring is left out of every group.
        if (depth[i] % 2 == 1 && parent[i] >= 0 && groupOf[size_t(parent[i])] >= 0)
            groups[size_t(groupOf[size_t(parent[i])])].holes.push_back(int32_t(i));
    }
    if (depthOut)
        *depthOut = depth;
    if (parentOut)
        *parentOut = parent;
    return groups;
}

namespace {

// Closed Douglas-Peucker: point 0 and the point farthest from it always stay;
// a span keeps its farthest point while that lies beyond the tolerance.
Ring SimplifyClosedRing(const Ring& loop, double tolerance)
{
    const size_t n = loop.size();
    // far is the point farthest from point 0 by squared distance; the first one wins ties.
    size_t far = 1;
    double farDistance = -1.0;
    for (size_t m = 1; m < n; ++m) {
        const double d = LengthSq(loop[m] - loop[0]);
        if (d > farDistance) {
            farDistance = d;
            far = m;
        }
    }
    const double toleranceSq = tolerance * tolerance;
    std::vector<uint8_t> keep(n, 0);
    keep[0] = 1;
    keep[far] = 1;
    // Span (i, k) covers points i + 1 to k - 1, and k == n stands for point 0, which closes the
    // ring. Spans form a stack, so (i, best) is handled before (best, k).
    std::vector<std::pair<size_t, size_t>> spans = {{far, n}, {0, far}};
    while (!spans.empty()) {
        const auto [i, k] = spans.back();
        spans.pop_back();
        // A span with no point between its ends has nothing to test.
        if (k < i + 2)
            continue;
        const Vec2 a = loop[i];
        const Vec2 b = loop[k % n];
        size_t best = 0;
        double bestDistance = -1.0;
        for (size_t m = i + 1; m < k; ++m) {
            const double d = SegmentDistanceSq(loop[m], a, b);
            if (d > bestDistance) {
                bestDistance = d;
                best = m;
            }
        }
        if (bestDistance > toleranceSq) {
            keep[best] = 1;
            spans.push_back({best, k});
            spans.push_back({i, best});
        }
    }
    Ring out;
    for (size_t m = 0; m < n; ++m)
        if (keep[m])
            out.push_back(loop[m]);
    // Fewer than three kept points is not a ring, so the loop is returned unsimplified.
    if (out.size() < 3)
        return loop;
    return out;
}

uint64_t UndirectedKey(int32_t a, int32_t b)
{
    if (a > b)
        std::swap(a, b);
    // The smaller index goes in the high 32 bits, and the uint32_t cast avoids sign extension. (5,
    // 2) and (2, 5) both give 2 << 32 | 5.
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

} // namespace

// An undirected edge used by exactly one triangle is a boundary edge. It is kept in the direction
// its triangle lists it, so loops follow the triangles' winding.
RingSet MeshBoundaryRings(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                          double tolerance)
{
    const int64_t vertexCount = int64_t(vertices.size() / 2);
    const size_t triangleCount = triangles.size() / 3;

    // Use count of every undirected edge, by a sorted key list.
    std::vector<uint64_t> keys;
    keys.reserve(triangleCount * 3);
    for (size_t t = 0; t < triangleCount; ++t) {
        const int32_t* v = &triangles[3 * t];
        keys.push_back(UndirectedKey(v[0], v[1]));
        keys.push_back(UndirectedKey(v[1], v[2]));
        keys.push_back(UndirectedKey(v[2], v[0]));
    }
    std::sort(keys.begin(), keys.end());
    auto usedOnce = [&](int32_t a, int32_t b) {
        const auto range = std::equal_range(keys.begin(), keys.end(), UndirectedKey(a, b));
        // An edge shared by two or more triangles is interior and gives no successor.
        return range.second - range.first == 1;
    };

    std::vector<std::vector<int32_t>> successors(static_cast<size_t>(vertexCount));
    auto inRange = [&](int32_t v) { return v >= 0 && v < vertexCount; };
    for (size_t t = 0; t < triangleCount; ++t) {
        const int32_t* v = &triangles[3 * t];
        for (int k = 0; k < 3; ++k) {
            const int32_t a = v[k];
            const int32_t b = v[(k + 1) % 3];
            if (inRange(a) && inRange(b) && usedOnce(a, b))
                successors[size_t(a)].push_back(b);
        }
    }

    auto position = [&](int32_t v) { return Vec2{vertices[2 * size_t(v)], vertices[2 * size_t(v) + 1]}; };
    RingSet result;
    std::vector<int32_t> loop;
    // Each start vertex is drained of its outgoing edges. Walked edges are popped, so a boundary
    // edge joins at most one loop; at a vertex with several outgoing edges, the last one listed is
    // taken.
    for (int32_t s = 0; s < vertexCount; ++s) {
        while (!successors[size_t(s)].empty()) {
            loop.assign(1, s);
            int32_t cur = successors[size_t(s)].back();
            successors[size_t(s)].pop_back();
            // A self edge cannot start a loop.
            if (cur == s)
                continue;
            bool closed = false;
            for (;;) {
                loop.push_back(cur);
                // A walk longer than the vertex count is dropped, as is one that reaches a vertex
                // with no outgoing edge left; both leave closed false.
                if (int64_t(loop.size()) > vertexCount)
                    break;
                std::vector<int32_t>& next = successors[size_t(cur)];
                if (next.empty())
                    break;
                const int32_t following = next.back();
                next.pop_back();
                if (following == s) {
                    closed = true;
                    break;
                }
                cur = following;
            }
            if (!closed || loop.size() < 3)
                continue;
            Ring ring;
            ring.reserve(loop.size());
            for (int32_t v : loop)
                ring.push_back(position(v));
            // Triangles are kept as they are; only longer loops are simplified with the given
            // tolerance.
            if (ring.size() > 3)
                ring = SimplifyClosedRing(ring, tolerance);
            result.push_back(std::move(ring));
        }
    }
    return result;
}

} // namespace zub

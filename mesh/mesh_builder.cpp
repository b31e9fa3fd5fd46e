#include "mesh/mesh_builder.h"

#include "common/numeric.h"
#include "mesh/ear_clipper.h"
#include "mesh/plane_geometry.h"
#include "mesh/triangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zub {

namespace {

constexpr int32_t kMinTarget = 2;
constexpr int32_t kMaxTarget = 2000000;
constexpr double kLatticeCellLimit = 25000000.0;
// s * sqrt(3) / 2: the row height of the hexagonal lattice.
constexpr double kRowHeightPerSpacing = 0.8660254037844386;
// A relative tolerance for point-on-side decisions while inserting.
constexpr double kSideTolerance = 1e-7;

uint64_t EdgeKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// Spacing s of a lattice with about `target` triangles over area A and
// perimeter P. A hexagonal lattice of spacing s holds 2.309 A / s^2 triangles
// inside, and the boundary adds about P / (2 s):
//   a x^2 + (P / 2) x = target,  a = 2.309 A,  x = 1 / s.
double SpacingFor(double area, double perimeter, int32_t target)
{
    const double a = 2.309 * area;
    const double half = perimeter / 2;
    const double x = (-half + std::sqrt(half * half + 4 * a * double(std::max(target, 1)))) / (2 * a);
    return x > 0 ? 1 / x : 1e9;
}

double RingPerimeter(const Ring& ring)
{
    double sum = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec2 d = ring[(i + 1) % ring.size()] - ring[i];
        sum += std::sqrt(LengthSq(d));
    }
    return sum;
}

struct OutlinePolygon {
    int32_t outer = -1;
    std::vector<int32_t> holes;
};

struct OutlineSegment {
    double x0, y0, x1, y1;
    int32_t ring;
};

// The working data shared by both attempts.
struct MeshPlan {
    const OutlineSet* outlines = nullptr;
    std::vector<uint8_t> kept;
    std::vector<OutlinePolygon> polygons;
    std::vector<int32_t> ringPolygon;               // -1 for none
    std::vector<std::vector<int32_t>> ringVertices;  // base vertex indices, in ring order
    Triangulation base;
    std::vector<int32_t> firstTriangle;             // per polygon, -1 for none
    std::vector<OutlineSegment> segments;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Steps 10 to 13: every polygon ear-clipped into one triangulation, linked
// and made Delaunay by flips. False when the clipper's answer cannot be used.
bool BuildBase(MeshPlan& plan)
{
    const OutlineSet& set = *plan.outlines;
    Triangulation& m = plan.base;
    std::unordered_set<uint64_t> outlineEdges;

    for (size_t g = 0; g < plan.polygons.size(); ++g) {
        std::vector<Ring> rings;
        rings.push_back(set.rings[size_t(plan.polygons[g].outer)]);
        for (int32_t h : plan.polygons[g].holes)
            rings.push_back(set.rings[size_t(h)]);
        std::vector<int32_t> ringIds = {plan.polygons[g].outer};
        ringIds.insert(ringIds.end(), plan.polygons[g].holes.begin(), plan.polygons[g].holes.end());

        const int32_t first = int32_t(m.points.size());
        for (size_t r = 0; r < rings.size(); ++r) {
            std::vector<int32_t>& ids = plan.ringVertices[size_t(ringIds[r])];
            ids.clear();
            for (const Vec2& p : rings[r]) {
                ids.push_back(int32_t(m.points.size()));
                m.points.push_back(p);
                m.incident.push_back(-1);
            }
            for (size_t i = 0; i < ids.size(); ++i)
                outlineEdges.insert(EdgeKey(ids[i], ids[(i + 1) % ids.size()]));
        }
        const int64_t n = int64_t(m.points.size()) - first;
        const int64_t holes = int64_t(rings.size()) - 1;

        EarClipper clipper;
        clipper.Run(rings);
        const std::vector<uint32_t>& local = clipper.Indices();
        if (int64_t(local.size()) != 3 * (n + 2 * holes - 2))
            return false;
        std::vector<uint8_t> used(size_t(n), 0);
        for (size_t t = 0; t < local.size(); t += 3) {
            for (int k = 0; k < 3; ++k)
                if (int64_t(local[t + k]) >= n)
                    return false;
            const int32_t a = first + int32_t(local[t]), b = first + int32_t(local[t + 1]),
                          c = first + int32_t(local[t + 2]);
            const Vec2 pa = m.points[size_t(a)], pb = m.points[size_t(b)], pc = m.points[size_t(c)];
            if (!((pb.x - pa.x) * (pc.y - pa.y) - (pc.x - pa.x) * (pb.y - pa.y) > 0))
                return false;
            m.AddTriangle(a, b, c, int32_t(g));
            used[local[t]] = used[local[t + 1]] = used[local[t + 2]] = 1;
        }
        if (std::find(used.begin(), used.end(), 0) != used.end())
            return false;
    }

    // Adjacency from the directed sides.
    const int32_t T = m.TriangleCount();
    std::unordered_map<uint64_t, int32_t> sideOwner;
    sideOwner.reserve(size_t(T) * 3);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t a = m.triangles[3 * size_t(t) + k], b = m.triangles[3 * size_t(t) + (k + 1) % 3];
            if (!sideOwner.emplace(EdgeKey(a, b), t).second)
                return false;
        }
    for (int32_t t = 0; t < T; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const size_t side = 3 * size_t(t) + size_t(k);
            const int32_t a = m.triangles[side], b = m.triangles[3 * size_t(t) + (k + 1) % 3];
            const auto reverse = sideOwner.find(EdgeKey(b, a));
            if (outlineEdges.count(EdgeKey(a, b))) {
                if (reverse != sideOwner.end())
                    return false;
                m.constrained[side] = 1;
            } else {
                if (reverse == sideOwner.end())
                    return false;
                m.neighbours[side] = reverse->second;
            }
        }

    // First flip pass: every interior side once, then the four outer sides
    // of each flipped quadrilateral again, until nothing flips.
    struct Pending {
        int32_t t, a, b;
    };
    std::vector<Pending> stack;
    for (int32_t t = 0; t < T; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const size_t side = 3 * size_t(t) + size_t(k);
            if (!m.constrained[side] && m.neighbours[side] > t)
                stack.push_back({t, m.triangles[side], m.triangles[3 * size_t(t) + (k + 1) % 3]});
        }
    const int64_t maxFlips = 64 * int64_t(T) + 1000;
    int64_t flips = 0;
    while (!stack.empty() && flips < maxFlips) {
        Pending e = stack.back();
        stack.pop_back();
        int32_t t = e.t, s = -1;
        for (int32_t k = 0; k < 3; ++k)
            if (m.triangles[3 * size_t(t) + k] == e.a && m.triangles[3 * size_t(t) + (k + 1) % 3] == e.b)
                s = k;
        if (s < 0 && !m.FindEdge(e.a, e.b, &t, &s))
            continue;
        if (!m.ShouldFlip(t, s))
            continue;
        const int32_t P = m.triangles[3 * size_t(t) + (s + 2) % 3];
        const int32_t n = m.neighbours[3 * size_t(t) + s];
        int32_t D = -1;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = m.triangles[3 * size_t(n) + k];
            if (v != e.a && v != e.b)
                D = v;
        }
        m.Flip(t, s);
        stack.push_back({t, P, e.a});
        stack.push_back({t, e.a, D});
        stack.push_back({n, D, e.b});
        stack.push_back({n, e.b, P});
        ++flips;
    }

    plan.firstTriangle.assign(plan.polygons.size(), -1);
    for (int32_t t = T - 1; t >= 0; --t) {
        const int32_t g = m.polygon[size_t(t)];
        if (g >= 0 && size_t(g) < plan.firstTriangle.size())
            plan.firstTriangle[size_t(g)] = t;
    }
    return true;
}

// Cell grid of the outline segments: every segment is listed in each cell
// its box, grown by half a spacing, overlaps (a counting sort).
struct SegmentGrid {
    double minX = 0, minY = 0, cell = 1;
    int64_t cols = 0, rows = 0;
    std::vector<size_t> start;
    std::vector<int32_t> items;

    // Cells of size s from (minX - s/2, minY - s/2), held inside the grid.
    int64_t Column(double x) const
    {
        return int64_t(Clamp(std::trunc((x - minX + cell / 2) / cell), 0.0, double(cols - 1)));
    }
    int64_t Row(double y) const
    {
        return int64_t(Clamp(std::trunc((y - minY + cell / 2) / cell), 0.0, double(rows - 1)));
    }
};

void BuildSegmentGrid(const MeshPlan& plan, double s, int64_t cols, int64_t rows, SegmentGrid& grid)
{
    grid.minX = plan.minX;
    grid.minY = plan.minY;
    grid.cell = s;
    grid.cols = cols;
    grid.rows = rows;
    const size_t cells = size_t(cols * rows);
    grid.start.assign(cells + 1, 0);
    auto range = [&](const OutlineSegment& seg, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) {
        c0 = grid.Column(std::min(seg.x0, seg.x1) - s / 2);
        c1 = grid.Column(std::max(seg.x0, seg.x1) + s / 2);
        r0 = grid.Row(std::min(seg.y0, seg.y1) - s / 2);
        r1 = grid.Row(std::max(seg.y0, seg.y1) + s / 2);
    };
    for (const OutlineSegment& seg : plan.segments) {
        int64_t c0, c1, r0, r1;
        range(seg, c0, c1, r0, r1);
        for (int64_t r = r0; r <= r1; ++r)
            for (int64_t c = c0; c <= c1; ++c)
                ++grid.start[size_t(r * cols + c) + 1];
    }
    for (size_t i = 0; i < cells; ++i)
        grid.start[i + 1] += grid.start[i];
    grid.items.resize(grid.start[cells]);
    std::vector<size_t> fill(grid.start.begin(), grid.start.end() - 1);
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        int64_t c0, c1, r0, r1;
        range(plan.segments[i], c0, c1, r0, r1);
        for (int64_t r = r0; r <= r1; ++r)
            for (int64_t c = c0; c <= c1; ++c)
                grid.items[fill[size_t(r * cols + c)]++] = int32_t(i);
    }
}

struct Crossing {
    double x;
    int32_t ring;
    int32_t segment;
};

// One attempt on a copy of the base triangulation with spacing s: outline
// edges cut at the spacing, then the lattice rows. False for code 1.
bool RunAttempt(const MeshPlan& plan, double s, Triangulation& m)
{
    m = plan.base;
    const OutlineSet& set = *plan.outlines;

    // Boundary subdivision: an edge of length L is cut into lround(L / s)
    // equal pieces, each new point inserted on the piece still to be cut.
    for (size_t r = 0; r < set.rings.size(); ++r) {
        if (!plan.kept[r] || plan.ringPolygon[r] < 0)
            continue;
        const std::vector<int32_t> ring = plan.ringVertices[r];
        for (size_t i = 0; i < ring.size(); ++i) {
            const int32_t a = ring[i];
            const int32_t b = ring[(i + 1) % ring.size()];
            const Vec2 pa = m.points[size_t(a)], pb = m.points[size_t(b)];
            const int64_t pieces = RoundToInt64(std::sqrt(LengthSq(pb - pa)) / s);
            int32_t c = a;
            for (int64_t u = 1; u < pieces; ++u) {
                int32_t t = -1, side = -1;
                if (!m.FindEdge(c, b, &t, &side))
                    return false;
                const double f = double(u) / double(pieces);
                const int32_t p = int32_t(m.points.size());
                m.points.push_back(pa + f * (pb - pa));
                m.incident.push_back(-1);
                m.SplitEdge(t, side, p);
                c = p;
            }
        }
    }

    // Lattice and segment grids share the cell size s.
    const double colsD = std::max(std::trunc((plan.maxX - plan.minX + s) / s), 0.0) + 1;
    const double rowsD = std::max(std::trunc((plan.maxY - plan.minY + s) / s), 0.0) + 1;
    if (!(colsD * rowsD <= kLatticeCellLimit))
        return false;
    SegmentGrid grid;
    BuildSegmentGrid(plan, s, int64_t(colsD), int64_t(rowsD), grid);

    // Rows at multiples of h from y = 0; each segment listed in the rows its
    // y-range spans.
    const double h = s * kRowHeightPerSpacing;
    const double firstRow = std::ceil(plan.minY / h);
    const double lastRow = std::floor(plan.maxY / h);
    if (!(lastRow >= firstRow))
        return true;
    // Row numbers stay doubles (whole numbers): only their offsets from the
    // first row, bounded by the lattice limit, become integers.
    const int64_t rowCount = int64_t(lastRow - firstRow) + 1;
    std::vector<size_t> rowStart(size_t(rowCount) + 1, 0);
    auto rowRange = [&](const OutlineSegment& seg, int64_t& j0, int64_t& j1) {
        j0 = int64_t(Clamp(std::ceil(std::min(seg.y0, seg.y1) / h), firstRow, lastRow) - firstRow);
        j1 = int64_t(Clamp(std::floor(std::max(seg.y0, seg.y1) / h), firstRow, lastRow) - firstRow);
    };
    for (const OutlineSegment& seg : plan.segments) {
        int64_t j0, j1;
        rowRange(seg, j0, j1);
        for (int64_t j = j0; j <= j1; ++j)
            ++rowStart[size_t(j) + 1];
    }
    for (int64_t j = 0; j < rowCount; ++j)
        rowStart[size_t(j) + 1] += rowStart[size_t(j)];
    std::vector<int32_t> rowItems(rowStart[size_t(rowCount)]);
    {
        std::vector<size_t> fill(rowStart.begin(), rowStart.end() - 1);
        for (size_t i = 0; i < plan.segments.size(); ++i) {
            int64_t j0, j1;
            rowRange(plan.segments[i], j0, j1);
            for (int64_t j = j0; j <= j1; ++j)
                rowItems[fill[size_t(j)]++] = int32_t(i);
        }
    }

    const double half = s / 2;
    const double halfSq = half * half;
    std::vector<Crossing> crossings;
    struct LatticePoint {
        Vec2 p;
        int32_t polygon;
    };
    std::vector<LatticePoint> row;
    int32_t lastVertex = -1;
    int32_t lastPolygon = -1;

    for (int64_t jr = 0; jr < rowCount; ++jr) {
        const double j = firstRow + double(jr);
        const bool oddRow = std::fmod(j, 2.0) != 0.0;
        const double y = j * h;

        crossings.clear();
        for (size_t e = rowStart[size_t(jr)]; e < rowStart[size_t(jr) + 1]; ++e) {
            const OutlineSegment& seg = plan.segments[size_t(rowItems[e])];
            if ((y >= seg.y1) != (y >= seg.y0))
                crossings.push_back({seg.x0 + (seg.x1 - seg.x0) * (y - seg.y0) / (seg.y1 - seg.y0), seg.ring, rowItems[e]});
        }
        if (crossings.size() < 2)
            continue;
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.ring != b.ring)
                return a.ring < b.ring;
            return a.segment < b.segment;
        });

        // Inside spans between crossings 0-1, 2-3, ...; odd rows are shifted
        // by half a spacing.
        const double offset = oddRow ? half : 0.0;
        row.clear();
        for (size_t c = 0; c + 1 < crossings.size(); c += 2) {
            const double xL = crossings[c].x, xR = crossings[c + 1].x;
            const int32_t polygon = plan.ringPolygon[size_t(crossings[c].ring)];
            if (polygon < 0)
                continue;
            // Beyond 2^52 lattice steps from the origin k + 1 would equal k;
            // such coordinates get no lattice points.
            const double k0 = std::ceil((xL - offset) / s);
            if (!(std::fabs(k0) < 0x1.0p52))
                continue;
            for (double k = k0;; k += 1) {
                const double x = k * s + offset;
                if (!(x < xR))
                    break;
                if (!(x > xL))
                    continue;
                // Too close to the outline: the boundary points stand there.
                const int64_t cell = grid.Row(y) * grid.cols + grid.Column(x);
                bool near = false;
                for (size_t i = grid.start[size_t(cell)]; i < grid.start[size_t(cell) + 1] && !near; ++i) {
                    const OutlineSegment& seg = plan.segments[size_t(grid.items[i])];
                    near = SegmentDistanceSq({x, y}, {seg.x0, seg.y0}, {seg.x1, seg.y1}) < halfSq;
                }
                if (!near)
                    row.push_back({{x, y}, polygon});
            }
        }
        if (oddRow)
            std::reverse(row.begin(), row.end());

        for (const LatticePoint& lp : row) {
            const Vec2 p = lp.p;
            const int32_t g = lp.polygon;

            // Side tests of p against triangle t: e_i = cross(q_(i+1) - q_i,
            // p - q_i), with a tolerance proportional to the side's length.
            double e[3], tol[3];
            auto measure = [&](int32_t t) {
                for (int32_t i = 0; i < 3; ++i) {
                    const Vec2 qi = m.points[size_t(m.triangles[3 * size_t(t) + i])];
                    const Vec2 qn = m.points[size_t(m.triangles[3 * size_t(t) + (i + 1) % 3])];
                    e[i] = Cross(qn - qi, p - qi);
                    tol[i] = kSideTolerance * std::sqrt(LengthSq(qn - qi));
                }
            };

            int32_t start = -1;
            if (lastVertex >= 0 && lastPolygon == g)
                start = m.incident[size_t(lastVertex)];
            else if (size_t(g) < plan.firstTriangle.size())
                start = plan.firstTriangle[size_t(g)];

            int32_t found = -1;
            if (start >= 0 && start < m.TriangleCount() && m.polygon[size_t(start)] == g) {
                const int64_t limit = 2 * int64_t(m.TriangleCount()) + 63;
                int32_t t = start;
                for (int64_t k = 0; k < limit; ++k) {
                    measure(t);
                    int32_t across = -1;
                    for (int32_t o = 0; o < 3 && across < 0; ++o) {
                        const int32_t i = int32_t((k + o) % 3);
                        if (e[i] < -tol[i])
                            across = i;
                    }
                    if (across < 0) {
                        found = t;
                        break;
                    }
                    t = m.neighbours[3 * size_t(t) + size_t(across)];
                    if (t < 0)
                        break;
                }
            }
            if (found < 0) {
                for (int32_t t = 0; t < m.TriangleCount(); ++t) {
                    if (m.polygon[size_t(t)] != g)
                        continue;
                    measure(t);
                    if (e[0] >= -tol[0] && e[1] >= -tol[1] && e[2] >= -tol[2]) {
                        found = t;
                        break;
                    }
                }
                if (found < 0)
                    continue;
            }
            measure(found);

            int nearCount = 0, nearSide = -1;
            for (int i = 0; i < 3; ++i)
                if (e[i] <= tol[i]) {
                    ++nearCount;
                    nearSide = i;
                }
            if (nearCount >= 2)
                continue;  // at a corner
            if (nearCount == 1 && m.constrained[3 * size_t(found) + size_t(nearSide)])
                continue;
            const int32_t v = int32_t(m.points.size());
            m.points.push_back(p);
            m.incident.push_back(-1);
            if (nearCount == 1)
                m.SplitEdge(found, nearSide, v);
            else
                m.SplitTriangle(found, v);
            lastVertex = v;
            lastPolygon = g;
        }
    }
    return true;
}

} // namespace

int32_t GenerateMesh(const OutlineSet& outlines, const MeshSettings& settings, BuiltMesh& mesh, std::string& message)
{
    const int32_t target = std::clamp(settings.targetTriangles, kMinTarget, kMaxTarget);
    const size_t ringCount = outlines.rings.size();
    if (ringCount == 0)
        return kMeshFailed;
    // A set that is not one entry per ring, or has a point that is not a
    // finite number, cannot be meshed.
    if (outlines.areas.size() != ringCount || outlines.parent.size() != ringCount)
        return kMeshFailed;
    for (const Ring& ring : outlines.rings)
        for (const Vec2& p : ring)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return kMeshFailed;

    MeshPlan plan;
    plan.outlines = &outlines;
    plan.kept.assign(ringCount, 1);
    auto keptSums = [&](double& perimeter, double& area) {
        perimeter = 0.0;
        area = 0.0;
        for (size_t r = 0; r < ringCount; ++r)
            if (plan.kept[r]) {
                perimeter += RingPerimeter(outlines.rings[r]);
                area += outlines.areas[r];
            }
    };
    double P, A;
    keptSums(P, A);
    // Coordinates so large that a length or the area overflows cannot be
    // meshed: an infinite edge would be cut into endless pieces.
    if (!(A > 0) || !std::isfinite(A) || !std::isfinite(P))
        return kMeshFailed;
    const double s0 = SpacingFor(A, P, target);

    // Holes too small for the spacing go, with everything inside them.
    const double spacing = std::max(s0, 2.0);
    const double threshold = std::max(0.25 * (spacing * spacing), 4.0);
    auto tinyHole = [&](int32_t r) { return outlines.areas[size_t(r)] < 0 && std::fabs(outlines.areas[size_t(r)]) < threshold; };
    for (size_t r = 0; r < ringCount; ++r) {
        int32_t v = int32_t(r);
        for (size_t step = 0; step <= ringCount && v >= 0 && size_t(v) < ringCount; ++step) {
            if (tinyHole(v)) {
                plan.kept[r] = 0;
                break;
            }
            v = outlines.parent[size_t(v)];
        }
    }
    keptSums(P, A);
    double s = SpacingFor(A, P, target);

    plan.ringPolygon.assign(ringCount, -1);
    for (size_t r = 0; r < ringCount; ++r)
        if (plan.kept[r] && outlines.areas[r] > 0) {
            plan.ringPolygon[r] = int32_t(plan.polygons.size());
            plan.polygons.push_back({int32_t(r), {}});
        }
    for (size_t r = 0; r < ringCount; ++r)
        if (plan.kept[r] && outlines.areas[r] < 0) {
            const int32_t parent = outlines.parent[r];
            if (parent < 0 || size_t(parent) >= ringCount || plan.ringPolygon[size_t(parent)] < 0)
                return kMeshFailed;
            const int32_t g = plan.ringPolygon[size_t(parent)];
            plan.polygons[size_t(g)].holes.push_back(int32_t(r));
            plan.ringPolygon[r] = g;
        }

    int64_t pointCount = 0;
    plan.minX = plan.minY = std::numeric_limits<double>::infinity();
    plan.maxX = plan.maxY = -std::numeric_limits<double>::infinity();
    for (size_t r = 0; r < ringCount; ++r) {
        if (!plan.kept[r])
            continue;
        pointCount += int64_t(outlines.rings[r].size());
        for (const Vec2& p : outlines.rings[r]) {
            plan.minX = std::min(plan.minX, p.x);
            plan.minY = std::min(plan.minY, p.y);
            plan.maxX = std::max(plan.maxX, p.x);
            plan.maxY = std::max(plan.maxY, p.y);
        }
    }
    if (pointCount > settings.maxOutlinePoints) {
        message = "The outline has too many points (" + std::to_string(pointCount) +
                  "). Lower Outline detail or raise Expansion.";
        return kMeshTooManyPoints;
    }

    // Spacing floor and point budget: estimated lattice, boundary and
    // outline points within the maximum. Once the spacing exceeds the
    // outline's larger side no lattice point fits and no edge is cut, so
    // growing it further changes nothing (and an outline with exactly the
    // maximum number of points would never get under it).
    s = std::max(s, 2.0);
    const double largerSide = std::max(plan.maxX - plan.minX, plan.maxY - plan.minY);
    while (1.155 * A / (s * s) + P / s + double(pointCount) > double(settings.maxOutlinePoints) && !(s > largerSide))
        s *= 1.25;

    plan.ringVertices.assign(ringCount, {});
    if (!BuildBase(plan))
        return kMeshFailed;
    for (size_t r = 0; r < ringCount; ++r) {
        if (!plan.kept[r])
            continue;
        const Ring& ring = outlines.rings[r];
        for (size_t i = 0; i < ring.size(); ++i) {
            const Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
            plan.segments.push_back({a.x, a.y, b.x, b.y, int32_t(r)});
        }
    }

    Triangulation result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!RunAttempt(plan, s, result))
            return kMeshFailed;
        if (attempt > 0)
            break;
        // Off target by more than a quarter above or a fifth below: one more
        // run with the spacing scaled by the square root of the miss.
        const double T = double(result.TriangleCount());
        if (T > 1.25 * target || T < 0.8 * target) {
            const double f = Clamp(std::sqrt(T / target), 0.6, 1.6);
            const double corrected = std::max(f * s, 2.0);
            if (std::fabs(corrected - s) > 0.02 * s) {
                s = corrected;
                continue;
            }
        }
        break;
    }

    // The mesh is kept in floats: an outline beyond their range would give
    // infinite vertices, and a triangle with one can still pass the
    // orientation test below.
    constexpr double kFloatRange = std::numeric_limits<float>::max();
    mesh.vertices.resize(result.points.size() * 2);
    for (size_t i = 0; i < result.points.size(); ++i) {
        const Vec2 p = result.points[i];
        if (!(std::fabs(p.x) <= kFloatRange && std::fabs(p.y) <= kFloatRange))
            return kMeshFailed;
        mesh.vertices[2 * i] = float(p.x);
        mesh.vertices[2 * i + 1] = float(p.y);
    }
    mesh.triangles = result.triangles;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
        const float* a = &mesh.vertices[2 * size_t(mesh.triangles[t])];
        const float* b = &mesh.vertices[2 * size_t(mesh.triangles[t + 1])];
        const float* c = &mesh.vertices[2 * size_t(mesh.triangles[t + 2])];
        const double twice = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]);
        if (!(twice > 0))
            return kMeshFailed;
    }
    return kMeshBuilt;
}

bool BuildMeshFromOutlines(const RingSet& rings, const MeshSettings& settings, BuiltMesh& mesh, std::string* message)
{
    mesh = BuiltMesh{};
    OutlineSet prepared;
    std::string why;
    if (!PrepareOutlines(rings, prepared, &why)) {
        if (message)
            *message = why;
        return false;
    }
    std::string local;
    const int32_t code = GenerateMesh(prepared, settings, mesh, local);
    if (code != kMeshBuilt) {
        mesh = BuiltMesh{};
        if (message)
            *message = code == kMeshTooManyPoints ? local
                                                  : "The outline could not be triangulated: move its points apart a little.";
        return false;
    }
    if (message)
        message->clear();
    return true;
}

} // namespace zub

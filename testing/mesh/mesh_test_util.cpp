/*
 * Checks the invariants of triangulations and of built meshes. Each function returns an empty
 * string when everything holds, or a message built by Say that names the first failure.
 * TriangulationProblem validates sizes, indices, orientation and neighbour links, and
 * DelaunayProblem and ConstraintProblem then index neighbours and sides on that basis. The
 * built-mesh checks read float x, y pairs through FloatVertex. The ring checks turn rings into
 * segments with RingSegments and compare mesh edges against them with OnSegment.
 */
#include "testing/mesh/mesh_test_util.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace zub::testing {

namespace {

// Streams every argument into one string with a fold expression, so numbers appear in the stream's
// default format.
template <typename... Parts>
std::string Say(const Parts&... parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

// D strictly inside the circumcircle of (A, B, P) by more than a relative
// tolerance, from the circumcentre in long double.
bool InsideCircumcircle(Vec2 A, Vec2 B, Vec2 P, Vec2 D, long double tolerance)
{
    // The circumcentre (cx, cy) is found relative to A, so its squared length is the squared
    // radius.
    const long double bx = B.x - A.x, by = B.y - A.y, px = P.x - A.x, py = P.y - A.y;
    const long double d = 2 * (bx * py - by * px);
    // Collinear A, B, P have no circumcircle, and the test then reports "not inside".
    if (d == 0)
        return false;
    const long double b2 = bx * bx + by * by, p2 = px * px + py * py;
    const long double cx = (py * b2 - by * p2) / d;
    const long double cy = (bx * p2 - px * b2) / d;
    const long double r2 = cx * cx + cy * cy;
    const long double dx = D.x - A.x - cx, dy = D.y - A.y - cy;
    // The margin is relative to the squared radius. Example: A (0,0), B (2,0), P (0,2) give d 8,
    // centre (1,1) and r2 2; D (2,2) lies at squared distance 2, the difference 0 is not above the
    // margin, so a cocircular fourth point passes.
    return r2 - (dx * dx + dy * dy) > tolerance * r2;
}

// Both ends of u-v within `tolerance` of the segment a-b.
bool OnSegment(Vec2 u, Vec2 v, Vec2 a, Vec2 b, double tolerance)
{
    // Distance to the nearest point of a-b: t is clamped to [0, 1] so points past an end measure
    // to that end, and a zero-length segment measures to a.
    auto distance = [&](Vec2 p) {
        const Vec2 d = b - a;
        const double l = Dot(d, d);
        const double t = l > 0 ? std::clamp(Dot(p - a, d) / l, 0.0, 1.0) : 0.0;
        const Vec2 q = p - (a + t * d);
        return std::sqrt(Dot(q, q));
    };
    // Testing the two ends is enough, because the points within a distance of a segment form a
    // convex set that then holds all of u-v.
    return distance(u) <= tolerance && distance(v) <= tolerance;
}

double Length(Vec2 v) { return std::sqrt(Dot(v, v)); }

// Vertex i occupies entries 2i and 2i+1; i must be in range.
Vec2 FloatVertex(const std::vector<float>& v, int32_t i) { return {v[2 * size_t(i)], v[2 * size_t(i) + 1]}; }

} // namespace

std::string TriangulationProblem(const Triangulation& m)
{
    // Three passes, each stopping at the first failure: per-triangle checks that also record every
    // directed side, then neighbour symmetry against that record, then incident entries.
    const int32_t T = m.TriangleCount();
    const int64_t V = int64_t(m.points.size());
    if (m.triangles.size() != 3 * size_t(T) || m.neighbours.size() != m.triangles.size() ||
        m.constrained.size() != m.triangles.size() || m.polygon.size() != size_t(T) || m.incident.size() != m.points.size())
        return "vector sizes disagree";
    // Maps each directed side a->b to the triangle and slot that hold it, so a neighbour's
    // reversed side can be looked up.
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> sides;
    for (int32_t t = 0; t < T; ++t) {
        const int32_t* c = &m.triangles[3 * size_t(t)];
        for (int k = 0; k < 3; ++k)
            if (c[k] < 0 || c[k] >= V)
                return Say("triangle ", t, " has corner ", c[k], " out of range");
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            return Say("triangle ", t, " repeats a corner");
        const Vec2 a = m.points[size_t(c[0])], b = m.points[size_t(c[1])], p = m.points[size_t(c[2])];
        // The cross product must be strictly positive; written as a negated comparison, it also
        // rejects zero area and NaN.
        if (!((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0))
            return Say("triangle ", t, " is not positively oriented");
        for (int32_t k = 0; k < 3; ++k)
            if (!sides.emplace(std::make_pair(c[k], c[(k + 1) % 3]), std::make_pair(t, k)).second)
                return Say("directed side ", c[k], "->", c[(k + 1) % 3], " occurs twice");
    }
    for (int32_t t = 0; t < T; ++t) {
        const int32_t* c = &m.triangles[3 * size_t(t)];
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t a = c[k], b = c[(k + 1) % 3];
            const int32_t u = m.neighbours[3 * size_t(t) + k];
            const auto reverse = sides.find({b, a});
            // A side without a neighbour must be a hull side, so no triangle may hold its reverse.
            if (u < 0) {
                if (reverse != sides.end())
                    return Say("triangle ", t, " side ", k, " has no neighbour but triangle ", reverse->second.first,
                               " holds its reverse");
                continue;
            }
            if (u >= T)
                return Say("triangle ", t, " side ", k, " names neighbour ", u, " out of range");
            if (reverse == sides.end() || reverse->second.first != u)
                return Say("triangle ", t, " side ", k, ": neighbour ", u, " does not hold the reversed side");
            // The slot of the reversed side within u, so back addresses u's neighbour and
            // constraint entries for the same side.
            const size_t back = 3 * size_t(u) + size_t(reverse->second.second);
            if (m.neighbours[back] != t)
                return Say("triangle ", u, " does not name ", t, " back");
            if (m.constrained[back] != m.constrained[3 * size_t(t) + k])
                return Say("constraint flags differ across triangles ", t, " and ", u);
        }
    }
    for (int64_t v = 0; v < V; ++v) {
        const int32_t t = m.incident[size_t(v)];
        // -1 marks a point in no triangle; any other negative value is rejected below.
        if (t == -1)
            continue;
        if (t < 0 || t >= T)
            return Say("incident of ", v, " out of range");
        const int32_t* c = &m.triangles[3 * size_t(t)];
        if (c[0] != v && c[1] != v && c[2] != v)
            return Say("incident of ", v, " names triangle ", t, " without that corner");
    }
    return "";
}

std::string DelaunayProblem(const Triangulation& m)
{
    // Assumes TriangulationProblem found nothing, since neighbour indices are used unchecked. Each
    // interior side is tested from both of its triangles.
    for (int32_t t = 0; t < m.TriangleCount(); ++t) {
        for (int32_t k = 0; k < 3; ++k) {
            const size_t side = 3 * size_t(t) + size_t(k);
            const int32_t u = m.neighbours[side];
            // Hull sides have no opposite vertex, and constrained sides may fail the in-circle
            // test.
            if (u < 0 || m.constrained[side])
                continue;
            // Side k runs from corner k to corner k+1, so corner k+2 is the apex opposite it.
            const int32_t A = m.triangles[side], B = m.triangles[3 * size_t(t) + (k + 1) % 3],
                          P = m.triangles[3 * size_t(t) + (k + 2) % 3];
            int32_t D = -1;
            // D is the corner of u off the shared side; a valid neighbour has exactly one.
            for (int32_t j = 0; j < 3; ++j) {
                const int32_t c = m.triangles[3 * size_t(u) + j];
                if (c != A && c != B)
                    D = c;
            }
            if (InsideCircumcircle(m.points[size_t(A)], m.points[size_t(B)], m.points[size_t(P)], m.points[size_t(D)],
                                   1e-9L))
                return Say("side ", A, "->", B, " of triangle ", t, " is not locally Delaunay");
        }
    }
    return "";
}

std::string ConstraintProblem(const Triangulation& m, const std::vector<Segment>& segments)
{
    std::vector<double> covered(segments.size(), 0.0);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int32_t t = 0; t < m.TriangleCount(); ++t) {
        for (int32_t k = 0; k < 3; ++k) {
            if (!m.constrained[3 * size_t(t) + k])
                continue;
            int32_t a = m.triangles[3 * size_t(t) + k], b = m.triangles[3 * size_t(t) + (k + 1) % 3];
            // Both triangles of an interior constrained side carry the flag, so each undirected
            // side is counted once.
            if (!seen.insert({std::min(a, b), std::max(a, b)}).second)
                continue;
            const Vec2 u = m.points[size_t(a)], v = m.points[size_t(b)];
            bool found = false;
            // A side is credited only to the first segment it lies on; the tolerance grows with
            // segment length, with 1e-9 as its floor.
            for (size_t s = 0; s < segments.size() && !found; ++s) {
                const double len = Length(segments[s].b - segments[s].a);
                if (OnSegment(u, v, segments[s].a, segments[s].b, 1e-9 * std::max(len, 1.0))) {
                    covered[s] += Length(v - u);
                    found = true;
                }
            }
            if (!found)
                return Say("constrained side ", a, "->", b, " lies on no outline segment");
        }
    }
    for (size_t s = 0; s < segments.size(); ++s) {
        const double len = Length(segments[s].b - segments[s].a);
        // Example: a segment of length 10 split into constrained sides of 4 and 6 totals 10 and
        // passes; if the side of 4 were unconstrained, the total would be 6 and the segment is
        // reported.
        if (std::fabs(covered[s] - len) > 1e-9 * std::max(len, 1.0))
            return Say("outline segment ", s, " of length ", len, " is covered over ", covered[s]);
    }
    return "";
}

std::vector<Segment> RingSegments(const RingSet& rings)
{
    std::vector<Segment> out;
    for (const Ring& r : rings)
        for (size_t i = 0; i < r.size(); ++i)
            out.push_back({r[i], r[(i + 1) % r.size()]});
    return out;
}

std::string MeshProblem(const std::vector<float>& vertices, const std::vector<int32_t>& triangles)
{
    // Partial pairs or triples are rejected before any index is formed from them.
    if (vertices.size() % 2 != 0 || triangles.size() % 3 != 0)
        return "partial vertex or triangle";
    const int64_t V = int64_t(vertices.size() / 2);
    std::set<std::pair<int32_t, int32_t>> directed;
    std::vector<bool> used(size_t(V), false);
    for (size_t t = 0; t < triangles.size() / 3; ++t) {
        const int32_t* c = &triangles[3 * t];
        for (int k = 0; k < 3; ++k) {
            if (c[k] < 0 || c[k] >= V)
                return Say("triangle ", t, " index out of range");
            used[size_t(c[k])] = true;
        }
        const Vec2 a = FloatVertex(vertices, c[0]), b = FloatVertex(vertices, c[1]), p = FloatVertex(vertices, c[2]);
        // Orientation is judged from the float coordinates with the same strict cross-product test
        // as TriangulationProblem.
        if (!((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0))
            return Say("triangle ", t, " is not positively oriented in float");
        for (int k = 0; k < 3; ++k)
            if (!directed.insert({c[k], c[(k + 1) % 3]}).second)
                return Say("directed edge ", c[k], "->", c[(k + 1) % 3], " occurs twice");
    }
    for (int64_t v = 0; v < V; ++v)
        if (!used[size_t(v)])
            return Say("vertex ", v, " is in no triangle");
    return "";
}

double MeshArea(const std::vector<float>& vertices, const std::vector<int32_t>& triangles)
{
    // Signed sum: a clockwise triangle subtracts its area. Indices must be in range, since none
    // are checked.
    double sum = 0.0;
    for (size_t t = 0; t < triangles.size() / 3; ++t) {
        const Vec2 a = FloatVertex(vertices, triangles[3 * t]), b = FloatVertex(vertices, triangles[3 * t + 1]),
                   p = FloatVertex(vertices, triangles[3 * t + 2]);
        sum += 0.5 * ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y));
    }
    return sum;
}

namespace {

// Directed edges (a, b) of the mesh whose reverse no triangle holds.
std::vector<std::pair<int32_t, int32_t>> BoundaryEdges(const std::vector<int32_t>& triangles)
{
    // The set drops repeated directed edges and keeps them ordered, so the output is sorted by (a,
    // b).
    std::set<std::pair<int32_t, int32_t>> directed;
    for (size_t t = 0; t < triangles.size() / 3; ++t)
        for (int k = 0; k < 3; ++k)
            directed.insert({triangles[3 * t + k], triangles[3 * t + (k + 1) % 3]});
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& e : directed)
        if (!directed.count({e.second, e.first}))
            out.push_back(e);
    return out;
}

bool OnAnySegment(Vec2 u, Vec2 v, const std::vector<Segment>& segments, double tolerance)
{
    for (const Segment& s : segments)
        if (OnSegment(u, v, s.a, s.b, tolerance))
            return true;
    return false;
}

} // namespace

std::string BoundaryProblem(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                            const RingSet& rings, double tolerance)
{
    const std::vector<Segment> segments = RingSegments(rings);
    double perimeter = 0.0;
    for (const Segment& s : segments)
        perimeter += Length(s.b - s.a);
    double boundary = 0.0;
    const auto edges = BoundaryEdges(triangles);
    for (const auto& [a, b] : edges) {
        const Vec2 u = FloatVertex(vertices, a), v = FloatVertex(vertices, b);
        if (!OnAnySegment(u, v, segments, tolerance))
            return Say("boundary edge ", a, "->", b, " lies on no ring");
        boundary += Length(v - u);
    }
    // The allowance grows with the edge count, since each edge may sit up to tolerance off its
    // segment. Example: tolerance 1e-3 with 4 boundary edges allows a difference of 5e-3.
    if (std::fabs(boundary - perimeter) > tolerance * double(edges.size() + 1))
        return Say("boundary length ", boundary, " differs from the rings' perimeter ", perimeter);
    return "";
}

std::string MeshDelaunayProblem(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                                const RingSet& rings, double tolerance)
{
    const std::vector<Segment> segments = RingSegments(rings);
    // For a repeated directed edge, the later triangle's corner overwrites the earlier one;
    // MeshProblem rejects such meshes.
    std::map<std::pair<int32_t, int32_t>, int32_t> opposite;  // directed edge -> third corner
    for (size_t t = 0; t < triangles.size() / 3; ++t)
        for (int k = 0; k < 3; ++k)
            opposite[{triangles[3 * t + k], triangles[3 * t + (k + 1) % 3]}] = triangles[3 * t + (k + 2) % 3];
    for (const auto& [edge, p] : opposite) {
        const auto other = opposite.find({edge.second, edge.first});
        // An edge without its reverse is a boundary edge, with no second triangle to test against.
        if (other == opposite.end())
            continue;
        const Vec2 A = FloatVertex(vertices, edge.first), B = FloatVertex(vertices, edge.second);
        // Edges on a ring act as constrained sides and may fail the in-circle test.
        if (OnAnySegment(A, B, segments, tolerance))
            continue;
        // The in-circle margin is a fixed relative 1e-6; `tolerance` governs only the on-ring
        // test. Each interior edge is visited from both directions.
        if (InsideCircumcircle(A, B, FloatVertex(vertices, p), FloatVertex(vertices, other->second), 1e-6L))
            return Say("edge ", edge.first, "->", edge.second, " is not locally Delaunay");
    }
    return "";
}

} // namespace zub::testing

/*
 * Keeps a triangle mesh in flat arrays, three entries per triangle: corners, the triangle across
 * each side (side k runs from corner k to corner k + 1), a constrained flag per side, a polygon
 * index per triangle, and one incident triangle per vertex. AddTriangle appends triangles.
 * SplitEdge and SplitTriangle insert a point and queue the sides facing it. Legalize then flips
 * those sides until the in-circle test of ShouldFlip passes. Every rewrite relinks the outside
 * neighbours and refreshes incident, so that FindEdge can walk a vertex's fan from its incident
 * triangle.
 */
#include "mesh/triangulation.h"

#include "mesh/plane_geometry.h"

namespace zub {

namespace {

// Corner indices are cyclic, so Next(2) is 0 and Prev(0) is 2.
int32_t Next(int32_t k) { return k == 2 ? 0 : k + 1; }
int32_t Prev(int32_t k) { return k == 0 ? 2 : k - 1; }

// Corner k of triangle t whose value is v, or -1.
int32_t CornerOf(const std::vector<int32_t>& triangles, int32_t t, int32_t v)
{
    for (int32_t k = 0; k < 3; ++k)
        if (triangles[3 * size_t(t) + k] == v)
            return k;
    return -1;
}

bool ValidTriangle(const Triangulation& m, int32_t t) { return t >= 0 && t < m.TriangleCount(); }

bool ValidVertex(const Triangulation& m, int32_t v)
{
    // A vertex must index both points and incident, since callers read one and write the other.
    return v >= 0 && size_t(v) < m.points.size() && size_t(v) < m.incident.size();
}

bool ValidCorners(const Triangulation& m, int32_t t)
{
    for (int32_t k = 0; k < 3; ++k)
        if (!ValidVertex(m, m.triangles[3 * size_t(t) + k]))
            return false;
    return true;
}

// In triangle u, the side from a to b now has `to` across it.
void Relink(Triangulation& m, int32_t u, int32_t a, int32_t b, int32_t to)
{
    // Does nothing when u is -1 (a boundary) or lacks the directed side a to b, so callers can
    // pass a missing neighbour without checking.
    if (!ValidTriangle(m, u))
        return;
    const int32_t k = CornerOf(m.triangles, u, a);
    if (k >= 0 && m.triangles[3 * size_t(u) + Next(k)] == b)
        m.neighbours[3 * size_t(u) + k] = to;
}

// Triangle t's corners, and per side k (corner k to corner k + 1) what lies
// across it and whether it is constrained.
void SetCorners(Triangulation& m, int32_t t, int32_t a, int32_t b, int32_t c)
{
    const size_t bt = 3 * size_t(t);
    m.triangles[bt + 0] = a;
    m.triangles[bt + 1] = b;
    m.triangles[bt + 2] = c;
}

void SetNeighbours(Triangulation& m, int32_t t, int32_t n0, int32_t n1, int32_t n2)
{
    const size_t bt = 3 * size_t(t);
    m.neighbours[bt + 0] = n0;
    m.neighbours[bt + 1] = n1;
    m.neighbours[bt + 2] = n2;
}

void SetConstrained(Triangulation& m, int32_t t, uint8_t f0, uint8_t f1, uint8_t f2)
{
    const size_t bt = 3 * size_t(t);
    m.constrained[bt + 0] = f0;
    m.constrained[bt + 1] = f1;
    m.constrained[bt + 2] = f2;
}

} // namespace

// The new triangle starts with no neighbours and no constrained sides; callers fill both in. Its
// three vertices take it as their incident triangle, skipping any vertex outside incident.
int32_t Triangulation::AddTriangle(int32_t a, int32_t b, int32_t c, int32_t polygonIndex)
{
    const int32_t n = TriangleCount();
    triangles.insert(triangles.end(), {a, b, c});
    neighbours.insert(neighbours.end(), {-1, -1, -1});
    constrained.insert(constrained.end(), {0, 0, 0});
    polygon.push_back(polygonIndex);
    for (int32_t v : {c, b, a})
        if (v >= 0 && size_t(v) < incident.size())
            incident[size_t(v)] = n;
    return n;
}

bool Triangulation::FindEdge(int32_t a, int32_t b, int32_t* triangle, int32_t* side) const
{
    if (a < 0 || size_t(a) >= incident.size())
        return false;
    const int32_t t0 = incident[size_t(a)];
    if (!ValidTriangle(*this, t0))
        return false;
    const int32_t count = TriangleCount();

    // Clockwise round a (across the side that ends at a) ...
    int32_t t = t0;
    int32_t steps = 0;
    for (;;) {
        const int32_t k = CornerOf(triangles, t, a);
        if (k < 0)
            break;
        if (triangles[3 * size_t(t) + Next(k)] == b) {
            *triangle = t;
            *side = k;
            return true;
        }
        t = neighbours[3 * size_t(t) + Prev(k)];
        if (!ValidTriangle(*this, t) || t == t0 || !(steps++ < count))
            break;
    }
    // ... then the other way, for a boundary vertex whose fan the first walk
    // left at the boundary.
    t = t0;
    steps = 0;
    for (;;) {
        const int32_t k = CornerOf(triangles, t, a);
        if (k < 0)
            return false;
        if (triangles[3 * size_t(t) + Next(k)] == b) {
            *triangle = t;
            *side = k;
            return true;
        }
        // Side k starts at a, so this walk turns the other way round a.
        t = neighbours[3 * size_t(t) + k];
        if (!ValidTriangle(*this, t) || t == t0 || !(steps++ < count))
            return false;
    }
}

void Triangulation::SplitEdge(int32_t t, int32_t s, int32_t p)
{
    if (!ValidTriangle(*this, t) || s < 0 || s > 2 || !ValidVertex(*this, p) || !ValidCorners(*this, t))
        return;
    const size_t bt = 3 * size_t(t);
    const int32_t A = triangles[bt + s];
    const int32_t B = triangles[bt + Next(s)];
    // Triangle t is (A, B, C) starting from corner s; p is to lie on side A to B.
    const int32_t C = triangles[bt + Prev(s)];
    const uint8_t fA = constrained[bt + s], fB = constrained[bt + Next(s)], fC = constrained[bt + Prev(s)];
    const int32_t tB = neighbours[bt + Next(s)], tC = neighbours[bt + Prev(s)];

    // The triangle across A -> B, holding B -> A as its side j.
    int32_t d = neighbours[bt + s];
    int32_t E = -1, dA = -1, dE = -1;
    uint8_t gA = 0, gE = 0;
    // The neighbour is split too only if it really holds the reversed side B to A; otherwise the
    // split is one-sided, as on the boundary.
    if (ValidTriangle(*this, d)) {
        const int32_t j = CornerOf(triangles, d, B);
        if (j >= 0 && triangles[3 * size_t(d) + Next(j)] == A && ValidCorners(*this, d)) {
            const size_t bd = 3 * size_t(d);
            E = triangles[bd + Prev(j)];
            dA = neighbours[bd + Next(j)];
            gA = constrained[bd + Next(j)];
            dE = neighbours[bd + Prev(j)];
            gE = constrained[bd + Prev(j)];
        } else {
            d = -1;
        }
    } else {
        d = -1;
    }

    // t becomes (A, p, C) and o becomes (p, B, C). Both halves of A to B keep its flag fA, and the
    // new side p to C is unconstrained. tB used to border t across B to C and now borders o.
    const int32_t o = AddTriangle(p, B, C, polygon[size_t(t)]);
    SetCorners(*this, t, A, p, C);
    SetConstrained(*this, t, fA, 0, fC);
    SetConstrained(*this, o, fA, fB, 0);
    Relink(*this, tB, C, B, o);

    int32_t q = -1;
    if (d >= 0) {
        // Across the side, d becomes (B, p, E) and q becomes (p, A, E), so each half of the split
        // side pairs t with q and o with d.
        q = AddTriangle(p, A, E, polygon[size_t(d)]);
        SetCorners(*this, d, B, p, E);
        SetNeighbours(*this, d, o, q, dE);
        SetConstrained(*this, d, fA, 0, gE);
        SetNeighbours(*this, q, t, dA, d);
        SetConstrained(*this, q, fA, gA, 0);
        Relink(*this, dA, E, A, q);
        incident[size_t(E)] = d;
        // B no longer belongs to t, so its incident triangle moves to d, or to o when there is no
        // d.
        incident[size_t(B)] = d;
    }

    SetNeighbours(*this, t, q, o, tC);
    SetNeighbours(*this, o, d, tB, t);
    incident[size_t(C)] = t;
    incident[size_t(p)] = t;
    incident[size_t(A)] = t;
    if (d < 0)
        incident[size_t(B)] = o;

    legalizeStack.clear();
    // Each queued side lies opposite p: C to A in t, B to C in o, E to B in d and A to E in q.
    legalizeStack.push_back({t, 2});
    legalizeStack.push_back({o, 1});
    if (d >= 0) {
        legalizeStack.push_back({d, 2});
        legalizeStack.push_back({q, 1});
    }
    Legalize(p, legalizeStack);
}

void Triangulation::SplitTriangle(int32_t t, int32_t p)
{
    if (!ValidTriangle(*this, t) || !ValidVertex(*this, p) || !ValidCorners(*this, t))
        return;
    const size_t bt = 3 * size_t(t);
    const int32_t a0 = triangles[bt + 0], a1 = triangles[bt + 1], a2 = triangles[bt + 2];
    const int32_t u0 = neighbours[bt + 0], u1 = neighbours[bt + 1], u2 = neighbours[bt + 2];
    const uint8_t f0 = constrained[bt + 0], f1 = constrained[bt + 1], f2 = constrained[bt + 2];

    // t keeps side a0 to a1 and becomes (a0, a1, p); t1 = (a1, a2, p) and t2 = (a2, a0, p). Each
    // triangle's side 0 is an old side and keeps its flag; the inner sides through p are
    // unconstrained.
    const int32_t t1 = AddTriangle(a1, a2, p, polygon[size_t(t)]);
    const int32_t t2 = AddTriangle(a2, a0, p, polygon[size_t(t)]);
    triangles[bt + 2] = p;
    SetNeighbours(*this, t, u0, t1, t2);
    SetConstrained(*this, t, f0, 0, 0);
    SetNeighbours(*this, t1, u1, t2, t);
    SetConstrained(*this, t1, f1, 0, 0);
    SetNeighbours(*this, t2, u2, t, t1);
    SetConstrained(*this, t2, f2, 0, 0);
    // u0 still borders t across a0 to a1, so only u1 and u2 need relinking. a2 keeps t2 as its
    // incident triangle from AddTriangle.
    Relink(*this, u1, a2, a1, t1);
    Relink(*this, u2, a0, a2, t2);
    incident[size_t(p)] = t;
    incident[size_t(a1)] = t;
    incident[size_t(a0)] = t;

    legalizeStack.clear();
    legalizeStack.push_back({t, 0});
    legalizeStack.push_back({t1, 0});
    legalizeStack.push_back({t2, 0});
    Legalize(p, legalizeStack);
}

bool Triangulation::ShouldFlip(int32_t t, int32_t s) const
{
    if (!ValidTriangle(*this, t) || s < 0 || s > 2)
        return false;
    const size_t bt = 3 * size_t(t);
    const int32_t n = neighbours[bt + s];
    // Constrained sides never flip, and neither do boundary sides.
    if (constrained[bt + s] || !ValidTriangle(*this, n))
        return false;
    const int32_t iA = triangles[bt + s], iB = triangles[bt + Next(s)], iP = triangles[bt + Prev(s)];
    const int32_t j = CornerOf(triangles, n, iB);
    if (j < 0 || triangles[3 * size_t(n) + Next(j)] != iA)
        return false;
    const int32_t iD = triangles[3 * size_t(n) + Prev(j)];
    const int64_t pointCount = int64_t(points.size());
    for (int32_t v : {iA, iB, iP, iD})
        if (v < 0 || v >= pointCount)
            return false;
    const Vec2 A = points[size_t(iA)], B = points[size_t(iB)], P = points[size_t(iP)], D = points[size_t(iD)];

    // In-circle test of D against the circle through A, B, P (counter-
    // clockwise), lifted onto the paraboloid relative to D:
    //   det = cross(a, b) |q|^2 + cross(b, q) |a|^2 + cross(q, a) |b|^2
    // with a = A - D, b = B - D, q = P - D; det > 0 means D is inside. The
    // threshold scales with the squared lengths so cocircular points never flip.
    const Vec2 a = A - D, b = B - D, q = P - D;
    const double a2 = LengthSq(a), b2 = LengthSq(b), q2 = LengthSq(q);
    const double det = Cross(a, b) * q2 + Cross(b, q) * a2 + Cross(q, a) * b2;
    const double S = a2 + b2 + q2;
    // The bound is relative, so it holds at any scale. Example: A = (1, 0), B = (0, 1), P = (-1,
    // 0), D = (1, 1) gives det = -1*5 + 1*1 + 2*1 = -2, so D lies outside the unit circle and
    // there is no flip.
    if (!(det > 1e-12 * S * S))
        return false;

    // Both triangles after the flip, (P, A, D) and (D, B, P), must keep a
    // positive orientation: the quadrilateral is convex.
    const double e = 1e-12 * (LengthSq(A - B) + LengthSq(P - D));
    return Cross(A - P, D - P) > e && Cross(B - D, P - D) > e;
}

void Triangulation::Flip(int32_t t, int32_t s)
{
    if (!ValidTriangle(*this, t) || s < 0 || s > 2)
        return;
    const size_t bt = 3 * size_t(t);
    const int32_t n = neighbours[bt + s];
    if (!ValidTriangle(*this, n))
        return;
    const int32_t A = triangles[bt + s], B = triangles[bt + Next(s)], P = triangles[bt + Prev(s)];
    const int32_t j = CornerOf(triangles, n, B);
    if (j < 0 || triangles[3 * size_t(n) + Next(j)] != A || !ValidCorners(*this, t) || !ValidCorners(*this, n))
        return;
    const size_t bn = 3 * size_t(n);
    const int32_t D = triangles[bn + Prev(j)];

    const int32_t tBP = neighbours[bt + Next(s)], tPA = neighbours[bt + Prev(s)];
    const uint8_t fBP = constrained[bt + Next(s)], fPA = constrained[bt + Prev(s)];
    const int32_t nAD = neighbours[bn + Next(j)], nDB = neighbours[bn + Prev(j)];
    const uint8_t gAD = constrained[bn + Next(j)], gDB = constrained[bn + Prev(j)];

    // t = (A, B, P) and n = (B, A, D) share A to B. They become t = (P, A, D) and n = (D, B, P),
    // which share the new side D to P. That side is unconstrained, and each outer side keeps its
    // flag.
    SetCorners(*this, t, P, A, D);
    SetNeighbours(*this, t, tPA, nAD, n);
    SetConstrained(*this, t, fPA, gAD, 0);

    SetCorners(*this, n, D, B, P);
    SetNeighbours(*this, n, nDB, tBP, t);
    SetConstrained(*this, n, gDB, fBP, 0);

    // nAD used to border n and tBP used to border t, so both switch; tPA and nDB keep their
    // triangle.
    Relink(*this, nAD, D, A, t);
    Relink(*this, tBP, P, B, n);
    incident[size_t(D)] = t;
    incident[size_t(A)] = t;
    incident[size_t(P)] = t;
    incident[size_t(B)] = n;
}

void Triangulation::Legalize(int32_t p, std::vector<std::pair<int32_t, int32_t>>& stack)
{
    int64_t tests = 0;
    while (!stack.empty()) {
        auto [t, s] = stack.back();
        stack.pop_back();
        if (!ValidTriangle(*this, t) || s < 0 || s > 2)
            continue;
        // A queued side may be stale after earlier flips. It is re-aimed at the side opposite p
        // (side Next(k) runs from corner Next(k) to corner Prev(k)), and entries whose triangle no
        // longer holds p are dropped.
        if (triangles[3 * size_t(t) + Prev(s)] != p) {
            const int32_t k = CornerOf(triangles, t, p);
            if (k < 0)
                continue;
            s = Next(k);
        }
        // After kMaxLegalizeTests tests the rest of the stack is drained without testing, so the
        // loop ends even if flips keep coming back; some sides may then stay unflipped.
        if (tests >= kMaxLegalizeTests)
            continue;
        ++tests;
        if (ShouldFlip(t, s)) {
            const int32_t n = neighbours[3 * size_t(t) + s];
            Flip(t, s);
            // After the flip t = (p, A, D) and n = (D, B, p): the sides
            // opposite p are t's side 1 and n's side 0.
            stack.push_back({t, 1});
            stack.push_back({n, 0});
        }
    }
}

} // namespace zub

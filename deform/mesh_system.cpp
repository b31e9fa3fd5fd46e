#include "deform/mesh_system.h"

#include "deform/skyline_kernels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zub {

namespace {

// A first edge shorter than this (squared) has no frame: x = y = 0.
constexpr double kShortEdgeSquared = 1e-24;
// A fitted first edge shorter than this is used unscaled.
constexpr double kShortFittedEdge = 1e-12;

bool Fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return false;
}

// Vertex adjacency in compressed rows: the neighbours of v are
// list[start[v]] .. list[start[v + 1] - 1], ascending, without repeats.
struct Adjacency {
    std::vector<int64_t> start;
    std::vector<int32_t> list;

    int32_t Degree(int32_t v) const { return int32_t(start[size_t(v) + 1] - start[size_t(v)]); }
};

Adjacency MakeAdjacency(int32_t n, const std::vector<int32_t>& triangles,
                        const std::vector<MeshConstraint>& constraints)
{
    // Directed pairs packed as (from << 32 | to), sorted and made unique.
    std::vector<uint64_t> pairs;
    pairs.reserve(triangles.size() * 2 + constraints.size() * 6);
    auto both = [&](int32_t a, int32_t b) {
        pairs.push_back(uint64_t(uint32_t(a)) << 32 | uint32_t(b));
        pairs.push_back(uint64_t(uint32_t(b)) << 32 | uint32_t(a));
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        both(triangles[t], triangles[t + 1]);
        both(triangles[t + 1], triangles[t + 2]);
        both(triangles[t + 2], triangles[t]);
    }
    for (const MeshConstraint& c : constraints)
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < k; ++l)
                if (c.weights[k] != 0.0 && c.weights[l] != 0.0 && c.vertices[k] != c.vertices[l])
                    both(c.vertices[k], c.vertices[l]);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    Adjacency adj;
    adj.start.assign(size_t(n) + 1, 0);
    adj.list.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        ++adj.start[size_t(pairs[i] >> 32) + 1];
        adj.list[i] = int32_t(uint32_t(pairs[i]));
    }
    for (int32_t v = 0; v < n; ++v)
        adj.start[size_t(v) + 1] += adj.start[size_t(v)];
    return adj;
}

// Reverse Cuthill-McKee, one connected part after another in the order of
// their smallest vertex. The start of each part is a pseudo-peripheral
// vertex: the deepest vertex of a search from the part's first vertex, then
// the deepest of a search from there (equal depth: strictly smaller degree).
std::vector<int32_t> ReverseCuthillMcKee(int32_t n, const Adjacency& adj)
{
    std::vector<int32_t> order;
    order.reserve(size_t(n));
    std::vector<uint8_t> placed(size_t(n), 0);
    std::vector<int32_t> depth(size_t(n), -1);
    std::vector<int32_t> queue;
    queue.reserve(size_t(n));
    std::vector<int32_t> touched;
    std::vector<int32_t> fresh;

    auto deepest = [&](int32_t from) {
        queue.assign(1, from);
        depth[size_t(from)] = 0;
        int32_t best = from;
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t u = queue[head];
            if (depth[size_t(u)] > depth[size_t(best)] ||
                (depth[size_t(u)] == depth[size_t(best)] && adj.Degree(u) < adj.Degree(best)))
                best = u;
            for (int64_t e = adj.start[size_t(u)]; e < adj.start[size_t(u) + 1]; ++e) {
                const int32_t v = adj.list[size_t(e)];
                if (depth[size_t(v)] < 0) {
                    depth[size_t(v)] = depth[size_t(u)] + 1;
                    queue.push_back(v);
                }
            }
        }
        for (int32_t u : queue)
            depth[size_t(u)] = -1;
        return best;
    };

    for (int32_t v = 0; v < n; ++v) {
        if (placed[size_t(v)])
            continue;
        const int32_t start = deepest(deepest(v));

        const size_t partBegin = order.size();
        placed[size_t(start)] = 1;
        queue.assign(1, start);
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t u = queue[head];
            order.push_back(u);
            fresh.clear();
            for (int64_t e = adj.start[size_t(u)]; e < adj.start[size_t(u) + 1]; ++e)
                if (!placed[size_t(adj.list[size_t(e)])])
                    fresh.push_back(adj.list[size_t(e)]);
            std::sort(fresh.begin(), fresh.end(), [&](int32_t p, int32_t q) {
                const int32_t dp = adj.Degree(p), dq = adj.Degree(q);
                return dp != dq ? dp < dq : p < q;
            });
            for (int32_t w : fresh) {
                placed[size_t(w)] = 1;
                queue.push_back(w);
            }
        }
        std::reverse(order.begin() + std::ptrdiff_t(partBegin), order.end());
    }
    return order;
}

// The order and both profiles: a row reaches back to its earliest
// neighbour; A's two rows of a position both start at twice B's first
// column.
MeshOrdering OrderFromAdjacency(int32_t n, const Adjacency& adj)
{
    MeshOrdering o;
    o.order = ReverseCuthillMcKee(n, adj);
    o.inverseOrder.resize(size_t(n));
    for (int32_t m = 0; m < n; ++m)
        o.inverseOrder[size_t(o.order[size_t(m)])] = m;
    o.firstColumnsB.resize(size_t(n));
    o.firstColumnsA.resize(size_t(2) * size_t(n));
    for (int32_t m = 0; m < n; ++m) {
        const int32_t v = o.order[size_t(m)];
        int32_t f = m;
        for (int64_t e = adj.start[size_t(v)]; e < adj.start[size_t(v) + 1]; ++e)
            f = std::min(f, o.inverseOrder[size_t(adj.list[size_t(e)])]);
        o.firstColumnsB[size_t(m)] = f;
        o.firstColumnsA[size_t(2 * m)] = 2 * f;
        o.firstColumnsA[size_t(2 * m + 1)] = 2 * f;
    }
    return o;
}

// Gauss-Jordan with partial pivoting (the largest magnitude in the column,
// the first on ties). False when a pivot's magnitude is below 1e-300.
bool Invert4(const double f[16], double inverse[16])
{
    double m[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            m[r][c] = c < 4 ? f[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        if (std::fabs(m[pivot][col]) < kMeshPivotFloor)
            return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(m[pivot][c], m[col][c]);
        const double p = m[col][col];
        for (int c = 0; c < 8; ++c)
            m[col][c] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double k = m[r][col];
            if (k != 0.0)
                for (int c = 0; c < 8; ++c)
                    m[r][c] -= k * m[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse[r * 4 + c] = m[r][c + 4];
    return true;
}

} // namespace

MeshOrdering OrderMesh(int32_t n, const std::vector<int32_t>& triangles, const std::vector<MeshConstraint>& constraints)
{
    return OrderFromAdjacency(n, MakeAdjacency(n, triangles, constraints));
}

// [SkylineMatrix]

int64_t SkylineMatrix::EnvelopeSize(const std::vector<int>& firstColumns)
{
    int64_t total = 0;
    for (size_t i = 0; i < firstColumns.size(); ++i)
        total += int64_t(i) - firstColumns[i] + 1;
    return total;
}

void SkylineMatrix::Reset(int order, const std::vector<int>& firstColumns)
{
    n = std::max(order, 0);
    // A missing or out-of-range first column becomes the diagonal's.
    firstColumn.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        firstColumn[size_t(i)] = size_t(i) < firstColumns.size() ? std::clamp(firstColumns[size_t(i)], 0, i) : i;
    rowStart.resize(size_t(n));
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        rowStart[size_t(i)] = total - firstColumn[size_t(i)];
        total += i - firstColumn[size_t(i)] + 1;
    }
    values.assign(size_t(total), 0.0);
}

void SkylineMatrix::Add(int i, int j, double value)
{
    const int row = std::max(i, j), col = std::min(i, j);
    if (col < firstColumn[size_t(row)])
        return;
    values[size_t(rowStart[size_t(row)] + col)] += value;
}

bool SkylineMatrix::Factor()
{
    return FactorSkyline(*this, FastestSkylinePath());
}

void SkylineMatrix::SolveInPlace(double* b) const
{
    SolveSkyline(*this, b, 1, FastestSkylinePath());
}

void SkylineMatrix::SolvePairInPlace(double* xy) const
{
    SolveSkyline(*this, xy, 2, FastestSkylinePath());
}

// [MeshSystem]

bool AssembleMeshSystem(MeshSystem& s, const std::vector<Vec2>& rest, const std::vector<int>& triangles,
                        const std::vector<MeshConstraint>& constraints, std::string* error, int64_t maxValues)
{
    if (rest.empty() || triangles.size() < 3)
        return Fail(error, "empty mesh");
    // A has order 2n, indexed by int.
    if (rest.size() > size_t(INT32_MAX / 2) || triangles.size() / 3 > size_t(INT32_MAX))
        return Fail(error, "mesh system is too large");
    const int32_t n = int32_t(rest.size());
    const int32_t t = int32_t(triangles.size() / 3);
    s.vertexCount = n;
    s.triangleCount = t;
    s.rest = rest;
    s.triangles.assign(triangles.begin(), triangles.begin() + std::ptrdiff_t(3) * t);
    for (int32_t index : s.triangles)
        if (index < 0 || index >= n)
            return Fail(error, "bad triangle");
    for (int32_t i = 0; i < t; ++i) {
        const int32_t* tri = &s.triangles[size_t(3) * size_t(i)];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0])
            return Fail(error, "degenerate triangle");
    }

    // A vertex named in two slots keeps one slot with the summed weight.
    s.constraints.clear();
    s.constraints.reserve(constraints.size());
    for (const MeshConstraint& given : constraints) {
        MeshConstraint c = given;
        auto valid = [n](int32_t v) { return v >= 0 && v < n; };
        if (!valid(c.vertices[0]) || !valid(c.vertices[1]))
            return Fail(error, "bad constraint");
        if (c.vertices[1] == c.vertices[0] && c.weights[1] != 0.0) {
            c.weights[0] += c.weights[1];
            c.weights[1] = 0.0;
        }
        if (!valid(c.vertices[2]))
            return Fail(error, "bad constraint");
        if (c.vertices[2] == c.vertices[0] && c.weights[2] != 0.0) {
            c.weights[0] += c.weights[2];
            c.weights[2] = 0.0;
        }
        if (c.vertices[2] == c.vertices[1] && c.weights[2] != 0.0) {
            c.weights[1] += c.weights[2];
            c.weights[2] = 0.0;
        }
        s.constraints.push_back(c);
    }

    const Adjacency adj = MakeAdjacency(n, s.triangles, s.constraints);

    // Connected parts, numbered in the order of their smallest vertex. A part
    // that no weighted constraint touches is output at rest.
    std::vector<int32_t> part(size_t(n), -1);
    int32_t partCount = 0;
    {
        std::vector<int32_t> stack;
        for (int32_t v = 0; v < n; ++v) {
            if (part[size_t(v)] >= 0)
                continue;
            part[size_t(v)] = partCount;
            stack.assign(1, v);
            while (!stack.empty()) {
                const int32_t u = stack.back();
                stack.pop_back();
                for (int64_t e = adj.start[size_t(u)]; e < adj.start[size_t(u) + 1]; ++e) {
                    const int32_t w = adj.list[size_t(e)];
                    if (part[size_t(w)] < 0) {
                        part[size_t(w)] = partCount;
                        stack.push_back(w);
                    }
                }
            }
            ++partCount;
        }
    }
    std::vector<uint8_t> held(size_t(partCount), 0);
    for (const MeshConstraint& c : s.constraints)
        for (int k = 0; k < 3; ++k)
            if (c.weights[k] != 0.0)
                held[size_t(part[size_t(c.vertices[k])])] = 1;
    s.keepRest.resize(size_t(n));
    for (int32_t v = 0; v < n; ++v)
        s.keepRest[size_t(v)] = held[size_t(part[size_t(v)])] ? 0 : 1;

    MeshOrdering ordering = OrderFromAdjacency(n, adj);
    s.order = std::move(ordering.order);
    s.inverseOrder = std::move(ordering.inverseOrder);
    const std::vector<int32_t>& pos = s.inverseOrder;
    if (SkylineMatrix::EnvelopeSize(ordering.firstColumnsA) + SkylineMatrix::EnvelopeSize(ordering.firstColumnsB) >
        maxValues)
        return Fail(error, "mesh system is too large");
    s.b.Reset(n, ordering.firstColumnsB);
    s.a.Reset(2 * n, ordering.firstColumnsA);
    s.triangleFit.assign(size_t(kTriangleFitValues) * size_t(t), 0.0);

    for (int32_t i = 0; i < t; ++i) {
        const int32_t* tri = &s.triangles[size_t(3) * size_t(i)];
        const int32_t edges[3][3] = {{tri[0], tri[1], tri[2]}, {tri[1], tri[2], tri[0]}, {tri[2], tri[0], tri[1]}};
        for (int edge = 0; edge < 3; ++edge) {
            const int32_t j = edges[edge][0], k = edges[edge][1], w = edges[edge][2];
            // Rest frame of edge (j, k): rest[w] = rest[j] + x e + y R(e),
            // e = rest[k] - rest[j], R(a, b) = (-b, a).
            const Vec2 e = s.rest[size_t(k)] - s.rest[size_t(j)];
            const Vec2 d = s.rest[size_t(w)] - s.rest[size_t(j)];
            const double ee = Dot(e, e);
            double x = 0.0, y = 0.0;
            if (!(ee < kShortEdgeSquared)) {
                x = Dot(e, d) / ee;
                y = (e.x * d.y - e.y * d.x) / ee;
            }

            // Step one: r = p_w - p_j - x (p_k - p_j) - y R(p_k - p_j) is
            // linear in (p_j, p_k, p_w); its energy |r|^2 has Hessian G =
            // rx rx^T + ry ry^T. Lower storage takes G once per unordered
            // pair of unknowns (b <= a), which is the whole symmetric term.
            const double rx[6] = {x - 1.0, -y, -x, y, 1.0, 0.0};
            const double ry[6] = {y, x - 1.0, -y, -x, 0.0, 1.0};
            const int rows[6] = {2 * pos[size_t(j)], 2 * pos[size_t(j)] + 1, 2 * pos[size_t(k)],
                                 2 * pos[size_t(k)] + 1, 2 * pos[size_t(w)], 2 * pos[size_t(w)] + 1};
            for (int ua = 0; ua < 6; ++ua)
                for (int ub = 0; ub <= ua; ++ub) {
                    const double g = rx[ua] * rx[ub] + ry[ua] * ry[ub];
                    if (g != 0.0)
                        s.a.Add(rows[ua], rows[ub], g);
                }

            // Step two: the edge term |p_k - p_j - g|^2; shared edges count twice.
            s.b.Add(pos[size_t(j)], pos[size_t(j)], 1.0);
            s.b.Add(pos[size_t(k)], pos[size_t(k)], 1.0);
            s.b.Add(pos[size_t(j)], pos[size_t(k)], -1.0);

            if (edge == 0) {
                // Fitting a rest-shaped triangle q0, q1, q2 = P q0 + Q q1 to
                // u0, u1, u2 (P = (1 - x) I - y R, Q = x I + y R) solves
                // F (q0, q1) = (u0 + P^T u2, u1 + Q^T u2) with
                // F = [[I + P^T P, P^T Q], [Q^T P, I + Q^T Q]]; keep F^-1.
                double* fit = &s.triangleFit[size_t(kTriangleFitValues) * size_t(i)];
                fit[0] = x;
                fit[1] = y;
                fit[2] = std::sqrt(ee);
                const double a = 1.0 + (1.0 - x) * (1.0 - x) + y * y;
                const double b = (1.0 - x) * x - y * y;
                const double c = 1.0 + x * x + y * y;
                const double f[16] = {a, 0.0, b, -y,  //
                                      0.0, a, y, b,   //
                                      b, y, c, 0.0,   //
                                      -y, b, 0.0, c};
                if (!Invert4(f, fit + 3))
                    return Fail(error, "degenerate triangle");
            }
        }
    }

    // Constraint energy s |sum_k w_k p_k - T|^2: Hessian s w_k w_l, once per
    // unordered pair of slots in lower storage.
    for (const MeshConstraint& c : s.constraints) {
        const double stiff = s.constraintScale * c.stiffness;
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l <= k; ++l) {
                if (c.weights[k] == 0.0 || c.weights[l] == 0.0)
                    continue;
                if (k != l && c.vertices[k] == c.vertices[l])
                    continue;
                const double v = stiff * c.weights[k] * c.weights[l];
                const int pk = pos[size_t(c.vertices[k])], pl = pos[size_t(c.vertices[l])];
                s.b.Add(pk, pl, v);
                s.a.Add(2 * pk, 2 * pl, v);
                s.a.Add(2 * pk + 1, 2 * pl + 1, v);
            }
    }

    // A weak pull to rest keeps unheld parts and free directions solvable.
    s.regularisation = kMeshRegularisation;
    for (int32_t m = 0; m < n; ++m)
        s.b.Add(m, m, s.regularisation);
    for (int32_t r = 0; r < 2 * n; ++r)
        s.a.Add(r, r, s.regularisation);
    return true;
}

bool MeshSystem::Build(const std::vector<Vec2>& restPositions, const std::vector<int>& triangleIndices,
                       const std::vector<MeshConstraint>& constraintList, std::string* error)
{
    if (!AssembleMeshSystem(*this, restPositions, triangleIndices, constraintList, error))
        return false;
    if (!a.Factor() || !b.Factor())
        return Fail(error, "mesh system is not solvable");
    return true;
}

void MeshSystem::Solve(const Vec2* targets, Vec2* out) const
{
    const int32_t n = vertexCount;
    const double lambda = regularisation;

    // Both steps' right-hand sides hold x and y of solver position m at 2m
    // and 2m + 1: lambda rest, plus s w T over the constraint slots.
    auto pullToRest = [&](std::vector<double>& xy) {
        xy.resize(size_t(2) * size_t(n));
        for (int32_t m = 0; m < n; ++m) {
            const Vec2 r = rest[size_t(order[size_t(m)])];
            xy[size_t(2 * m)] = lambda * r.x;
            xy[size_t(2 * m + 1)] = lambda * r.y;
        }
    };
    auto addConstraints = [&](std::vector<double>& xy) {
        for (size_t i = 0; i < constraints.size(); ++i) {
            const MeshConstraint& c = constraints[i];
            const double stiff = constraintScale * c.stiffness;
            for (int k = 0; k < 3; ++k) {
                const double w = c.weights[k];
                if (w == 0.0)
                    continue;
                const size_t p = size_t(2) * size_t(inverseOrder[size_t(c.vertices[k])]);
                xy[p] += w * stiff * targets[i].x;
                xy[p + 1] += w * stiff * targets[i].y;
            }
        }
    };

    // Step one: A u = that right-hand side (A interleaves x and y itself).
    std::vector<double> u;
    pullToRest(u);
    addConstraints(u);
    a.SolveInPlace(u.data());

    // Step two: right-hand sides from the fitted, rest-sized triangles, both
    // coordinates solved with B in one pass.
    std::vector<double> bxy;
    pullToRest(bxy);
    for (int32_t i = 0; i < triangleCount; ++i) {
        const int32_t* tri = &triangles[size_t(3) * size_t(i)];
        const int32_t p[3] = {inverseOrder[size_t(tri[0])], inverseOrder[size_t(tri[1])],
                              inverseOrder[size_t(tri[2])]};
        const double* fit = &triangleFit[size_t(kTriangleFitValues) * size_t(i)];
        const double x = fit[0], y = fit[1], len = fit[2];
        const double* m = fit + 3;
        const Vec2 u0{u[size_t(2 * p[0])], u[size_t(2 * p[0] + 1)]};
        const Vec2 u1{u[size_t(2 * p[1])], u[size_t(2 * p[1] + 1)]};
        const Vec2 u2{u[size_t(2 * p[2])], u[size_t(2 * p[2] + 1)]};

        // c0 = u0 + P^T u2, c1 = u1 + Q^T u2; (q0, q1) = M (c0, c1).
        const double c[4] = {u0.x + ((1.0 - x) * u2.x - y * u2.y), u0.y + ((1.0 - x) * u2.y + y * u2.x),
                             u1.x + (x * u2.x + y * u2.y), u1.y + (x * u2.y - y * u2.x)};
        double q[4];
        for (int r = 0; r < 4; ++r)
            q[r] = m[r * 4] * c[0] + m[r * 4 + 1] * c[1] + m[r * 4 + 2] * c[2] + m[r * 4 + 3] * c[3];
        const Vec2 q0{q[0], q[1]}, q1{q[2], q[3]};
        const Vec2 e = q1 - q0;
        const Vec2 q2 = q0 + x * e + y * Vec2{-e.y, e.x};
        const double fitted = std::sqrt(Dot(e, e));
        const double scale = fitted > kShortFittedEdge ? len / fitted : 1.0;

        // Edge terms |p_b - p_a - g|^2 put +g at b and -g at a.
        const Vec2 qs[3] = {q0, q1, q2};
        for (int edge = 0; edge < 3; ++edge) {
            const int ia = edge, ib = (edge + 1) % 3;
            const Vec2 g = scale * (qs[ib] - qs[ia]);
            bxy[size_t(2 * p[ib])] += g.x;
            bxy[size_t(2 * p[ib] + 1)] += g.y;
            bxy[size_t(2 * p[ia])] -= g.x;
            bxy[size_t(2 * p[ia] + 1)] -= g.y;
        }
    }
    addConstraints(bxy);
    b.SolvePairInPlace(bxy.data());

    for (int32_t v = 0; v < n; ++v) {
        if (keepRest[size_t(v)]) {
            out[v] = rest[size_t(v)];
        } else {
            const size_t m = size_t(inverseOrder[size_t(v)]);
            out[v] = {bxy[2 * m], bxy[2 * m + 1]};
        }
    }
}

} // namespace zub

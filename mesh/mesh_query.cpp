/*
 * Answers two questions about a mesh given as float x, y pairs and int32 index triples.
 * LocatePointInMesh scans every triangle and skips those with an out-of-range index, a box that
 * misses the point, or near-zero area. Of the rest it keeps the one whose smallest barycentric
 * coordinate is largest. TransferWeights bins the old triangles into a uniform grid over the old
 * vertices' box and tests each new vertex only against its cell's triangles, blending their old
 * weights. When no triangle is close enough, it scans for the nearest old vertex instead.
 */
#include "mesh/mesh_query.h"

#include "common/numeric.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Box growth of the point test and the smallest barycentric weight that
// still counts as inside.
constexpr double kLocateBoxSlack = 1e-6;
constexpr double kLocateInsideSlack = 1e-9;
// |doubled area| below this: the triangle is a line or a point.
constexpr double kDegenerateArea = 1e-12;

// The transfer grid: about 0.75 sqrt(T) cells a side, at most 256.
constexpr double kGridCellsPerRootTriangle = 0.75;
// The clamp holds the side at 256 (65,536 cells) once 0.75 sqrt(T) passes 256, which is from about
// 116,500 triangles on.
constexpr int64_t kGridMaxSide = 256;
// A box of zero width or height, with all old vertices on one line, still gives a finite cell size
// to divide by.
constexpr double kGridMinCell = 1e-6;
constexpr double kTransferBoxSlack = 1e-6;
// A blend counts when the point lies within this of the triangle's range.
constexpr double kTransferInsideSlack = -1e-4;

struct Point {
    double x;
    double y;
};

// i must be below vertices.size() / 2; callers ensure this with ValidIndex or with their loop
// bounds.
inline Point VertexAt(const std::vector<float>& vertices, int64_t i)
{
    return {double(vertices[size_t(2 * i)]), double(vertices[size_t(2 * i + 1)])};
}

inline bool ValidIndex(int32_t i, int64_t vertexCount) { return i >= 0 && i < vertexCount; }

// Points on or past the box's far edge, or inside the slack before its near edge, land in the
// border cells. With side 3 and cell 2/3, offset 2 gives floor 3, which is held to 2.
inline int64_t GridCell(double offset, double cell, int64_t side)
{
    return std::clamp<int64_t>(SaturateToInt64(std::floor(offset / cell)), 0, side - 1);
}

} // namespace

int32_t LocatePointInMesh(const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                          double x, double y, float weights[3])
{
    const int64_t vertexCount = int64_t(vertices.size() / 2);
    // Capped so that every scanned index t fits the int32 result.
    const int64_t triangleCount = std::min<int64_t>(int64_t(triangles.size() / 3), INT32_MAX);
    if (triangleCount <= 0)
        return -1;

    // Any accepted triangle has m of at least -1e-9, far above this start, so the first accepted
    // triangle always takes over.
    double best = -1e9;
    int32_t result = -1;
    double la = 0.0, lb = 0.0, lc = 0.0;
    for (int64_t t = 0; t < triangleCount; ++t) {
        const int32_t ia = triangles[size_t(3 * t)];
        const int32_t ib = triangles[size_t(3 * t + 1)];
        const int32_t ic = triangles[size_t(3 * t + 2)];
        // Out-of-range triangles are skipped before any of their vertices is read.
        if (!ValidIndex(ia, vertexCount) || !ValidIndex(ib, vertexCount) || !ValidIndex(ic, vertexCount))
            continue;
        const Point a = VertexAt(vertices, ia), b = VertexAt(vertices, ib), c = VertexAt(vertices, ic);

        // Written so that a NaN coordinate fails every test.
        if (!(x >= std::min({a.x, b.x, c.x}) - kLocateBoxSlack) ||
            !(x <= std::max({a.x, b.x, c.x}) + kLocateBoxSlack) ||
            !(y >= std::min({a.y, b.y, c.y}) - kLocateBoxSlack) ||
            !(y <= std::max({a.y, b.y, c.y}) + kLocateBoxSlack))
            continue;

        // d = cross(B - A, C - A); lambdaC = cross(B - A, P - A) / d and
        // lambdaB = cross(P - A, C - A) / d.
        const double d = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
        // Written as !(>=) so that a NaN determinant also skips the triangle; this keeps the
        // divisions below finite.
        if (!(std::fabs(d) >= kDegenerateArea))
            continue;
        const double lambdaC = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / d;
        const double lambdaB = ((c.y - a.y) * (x - a.x) - (c.x - a.x) * (y - a.y)) / d;
        const double lambdaA = 1.0 - lambdaB - lambdaC;

        // Deepest triangle wins; only a strictly deeper one replaces it.
        const double m = std::min({lambdaA, lambdaB, lambdaC});
        if (m >= -kLocateInsideSlack && m > best) {
            result = int32_t(t);
            best = m;
            la = lambdaA;
            lb = lambdaB;
            lc = lambdaC;
        }
    }
    if (result < 0)
        return -1;

    // Coordinates down to -1e-9 become 0. The lambdas sum to 1, so the largest is at least 1/3 and
    // the sum s stays positive.
    float fa = float(Clamp(la, 0.0, 1.0));
    float fb = float(Clamp(lb, 0.0, 1.0));
    float fc = float(Clamp(lc, 0.0, 1.0));
    const float s = (fb + fa) + fc;
    if (s > 0.0f) {
        fa /= s;
        fb /= s;
        fc /= s;
    }
    weights[0] = fa;
    weights[1] = fb;
    weights[2] = fc;
    return result;
}

std::vector<float> TransferWeights(const std::vector<float>& oldVertices,
                                   const std::vector<int32_t>& oldTriangles,
                                   const std::vector<float>& oldWeights,
                                   const std::vector<float>& newVertices)
{
    // Every new weight starts at 1, and that value stands when the old mesh cannot be used.
    const int64_t newCount = int64_t(newVertices.size() / 2);
    std::vector<float> result(size_t(newCount), 1.0f);

    const int64_t vertexCount = int64_t(oldVertices.size() / 2);
    if (vertexCount == 0 || oldWeights.size() != size_t(vertexCount))
        return result;

    // The box covers all old vertices, including those no triangle names; the grid and the outside
    // test both use it.
    double minX = oldVertices[0], minY = oldVertices[1], maxX = minX, maxY = minY;
    for (int64_t i = 1; i < vertexCount; ++i) {
        const Point p = VertexAt(oldVertices, i);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }

    const int64_t triangleCount = std::min<int64_t>(int64_t(oldTriangles.size() / 3), INT32_MAX);
    // An old mesh with no whole triangle still gets a 1 x 1 grid whose cell is empty, so every new
    // vertex falls back to its nearest old vertex. The 8 triangles of a 2 x 2 grid give ceil(0.75
    // * 2.83) = 3 cells a side.
    const double rootCount = std::sqrt(double(triangleCount > 0 ? triangleCount : 1));
    const int64_t side =
        std::clamp<int64_t>(SaturateToInt64(std::ceil(kGridCellsPerRootTriangle * rootCount)), 1, kGridMaxSide);
    const double cw = std::max((maxX - minX) / double(side), kGridMinCell);
    const double ch = std::max((maxY - minY) / double(side), kGridMinCell);

    // Cells row by row, each listing triangle indices in ascending order
    // (count, prefix sums, fill). Only triangles whose three vertices exist
    // are binned, so a cell never names a vertex that is not there.
    const size_t cellCount = size_t(side * side);
    // cellStart[c + 1] first counts cell c's triangles. After the prefix sums, cellStart[c] is
    // where cell c's run begins in cellList and cellStart[cellCount] is the total.
    std::vector<int64_t> cellStart(cellCount + 1, 0);
    std::vector<int32_t> cellList;
    // Gives the rows and columns of the cells covered by the triangle's bounding box. Both passes
    // skip the same invalid triangles, so the counts and the fills agree.
    auto triangleCells = [&](int64_t t, int64_t& r0, int64_t& r1, int64_t& c0, int64_t& c1) {
        const int32_t* tri = &oldTriangles[size_t(3 * t)];
        if (!ValidIndex(tri[0], vertexCount) || !ValidIndex(tri[1], vertexCount) ||
            !ValidIndex(tri[2], vertexCount))
            return false;
        const Point a = VertexAt(oldVertices, tri[0]), b = VertexAt(oldVertices, tri[1]),
                    c = VertexAt(oldVertices, tri[2]);
        r0 = GridCell(std::min({a.y, b.y, c.y}) - minY, ch, side);
        r1 = GridCell(std::max({a.y, b.y, c.y}) - minY, ch, side);
        c0 = GridCell(std::min({a.x, b.x, c.x}) - minX, cw, side);
        c1 = GridCell(std::max({a.x, b.x, c.x}) - minX, cw, side);
        return true;
    };
    for (int64_t t = 0; t < triangleCount; ++t) {
        int64_t r0, r1, c0, c1;
        if (triangleCells(t, r0, r1, c0, c1))
            for (int64_t r = r0; r <= r1; ++r)
                for (int64_t c = c0; c <= c1; ++c)
                    ++cellStart[size_t(r * side + c + 1)];
    }
    for (size_t i = 0; i < cellCount; ++i)
        cellStart[i + 1] += cellStart[i];
    cellList.resize(size_t(cellStart[cellCount]));
    {
        // These are per-cell write cursors. The fill pass visits triangles and cells in the same
        // order as the counting pass, so each run fills exactly.
        std::vector<int64_t> fill(cellStart.begin(), cellStart.end() - 1);
        for (int64_t t = 0; t < triangleCount; ++t) {
            int64_t r0, r1, c0, c1;
            if (triangleCells(t, r0, r1, c0, c1))
                for (int64_t r = r0; r <= r1; ++r)
                    for (int64_t c = c0; c <= c1; ++c)
                        cellList[size_t(fill[size_t(r * side + c)]++)] = int32_t(t);
        }
    }

    for (int64_t i = 0; i < newCount; ++i) {
        const double x = newVertices[size_t(2 * i)];
        const double y = newVertices[size_t(2 * i + 1)];

        // A new vertex outside the grown box cannot be in any triangle and goes straight to the
        // nearest-vertex scan.
        if (x >= minX - kTransferBoxSlack && x <= maxX + kTransferBoxSlack && y >= minY - kTransferBoxSlack &&
            y <= maxY + kTransferBoxSlack) {
            const int64_t cell = GridCell(y - minY, ch, side) * side + GridCell(x - minX, cw, side);
            // If the cell lists no triangle, best stays at -1e300 and the fallback runs.
            double best = -1e300;
            double w = 1.0;
            for (int64_t k = cellStart[size_t(cell)]; k < cellStart[size_t(cell) + 1]; ++k) {
                // Every listed triangle passed the index check when it was binned, so its vertices
                // are read without another check.
                const int32_t* tri = &oldTriangles[size_t(3 * int64_t(cellList[size_t(k)]))];
                const Point a = VertexAt(oldVertices, tri[0]), b = VertexAt(oldVertices, tri[1]),
                            c = VertexAt(oldVertices, tri[2]);
                // Barycentrics relative to C: det is twice the signed area.
                const double det = (a.x - c.x) * (b.y - c.y) + (a.y - c.y) * (c.x - b.x);
                if (!(std::fabs(det) >= kDegenerateArea))
                    continue;
                double lambdaA = ((x - c.x) * (b.y - c.y) + (c.x - b.x) * (y - c.y)) / det;
                double lambdaB = ((x - c.x) * (c.y - a.y) + (a.x - c.x) * (y - c.y)) / det;
                double lambdaC = 1.0 - lambdaA - lambdaB;
                const double m = std::min({lambdaA, lambdaB, lambdaC});
                // Strict > keeps the first listed triangle, which is the lowest-numbered one, on
                // ties.
                if (m > best) {
                    best = m;
                    lambdaA = Clamp(lambdaA, 0.0, 1.0);
                    lambdaB = Clamp(lambdaB, 0.0, 1.0);
                    lambdaC = Clamp(lambdaC, 0.0, 1.0);
                    const double wa = oldWeights[size_t(tri[0])], wb = oldWeights[size_t(tri[1])],
                                 wc = oldWeights[size_t(tri[2])];
                    // The blend uses the clamped coordinates divided by their sum. For probe (0.5,
                    // 0) in triangle (0,0) (1,0) (1,1) with weights 0, 1, 0.75, the lambdas are
                    // 0.5, 0.5, 0 and w = 0.5.
                    w = (wc * lambdaC + wa * lambdaA + wb * lambdaB) /
                        std::max(lambdaA + lambdaB + lambdaC, 1e-12);
                }
            }
            // This is much looser than the -1e-9 of LocatePointInMesh; an accepted blend is held
            // to [0, 1].
            if (best > kTransferInsideSlack) {
                result[size_t(i)] = float(Clamp(w, 0.0, 1.0));
                continue;
            }
        }

        // Nearest old vertex; a strictly nearer one replaces, so the lowest
        // index wins ties.
        int64_t nearest = 0;
        double nearestD2 = 0.0;
        for (int64_t v = 0; v < vertexCount; ++v) {
            const Point p = VertexAt(oldVertices, v);
            const double dx = p.x - x, dy = p.y - y;
            const double d2 = dx * dx + dy * dy;
            // v == 0 seeds the search, so the starting nearestD2 of 0 is never compared.
            if (v == 0 || d2 < nearestD2) {
                nearest = v;
                nearestD2 = d2;
            }
        }
        // The nearest old weight is copied unclamped, unlike the blend.
        result[size_t(i)] = oldWeights[size_t(nearest)];
    }
    return result;
}

} // namespace zub

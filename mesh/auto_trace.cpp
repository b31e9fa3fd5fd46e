/*
 * Traces a rig outline from an alpha grid and hands it to GenerateMesh. TraceLayerMesh finds the
 * bounding box of the visible cells through a Tracer, builds a signed distance field with
 * DistanceTransform2D (columns, then rows, each by DistanceTransform1D), and walks the field with
 * marching squares into linked IsoVertex rings. The rings are then simplified by Tracer::Simplify,
 * jittered, and checked for crossings, nesting and orientation; when simplified, they are also
 * checked with Tracer::Covers to see that they cover every visible cell. Tracer's margin must be
 * set before Simplify runs, because TouchesVisible reads it. Each failed check moves on to a finer
 * attempt, ending with the rings as traced.
 */
#include "mesh/auto_trace.h"

#include "common/hash.h"
#include "common/numeric.h"
#include "mesh/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zub {

namespace {

// Upper limit on cols * rows of the distance field; beyond it the trace fails as too large.
constexpr double kMaxFieldSamples = 150000000.0;
// An Expansion above this many cells is held to it, so +infinity becomes 1000.
constexpr double kMaxExpansion = 1000.0;
// Beyond the Expansion: the distance from a cell corner that still counts as
// inside (just over three quarters of a cell), plus a hair that keeps the
// iso-line off exact sample values.
constexpr double kBaseOffset = 0.75;
constexpr double kOffsetHair = 1.234e-5;
// The offset used when Expansion counts as none: kBaseOffset plus kOffsetHair, 0.75 + 0.00001234.
constexpr double kOffsetWithoutExpansion = 0.75001234;
// Field values whose magnitude is below this are set to +kFieldZeroBand, so no sample is exactly
// zero and near-zero samples count as outside.
constexpr float kFieldZeroBand = 0.001f;
// Rings whose absolute signed area, in square cells, is below this are dropped after tracing, and
// a simplified candidate this small is rejected.
constexpr double kMinRingArea = 1e-6;
// The tolerance at Outline detail 1, and the floor of the coarsest tolerance.
constexpr double kFinestTolerance = 0.12;
// Each attempt halves the tolerance of the one before; the last attempt uses tolerance 0.
constexpr int kAttempts = 4;
// Per-ring candidates are tried in order, coarsest first; the last one is the traced ring itself.
constexpr int kRingVersions = 5;

// Every failure path goes through here, so the caller always sees an empty mesh and false; the
// message is written only when a pointer is given.
bool Fail(BuiltMesh& mesh, std::string* message, const std::string& text)
{
    mesh = BuiltMesh{};
    if (message)
        *message = text;
    return false;
}

// The closed parameter interval of the segment inside the box is not empty
// (Liang-Barsky, parameters 0 .. 1).
bool SegmentMeetsBox(Vec2 a, Vec2 b, double x0, double y0, double x1, double y1)
{
    // p and q are the Liang-Barsky terms for the left, right, top and bottom sides; for a = (0,0),
    // b = (2,0) and the box 1..3 by -1..1, the left side gives t0 = 0.5 and the right side 1.5,
    // which leaves t1 = 1, so the segment meets the box.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this side misses the whole box when its start lies beyond that
        // side; otherwise this side puts no limit on t.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    return t0 <= t1;
}

// Holds the grid, the clamped threshold, the visible bounding box and the simplification margin,
// all shared by Simplify, TouchesVisible and Covers.
struct Tracer {
    const AlphaGrid& grid;
    int32_t threshold;
    // maxX = -1 marks an empty box until TraceLayerMesh's scan finds a visible cell.
    int64_t minX = 0, maxX = -1, minY = 0, maxY = -1;
    // Set by TraceLayerMesh before any Simplify call; TouchesVisible grows every visible cell by
    // this amount on each side.
    double margin = 0.0;  // cell margin mu

    // Visible means strictly above the threshold; callers keep x and y inside the grid.
    bool Visible(int64_t x, int64_t y) const { return grid.alpha[size_t(y * grid.width + x)] > threshold; }

    // Whether the segment from a to b comes within the margin of a visible
    // cell: row by row over the band the segment crosses, then the cells of
    // the part of it inside that row's band.
    bool TouchesVisible(Vec2 a, Vec2 b) const
    {
        const double mu = margin;
        // These are the rows whose cell, grown by mu to span y - mu .. y + 1 + mu, can overlap the
        // segment's y extent, clipped to the grid.
        const double yLo = std::max(0.0, std::ceil(std::min(a.y, b.y) - 1 - mu));
        const double yHi = std::min(double(grid.height - 1), std::floor(std::max(a.y, b.y) + mu));
        for (double yd = yLo; yd <= yHi; yd += 1) {
            const int64_t y = int64_t(yd);
            double t0 = 0.0, t1 = 1.0;
            // A horizontal segment either lies in the row's grown band for its whole length or
            // misses it entirely.
            if (std::fabs(b.y - a.y) < 1e-12) {
                if (a.y < yd - mu || a.y > yd + 1 + mu)
                    continue;
            } else {
                // Otherwise the parameters where the segment enters and leaves the band give the
                // piece of it inside this row.
                const double ta = (yd - mu - a.y) / (b.y - a.y);
                const double tb = (yd + 1 + mu - a.y) / (b.y - a.y);
                t0 = std::max(0.0, std::min(ta, tb));
                t1 = std::min(1.0, std::max(ta, tb));
                if (t0 > t1)
                    continue;
            }
            const double xa = a.x + t0 * (b.x - a.x);
            const double xb = a.x + t1 * (b.x - a.x);
            // These are the columns of grown cells that the piece's x extent reaches; each
            // candidate cell then gets the exact box test.
            const double xLo = std::max(0.0, std::ceil(std::min(xa, xb) - 1 - mu));
            const double xHi = std::min(double(grid.width - 1), std::floor(std::max(xa, xb) + mu));
            for (double xd = xLo; xd <= xHi; xd += 1) {
                const int64_t x = int64_t(xd);
                if (Visible(x, y) && SegmentMeetsBox(a, b, xd - mu, yd - mu, xd + 1 + mu, yd + 1 + mu))
                    return true;
            }
        }
        return false;
    }

    // Closed Douglas-Peucker from the two points farthest apart, with
    // `forced` ranges split whatever their distance, and every edge kept off
    // the visible cells.
    Ring Simplify(const Ring& ring, double tolerance, int forced) const
    {
        const int64_t n = int64_t(ring.size());
        // Rings under five points are kept whole, and a tolerance that is zero, negative or NaN
        // returns the ring unchanged.
        if (!(tolerance > 0) || n < 5)
            return ring;
        auto farthestFrom = [&](int64_t from) {
            int64_t best = 0;
            double bestDistance = -1.0;
            for (int64_t i = 0; i < n; ++i) {
                const double d = LengthSq(ring[size_t(i)] - ring[size_t(from)]);
                if (d > bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            return best;
        };
        // Two farthest-point passes give two far-apart vertices that split the closed ring into
        // two open chains; they coincide only when every vertex lies at the same place.
        const int64_t i0 = farthestFrom(0);
        const int64_t i1 = farthestFrom(i0);
        if (i0 == i1)
            return ring;

        std::vector<uint8_t> keep(size_t(n), 0);
        keep[size_t(i0)] = keep[size_t(i1)] = 1;
        auto at = [&](int64_t i) { return ring[size_t(i % n)]; };
        // Indices run past n so that each range is increasing: i2 is i1 lifted by n when it comes
        // before i0, and at() wraps indices back. For example, n = 10, i0 = 7, i1 = 2 gives ranges
        // 7..12 and 12..17.
        const int64_t i2 = i1 > i0 ? i1 : i1 + n;
        std::vector<std::pair<int64_t, int64_t>> stack = {{i0, i2}, {i2, i0 + n}};
        const double toleranceSq = tolerance * tolerance;
        while (!stack.empty()) {
            const auto [lo, hi] = stack.back();
            stack.pop_back();
            bool isForced = false;
            // A popped range is split regardless of its distance while the remaining forced count
            // exceeds the number of ranges still pending; each such range uses one up.
            if (forced > 0 && size_t(forced) > stack.size()) {
                isForced = true;
                --forced;
            }
            // Adjacent indices have no vertex between them to keep.
            if (hi - lo < 2)
                continue;
            const Vec2 a = at(lo), b = at(hi);
            int64_t m = lo + 1;
            double mDistance = -1.0;
            for (int64_t i = lo + 1; i < hi; ++i) {
                const double d = SegmentDistanceSq(at(i), a, b);
                if (d > mDistance) {
                    mDistance = d;
                    m = i;
                }
            }
            // The farthest vertex is kept and both halves revisited when the chord is forced, lies
            // farther than the tolerance from that vertex, or comes within mu of a visible cell; a
            // chord that replaces vertices is therefore accepted only when it is within tolerance
            // and clear of that margin.
            if (isForced || mDistance > toleranceSq || TouchesVisible(a, b)) {
                keep[size_t(m % n)] = 1;
                stack.push_back({lo, m});
                stack.push_back({m, hi});
            }
        }
        // Kept vertices come out in their original index order, so the ring keeps its direction.
        Ring out;
        for (int64_t i = 0; i < n; ++i)
            if (keep[size_t(i)])
                out.push_back(ring[size_t(i)]);
        return out;
    }

    // Every visible cell's centre lies inside the rings (even-odd), row by
    // row along y + 0.5.
    bool Covers(const RingSet& rings) const
    {
        // Edges are bucketed by the rows whose centre line y + 0.5 they can cross: counted into
        // start, then filled in a second pass, so each row tests only its own edges.
        const int64_t rowCount = maxY - minY + 1;
        // Rows run from floor(min y - 0.5) to ceil(max y - 0.5), clamped to the box; for y from
        // 2.2 to 4.9 and minY 0 that gives rows 1 to 5, and an edge wholly above or below the box
        // gives r0 > r1 and no rows.
        auto rowRange = [&](Vec2 p, Vec2 q, int64_t& r0, int64_t& r1) {
            const double lo = std::floor(std::min(p.y, q.y) - 0.5);
            const double hi = std::ceil(std::max(p.y, q.y) - 0.5);
            r0 = int64_t(Clamp(lo, double(minY), double(maxY + 1))) - minY;
            r1 = int64_t(Clamp(hi, double(minY - 1), double(maxY))) - minY;
        };
        struct Edge {
            Vec2 a, b;
        };
        std::vector<size_t> start(size_t(rowCount) + 1, 0);
        for (const Ring& ring : rings)
            for (size_t i = 0; i < ring.size(); ++i) {
                int64_t r0, r1;
                rowRange(ring[i], ring[(i + 1) % ring.size()], r0, r1);
                for (int64_t r = r0; r <= r1; ++r)
                    ++start[size_t(r) + 1];
            }
        // Prefix sum: start[r] becomes the first slot of row r, and start[rowCount] the total.
        for (int64_t r = 0; r < rowCount; ++r)
            start[size_t(r) + 1] += start[size_t(r)];
        std::vector<Edge> edges(start[size_t(rowCount)]);
        {
            // fill holds the next free slot of each row, starting at start[r].
            std::vector<size_t> fill(start.begin(), start.end() - 1);
            for (const Ring& ring : rings)
                for (size_t i = 0; i < ring.size(); ++i) {
                    const Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
                    int64_t r0, r1;
                    rowRange(a, b, r0, r1);
                    for (int64_t r = r0; r <= r1; ++r)
                        edges[fill[size_t(r)]++] = {a, b};
                }
        }
        std::vector<double> xs;
        for (int64_t r = 0; r < rowCount; ++r) {
            const int64_t y = minY + r;
            const double yc = double(y) + 0.5;
            xs.clear();
            for (size_t e = start[size_t(r)]; e < start[size_t(r) + 1]; ++e) {
                const Vec2 a = edges[e].a, b = edges[e].b;
                // The half-open test counts an edge once when a vertex lies exactly on the centre
                // line, and it skips horizontal edges, so the division never meets b.y == a.y.
                if ((b.y <= yc) != (a.y <= yc))
                    xs.push_back(a.x + (b.x - a.x) * (yc - a.y) / (b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            size_t below = 0;
            for (int64_t x = minX; x <= maxX; ++x) {
                // below counts the crossings left of the cell centre x + 0.5; an even count means
                // outside by the even-odd rule, so a visible cell there fails the cover.
                while (below < xs.size() && xs[below] < double(x) + 0.5)
                    ++below;
                if (below % 2 == 0 && Visible(x, y))
                    return false;
            }
        }
        return true;
    }
};

// A marching-squares vertex: a point on a sample edge, linked into rings.
struct IsoVertex {
    Vec2 p;
    // next and prev are vertex indices, -1 while unlinked; link refuses to give a vertex a second
    // of either.
    int32_t next = -1;
    int32_t prev = -1;
};

} // namespace

void DistanceTransform1D(const float* f, int32_t count, float* g, int32_t* v, float* z)
{
    // Nothing to do for an empty line; otherwise v, z and g must hold count, count + 1 and count
    // entries.
    if (count <= 0)
        return;
    // Lower envelope of the parabolas (q - p)^2 + f(p): parabola v[k] is the
    // lowest between breakpoints z[k] and z[k + 1]. A new parabola q meets
    // parabola v[k] at
    //   s = ((f(q) + q^2) - (f(v[k]) + v[k]^2)) / (2q - 2v[k]);
    // those it hides (s <= z[k]) are dropped.
    const double inf = std::numeric_limits<double>::infinity();
    int32_t k = 0;
    v[0] = 0;
    z[0] = float(-inf);
    z[1] = float(inf);
    // q is always greater than every v[k], so the denominator 2q - 2v[k] is positive.
    for (int32_t q = 1; q < count; ++q) {
        const double fq = double(f[q]) + double(q) * q;
        double s;
        for (;;) {
            const double vk = v[k];
            s = (fq - (double(f[v[k]]) + vk * vk)) / (2.0 * q - 2.0 * vk);
            // The first parabola is never dropped, because k >= 1 guards it.
            if (k >= 1 && s <= z[k])
                --k;
            else
                break;
        }
        ++k;
        v[k] = q;
        // The new parabola starts where it overtakes the one below it, and the sentinel beyond it
        // is reset to infinity.
        z[k] = float(s);
        z[k + 1] = float(inf);
    }
    k = 0;
    // The second pass walks the breakpoints once, since q and k only grow, and reads each q from
    // the parabola that is lowest there.
    for (int32_t q = 0; q < count; ++q) {
        while (z[k + 1] < q)
            ++k;
        const double d = double(q) - v[k];
        // Held to 1e20 so that samples with no real source stay at that value.
        g[q] = float(std::min(d * d + double(f[v[k]]), 1e20));
    }
}

void DistanceTransform2D(std::vector<float>& grid, int32_t width, int32_t height)
{
    // Does nothing for a zero or negative size, or for a grid shorter than width * height samples.
    if (width <= 0 || height <= 0 || uint64_t(grid.size()) < uint64_t(width) * uint64_t(height))
        return;
    // The buffers fit the longer side and are reused by every column and row.
    const size_t longest = size_t(std::max(width, height));
    std::vector<float> line(longest), out(longest), breaks(longest + 1);
    std::vector<int32_t> parabolas(longest);
    // Column pass: each sample gets the squared vertical distance to the nearest source in its
    // column.
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y)
            line[size_t(y)] = grid[size_t(y) * size_t(width) + size_t(x)];
        DistanceTransform1D(line.data(), height, out.data(), parabolas.data(), breaks.data());
        for (int32_t y = 0; y < height; ++y)
            grid[size_t(y) * size_t(width) + size_t(x)] = out[size_t(y)];
    }
    // Row pass: adding (x - x')^2 to the column results and taking the minimum gives the squared
    // Euclidean distance; the final min keeps unreached samples at kNoSource.
    for (int32_t y = 0; y < height; ++y) {
        float* row = &grid[size_t(y) * size_t(width)];
        std::copy(row, row + width, line.begin());
        DistanceTransform1D(line.data(), width, out.data(), parabolas.data(), breaks.data());
        for (int32_t x = 0; x < width; ++x)
            row[x] = std::min(out[size_t(x)], kNoSource);
    }
}

bool TraceLayerMesh(const AlphaGrid& grid, const MeshSettings& settings, BuiltMesh& mesh, std::string* message)
{
    mesh = BuiltMesh{};
    // Fails before anything else when the grid is empty or holds fewer bytes than width * height.
    if (grid.width < 1 || grid.height < 1 || uint64_t(grid.alpha.size()) < uint64_t(grid.width) * uint64_t(grid.height))
        return Fail(mesh, message, "There is no image to trace.");

    // Holding the threshold at no more than 254 means alpha 255 is always visible; the box starts
    // empty, with min at the size and max at -1.
    Tracer tracer{grid, std::clamp(settings.alphaThreshold, 0, 254)};
    tracer.minX = grid.width;
    tracer.minY = grid.height;
    for (int64_t y = 0; y < grid.height; ++y)
        for (int64_t x = 0; x < grid.width; ++x)
            if (tracer.Visible(x, y)) {
                tracer.minX = std::min(tracer.minX, x);
                tracer.maxX = std::max(tracer.maxX, x);
                tracer.minY = std::min(tracer.minY, y);
                tracer.maxY = std::max(tracer.maxY, y);
            }
    // maxX is still -1 only when no cell passed the threshold.
    if (tracer.maxX < 0)
        return Fail(mesh, message, "The layer has no visible pixels on this frame.");

    // Offset distance d from the visible cells' corners and the margin r of
    // samples around the box that the iso-line can reach.
    const double e = settings.expansion;
    // +infinity is above the limit like any other large value; only a
    // negative Expansion or one that is not a number counts as none.
    const double d = (e < 0 || std::isnan(e)) ? kOffsetWithoutExpansion
                                              : std::min(e, kMaxExpansion) + kBaseOffset + kOffsetHair;
    // Example: Expansion 2 gives d = 2.75001234 and r = 3; a box 10 cells wide then gives cols =
    // 10 + 6 + 5 = 21 and ox = minX - 5.
    const int64_t r = int64_t(std::ceil(d));
    const int64_t cols = (tracer.maxX - tracer.minX + 1) + 2 * r + 5;
    const int64_t rows = (tracer.maxY - tracer.minY + 1) + 2 * r + 5;
    if (double(cols) * double(rows) > kMaxFieldSamples)
        return Fail(mesh, message, "The layer is too large to trace.");
    // The box's first corner sits r + 2 samples in from the left and top, and its last corner r +
    // 2 from the right and bottom, so every border sample lies farther than d from any corner and
    // is outside; this keeps every iso-line ring away from the border.
    const int64_t ox = tracer.minX - r - 2;
    const int64_t oy = tracer.minY - r - 2;

    // Distance field: F = distance to the nearest visible cell corner minus
    // d, negative inside; never exactly 0, so every sign change is clean.
    std::vector<float> field(size_t(cols * rows), kNoSource);
    for (int64_t y = tracer.minY; y <= tracer.maxY; ++y)
        for (int64_t x = tracer.minX; x <= tracer.maxX; ++x)
            if (tracer.Visible(x, y)) {
                // Sample (c, k) is the corner (ox + c, oy + k); a visible cell makes its four
                // corners sources of distance 0.
                const size_t s = size_t((y - oy) * cols + (x - ox));
                field[s] = field[s + 1] = field[s + size_t(cols)] = field[s + size_t(cols) + 1] = 0.0f;
            }
    DistanceTransform2D(field, int32_t(cols), int32_t(rows));
    for (float& v : field) {
        // sqrt gives the distance in samples; for example, a sample 2 from a source with d =
        // 2.75001234 gets about -0.75, which is inside.
        float f = float(std::sqrt(double(v)) - d);
        if (std::fabs(f) < kFieldZeroBand)
            f = kFieldZeroBand;
        v = f;
    }

    // Marching squares, row by row: vertices on the sign changes of the
    // row's horizontal sample edges, then of the vertical edges between the
    // rows, then the links of each cell between the two rows.
    std::vector<IsoVertex> vertices;
    auto F = [&](int64_t c, int64_t k) { return field[size_t(k * cols + c)]; };
    auto inside = [&](int64_t c, int64_t k) { return F(c, k) < 0; };
    // hPrev and hCur hold the vertex on the horizontal edge from column c to c + 1 in rows k - 1
    // and k, and vCur holds the vertex on column c's vertical edge between them, with -1 where the
    // sign does not change; row 0 is outside, so hPrev may start empty.
    std::vector<int32_t> hPrev(size_t(cols), -1), hCur(size_t(cols), -1), vCur(size_t(cols), -1);
    bool refused = false;
    // Links one vertex to the next; a missing vertex, or one already linked that way, sets
    // refused, and the trace later fails rather than building a branched ring.
    auto link = [&](int32_t from, int32_t to) {
        if (from < 0 || to < 0 || vertices[size_t(from)].next >= 0 || vertices[size_t(to)].prev >= 0) {
            refused = true;
            return;
        }
        vertices[size_t(from)].next = to;
        vertices[size_t(to)].prev = from;
    };
    for (int64_t k = 1; k < rows; ++k) {
        for (int64_t c = 0; c + 1 < cols; ++c) {
            hCur[size_t(c)] = -1;
            if (inside(c, k) != inside(c + 1, k)) {
                const double a = F(c, k), b = F(c + 1, k);
                hCur[size_t(c)] = int32_t(vertices.size());
                // a / (a - b) is where F, linear along the edge, crosses zero; a and b have
                // opposite signs, so the divisor is never zero. For example, a = -0.5, b = 1.5
                // gives 0.25.
                vertices.push_back({{double(ox) + double(c) + a / (a - b), double(oy) + double(k)}});
            }
        }
        for (int64_t c = 0; c < cols; ++c) {
            vCur[size_t(c)] = -1;
            if (inside(c, k - 1) != inside(c, k)) {
                const double a = F(c, k - 1), b = F(c, k);
                vCur[size_t(c)] = int32_t(vertices.size());
                vertices.push_back({{double(ox) + double(c), double(oy) + double(k - 1) + a / (a - b)}});
            }
        }
        for (int64_t c = 1; c < cols; ++c) {
            // The bits mark inside corners: 1 top left, 2 top right, 4 bottom right, 8 bottom
            // left. Each case links its crossings in a fixed direction that keeps the inside on
            // the same side, so a ring's signed area tells an outline from a hole.
            const int kase = (inside(c - 1, k - 1) ? 1 : 0) | (inside(c, k - 1) ? 2 : 0) | (inside(c, k) ? 4 : 0) |
                             (inside(c - 1, k) ? 8 : 0);
            const int32_t T = hPrev[size_t(c - 1)], B = hCur[size_t(c - 1)];
            const int32_t L = vCur[size_t(c - 1)], R = vCur[size_t(c)];
            // The centre of a saddle counts as outside unless the corners sum
            // below zero.
            const bool centreOutside = kase == 5 || kase == 10
                                           ? !(double(F(c - 1, k - 1)) + double(F(c, k - 1)) + double(F(c, k)) +
                                                   double(F(c - 1, k)) < 0)
                                           : true;
            // Cases 0 and 15 have no crossing and fall to the default; the saddles 5 and 10 pair
            // their four crossings according to centreOutside.
            switch (kase) {
            case 1: link(T, L); break;
            case 2: link(R, T); break;
            case 3: link(R, L); break;
            case 4: link(B, R); break;
            case 5:
                if (centreOutside) {
                    link(T, L);
                    link(B, R);
                } else {
                    link(T, R);
                    link(B, L);
                }
                break;
            case 6: link(B, T); break;
            case 7: link(B, L); break;
            case 8: link(L, B); break;
            case 9: link(T, B); break;
            case 10:
                if (centreOutside) {
                    link(R, T);
                    link(L, B);
                } else {
                    link(L, T);
                    link(R, B);
                }
                break;
            case 11: link(R, B); break;
            case 12: link(L, R); break;
            case 13: link(T, R); break;
            case 14: link(L, T); break;
            default: break;
            }
        }
        std::swap(hPrev, hCur);
    }
    // The field is released before the rings are walked, as only the vertices are needed from here
    // on.
    std::vector<float>().swap(field);
    if (refused)
        return Fail(mesh, message, "The outline could not be traced.");

    // Rings in vertex order; each must close on its own first vertex.
    RingSet traced;
    std::vector<double> tracedAreas;
    {
        std::vector<uint8_t> visited(vertices.size(), 0);
        // Following next from each unvisited vertex must lead back to that same vertex; reaching
        // -1, or a vertex visited by another walk, means an open chain and fails the trace.
        for (size_t i = 0; i < vertices.size(); ++i) {
            if (visited[i])
                continue;
            Ring ring;
            int32_t cur = int32_t(i);
            while (cur >= 0 && !visited[size_t(cur)]) {
                visited[size_t(cur)] = 1;
                ring.push_back(vertices[size_t(cur)].p);
                cur = vertices[size_t(cur)].next;
            }
            if (cur != int32_t(i))
                return Fail(mesh, message, "The outline could not be traced.");
            // Rings that clean up to fewer than three points, or to almost no area, are dropped;
            // the sign of each kept area is recorded as its orientation.
            CleanRing(ring);
            const double area = SignedArea(ring);
            if (ring.size() >= 3 && std::fabs(area) >= kMinRingArea) {
                traced.push_back(std::move(ring));
                tracedAreas.push_back(area);
            }
        }
    }
    // Every ring can be dropped as too small, and that case is reported as nothing visible.
    if (traced.empty())
        return Fail(mesh, message, "The layer has no visible pixels on this frame.");

    // Tolerances: Outline detail 0 simplifies up to 0.8 d (at least the
    // finest 0.12), detail 1 only to 0.12; simplified edges stay the margin
    // mu away from visible cells.
    const double tauMax = std::max(0.8 * d, kFinestTolerance);
    const double detail = Clamp(settings.detail, 0.0, 1.0);
    // The tolerance goes linearly from tauMax at detail 0 to 0.12 at detail 1. With d =
    // 2.75001234, tauMax is about 2.2, so detail 0.5 gives about 1.16; the margin is 0.25 d held
    // to 0.5.
    const double tau0 = (kFinestTolerance - tauMax) * detail + tauMax;
    tracer.margin = Clamp(0.25 * d, 0.05, 0.5);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Attempts use tau0, tau0 / 2, tau0 / 4 and finally 0.
        const double tau = attempt < kAttempts - 1 ? tau0 / double(1 << attempt) : 0.0;
        OutlineSet set;
        bool failed = false;
        for (size_t j = 0; j < traced.size() && !failed; ++j) {
            const Ring& ring = traced[j];
            const bool positive = tracedAreas[j] > 0;
            // Versions from the coarsest: the attempt's tolerance, then with
            // two forced splits at that tolerance, a half and a quarter of
            // it, and last the ring as traced.
            Ring accepted;
            for (int v = 0; v < kRingVersions; ++v) {
                if (v == kRingVersions - 1) {
                    accepted = ring;
                    if (accepted.size() < 3)
                        failed = true;
                    break;
                }
                const double tolerance = v <= 1 ? tau : (v == 2 ? tau / 2 : tau / 4);
                // A candidate is skipped when it has fewer than three points, has almost no area,
                // or has its orientation flipped from the traced ring's.
                Ring candidate = tracer.Simplify(ring, tolerance, v == 0 ? 0 : 2);
                if (candidate.size() < 3)
                    continue;
                const double area = SignedArea(candidate);
                if (std::fabs(area) < kMinRingArea || (area > 0) != positive)
                    continue;
                accepted = std::move(candidate);
                break;
            }
            if (failed)
                break;
            for (size_t i = 0; i < accepted.size(); ++i) {
                double dx = 0.0, dy = 0.0;
                // Each vertex is shifted by JitterOffset for its index and its ring; the area and
                // its sign are checked again because the shift changes them.
                JitterOffset(i, j, dx, dy);
                accepted[i].x += dx;
                accepted[i].y += dy;
            }
            const double area = SignedArea(accepted);
            if ((area > 0) != positive || std::fabs(area) < kMinRingArea) {
                failed = true;
                break;
            }
            set.rings.push_back(std::move(accepted));
            set.areas.push_back(area);
        }
        // Any failed ring, or a crossing reported by CheckRingCrossings, moves on to the next,
        // finer attempt.
        if (failed || !CheckRingCrossings(set.rings))
            continue;
        NestRings(set.rings, set.areas, set.depth, set.parent);
        // Nesting must alternate: even depths are outlines with positive area, odd depths are
        // holes with negative area, and a ring's parent must have the opposite sign.
        for (size_t i = 0; i < set.rings.size() && !failed; ++i) {
            const bool positive = set.areas[i] > 0;
            if (positive != (set.depth[i] % 2 == 0))
                failed = true;
            const int32_t parent = set.parent[i];
            if (parent >= 0 && positive == (set.areas[size_t(parent)] > 0))
                failed = true;
        }
        if (failed)
            continue;
        // Only simplified rings need the cover test; with tau 0 the rings are as traced.
        if (tau > 0 && !tracer.Covers(set.rings))
            continue;

        std::string meshMessage;
        const int32_t code = GenerateMesh(set, settings, mesh, meshMessage);
        // A built mesh empties the message; too many points stops at once with the builder's
        // message, and any other code tries the next attempt.
        if (code == kMeshBuilt) {
            if (message)
                message->clear();
            return true;
        }
        if (code == kMeshTooManyPoints)
            return Fail(mesh, message, meshMessage);
    }
    // Reached only when all four attempts failed a check or failed in the mesh builder.
    return Fail(mesh, message, "The outline could not be triangulated.");
}

} // namespace zub

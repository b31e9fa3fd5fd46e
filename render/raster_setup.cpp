#include "render/raster_setup.h"

#include "common/numeric.h"
#include "deform/rig_runtime.h"
#include "render/geometry.h"
#include "render/zub_raster.h"

#include <cmath>
#include <limits>

namespace zub {

static_assert(kRasterTriangleFloats == ZUB_TRI && kRasterTileSize == ZUB_TILE);

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// A triangle's tiles, inclusive; tx0 > tx1 when it is in none.
struct TileSpan {
    int32_t tx0 = 1, ty0 = 1, tx1 = 0, ty1 = 0;
};

void ResetToEmpty(size_t triangleCount, RasterSetup& out)
{
    out.width = out.height = out.tilesX = out.tilesY = 0;
    out.tri.assign(triangleCount * kRasterTriangleFloats, 0.0f);
    out.binStart.assign(1, 0);
    out.binList.assign(1, 0);
}

struct RecordContext {
    const RasterMesh* mesh;
    Affine2 m;
    double left, top;        // output rectangle origin
    double texelX, texelY;   // input pixel (0, 0)'s centre
    int32_t width, height;
    bool behind;
};

// Writes triangle t's record and returns its tiles.
TileSpan PrepareTriangle(const RecordContext& ctx, size_t t, float* record)
{
    const RasterMesh& mesh = *ctx.mesh;
    const Affine2& m = ctx.m;
    const size_t vertexCount = mesh.rest.size() / 2;
    double X[3], Y[3], u[3], v[3];
    double moveX = 0.0, moveY = 0.0;
    for (int k = 0; k < 3; ++k) {
        const int32_t i = mesh.triangles[3 * t + k];
        if (i < 0 || size_t(i) >= vertexCount)
            return {};
        const double px = mesh.posed[2 * size_t(i)], py = mesh.posed[2 * size_t(i) + 1];
        const double rx = mesh.rest[2 * size_t(i)], ry = mesh.rest[2 * size_t(i) + 1];
        X[k] = m.a * px + m.b * py + m.c - ctx.left;
        Y[k] = m.d * px + m.e * py + m.f - ctx.top;
        u[k] = m.a * rx + m.b * ry + m.c - ctx.texelX;
        v[k] = m.d * rx + m.e * ry + m.f - ctx.texelY;
        moveX += px - rx;
        moveY += py - ry;
    }

    // Twice the signed area; a finite H also means every X and Y is finite.
    const double H = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (!std::isfinite(H) || !(std::fabs(H) > 1e-9))
        return {};

    // Barycentrics as affine functions of the pixel position (Cramer's rule on
    // P = P0 + l1 (P1 - P0) + l2 (P2 - P0)):
    //   l1 = ((Y2 - Y0) X + (X0 - X2) Y + X2 Y0 - X0 Y2) / H
    //   l2 = ((Y0 - Y1) X + (X1 - X0) Y + (Y1 - Y0) X0 - (X1 - X0) Y0) / H
    double c[6];
    c[0] = (Y[2] - Y[0]) / H;
    c[1] = (X[0] - X[2]) / H;
    c[2] = (X[2] * Y[0] - X[0] * Y[2]) / H;
    c[3] = (Y[0] - Y[1]) / H;
    c[4] = (X[1] - X[0]) / H;
    c[5] = ((Y[1] - Y[0]) * X[0] - (X[1] - X[0]) * Y[0]) / H;
    for (int k = 0; k < 6; ++k)
        record[kRecordL1 + k] = float(c[k]);

    // u = u0 + (u1 - u0) l1 + (u2 - u0) l2, expanded into the same form.
    auto expand = [&](const double* w, float* out) {
        out[0] = float((w[1] - w[0]) * c[0] + (w[2] - w[0]) * c[3]);
        out[1] = float((w[1] - w[0]) * c[1] + (w[2] - w[0]) * c[4]);
        out[2] = float(w[0] + (w[1] - w[0]) * c[2] + (w[2] - w[0]) * c[5]);
    };
    expand(u, record + kRecordU);
    expand(v, record + kRecordV);

    // The centroid's displacement: triangles that moved more win in front.
    const double moved = std::sqrt(moveX * moveX + moveY * moveY) / 3.0;
    record[kRecordPriority] = float(ctx.behind ? -moved : moved);

    // Pixels whose centre the triangle can cover, grown by one: centres sit at
    // i + 0.5. Clamped as doubles, so huge positions never reach a conversion.
    const double minX = std::fmin(X[0], std::fmin(X[1], X[2])), maxX = std::fmax(X[0], std::fmax(X[1], X[2]));
    const double minY = std::fmin(Y[0], std::fmin(Y[1], Y[2])), maxY = std::fmax(Y[0], std::fmax(Y[1], Y[2]));
    const double x0 = Clamp(std::floor(minX - 0.5) - 1.0, 0.0, double(ctx.width));
    const double x1 = Clamp(std::ceil(maxX - 0.5) + 1.0, -1.0, double(ctx.width) - 1.0);
    const double y0 = Clamp(std::floor(minY - 0.5) - 1.0, 0.0, double(ctx.height));
    const double y1 = Clamp(std::ceil(maxY - 0.5) + 1.0, -1.0, double(ctx.height) - 1.0);
    if (!(x0 <= x1 && y0 <= y1))
        return {};
    return {int32_t(x0) / kRasterTileSize, int32_t(y0) / kRasterTileSize, int32_t(x1) / kRasterTileSize,
            int32_t(y1) / kRasterTileSize};
}

} // namespace

bool BuildRasterSetup(const RigRuntime& runtime, std::span<const double> posed, const Affine2& toOutput,
                      int32_t originX, int32_t originY, const IRect& output, int32_t overlapMode, RasterSetup& out)
{
    return BuildRasterSetupFromMesh({runtime.rig.vertices, runtime.rig.triangles, posed}, toOutput, originX, originY,
                                    output, overlapMode, out);
}

bool BuildRasterSetupFromMesh(const RasterMesh& mesh, const Affine2& toOutput, int32_t originX, int32_t originY,
                              const IRect& output, int32_t overlapMode, RasterSetup& out)
{
    const size_t triangleCount = mesh.triangles.size() / 3;
    ResetToEmpty(triangleCount, out);
    if (mesh.rest.size() % 2 != 0 || mesh.posed.size() != mesh.rest.size())
        return false;

    const int64_t width = std::min(RectWidth(output), kInt32Max);
    const int64_t height = std::min(RectHeight(output), kInt32Max);
    const int64_t tilesX = (width + kRasterTileSize - 1) / kRasterTileSize;
    const int64_t tilesY = (height + kRasterTileSize - 1) / kRasterTileSize;
    const int64_t tileCount = tilesX * tilesY;
    // Tile k + 1 must still be an int32 index.
    if (tileCount >= kInt32Max)
        return false;

    const RecordContext ctx{&mesh,         toOutput,        double(output.left), double(output.top),
                            originX + 0.5, originY + 0.5,   int32_t(width),      int32_t(height),
                            overlapMode == kMovingPartsBehind};
    std::vector<TileSpan> spans(triangleCount);
    std::vector<int64_t> counts(size_t(tileCount), 0);
    for (size_t t = 0; t < triangleCount; ++t) {
        const TileSpan s = PrepareTriangle(ctx, t, out.tri.data() + t * kRasterTriangleFloats);
        spans[t] = s;
        for (int32_t ty = s.ty0; ty <= s.ty1; ++ty)
            for (int32_t tx = s.tx0; tx <= s.tx1; ++tx)
                ++counts[size_t(ty) * size_t(tilesX) + size_t(tx)];
    }

    // Running sums in 64 bits: the list must stay addressable by int32.
    std::vector<int32_t> binStart(size_t(tileCount) + 1);
    int64_t sum = 0;
    for (int64_t k = 0; k < tileCount; ++k) {
        binStart[size_t(k)] = int32_t(sum);
        sum += counts[size_t(k)];
        if (sum > kInt32Max) {
            out.tri.assign(triangleCount * kRasterTriangleFloats, 0.0f);
            return false;
        }
    }
    binStart[size_t(tileCount)] = int32_t(sum);

    // Second pass in increasing triangle order, so every tile's list ascends.
    std::vector<int32_t> binList(size_t(std::max<int64_t>(sum, 1)), 0);
    std::vector<int32_t> next(binStart.begin(), binStart.end() - 1);
    for (size_t t = 0; t < triangleCount; ++t) {
        const TileSpan& s = spans[t];
        for (int32_t ty = s.ty0; ty <= s.ty1; ++ty)
            for (int32_t tx = s.tx0; tx <= s.tx1; ++tx)
                binList[size_t(next[size_t(ty) * size_t(tilesX) + size_t(tx)]++)] = int32_t(t);
    }

    out.width = int32_t(width);
    out.height = int32_t(height);
    out.tilesX = int32_t(tilesX);
    out.tilesY = int32_t(tilesY);
    out.binStart = std::move(binStart);
    out.binList = std::move(binList);
    return true;
}

} // namespace zub

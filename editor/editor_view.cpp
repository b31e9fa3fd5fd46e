// The view layers: the layer image through its pyramid of halved copies,
// the posed layer of the live preview, the wireframe, the weights heat map,
// the outline editing view, one mesh's outline, the brush cursor and the
// bone shape. The backdrop draws the static ones, the overlay the rest.
// The posed layer and the heat map are filled in bands of rows on worker
// threads; each band writes only its own rows, so the result equals one
// call and no lock is taken.
#include "editor/editor.h"

#include "base/maths.h"
#include "render/parallel_for.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// The pyramid stops after ten halvings, so the deepest level stands for blocks of 1024 source
// pixels on a side.
constexpr int32_t kMaxMipLevel = 10;
// A level qualifies while 2^level times the scale is at most this, so a scale of exactly 0.5 or
// 0.25 still reaches level 1 or 2 despite rounding.
constexpr double kMipSlack = 1.000000001;
// Each band gets at least this many rows, and there are never more than kMaxBands bands.
constexpr int32_t kBandRows = 64;
constexpr int32_t kMaxBands = 16;
// Returned as the lone band when the rows are not split, so the draw call takes a range that
// covers every row of the clip.
constexpr int32_t kAllRowsBegin = -2147483647;
constexpr int32_t kAllRowsEnd = 2147483647;
constexpr double kCloseRadius = 9.0;  // UI pixels from the first placed point

// The heat map's ramp: A where the layer moves fully, through B to C where
// it is held still.
constexpr uint32_t kRampA = 0xffff6e24;
constexpr uint32_t kRampB = 0xffd646be;
constexpr uint32_t kRampC = 0xff2282ff;

// Whether an item led by `point` is drawn: its mesh is visible, or it has
// no valid mesh.
bool PointShown(const std::vector<int32_t>& pointMesh, const std::vector<uint8_t>& mask, int32_t point)
{
    // A negative or out-of-range point index counts as shown, so such items are never hidden.
    if (point < 0 || size_t(point) >= pointMesh.size())
        return true;
    const int32_t mesh = pointMesh[size_t(point)];
    // An empty mask shows every mesh, as does a mesh index that is negative or past the mask.
    return mesh < 0 || size_t(mesh) >= mask.size() || mask[size_t(mesh)] != 0;
}

// Draws a darker square grown by `border` on each side, then the coloured square over it. With
// half 3.4 and border 1.2 the outer side is 9.2 and the inner side 6.8.
void FillSquare(Canvas& canvas, Vec2 p, double half, double border, uint32_t colour)
{
    canvas.FillRect(p.x - half - border, p.y - half - border, 2.0 * half + 2.0 * border,
                    2.0 * half + 2.0 * border, 0x82000000);
    canvas.FillRect(p.x - half, p.y - half, 2.0 * half, 2.0 * half, colour);
}

} // namespace

// ---- Row bands --------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> RowBands(int32_t top, int32_t bottom)
{
    // The subtraction is done in 64 bits, so even the widest clip values cannot overflow.
    const int64_t rows = int64_t(bottom) - int64_t(top);
    const int64_t cap = std::min<int64_t>(LogicalProcessorCount(), kMaxBands);
    // Under 64 rows there is one band; otherwise rows/64, capped by the processor count and by 16.
    // For example, 1000 rows on 8 processors gives min(15, 8) = 8 bands.
    const int64_t n = rows < kBandRows ? 1 : std::min<int64_t>(rows / kBandRows, cap);
    if (n <= 1)
        return {{kAllRowsBegin, kAllRowsEnd}};
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (int64_t i = 0; i < n; ++i)
        bands.push_back({int32_t(top + i * rows / n), int32_t(top + (i + 1) * rows / n)});
    return bands;
}

namespace {

// DrawImageMesh over the clip's rows, in bands on worker threads.
void DrawBanded(Canvas& canvas, const uint32_t* texture, int32_t width, int32_t height,
                const std::vector<float>& xy, const std::vector<float>& uv, const std::vector<int32_t>& indices)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The clip's rows decide the banding; the columns are left to the canvas.
    canvas.GetClip(x0, y0, x1, y1);
    const std::vector<std::pair<int32_t, int32_t>> bands = RowBands(y0, y1);
    // With one band the mesh is drawn on the calling thread, with no workers.
    if (bands.size() == 1) {
        canvas.DrawImageMesh(texture, width, height, width, xy, uv, indices, bands[0].first, bands[0].second);
        return;
    }
    const int32_t n = int32_t(bands.size());
    // Each index draws the same mesh into the shared canvas, limited to the rows of its own band.
    ThreadParallelFor(n)(n, [&](int32_t i) {
        canvas.DrawImageMesh(texture, width, height, width, xy, uv, indices, bands[size_t(i)].first,
                             bands[size_t(i)].second);
    });
}

} // namespace

namespace {

// draw(a, b, boundary) for the inner edges of visible meshes, then for
// their boundary edges.
template <typename Draw>
void ForShownEdges(const Editor& e, const std::vector<uint8_t>& mask, Draw&& draw)
{
    // Points are stored flat as x, y pairs, so this is the point count.
    const size_t count = e.points.size() / 2;
    // The inner edges are drawn in the first pass, so the boundary edges of the second pass land
    // on top.
    for (const bool boundary : {false, true})
        for (size_t k = 0; k + 1 < e.edges.size() && k / 2 < e.edgeIsBoundary.size(); k += 2) {
            const int32_t a = e.edges[k], b = e.edges[k + 1];
            // Both ends must be valid points, but only the first end's mesh decides visibility.
            if ((e.edgeIsBoundary[k / 2] != 0) == boundary && a >= 0 && b >= 0 && size_t(a) < count &&
                size_t(b) < count && PointShown(e.pointMesh, mask, a))
                draw(a, b, boundary);
        }
}

} // namespace

// ---- Bones ------------------------------------------------------------------------

void Editor::DrawBone(Canvas& canvas, double x0, double y0, double x1, double y1, uint32_t fill, uint32_t outline,
                      double widthFactor)
{
    const Vec2 a{x0, y0}, b{x1, y1};
    const double L = Hypot(x1 - x0, y1 - y0);
    // Written negated so a NaN length is rejected too; a short or infinite bone is skipped before
    // the division below.
    if (!(L > 0.5) || !std::isfinite(L))
        return;
    const Vec2 u = (b - a) * (1.0 / L);
    // u turned a quarter turn, the direction across the bone.
    const Vec2 n{-u.y, u.x};
    const double s = widthFactor * uiScale;
    // The half-width is 8.5% of the length, held between 1.6s and 6.5s. With s = 1, L = 40 gives
    // 3.4, and L = 10 gives 0.85, which is raised to 1.6.
    const double h = 0.085 * L < 1.6 * s ? 1.6 * s : std::min(6.5 * s, 0.085 * L);
    // The distance from the head to the widest point, at most 16s and a fifth of the length.
    const double t = std::min(16.0 * s, 0.2 * L);
    // The short tail behind the head, at most 0.15L and 0.9h.
    const double c = std::min(0.15 * L, 0.9 * h);
    const Vec2 S = a + u * t;
    // The outline is drawn only when its top byte is non-zero. It is the kite grown by o on every
    // side and drawn first, so the fill covers all but a rim.
    if ((outline >> 24) != 0) {
        const double o = std::max(1.15 * s, 0.9);
        canvas.FillPolygon({a - u * (c + o), S + n * (h + o), b + u * (1.6 * o), S - n * (h + o)}, outline);
    }
    canvas.FillPolygon({a - u * c, S + n * h, b, S - n * h}, fill);
    const Vec2 from = a + u * (0.5 * t);
    const Vec2 to = a + u * (t + 0.55 * (L - t));
    // The shift makes the top byte a quarter of the fill's top byte, and the OR sets the low three
    // bytes. The line runs from halfway to S up to 55% of the way from S to the tip.
    canvas.DrawLine(from.x, from.y, to.x, to.y, std::max(0.9 * s, 0.8), (fill >> 2) | 0x00ffffffu);
}

// ---- The layer image and its pyramid ------------------------------------------------

int32_t Editor::LayerMipLevel(double scale)
{
    const int64_t w0 = input.imageWidth, h0 = input.imageHeight;
    // A scale that is non-positive or NaN, or a missing image, keeps full resolution.
    if (!(scale > 0.0) || w0 <= 0 || layerImage.empty())
        return 0;
    int32_t level = 0;
    // The deepest level whose 2^l source pixels span at most one screen pixel, provided both image
    // sides are at least 2^l. Scale 0.3 gives level 1, since 0.6 ≤ 1 but 1.2 is not; scale 0.25
    // gives level 2.
    for (int32_t l = 1; l <= kMaxMipLevel; ++l) {
        const int64_t side = int64_t(1) << l;
        if (w0 < side || h0 < side || !(double(side) * scale <= kMipSlack))
            break;
        level = l;
    }
    if (level == 0)
        return 0;
    // Slot 0 stays unused: level 0 is layerImage itself.
    if (mipLevels.size() < size_t(level) + 1)
        mipLevels.resize(size_t(level) + 1);
    // Each level is built from the one below, and only while empty, so it is computed once and
    // reused afterwards.
    for (int32_t l = 1; l <= level; ++l) {
        MipLevel& m = mipLevels[size_t(l)];
        if (!m.pixels.empty())
            continue;
        const int32_t wb = l == 1 ? int32_t(w0) : mipLevels[size_t(l) - 1].width;
        const int32_t hb = l == 1 ? int32_t(h0) : mipLevels[size_t(l) - 1].height;
        const uint32_t* below = l == 1 ? layerImage.data() : mipLevels[size_t(l) - 1].pixels.data();
        // Halving rounds up: a side of 5 becomes 3.
        m.width = (wb + 1) / 2;
        m.height = (hb + 1) / 2;
        m.pixels.assign(size_t(m.width) * size_t(m.height), 0);
        // Samples past the right or bottom edge count as transparent, so an
        // odd edge fades: the divisor is always four.
        for (int32_t y = 0; y < m.height; ++y)
            for (int32_t x = 0; x < m.width; ++x) {
                // Each sum starts at 2 so the shift by two rounds to nearest. For example, 10, 11,
                // 11, 11 sum to 45 with the 2, which gives 11.
                uint32_t sum[4] = {2, 2, 2, 2};
                for (int32_t dy = 0; dy < 2; ++dy)
                    for (int32_t dx = 0; dx < 2; ++dx) {
                        const int32_t sx = 2 * x + dx, sy = 2 * y + dy;
                        if (sx >= wb || sy >= hb)
                            continue;
                        const uint32_t p = below[size_t(sy) * size_t(wb) + size_t(sx)];
                        // Each of the four bytes is averaged on its own.
                        for (int32_t k = 0; k < 4; ++k)
                            sum[k] += (p >> (8 * k)) & 0xff;
                    }
                m.pixels[size_t(y) * size_t(m.width) + size_t(x)] =
                    (sum[0] >> 2) | (sum[1] >> 2) << 8 | (sum[2] >> 2) << 16 | (sum[3] >> 2) << 24;
            }
    }
    return level;
}

void Editor::DrawLayerImage(Canvas& canvas)
{
    const int32_t w0 = input.imageWidth, h0 = input.imageHeight;
    if (w0 <= 0 || layerImage.empty())
        return;
    // S is screen pixels per image pixel, and X, Y is the image's top-left corner on screen.
    const double S = zoom * input.pixelScale;
    const double X = input.imageOriginX * zoom + panX;
    const double Y = input.imageOriginY * zoom + panY;
    // A one-pixel frame drawn just outside the image.
    canvas.StrokeRoundRect(X - 1.0, Y - 1.0, w0 * S + 2.0, h0 * S + 2.0, 0.0, 1.0, 0xff181616);
    const int32_t L = LayerMipLevel(S);
    const uint32_t* pixels = L == 0 ? layerImage.data() : mipLevels[size_t(L)].pixels.data();
    const int32_t w = L == 0 ? w0 : mipLevels[size_t(L)].width;
    const int32_t h = L == 0 ? h0 : mipLevels[size_t(L)].height;
    // A level-L texel covers 2^L image pixels, so the drawing scale is 2^L·S. The flag turns on
    // once S reaches 3.
    canvas.DrawImage(pixels, w, h, w, double(int64_t(1) << L) * S, X, Y, S >= 3.0, 1.0);
}

void Editor::DrawLiveLayer(Canvas& canvas)
{
    const int32_t w0 = input.imageWidth;
    // There must be one posed coordinate per rest coordinate, and a draw order.
    if (w0 < 1 || layerImage.empty() || livePose.vertices.size() != points.size() || liveDrawOrder.empty())
        return;
    const int32_t L = LayerMipLevel(input.pixelScale * zoom);
    const uint32_t* pixels = L == 0 ? layerImage.data() : mipLevels[size_t(L)].pixels.data();
    const int32_t w = L == 0 ? w0 : mipLevels[size_t(L)].width;
    const int32_t h = L == 0 ? input.imageHeight : mipLevels[size_t(L)].height;
    // Turns image-space offsets into texels of the chosen level. With pixelScale 1 and L = 2, d =
    // 4, so a point 40 units past the origin samples texel 10.
    const double d = double(int64_t(1) << L) * input.pixelScale;
    // The buffers are kept as members, so repeated frames reuse their storage.
    liveXY.resize(points.size());
    liveUV.resize(points.size());
    // Positions come from the pose and texture coordinates from the rest points, so the image
    // follows the deformation.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        liveXY[i] = float(livePose.vertices[i] * zoom + panX);
        liveXY[i + 1] = float(livePose.vertices[i + 1] * zoom + panY);
        liveUV[i] = float((double(points[i]) - input.imageOriginX) / d);
        liveUV[i + 1] = float((double(points[i + 1]) - input.imageOriginY) / d);
    }
    DrawBanded(canvas, pixels, w, h, liveXY, liveUV, liveDrawOrder);
}

// ---- Wireframe and heat map ------------------------------------------------------------

void Editor::DrawMeshWire(Canvas& canvas, bool posed)
{
    if (triangles.empty())
        return;
    const std::vector<uint8_t> mask = VisibleMeshMask();
    // An empty mask means every mesh is shown; a non-empty mask with no visible mesh draws
    // nothing.
    if (!mask.empty() && std::none_of(mask.begin(), mask.end(), [](uint8_t v) { return v != 0; }))
        return;
    if (posed && livePose.vertices.size() != points.size())
        return;
    const size_t count = points.size() / 2;
    // Maps a point index to screen space, from the posed or the rest coordinates.
    auto at = [&](int32_t v) {
        const double x = posed ? livePose.vertices[2 * size_t(v)] : double(points[2 * size_t(v)]);
        const double y = posed ? livePose.vertices[2 * size_t(v) + 1] : double(points[2 * size_t(v) + 1]);
        return Vec2{x * zoom + panX, y * zoom + panY};
    };
    const double s = uiScale;
    ForShownEdges(*this, mask, [&](int32_t a, int32_t b, bool boundary) {
        const Vec2 p = at(a), q = at(b);
        if (boundary)
            canvas.DrawLine(p.x, p.y, q.x, q.y, posed ? std::min(1.3 * s, 1.0) : 1.4 * s, 0xd740baff);
        else if (posed)
            canvas.DrawPixelLine(p.x, p.y, q.x, q.y, 0x34ffffff);
        else
            canvas.DrawLine(p.x, p.y, q.x, q.y, std::min(0.8 * s, 1.0), 0x40ffffff);
    });
    // Boundary dots are drawn in the posed view, or when editMesh is off.
    if (posed || !editMesh)
        for (const int32_t v : boundaryPoints) {
            if (v < 0 || size_t(v) >= count || !PointShown(pointMesh, mask, v))
                continue;
            const Vec2 p = at(v);
            canvas.FillCircle(p.x, p.y, 2.9 * s, 0xaa06161e);
            canvas.FillCircle(p.x, p.y, 2.0 * s, 0xff40baff);
        }
}

void Editor::DrawWeights(Canvas& canvas)
{
    const size_t count = points.size() / 2;
    if (triangles.empty() || weights.size() != count)
        return;
    // The ramp is built once. It has 256 texels and a copy in a second row, making a 256×2
    // texture.
    if (weightRamp.empty()) {
        weightRamp.resize(512);
        for (int32_t i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            const uint32_t c = RampColour(v);
            // f falls linearly from 0.7 at weight 0 to 0.16 at weight 1. It becomes the top byte
            // and scales the colour. At v = 1 the top byte is round(40.8) = 41.
            const double f = 0.7 + (0.16 - 0.7) * v;
            // c's lowest and third bytes trade places between RampColour's layout and the texel's.
            const uint32_t texel = uint32_t(std::lround(255.0 * f)) << 24 |
                                   uint32_t(std::lround((c & 0xff) * f)) << 16 |
                                   uint32_t(std::lround(((c >> 8) & 0xff) * f)) << 8 |
                                   uint32_t(std::lround(((c >> 16) & 0xff) * f));
            weightRamp[size_t(i)] = texel;
            weightRamp[size_t(i) + 256] = texel;
        }
    }
    weightXY.resize(2 * count);
    weightUV.resize(2 * count);
    for (size_t v = 0; v < count; ++v) {
        weightXY[2 * v] = float(double(points[2 * v]) * zoom + panX);
        weightXY[2 * v + 1] = float(double(points[2 * v + 1]) * zoom + panY);
        const float w = weights[v];
        // A negative weight samples texel 0's centre. Otherwise the weight is clamped to 1 and
        // mapped to the centre of its texel: 0.5 maps to 128.0. v = 1.0 sits between the two
        // identical rows.
        weightUV[2 * v] = w < 0.0f ? 0.5f : float(double(std::min(w, 1.0f)) * 255.0 + 0.5);
        weightUV[2 * v + 1] = 1.0f;
    }
    const std::vector<uint8_t> mask = VisibleMeshMask();
    weightTriangles.clear();
    // A triangle is kept when its first vertex's mesh is shown.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        if (PointShown(pointMesh, mask, triangles[t]))
            weightTriangles.insert(weightTriangles.end(), {triangles[t], triangles[t + 1], triangles[t + 2]});
    DrawBanded(canvas, weightRamp.data(), 256, 2, weightXY, weightUV, weightTriangles);

    const double s = uiScale;
    ForShownEdges(*this, mask, [&](int32_t a, int32_t b, bool boundary) {
        // The edges reuse the screen positions computed for the heat map.
        const float* p = &weightXY[2 * size_t(a)];
        const float* q = &weightXY[2 * size_t(b)];
        if (boundary)
            canvas.DrawLine(p[0], p[1], q[0], q[1], 1.3 * s, 0xcd40baff);
        else
            canvas.DrawPixelLine(p[0], p[1], q[0], q[1], 0x2effffff);
    });
}

// ---- Outlines ---------------------------------------------------------------------------

void Editor::DrawOutlines(Canvas& canvas)
{
    const bool creating = creatingMesh;
    const double s = uiScale;
    auto window = [&](Vec2 p) { return Vec2{p.x * zoom + panX, p.y * zoom + panY}; };

    // Which outlines are shown: those of visible meshes, and those of no mesh.
    std::vector<uint8_t> shown(outlines.size(), 1);
    // Each outline takes its mesh's visibility, and outlines of no mesh stay shown. An outline
    // listed by several meshes takes the last one's.
    for (size_t m = 0; m < meshes.size(); ++m) {
        const uint8_t visible = IsMeshVisible(int32_t(m)) ? 1 : 0;
        for (const int32_t o : MeshOutlineIndices(int32_t(m)))
            if (o >= 0 && size_t(o) < shown.size())
                shown[size_t(o)] = visible;
    }
    // The edge colour switches while an outline point is dragged and dragError is set.
    const uint32_t edgeColour =
        dragKind == kDragOutlinePoint && !dragError.empty() ? 0xff6e78ffu : 0xfff6ac48u;
    for (size_t o = 0; o < outlines.size(); ++o) {
        if (!shown[o])
            continue;
        const Ring& ring = outlines[o];
        for (size_t k = 0; k < ring.size(); ++k) {
            // The index wraps, so each ring is closed from its last point back to its first.
            const Vec2 p = window(ring[k]), q = window(ring[(k + 1) % ring.size()]);
            if (creating) {
                canvas.DrawLine(p.x, p.y, q.x, q.y, 1.2 * s, 0x5af6ac48);
            } else {
                canvas.DrawLine(p.x, p.y, q.x, q.y, 3.4 * s, 0x82000000);
                canvas.DrawLine(p.x, p.y, q.x, q.y, 1.6 * s, edgeColour);
            }
        }
    }

    if (!creating) {
        // The selected mesh's outline is drawn over the others, wider.
        if (selectedMesh >= 0 && selectedMesh < int32_t(meshes.size()) && IsMeshVisible(selectedMesh))
            DrawMeshOutline(canvas, selectedMesh, 0xffffffff, 2.6 * s);
        for (size_t o = 0; o < outlines.size(); ++o) {
            if (!shown[o])
                continue;
            for (size_t k = 0; k < outlines[o].size(); ++k) {
                const OutlinePointRef ref{int32_t(o), int32_t(k)};
                const bool active = ref == activeOutlinePoint;
                const bool hovered = ref == hoveredOutlinePoint;
                // Active wins over hovered; both are drawn larger, 4.6 instead of 3.4.
                const uint32_t colour = active ? 0xff46c4ffu : hovered ? 0xffffffffu : 0xfffff5e1u;
                FillSquare(canvas, window(outlines[o][k]), (active || hovered ? 4.6 : 3.4) * s, 1.2 * s, colour);
            }
        }
        return;
    }

    // Create Mesh: the placed points, the rubber band and the closing hint.
    const std::vector<Vec2>& q = newMeshPoints;
    // The placed points are joined in order, without closing.
    for (size_t k = 1; k < q.size(); ++k) {
        const Vec2 a = window(q[k - 1]), b = window(q[k]);
        canvas.DrawLine(a.x, a.y, b.x, b.y, 3.4 * s, 0x82000000);
        canvas.DrawLine(a.x, a.y, b.x, b.y, 1.8 * s, 0xff46c4ff);
    }
    // The rubber band is drawn only while the pointer is in the view and not over a view button.
    if (!q.empty() && pointerInside && viewRect.Contains(pointer.x, pointer.y) &&
        !IsViewButton(HitButton(pointer.x, pointer.y))) {
        const Vec2 first = window(q.front());
        // With three or more points, a pointer within 9s UI pixels of the first point snaps the
        // band to it; at s = 2 that is 18 pixels.
        const bool closes = q.size() >= 3 && Hypot(pointer.x - first.x, pointer.y - first.y) <= kCloseRadius * s;
        const Vec2 target = closes ? first : pointer;
        const Vec2 last = window(q.back());
        canvas.DrawLine(last.x, last.y, target.x, target.y, 1.4 * s, 0xbe46c4ff);
        // A faint line back to the first point previews the closing edge.
        if (!closes && q.size() >= 2)
            canvas.DrawLine(pointer.x, pointer.y, first.x, first.y, s, 0x5046c4ff);
    }
    for (size_t k = 0; k < q.size(); ++k) {
        if (k == 0)
            FillSquare(canvas, window(q[0]), (q.size() >= 3 ? 5.0 : 3.4) * s, 1.2 * s, 0xffffffff);
        else
            FillSquare(canvas, window(q[k]), 3.4 * s, 1.2 * s, 0xff46c4ff);
    }
}

void Editor::DrawMeshOutline(Canvas& canvas, int32_t mesh, uint32_t colour, double width)
{
    for (const int32_t o : MeshOutlineIndices(mesh)) {
        // Outline indices out of range are skipped.
        if (o < 0 || size_t(o) >= outlines.size())
            continue;
        const Ring& ring = outlines[size_t(o)];
        for (size_t k = 0; k < ring.size(); ++k) {
            const Vec2 a = ring[k], b = ring[(k + 1) % ring.size()];
            canvas.DrawLine(a.x * zoom + panX, a.y * zoom + panY, b.x * zoom + panX, b.y * zoom + panY, width,
                            colour);
        }
    }
}

// ---- The brush cursor ---------------------------------------------------------------------

void Editor::DrawBrushCursor(Canvas& canvas)
{
    if (!BrushHover())
        return;
    const double s = uiScale;
    const Vec2 P = pointer;
    // Undoes x*zoom + pan to get the pointer in image space.
    const Vec2 Q{(P.x - panX) / zoom, (P.y - panY) / zoom};
    // brushSize is a diameter of at least 2; r is the image-space radius, and R the same radius on
    // screen.
    const double r = std::max(2.0, brushSize) / 2.0;
    const double R = zoom * r;

    const std::vector<uint8_t> mask = VisibleMeshMask();
    for (size_t v = 0; v + 1 < points.size(); v += 2) {
        const double dx = points[v] - Q.x, dy = points[v + 1] - Q.y;
        // The distance test is negated, so NaN distances are skipped; points exactly on the rim
        // are left out.
        if (!(dx * dx + dy * dy < r * r) || !PointShown(pointMesh, mask, int32_t(v / 2)))
            continue;
        const double x = points[v] * zoom + panX, y = points[v + 1] * zoom + panY;
        canvas.FillCircle(x, y, 2.4 * s, 0x8c000000);
        canvas.FillCircle(x, y, 1.6 * s, 0xebffffff);
    }
    canvas.StrokeCircle(P.x, P.y, R, 2.8 * s, 0x6e000000);
    canvas.StrokeCircle(P.x, P.y, R, 1.2 * s, 0xe1ffffff);
    // The inner ring appears only once the circle exceeds 16s in radius.
    if (R > 16.0 * s)
        canvas.StrokeCircle(P.x, P.y, 0.3 * R, s, 0x50ffffff);

    const bool stroking = dragKind == kDragStroke;
    // During a stroke the brush kind decides; otherwise Shift previews smoothing.
    const bool smoothing = stroking ? brushKind == kBrushSmooth : modifiers.shift;
    const bool moves = stroking && brushKind == kBrushRestore;
    if (!smoothing) {
        // Restore shows the value 1.0. Otherwise weightValue is clamped, and a NaN, which clamp
        // passes through, is drawn as 0.
        const double v = moves ? 1.0 : std::clamp(weightValue, 0.0, 1.0);
        canvas.FillCircle(P.x, P.y, 4.2 * s, 0x96000000);
        canvas.FillCircle(P.x, P.y, 3.2 * s, RampColour(std::isnan(v) ? 0.0 : v));
    }
    const char* tag = smoothing ? "Smooth" : moves ? "Moves" : nullptr;
    if (tag) {
        const double w = canvas.MeasureText(1, tag, 11.0 * s);
        canvas.FillRoundRect(P.x - w / 2.0 - 6.0 * s, P.y + R + 4.0 * s, w + 12.0 * s, 17.0 * s, 8.0 * s, 0xc8161414);
        canvas.DrawText(1, P.x - w / 2.0, P.y + R + 16.0 * s, tag, 11.0 * s, 0xffffffff);
    }
}

uint32_t RampColour(double v)
{
    // Below 0.5, v runs from A to B; from 0.5, it runs from B to C. For example, 0.25 lies halfway
    // between A and B, and 0.5 gives exactly B.
    return v < 0.5 ? LerpColor(kRampA, kRampB, 2.0 * v) : LerpColor(kRampB, kRampC, 2.0 * v - 1.0);
}

} // namespace zub

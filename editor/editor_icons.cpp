// The vector icons of the editor's chrome: 21 button and hierarchy icons,
// six preset icons and five test-motion icons. Each is drawn on a square
// box of side z centred on (cx, cy) from canvas shapes, so it scales with
// z; strokes never fall below one window pixel.
#include "editor/editor.h"

#include "base/maths.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zub {

namespace {

// Degrees to radians: the arc icons give their angles in degrees and multiply by this, so 36°
// becomes about 0.628.
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// Box coordinates to window pixels.
struct IconBox {
    // cx and cy are the icon centre in window pixels; z is the side of the square, also in window
    // pixels.
    double cx, cy, z;

    // Box units run from about -0.5 to 0.5 across the square, so with cx = 100 and z = 24 the box
    // x 0.5 lands at window x 112.
    Vec2 At(double a, double b) const { return {cx + a * z, cy + b * z}; }
};

// Keeps the low 24 colour bits and puts alpha into the top byte, replacing whatever alpha the
// colour had.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | alpha << 24; }
// Scales the colour's own alpha by 0xAAAC00 / 2^24 in 64-bit arithmetic; a fully opaque 0xFF gives
// 255 * 11185152 >> 24 = 170.
uint32_t TwoThirds(uint32_t k) { return WithAlpha(k, uint32_t((uint64_t(k >> 24) * 0xAAAC00u) >> 24)); }
// Same scaling with 0xC00000 / 2^24, exactly three quarters; 0xFF gives 191.
uint32_t ThreeQuarters(uint32_t k) { return WithAlpha(k, uint32_t((uint64_t(k >> 24) * 0xC00000u) >> 24)); }
// Unlike the two above, this sets a fixed alpha and ignores the colour's own.
uint32_t Faded(uint32_t k) { return WithAlpha(k, 0x96); }

void Line(Canvas& c, const IconBox& b, double x0, double y0, double x1, double y1, double width, uint32_t colour)
{
    // Both ends go through the box, but width stays in window pixels, so callers scale it
    // themselves, mostly from G or w.
    const Vec2 p = b.At(x0, y0), q = b.At(x1, y1);
    c.DrawLine(p.x, p.y, q.x, q.y, width, colour);
}

// Takes points already in window pixels, so callers pass Curve output or b.At values; fewer than
// two points draws nothing.
void Polyline(Canvas& c, const std::vector<Vec2>& points, double width, uint32_t colour)
{
    for (size_t i = 1; i < points.size(); ++i)
        c.DrawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, width, colour);
}

// The centre is in box units but the radius is in window pixels, which is why callers pass values
// like 0.12 * z.
void Disc(Canvas& c, const IconBox& b, double x, double y, double radius, uint32_t colour)
{
    const Vec2 p = b.At(x, y);
    c.FillCircle(p.x, p.y, radius, colour);
}

void Polygon(Canvas& c, const IconBox& b, std::initializer_list<Vec2> points, uint32_t colour)
{
    // Box units are mapped vertex by vertex before the fill.
    std::vector<Vec2> window;
    for (const Vec2& p : points)
        window.push_back(b.At(p.x, p.y));
    c.FillPolygon(window, colour);
}

// Points (a(t), b(t)) of a curve for t = j / n, j = 0..n, in window pixels.
template <typename F>
std::vector<Vec2> Curve(const IconBox& b, int32_t n, F&& at)
{
    // n + 1 points and n segments: with n = 9, t runs 0, 1/9, ..., 1. n must be positive, as every
    // caller's is.
    std::vector<Vec2> points;
    for (int32_t j = 0; j <= n; ++j) {
        const Vec2 p = at(double(j) / n);
        points.push_back(b.At(p.x, p.y));
    }
    return points;
}

// The mesh quad of kinds 4 and 11 with its diagonal and corner discs.
void MeshQuad(Canvas& c, const IconBox& b, std::initializer_list<Vec2> corners, double g, uint32_t k)
{
    // Reads ring[1] and ring[3], so it needs at least four corners; both callers pass exactly
    // four.
    std::vector<Vec2> ring;
    for (const Vec2& p : corners)
        ring.push_back(b.At(p.x, p.y));
    // The first corner is repeated so the outline closes.
    std::vector<Vec2> closed = ring;
    closed.push_back(ring.front());
    Polyline(c, closed, 0.9 * g, k);
    // The diagonal joins corners 1 and 3, drawn thinner and at two-thirds alpha so it reads as an
    // inner edge.
    c.DrawLine(ring[1].x, ring[1].y, ring[3].x, ring[3].y, 0.72 * g, TwoThirds(k));
    // Corner discs never fall below one pixel of radius.
    for (const Vec2& p : ring)
        c.FillCircle(p.x, p.y, std::max(0.085 * b.z, 1.0), k);
}

void PlusSign(Canvas& c, const IconBox& b, double x, double y, double half, double g, uint32_t k)
{
    // Each arm is 2 * half box units long and slightly heavier than the base stroke G.
    Line(c, b, x - half, y, x + half, y, 1.1 * g, k);
    Line(c, b, x, y - half, x, y + half, 1.1 * g, k);
}

void Star(Canvas& c, const IconBox& b, double x, double y, double r, uint32_t k)
{
    // Four-pointed star: the points sit r from the centre on the axes, and the notches sit q on
    // the diagonals. With r = 0.25, q = 0.07.
    const double q = 0.28 * r;
    Polygon(c, b, {{x, y - r}, {x + q, y - q}, {x + r, y}, {x + q, y + q}, {x, y + r}, {x - q, y + q}, {x - r, y},
                   {x - q, y - q}},
            k);
}

// An arrow from a to b (box units): the line, then its head.
void Arrow(Canvas& c, const IconBox& box, Vec2 a, Vec2 b, double w, uint32_t k)
{
    // Both ends are mapped to window pixels first; the angle is taken in box units, which gives
    // the same direction because the scale is uniform.
    const Vec2 A = box.At(a.x, a.y), B = box.At(b.x, b.y);
    c.DrawLine(A.x, A.y, B.x, B.y, w, k);
    const double theta = Atan2(b.y - a.y, b.x - a.x);
    const Vec2 u{Cos(theta), Sin(theta)};
    // Head length scales with the icon, not with the stroke width.
    const double head = 0.23 * box.z;
    // The tip sits one stroke width past B, so the line's end is covered by the head. The back
    // corners lie 0.5 rad to either side of the reversed direction.
    c.FillPolygon({B + u * w, B - Vec2{Cos(theta - 0.5), Sin(theta - 0.5)} * head,
                   B - Vec2{Cos(theta + 0.5), Sin(theta + 0.5)} * head},
                  k);
}

// A bubble of the Underwater icon.
struct Bubble {
    // x and y are box units; r is a fraction of z.
    double x, y, r;
};

void Frame(Canvas& c, const IconBox& b, double x, double y, double w, double h, double radius, double width,
           uint32_t k)
{
    // Position, size and corner radius scale with z; the stroke width is passed through in window
    // pixels.
    c.StrokeRoundRect(b.cx + x * b.z, b.cy + y * b.z, w * b.z, h * b.z, radius * b.z, width, k);
}

} // namespace

// ---- Which icon a button shows ---------------------------------------------------------------

int32_t IconForCommand(int32_t id, bool active)
{
    // Maps a command to a DrawIcon kind. Unknown ids give 0, which DrawIcon draws as nothing. Test
    // motion and Join Tips switch icon with their active state.
    switch (id) {
    case kCmdCreateChain: return 3;
    case kCmdDelete: return 6;
    case kCmdAutoTrace: return 7;
    case kCmdTestMotion: return active ? 2 : 1;
    case kCmdFitView: return 8;
    case kCmdEdit: return 5;
    case kCmdCreateMesh: return 4;
    case kCmdCloseChain: return 15;
    case kCmdDivideChain: return 16;
    case kCmdPaintWeights: return 17;
    case kCmdSmooth: return 18;
    case kCmdReset: return 19;
    case kCmdJoinTips: return active ? 21 : 20;
    default: return 0;
    }
}

// ---- Button and hierarchy icons ---------------------------------------------------------------

void Editor::DrawIcon(Canvas& c, int32_t kind, double cx, double cy, double z, uint32_t k)
{
    // The negated test also rejects a NaN z, which a plain z <= 0 would let through.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(z) || !(z > 0.0))
        return;
    const IconBox b{cx, cy, z};
    // Base stroke, 0.105 z with a floor of one pixel: z = 8 gives 1, z = 20 gives 2.1.
    const double G = std::max(0.105 * z, 1.0);
    // A bone whose unit comes out as u window pixels at any UI scale.
    auto bone = [&](double x0, double y0, double x1, double y1, double u) {
        const Vec2 p = b.At(x0, y0), q = b.At(x1, y1);
        DrawBone(c, p.x, p.y, q.x, q.y, k, 0, u / uiScale);
    };
    switch (kind) {
    case 1:
        // A triangle pointing right.
        Polygon(c, b, {{-0.275, -0.375}, {0.4, 0.0}, {-0.275, 0.375}}, k);
        break;
    case 2:
        // A filled square of 0.6 z.
        c.FillRect(cx - 0.3 * z, cy - 0.3 * z, 0.6 * z, 0.6 * z, k);
        break;
    case 3:
        // Two bones share the joint (0.075, 0.025), and the discs mark the root and that joint.
        bone(-0.175, 0.425, 0.075, 0.025, z / 18.0);
        bone(0.075, 0.025, 0.475, -0.275, z / 18.0);
        Disc(c, b, -0.175, 0.425, 0.12 * z, k);
        Disc(c, b, 0.075, 0.025, 0.1 * z, k);
        PlusSign(c, b, -0.275, -0.275, 0.18, G, k);
        break;
    case 4:
        MeshQuad(c, b, {{-0.315, 0.4}, {-0.065, -0.19}, {0.45, -0.19}, {0.2, 0.4}}, G, k);
        PlusSign(c, b, -0.3, -0.31, 0.17, G, k);
        break;
    case 5:
        // The body quad and the tip triangle share the edge from (-0.149, 0.3328) to (-0.3328,
        // 0.149); the tip is lighter at three-quarter alpha.
        Polygon(c, b, {{-0.149, 0.3328}, {0.4669, -0.2831}, {0.2831, -0.4669}, {-0.3328, 0.149}}, k);
        Polygon(c, b, {{-0.4, 0.4}, {-0.149, 0.3328}, {-0.3328, 0.149}}, ThreeQuarters(k));
        break;
    case 6:
        Line(c, b, -0.4, -0.275, 0.4, -0.275, G, k);
        Line(c, b, -0.125, -0.4, 0.125, -0.4, G, k);
        Polygon(c, b, {{-0.3, -0.175}, {0.3, -0.175}, {0.225, 0.425}, {-0.225, 0.425}}, k);
        // These grooves use a fixed translucent black, whatever k is.
        Line(c, b, -0.09, -0.075, -0.075, 0.325, std::max(0.8 * G, 1.0), 0x6e000000);
        Line(c, b, 0.09, -0.075, 0.075, 0.325, std::max(0.8 * G, 1.0), 0x6e000000);
        break;
    case 7:
        Line(c, b, -0.425, 0.425, 0.1, -0.1, 1.5 * G, k);
        Star(c, b, 0.225, -0.225, 0.25, k);
        Star(c, b, 0.475, 0.125, 0.12, k);
        Star(c, b, -0.075, -0.475, 0.1, k);
        break;
    case 8:
        for (const Vec2 corner : {Vec2{-1, -1}, Vec2{-1, 1}, Vec2{1, -1}, Vec2{1, 1}}) {
            // Each corner sits at ±0.425, and both strokes run 0.25 inward. The corner (-1, -1)
            // draws to (-0.175, -0.425) and to (-0.425, -0.175).
            const double x = 0.425 * corner.x, y = 0.425 * corner.y;
            Line(c, b, x, y, x - 0.25 * corner.x, y, G, k);
            Line(c, b, x, y, x, y - 0.25 * corner.y, G, k);
        }
        break;
    case 9:
        bone(-0.375, 0.375, 0.425, -0.425, z / 16.0);
        Disc(c, b, -0.375, 0.375, 0.15 * z, k);
        break;
    case 10:
        Polygon(c, b, {{0.0, -0.31}, {0.31, 0.0}, {0.0, 0.31}, {-0.31, 0.0}}, k);
        break;
    case 11:
        MeshQuad(c, b, {{-0.425, 0.4}, {-0.175, -0.3}, {0.45, -0.3}, {0.2, 0.4}}, G, k);
        break;
    case 12:
        Frame(c, b, -0.475, -0.375, 0.95, 0.75, 0.1, G, k);
        Polygon(c, b, {{-0.325, 0.25}, {-0.05, -0.1}, {0.275, 0.25}}, TwoThirds(k));
        Disc(c, b, 0.225, -0.15, 0.085 * z, k);
        break;
    case 13: {
        // The upper arc runs on an ellipse centred 0.275 below the middle, and the lower arc
        // mirrors it 0.275 above. At -147.6° the first arc reaches about (-0.401, -0.006), so the
        // two arcs meet near y = 0 and close into a lens.
        const double from = -147.6 * kDegree, to = -32.4 * kDegree;
        Polyline(c, Curve(b, 9, [&](double t) {
                     const double a = from + (to - from) * t;
                     return Vec2{0.475 * Cos(a), 0.275 + 0.525 * Sin(a)};
                 }),
                 G, k);
        Polyline(c, Curve(b, 9, [&](double t) {
                     // The angles run from 32.4° to 147.6°, the mirror of the first arc's range.
                     const double a = -to + (-from + to) * t;
                     return Vec2{0.475 * Cos(a), -0.275 + 0.525 * Sin(a)};
                 }),
                 G, k);
        Disc(c, b, 0.0, 0.0, 0.17 * z, k);
        break;
    }
    case 14:
        Polyline(c, Curve(b, 8, [](double t) {
                     // Lower part of an ellipse centred at (0, -0.225), from 36° to 144°.
                     const double a = (36.0 + 108.0 * t) * kDegree;
                     return Vec2{0.45 * Cos(a), -0.225 + 0.375 * Sin(a)};
                 }),
                 G, k);
        // The three short strokes start on that arc at 57.6°, 90° and 122.4°; at 90° the arc
        // reaches y = -0.225 + 0.375 = 0.15.
        Line(c, b, 0.2411, 0.0916, 0.3255, 0.2816, 0.9 * G, k);
        Line(c, b, 0.0, 0.15, 0.0, 0.34, 0.9 * G, k);
        Line(c, b, -0.2411, 0.0916, -0.3255, 0.2816, 0.9 * G, k);
        break;
    case 15:
        Polyline(c, {b.At(-0.41, 0.01), b.At(-0.11, 0.31), b.At(0.44, -0.33)}, 1.9 * G, k);
        // The disc's radius is half the stroke width, so it fills the elbow of the check mark.
        Disc(c, b, -0.11, 0.31, 0.95 * G, k);
        break;
    case 16: {
        Line(c, b, -0.49, 0.0, -0.17, 0.0, 1.2 * G, k);
        Line(c, b, 0.17, 0.0, 0.49, 0.0, 1.2 * G, k);
        Disc(c, b, -0.49, 0.0, 0.13 * z, k);
        Disc(c, b, 0.49, 0.0, 0.13 * z, k);
        // The lines stop at ±0.17, the ring's radius, so they touch it.
        c.StrokeCircle(cx, cy, 0.17 * z, 1.15 * G, k);
        break;
    }
    case 17:
        Line(c, b, 0.46, -0.46, 0.04, -0.04, 1.5 * G, k);
        Polygon(c, b, {{0.11, -0.21}, {0.21, -0.11}, {-0.09, 0.29}, {-0.36, 0.36}, {-0.29, 0.09}}, k);
        Disc(c, b, -0.31, 0.31, 0.1 * z, k);
        break;
    case 18:
        // One full sine period across 0.95 of the box, with amplitude 0.21.
        Polyline(c, Curve(b, 16, [](double t) { return Vec2{-0.475 + 0.95 * t, -0.21 * Sin(2.0 * kPi * t)}; }),
                 1.25 * G, k);
        break;
    case 19:
        Polyline(c, Curve(b, 20, [](double t) {
                     // The angle falls from π - 0.3 to -π/2. Since window y grows downward, the
                     // end lands at the top, at (0.02, -0.29), which is where the arrowhead's tip
                     // row lies.
                     const double a = (kPi - 0.3) - t * (1.5 * kPi - 0.3);
                     return Vec2{0.02 + 0.32 * Cos(a), 0.03 + 0.32 * Sin(a)};
                 }),
                 1.3 * G, k);
        Polygon(c, b, {{-0.23, -0.29}, {0.0575, -0.445}, {0.0575, -0.135}}, k);
        break;
    case 20:
        Polyline(c, {b.At(-0.49, 0.25), b.At(0.0, 0.0), b.At(0.49, 0.25)}, 1.3 * G, k);
        Disc(c, b, -0.49, 0.25, 0.12 * z, k);
        Disc(c, b, 0.49, 0.25, 0.12 * z, k);
        // Same end points as kind 21, but joined through the middle with a ring at the centre.
        c.StrokeCircle(cx, cy, 0.15 * z, 1.1 * G, k);
        break;
    case 21:
        Line(c, b, -0.49, 0.25, -0.16, 0.0, 1.3 * G, k);
        Line(c, b, 0.16, 0.0, 0.49, 0.25, 1.3 * G, k);
        Disc(c, b, -0.49, 0.25, 0.12 * z, k);
        Disc(c, b, 0.49, 0.25, 0.12 * z, k);
        Disc(c, b, -0.16, 0.0, 0.085 * z, k);
        Disc(c, b, 0.16, 0.0, 0.085 * z, k);
        break;
    default:
        break;
    }
}

// ---- Preset and test-motion icons ---------------------------------------------------------------

void DrawPresetIcon(Canvas& c, int32_t preset, double cx, double cy, double z, uint32_t k)
{
    // Same guard as DrawIcon: non-finite input or a non-positive or NaN z draws nothing.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(z) || !(z > 0.0))
        return;
    const IconBox b{cx, cy, z};
    // Base stroke with a one-pixel floor, slightly thinner than DrawIcon's G.
    const double w = std::max(0.09 * z, 1.0);
    // A strand of hair: x0 + amplitude sin(turns 2π t + phase), top to bottom.
    auto strand = [&](double x0, double amplitude, double turns, double phase) {
        // Ten segments from the top at -0.45 to the bottom at 0.45.
        Polyline(c, Curve(b, 10, [&](double t) {
                     return Vec2{x0 + amplitude * Sin(turns * 2.0 * kPi * t + phase), -0.45 + 0.9 * t};
                 }),
                 w, k);
    };
    switch (preset) {
    case 0: {
        const double knobs[3] = {0.175, -0.2, 0.05};
        const double rows[3] = {-0.31, 0.0, 0.31};
        for (int32_t i = 0; i < 3; ++i) {
            // Faded rails with knobs at different positions; the knob radius is 2 w in window
            // pixels.
            Line(c, b, -0.45, rows[i], 0.45, rows[i], w, Faded(k));
            Disc(c, b, knobs[i], rows[i], 2.0 * w, k);
        }
        break;
    }
    case 1: {
        Line(c, b, -0.5, -0.4, 0.5, -0.4, 1.3 * w, k);
        // The top corners come first, then the hem from right to left (j falls from 8), so the
        // outline goes round without crossing itself.
        std::vector<Vec2> cloth = {b.At(-0.4, -0.4), b.At(0.4, -0.4)};
        for (int32_t j = 8; j >= 0; --j) {
            const double t = j / 8.0;
            cloth.push_back(b.At(-0.4 + 0.8 * t + 0.03 * Sin(6.0 * kPi * t), 0.35 + 0.09 * Sin(3.0 * kPi * t)));
        }
        c.FillPolygon(cloth, Faded(k));
        Line(c, b, -0.15, -0.3, -0.11, 0.3, 0.8 * w, k);
        Line(c, b, 0.125, -0.3, 0.165, 0.3, 0.8 * w, k);
        break;
    }
    case 2:
        strand(-0.275, 0.11, 1.0, 0.0);
        // The same wave three times, with phases 0, 0.9 and 1.8 rad.
        strand(-0.025, 0.11, 1.0, 0.9);
        strand(0.225, 0.11, 1.0, 1.8);
        break;
    case 3:
        strand(-0.35, 0.06, 0.8, 0.0);
        strand(-0.125, 0.06, 0.8, 0.7);
        // The triangle's tip is 0.32 above the disc centre, twice the disc's 0.16 radius.
        Disc(c, b, 0.25, 0.139, 0.16 * z, k);
        Polygon(c, b, {{0.1124, 0.075}, {0.25, -0.181}, {0.3876, 0.075}}, k);
        break;
    case 4:
        // Two rounded frames, offset so that they overlap.
        Frame(c, b, -0.475, -0.31, 0.625, 0.375, 0.185, w, k);
        Frame(c, b, -0.125, -0.06, 0.6, 0.375, 0.185, w, k);
        break;
    case 5:
        Polyline(c, {b.At(-0.45, 0.275), b.At(-0.05, -0.075), b.At(0.075, 0.075), b.At(0.45, -0.3)}, w, k);
        // Discs mark both ends of the zigzag.
        Disc(c, b, 0.45, -0.3, 1.6 * w, k);
        Disc(c, b, -0.45, 0.275, 1.6 * w, k);
        break;
    default:
        break;
    }
}

void DrawTestMotionIcon(Canvas& c, int32_t motion, double cx, double cy, double z, uint32_t k)
{
    // Same input guard as the other icon functions.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(z) || !(z > 0.0))
        return;
    const IconBox b{cx, cy, z};
    const double w = std::max(0.09 * z, 1.0);
    switch (motion) {
    case 0:
        // Four arrows from the centre, one along each axis.
        for (const Vec2 tip : {Vec2{0.425, 0.0}, Vec2{-0.425, 0.0}, Vec2{0.0, 0.425}, Vec2{0.0, -0.425}})
            Arrow(c, b, {0.0, 0.0}, tip, w, k);
        break;
    case 1:
        // The two arrows point in opposite directions, one above the middle and one below.
        Arrow(c, b, {-0.175, -0.19}, {0.45, -0.19}, w, k);
        Arrow(c, b, {0.175, 0.21}, {-0.45, 0.21}, w, k);
        break;
    case 2: {
        struct Gust {
            double y, x0, x1;
        };
        for (const Gust g : {Gust{-0.275, -0.45, 0.175}, Gust{0.0, -0.3, 0.325}, Gust{0.275, -0.45, 0.175}}) {
            Line(c, b, g.x0, g.y, g.x1, g.y, w, k);
            // The curl: from the line's end (90° on a circle centred 0.1 above
            // it) round the right side, 225° in seven steps.
            Polyline(c, Curve(b, 7, [&](double t) {
                         // At t = 1 the angle is -135°, which ends the curl at (x1 - 0.071, y -
                         // 0.171).
                         const double a = (90.0 - 225.0 * t) * kDegree;
                         return Vec2{g.x1 + 0.1 * Cos(a), g.y - 0.1 + 0.1 * Sin(a)};
                     }),
                     w, k);
        }
        break;
    }
    case 3:
        // Vec2 is reused here: x is each wave's baseline y and y is its phase.
        for (const Vec2 wave : {Vec2{0.075, 0.0}, Vec2{0.3, 1.0}})
            Polyline(c, Curve(b, 10, [&](double t) {
                         // 4π t gives two periods across the width.
                         return Vec2{-0.475 + 0.95 * t, wave.x + 0.065 * Sin(4.0 * kPi * t + wave.y)};
                     }),
                     w, k);
        for (const Bubble ring : {Bubble{-0.125, -0.275, 0.1}, Bubble{0.175, -0.175, 0.065}, Bubble{0.025, -0.45, 0.05}}) {
            const Vec2 p = b.At(ring.x, ring.y);
            // Outlines, not fills; the radius scales with z.
            c.StrokeCircle(p.x, p.y, ring.r * z, 0.9 * w, k);
        }
        break;
    case 4:
        // A narrow upright frame flanked by two pairs of vertical strokes; the outer pair is
        // shorter.
        Frame(c, b, -0.21, -0.275, 0.42, 0.55, 0.06, w, k);
        Line(c, b, -0.325, -0.15, -0.325, 0.15, 0.9 * w, k);
        Line(c, b, -0.45, -0.1, -0.45, 0.1, 0.9 * w, k);
        Line(c, b, 0.325, -0.15, 0.325, 0.15, 0.9 * w, k);
        Line(c, b, 0.45, -0.1, 0.45, 0.1, 0.9 * w, k);
        break;
    default:
        break;
    }
}

} // namespace zub

// canvas.h: the software drawing surface of both plug-ins.
//
//   zub::Canvas canvas;
//   canvas.Resize(320, 40);                    // opaque black, owned pixels
//   canvas.Clear(0);                           // transparent
//   canvas.PushClip(10, 10, 100, 20);
//   canvas.FillRoundRect(10, 10, 100, 20, 5, 0xFF2173FF);
//   canvas.PopClip();
//
// A canvas holds 32-bit premultiplied pixels A<<24 | R<<16 | G<<8 | B (bytes
// B, G, R, A in memory, rows top down without gaps: a top-down DIB row), in a
// buffer of its own or in one it is attached to, and a stack of clip
// rectangles. Colours handed to drawing calls are 0xAABBGGRR words with
// straight alpha. Coordinates are doubles in pixels; pixel (i, j) covers
// [i, i+1) x [j, j+1).
//
// Every drawing call draws only inside the current clip (Clear and CopyRect
// ignore it), reports nothing and draws nothing for sizes or coordinates
// that are not finite. A canvas has no lock: one thread at a time, except
// DrawImageMesh on disjoint row bands.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zub {

struct Canvas {
    uint64_t stamp = 0;  // the owner's; copies and moves carry it, Attach zeroes it
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> ownPixels;  // empty while attached
    uint32_t* pixels = nullptr;       // ownPixels' storage or the attached buffer; null without pixels
    std::vector<IRect> clips;         // each cut to the one below it

    Canvas() = default;
    Canvas(const Canvas& other);
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(const Canvas& other);
    Canvas& operator=(Canvas&& other) noexcept;

    // [SECTION] Surface and clip

    // Own buffer of width x height opaque black pixels (negative sizes count
    // as 0); empties the clips, keeps the stamp.
    void Resize(int width, int height);
    // Draws into the caller's buffer from now on; null or an empty size acts
    // as Resize.
    void Attach(uint32_t* pixels, int width, int height);
    void PushClip(double x, double y, double w, double h);
    void PopClip();
    IRect CurrentClip() const;
    void GetClip(int& x0, int& y0, int& x1, int& y1) const;
    // Fills every pixel with the premultiplied colour, whatever the clip.
    void Clear(uint32_t colour);
    // The coverage blend of one pixel; coverage is clamped to [0, 1], NaN
    // draws nothing.
    void BlendPixel(int x, int y, uint32_t colour, double coverage);

    // [SECTION] Shapes (anti-aliased unless said otherwise)

    void FillRect(double x, double y, double w, double h, uint32_t colour);
    void FillRoundRect(double x, double y, double w, double h, double radius, uint32_t colour);
    // The band of lineWidth just inside the rounded rectangle's edge.
    void StrokeRoundRect(double x, double y, double w, double h, double radius, double lineWidth, uint32_t colour);
    // Up to width 1 a thin line whose width acts as opacity; above, a capsule.
    void DrawLine(double x0, double y0, double x1, double y1, double width, uint32_t colour);
    // One pixel a step, no anti-aliasing; lines of more than 100,000 steps
    // are dropped.
    void DrawPixelLine(double x0, double y0, double x1, double y1, uint32_t colour);
    void FillCircle(double cx, double cy, double radius, uint32_t colour);
    // A ring of the width centred on the circle of the radius.
    void StrokeCircle(double cx, double cy, double radius, double width, uint32_t colour);
    // Non-zero winding, 16 samples a pixel.
    void FillPolygon(const std::vector<Vec2>& points, uint32_t colour);
    // Opaque cells of colourA and colourB (their alpha ignored), written
    // without blending.
    void FillChecker(double x, double y, double w, double h, double cell, uint32_t colourA, uint32_t colourB);

    // [SECTION] Images
    //
    // Sources are premultiplied canvas pixels, borrowed for the call, with a
    // pitch in pixels; texel (a, b) covers [a, a+1) x [b, b+1). Both
    // resamplers compose with the premultiplied source-over.

    // The image scaled by scale with its top-left corner at (x, y), nearest
    // or bilinear, at an opacity from 0 to 1 (NaN counts as 0).
    void DrawImage(const uint32_t* image, int imageWidth, int imageHeight, int pitch, double scale, double x,
                   double y, bool nearest, double opacity);
    // Textured triangles, affine and bilinear, drawn only in rows
    // [rowBegin, rowEnd): several threads may fill disjoint bands of one
    // canvas at once. positions and uvs hold x, y and u, v of each vertex
    // (uvs in texels), indices three per triangle; a triangle whose index is
    // outside either list is skipped. Textures above kMaxMeshTexture texels
    // a side draw nothing.
    void DrawImageMesh(const uint32_t* texture, int texWidth, int texHeight, int texPitch,
                       const std::vector<float>& positions, const std::vector<float>& uvs,
                       const std::vector<int32_t>& indices, int rowBegin, int rowEnd);
    // Copies [x0, x1) x [y0, y1), cut to the canvas but not to the clip, from
    // a canvas of the same size; the source may be this canvas.
    void CopyRect(const Canvas& source, int x0, int y0, int x1, int y1);

    // [SECTION] Text (text.h): UTF-8, font 1 Inter SemiBold, else Inter Medium

    // The text's advance; does not touch the canvas.
    double MeasureText(int font, std::string_view text, double size) const;
    // Draws with the pen from x on the baseline row lround(baselineY) and
    // returns the advance (nothing is drawn for a position that is not
    // finite).
    double DrawText(int font, double x, double baselineY, std::string_view text, double size, uint32_t colour);
    // The text when it fits maxWidth, else its longest prefix of whole code
    // points that fits with U+2026 appended, else the ellipsis alone.
    std::string ElideText(int font, std::string_view text, double size, double maxWidth) const;
};

// The room of DrawImageMesh's fixed-point texel coordinates, which run
// 4,096 texels ahead of the texture and below 32,000.
constexpr int32_t kMaxMeshTexture = 32000 - 4096;

// The host's 8-bit A, R, G, B pixels (rows rowBytes apart) as premultiplied
// canvas pixels; out gets width x height of them (a negative size counts as 0).
void PremultiplyImage(const uint8_t* pixels, int width, int height, int rowBytes, std::vector<uint32_t>& out);

// Byte by byte a + (b - a) t, t clamped to [0, 1] (NaN counts as 0).
uint32_t LerpColor(uint32_t a, uint32_t b, double t);

}  // namespace zub

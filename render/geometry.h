// geometry.h: integer boxes between layer space and output pixels.
//
// The pre-render sizes its output with these: the bounds of a point set
// under the layer-to-output affine, the input rectangle an output rectangle
// needs, and the cut of a rectangle that is too large for the host around
// the part that matters. Pure functions of their
// arguments. Boxes are grown by one pixel on each side so that the bilinear
// taps and anti-aliased edges of the outermost pixels are inside; anything
// outside +-kBoundsLimit pixels, NaN included, gives the empty rect, which
// callers treat as nothing to render. RigRuntime::RestBounds
// (deform/rig_runtime.h) is defined here too.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <span>

namespace zub {

struct RigRuntime;  // deform/rig_runtime.h

// Boxes must lie strictly inside (-kBoundsLimit, kBoundsLimit) pixels.
inline constexpr double kBoundsLimit = 10000000.0;

// A mesh as the renderer reads it: the rig's rest vertices and triangles and
// one frame's posed vertices.
struct RasterMesh {
    std::span<const float> rest;         // x, y per vertex: the rig's rest vertices
    std::span<const int32_t> triangles;  // three vertex indices per triangle
    std::span<const double> posed;       // x, y per vertex, layer pixels
};

// The pixel box of the points (x0, y0, x1, y1, ...) mapped through the
// affine: floor(min) - 1 to ceil(max) + 1 on both axes, right and bottom
// exclusive. A trailing odd value is ignored; no point gives the empty rect.
IRect TransformedBounds(std::span<const double> xy, const Affine2& toOutput);
// The same for float points (the rig's rest vertices), widened to doubles.
IRect TransformedBounds(std::span<const float> xy, const Affine2& toOutput);

// The input rectangle that output rectangle `output` needs, for the
// runtime's rig posed at `posed` (x, y per rig vertex): InputRectForMesh
// over the rig's rest vertices and triangles.
IRect InputRectForOutput(const RigRuntime& runtime, std::span<const double> posed, const Affine2& toOutput,
                         const IRect& output);

// The input pixels that output rectangle `output` needs: the box, through
// the same affine, of the rest triangles whose posed pixel box meets the
// output, grown like TransformedBounds. Empty when the output is empty, when
// the posed list does not hold one x, y pair per rest vertex, or when no
// triangle meets the output.
IRect InputRectForMesh(const RasterMesh& mesh, const Affine2& toOutput, const IRect& output);

// At most maxWidth x maxHeight of `rect`, inside it, centred on `focus` (on
// `rect` along an axis where the focus is empty) as far as `rect` allows.
// A limit below 2 counts as 1; an empty rect comes back unchanged.
IRect LimitRect(const IRect& rect, const IRect& focus, int32_t maxWidth, int32_t maxHeight);

// The rectangle's width and height, 0 when it is empty (never overflows).
int64_t RectWidth(const IRect& r);
int64_t RectHeight(const IRect& r);

} // namespace zub

// rig_overlay.h: the rig drawn over the rendered layer ("Show Rig").
//
// Straight into the host's output pixels (A, R, G, B, straight alpha, 8, 16
// or 32 bits per channel) after the mesh render: the posed mesh edges, each
// chain as a polyline in its colour, each pin as a disc with a white rim.
// Small anti-aliased line and disc routines of its own; it does not use the
// canvas. ChainColour is the palette the rig editor shares, so a chain has
// one colour everywhere.
//
// Drawing never fails: pixels outside the image are skipped, and a pose that
// does not match the rig draws nothing. Positions are layer pixels mapped
// through the layer-to-output affine and moved by the output rectangle's
// origin; pixel (i, j) has its centre at (i + 0.5, j + 0.5).
#pragma once

#include "base/types.h"
#include "rig/rig.h"

#include <cstdint>
#include <span>

namespace zub {

struct MeshPose;    // deform/mesh_pose.h
struct RigRuntime;  // deform/rig_runtime.h

// Red, green, blue from 0 to 1.
struct OverlayColour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};

inline constexpr int32_t kChainPaletteSize = 8;

// The display colour of chain `chain` as red, green, blue bytes: the anchor
// grey for a one-pin chain, else palette entry chain & 7 (entry 0 for an
// index of 0 or less).
void ChainColour(int32_t chain, bool anchor, uint8_t out[3]);

// An anti-aliased segment of the given width with round caps; a zero-length
// segment draws a disc of that width.
void DrawLineAA(const ImageRef& target, double x0, double y0, double x1, double y1, double width,
                OverlayColour colour, double opacity);

// An anti-aliased disc.
void DrawDiscAA(const ImageRef& target, double cx, double cy, double radius, OverlayColour colour, double opacity);

// Pixel (x, y) composited over with the colour at alpha min(coverage, 1);
// nothing when the pixel is outside or the coverage is not above 0.
void BlendPixelOver(const ImageRef& target, int32_t x, int32_t y, OverlayColour colour, double coverage);

// The overlay of the runtime's rig in `pose`, mapped through the
// layer-to-output affine into the target, whose pixel (0, 0) is output pixel
// (left, top). Nothing is drawn unless the pose holds one position per rig
// vertex and one per pin.
void DrawRigOverlay(const RigRuntime& runtime, const MeshPose& pose, const Affine2& toOutput, int32_t left,
                    int32_t top, const ImageRef& target);

// The same for a rig in a pose given as plain arrays: `vertices` x, y per
// rig vertex, `pins` one point per rig pin, both in layer pixels. Nothing is
// drawn unless both sizes match the rig.
void DrawRigOverlayOnPose(const Rig& rig, std::span<const double> vertices, std::span<const Vec2> pins,
                          const Affine2& toOutput, int32_t left, int32_t top, const ImageRef& target);

} // namespace zub

// canvas_test_util.h: small helpers of the canvas tests.
#pragma once

#include "canvas/canvas.h"

#include <cstdint>
#include <string>

namespace zub {

// A canvas of the size filled with one premultiplied pixel value.
Canvas FilledCanvas(int width, int height, uint32_t pixel);

inline uint32_t PixelAt(const Canvas& canvas, int x, int y)
{
    return canvas.pixels[size_t(y) * size_t(canvas.width) + size_t(x)];
}

// The alpha that opaque white at this coverage leaves on a transparent pixel.
uint32_t CoverageAlpha(double coverage);

// Writes the canvas as an 8-bit RGBA PNG with straight colours. False when
// the file could not be written.
bool WriteCanvasPng(const Canvas& canvas, const std::string& path);

// Reads an 8-bit PNG into a canvas of its size (premultiplied). False when
// the file cannot be read.
bool ReadCanvasPng(const std::string& path, Canvas& canvas);

// On request only: writes <name>.png into the folder that ZUB_PNG_DIR
// names, when it is set, so that a person can look at the drawing.
void DumpCanvasPng(const Canvas& canvas, const std::string& name);

}  // namespace zub

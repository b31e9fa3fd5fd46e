/*
 * Builds small canvases for tests and moves canvases to and from PNG files through stb_image. The
 * canvas keeps premultiplied 32-bit pixels with alpha in the top byte, then red, green and blue,
 * while the PNG side holds straight 8-bit RGBA bytes. Each direction rounds every channel, so a
 * low-alpha pixel may not come back unchanged after a write and a read. DumpCanvasPng writes only
 * when ZUB_PNG_DIR is set and not empty.
 */
#include "testing/canvas/canvas_test_util.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zub {

Canvas FilledCanvas(int width, int height, uint32_t pixel)
{
    Canvas canvas;
    canvas.Resize(width, height);
    // The fill runs only when Resize left a buffer, which keeps a zero-sized request from writing
    // through a null pointer.
    if (canvas.pixels)
        std::fill(canvas.pixels, canvas.pixels + size_t(width) * size_t(height), pixel);
    return canvas;
}

uint32_t CoverageAlpha(double coverage)
{
    // The value comes from Canvas::BlendPixel itself, so tests follow whatever rounding the canvas
    // applies instead of a hand-computed alpha.
    Canvas one = FilledCanvas(1, 1, 0);
    one.BlendPixel(0, 0, 0xFFFFFFFF, coverage);
    return one.pixels[0] >> 24;
}

bool WriteCanvasPng(const Canvas& canvas, const std::string& path)
{
    if (!canvas.pixels || canvas.width <= 0 || canvas.height <= 0)
        return false;
    std::vector<uint8_t> rgba(size_t(canvas.width) * size_t(canvas.height) * 4);
    for (size_t k = 0; k < size_t(canvas.width) * size_t(canvas.height); ++k) {
        const uint32_t p = canvas.pixels[k];
        const uint32_t a = p >> 24;
        // Un-premultiplies with rounding: with a = 128 and a stored channel of 64, (64 * 255 + 64)
        // / 128 = 128. The clamp caps a channel stored above its alpha at 255, and zero alpha
        // gives black.
        auto straight = [a](uint32_t c) { return uint8_t(a ? std::min(255u, (c * 255u + a / 2) / a) : 0u); };
        rgba[4 * k + 0] = straight(p >> 16 & 0xFF);
        rgba[4 * k + 1] = straight(p >> 8 & 0xFF);
        rgba[4 * k + 2] = straight(p & 0xFF);
        rgba[4 * k + 3] = uint8_t(a);
    }
    // The row stride is width * 4 bytes; stbi_write_png returns zero when it fails.
    return stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, rgba.data(), canvas.width * 4) != 0;
}

bool ReadCanvasPng(const std::string& path, Canvas& canvas)
{
    int width = 0, height = 0, channels = 0;
    // Asking stb for four channels expands grey and RGB files to RGBA, so the loop below can
    // always read four bytes per pixel.
    uint8_t* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!rgba)
        return false;
    // The canvas takes the file's size and loses its earlier contents.
    canvas.Resize(width, height);
    for (size_t k = 0; k < size_t(width) * size_t(height); ++k) {
        const uint32_t a = rgba[4 * k + 3];
        // Premultiplies with rounding: a channel of 200 at alpha 128 gives (25600 + 127) / 255 =
        // 100.
        auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
        canvas.pixels[k] = a << 24 | premultiplied(rgba[4 * k]) << 16 | premultiplied(rgba[4 * k + 1]) << 8 |
                           premultiplied(rgba[4 * k + 2]);
    }
    stbi_image_free(rgba);
    return true;
}

void DumpCanvasPng(const Canvas& canvas, const std::string& name)
{
    const char* dir = std::getenv("ZUB_PNG_DIR");
    if (dir && *dir)
        WriteCanvasPng(canvas, std::string(dir) + "/" + name + ".png");
}

}  // namespace zub

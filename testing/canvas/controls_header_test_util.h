// controls_header_test_util.h: header statuses and the bytes the header
// of a status is handed to the host as, for tests.
#pragma once

#include "canvas/canvas.h"
#include "canvas/controls_header.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zub {

// The status of a main effect's rig.
inline HeaderStatus RigStatus(int chains, int anchors, int pins, int triangles)
{
    HeaderStatus s{};
    s.chains = chains;
    s.anchors = anchors;
    s.pins = pins;
    s.triangles = triangles;
    return s;
}

// The bytes of the header of this status as the canvas draws it: B, G, R,
// A, or, with `argb`, each pixel's bytes reversed.
inline std::vector<uint8_t> HeaderBytes(int width, int height, double scale, const HeaderStatus& status,
                                        bool argb = false)
{
    Canvas canvas;
    DrawControlsHeader(canvas, width, height, scale, status);
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    std::memcpy(bytes.data(), canvas.pixels, bytes.size());
    if (argb)
        for (size_t k = 0; k < bytes.size(); k += 4) {
            std::swap(bytes[k], bytes[k + 3]);
            std::swap(bytes[k + 1], bytes[k + 2]);
        }
    return bytes;
}

}  // namespace zub

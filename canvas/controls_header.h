// controls_header.h: the header both plug-ins draw at the top of their
// Effect Controls panel.
//
//   zub::HeaderStatus status{};             // zeroed, then filled by name
//   status.chains = 4; status.anchors = 1; status.pins = 9; status.triangles = 120;
//   zub::Canvas canvas;
//   zub::DrawControlsHeader(canvas, w, h, scale, status);   // w x h device pixels
//
// A dark rounded panel with the maker's badge, the product word and version
// digit (dropped at 240 scale pixels or less), and at the right a coloured
// pill with one line of status: the first of a list of candidate texts,
// longest first, that fits, elided when even the last does not. Without
// room for 30 scale pixels of text there is no pill. Stateless: every call
// redraws the whole canvas.
#pragma once

#include "canvas/canvas.h"

#include <cstdint>
#include <string>

namespace zub {

// What the header shows. The caller zeroes the record and fills it by name.
struct HeaderStatus {
    int32_t chains = 0;     // of the rig, one-pin chains (anchors) included
    int32_t anchors = 0;    // chains of exactly one pin
    int32_t pins = 0;
    int32_t triangles = 0;  // 0: no mesh yet
    bool damaged = false;   // the stored rig does not decode
    bool linked = false;    // the layer follows a Global Controls layer
    int32_t globalRank = 0; // its place among the followers, from 0
    bool isGlobal = false;  // the header of the Global Controls effect
    int32_t candidates = 0; // main-effect layers in the composition
    int32_t followers = 0;  // those that follow
    bool adjust = false;    // Mode is Adjust
};

// The header's text and pill for a status at a size, as DrawControlsHeader
// lays them out.
struct HeaderContent {
    bool productWord = false;  // the product word and version digit are drawn
    double statusX = 0.0;      // where the status area starts
    double avail = 0.0;        // the width left for the status text
    std::string text;          // the chosen status text
    bool pill = false;         // avail above 30 scale pixels
    std::string shown;         // the text elided to avail; empty without a pill
    uint32_t pillFill = 0;     // 0xAABBGGRR
    uint32_t pillText = 0;
};

HeaderContent LayOutControlsHeader(int width, int height, double scale, const HeaderStatus& status);

// Resizes the canvas to width x height when it differs, clears it to
// transparent and draws the header at the device scale (1 to 4).
void DrawControlsHeader(Canvas& canvas, int width, int height, double scale, const HeaderStatus& status);

}  // namespace zub

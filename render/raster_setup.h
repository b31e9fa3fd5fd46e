// raster_setup.h: the triangle records and tile bins that every renderer
// reads.
//
// One record of kRasterTriangleFloats floats per rig triangle (the layout is
// described in render/zub_raster.h) and, for every 16 x 16 tile of the
// output rectangle, the ascending list of triangles whose pixel block meets
// it. The CPU resampler and the GPU kernels read the same setup, so its
// arithmetic is fixed here: the record is worked out in doubles and rounded
// to float once, when stored. Built once per render call, read-only after.
//
// BuildRasterSetup reads a prepared rig; BuildRasterSetupFromMesh takes the
// mesh as plain arrays and does not check it beyond refusing to index
// outside the arrays it is given.
#pragma once

#include "base/types.h"
#include "render/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zub {

inline constexpr int32_t kRasterTriangleFloats = 16;  // ZUB_TRI
inline constexpr int32_t kRasterTileSize = 16;        // ZUB_TILE

// Slots of a triangle record.
inline constexpr int32_t kRecordL1 = 0;        // 0, 1, 2
inline constexpr int32_t kRecordL2 = 3;        // 3, 4, 5
inline constexpr int32_t kRecordU = 6;         // 6, 7, 8
inline constexpr int32_t kRecordV = 9;         // 9, 10, 11
inline constexpr int32_t kRecordPriority = 12;

// Overlap modes: which triangle wins where the posed mesh folds over itself.
inline constexpr int32_t kMovingPartsInFront = 0;
inline constexpr int32_t kMovingPartsBehind = 1;

struct RasterSetup {
    int32_t width = 0;   // the output rectangle's size, never negative
    int32_t height = 0;
    int32_t tilesX = 0;  // (width + 15) / 16
    int32_t tilesY = 0;  // (height + 15) / 16
    std::vector<float> tri;         // kRasterTriangleFloats per rig triangle
    std::vector<int32_t> binStart;  // tilesX * tilesY + 1 entries, binStart[0] = 0
    std::vector<int32_t> binList;   // triangle indices; a single 0 when none is binned
};

struct RigRuntime;  // deform/rig_runtime.h

// The setup of the runtime's rig posed at `posed` (x, y per rig vertex,
// layer pixels): BuildRasterSetupFromMesh over the rig's rest vertices and
// triangles. `overlapMode`: kMovingPartsInFront or kMovingPartsBehind.
bool BuildRasterSetup(const RigRuntime& runtime, std::span<const double> posed, const Affine2& toOutput,
                      int32_t originX, int32_t originY, const IRect& output, int32_t overlapMode, RasterSetup& out);

// Fills `out` for the output rectangle `output` (in the affine's pixel
// space). `originX`, `originY`: where the input image's pixel (0, 0) lies in
// that space. Triangles that are too thin, not finite or index outside the
// vertices keep a zero record and are in no bin.
//
// False, with `out` the empty setup (every pixel uncovered), when the posed
// list does not hold one x, y pair per rest vertex or when the tiles or the
// bin list would not fit 32-bit indices.
bool BuildRasterSetupFromMesh(const RasterMesh& mesh, const Affine2& toOutput, int32_t originX, int32_t originY,
                              const IRect& output, int32_t overlapMode, RasterSetup& out);

} // namespace zub

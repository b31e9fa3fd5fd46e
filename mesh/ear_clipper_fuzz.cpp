// The ear clipper on an outer ring and up to five holes of finite points
// (ring_fuzz_input.h: duplicates, straight runs, shared and near points,
// unit sizes from 1e-4 to 1e30). Whatever the rings, it ends, gives whole
// triangles of point indices in range, no more than the polygon can hold
// (points + 2 * holes - 2), and the same triangles every time.
//
// Input: uint8 ring count (1 + n mod 6), the ring scale, then the rings.
#include "mesh/ear_clipper.h"
#include "mesh/ring_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using zub::FuzzRequire;
    zub::FuzzReader in(data, size);
    const int ringCount = 1 + in.U8() % 6;
    const zub::fuzzing::RingScale scale = zub::fuzzing::ReadRingScale(in);
    zub::RingSet rings;
    size_t points = 0;
    for (int r = 0; r < ringCount; ++r) {
        rings.push_back(zub::fuzzing::ReadRing(in, scale, rings, false));
        points += rings.back().size();
    }

    zub::EarClipper clipper;
    clipper.Run(rings);
    const std::vector<uint32_t>& indices = clipper.Indices();
    FuzzRequire(indices.size() % 3 == 0, "whole triangles");
    for (uint32_t i : indices)
        FuzzRequire(i < points, "point indices in range");
    const int64_t most = int64_t(points) + 2 * int64_t(ringCount - 1) - 2;
    FuzzRequire(int64_t(indices.size() / 3) <= std::max<int64_t>(most, 0), "no more triangles than the polygon holds");

    zub::EarClipper again;
    again.Run(rings);
    FuzzRequire(again.Indices() == indices, "the same triangles every time");
    return 0;
}

// The ear clipper's seed inputs: a square, a square with holes, a comb with
// more points than the z-order threshold, a polygon that turns back on
// itself, collinear runs and a hole of one point.
#include "mesh/ring_fuzz_input.h"

namespace {

using zub::fuzzing::RingWriter;
using zub::fuzzing::Square;

std::vector<uint8_t> Seed(int exponent, const std::vector<RingWriter>& rings)
{
    zub::FuzzWriter out;
    out.U8(uint8_t(rings.size() - 1));
    zub::fuzzing::WriteRings(out, exponent, rings);
    return out.bytes;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{
    RingWriter comb;  // 100 points: the ear test goes through the z-order index
    for (int16_t k = 0; k < 48; ++k)
        comb.Point(int16_t(4 * k), 0).Point(int16_t(4 * k + 2), k % 2 ? 30 : 10);
    comb.Point(192, -20).Point(0, -20).Point(-5, -10).Point(-6, -4);
    RingWriter twisted;
    twisted.Point(0, 0).Point(100, 0).Point(100, 100).Point(0, 100).Point(50, -20).Point(60, 120);
    RingWriter runs;
    runs.Point(0, 0).Point(5, 0).Straight().Straight().Straight().Point(20, 20).Repeat().Straight().Point(0, 20)
        .Tiny(1, 1).Earlier(0);
    RingWriter dot;
    dot.Point(50, 50);
    RingWriter twoDots;
    twoDots.Point(20, 70).Repeat();

    seeds.Add("square", Seed(0, {Square(0, 0, 10)}));
    seeds.Add("holes", Seed(0, {Square(0, 0, 100), Square(10, 10, 20), Square(60, 10, 20), Square(10, 60, 30)}));
    seeds.Add("comb", Seed(0, {comb}));
    seeds.Add("comb_hole", Seed(-2, {comb, Square(100, -15, 5)}));
    seeds.Add("twisted", Seed(0, {twisted}));
    seeds.Add("runs", Seed(3, {runs}));
    seeds.Add("dot_holes", Seed(0, {Square(0, 0, 100), dot, twoDots}));
    seeds.Add("huge", Seed(30, {Square(-100, -100, 200), Square(-10, -10, 20)}));
    return true;
}

// The outline target's seed inputs: squares with holes and islands, a star,
// straight runs and repeats, a figure eight, rings that share a point, NaN,
// and the smallest and largest scales.
#include "mesh/ring_fuzz_input.h"

#include <cmath>
#include <limits>

namespace {

using zub::fuzzing::RingWriter;
using zub::fuzzing::Square;

std::vector<uint8_t> Seed(int16_t target, uint16_t maxPoints, int exponent, const std::vector<RingWriter>& rings)
{
    zub::FuzzWriter out;
    out.U8(uint8_t(rings.size() - 1)).U16(uint16_t(target)).U16(maxPoints);
    zub::fuzzing::WriteRings(out, exponent, rings);
    return out.bytes;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{
    RingWriter star;
    for (int k = 0; k < 24; ++k) {
        const double a = k * 3.14159265358979 / 12, r = k % 2 ? 40 : 100;
        star.Point(int16_t(std::lround(r * std::cos(a))), int16_t(std::lround(r * std::sin(a))));
    }
    RingWriter runs;  // a square drawn with repeats and straight runs
    runs.Point(0, 0).Point(10, 0).Straight().Straight().Repeat().Point(40, 10).Straight().Straight().Point(0, 30)
        .Repeat().Tiny(3, -2).Earlier(0);
    RingWriter eight;
    eight.Point(0, 0).Point(50, 50).Point(100, 0).Point(100, 50).Point(50, 0).Point(0, 50);
    RingWriter touching;  // a triangle with a corner on the square's edge
    touching.OtherRing(0, 1).Point(150, 20).Point(150, -20);
    RingWriter withNan;
    withNan.Point(0, 0).Point(10, 0).Raw(std::numeric_limits<double>::quiet_NaN(), 4).Point(0, 10);
    RingWriter spike;
    spike.Point(0, 0).Point(10, 0).Point(10, 10).Point(10, 5);

    seeds.Add("square", Seed(100, 60000, 0, {Square(0, 0, 100)}));
    seeds.Add("square_hole", Seed(100, 60000, 0, {Square(0, 0, 100), Square(30, 30, 40)}));
    seeds.Add("nested", Seed(300, 60000, 0, {Square(0, 0, 300), Square(50, 50, 200), Square(100, 100, 100)}));
    seeds.Add("islands", Seed(200, 60000, 0, {Square(0, 0, 100), Square(20, 20, 20), Square(200, 0, 80),
                                              Square(210, 10, 5)}));
    seeds.Add("star", Seed(80, 60000, 0, {star}));
    seeds.Add("star_small", Seed(20, 60000, -3, {star}));
    seeds.Add("star_huge", Seed(500, 60000, 30, {star}));
    seeds.Add("star_few_points", Seed(100, 30, 0, {star}));
    seeds.Add("runs", Seed(50, 60000, 1, {runs}));
    seeds.Add("figure_eight", Seed(100, 60000, 0, {eight}));
    seeds.Add("touching", Seed(100, 60000, 0, {Square(0, 0, 100), touching}));
    seeds.Add("nan", Seed(100, 60000, 0, {withNan}));
    seeds.Add("spike", Seed(100, 60000, 0, {spike}));
    seeds.Add("tiny_target", Seed(0, 60000, 2, {Square(-50, -50, 100), Square(-10, -10, 20)}));
    return true;
}

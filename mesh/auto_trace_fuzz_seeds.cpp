// Auto Trace's seed inputs: small shapes (a disc, a ring, islands, a thin
// line, a checkerboard, one cell) with usual and unusual settings.
#include "testing/fuzz/fuzz_seeds.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Fields are serialized in declaration order, and the braced seeds below list them in the same
// order: target, expansion, threshold, detail, maxPoints. The defaults give the plain seeds.
struct Settings {
    int32_t target = 100;
    double expansion = 3.0;
    int32_t threshold = 1;
    double detail = 0.5;
    int32_t maxPoints = 60000;
};

// Writes a header of width and height as one byte each, then the five settings, then w * h alpha
// bytes row by row.
std::vector<uint8_t> Seed(int8_t w, int8_t h, const std::function<uint8_t(int, int)>& alpha, const Settings& s)
{
    zub::FuzzWriter out;
    out.U8(uint8_t(w)).U8(uint8_t(h)).I32(s.target).F64(s.expansion).I32(s.threshold).F64(s.detail).I32(s.maxPoints);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.U8(alpha(x, y));
    return out.bytes;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    auto disc = [](int x, int y) { return uint8_t(std::hypot(x - 9.5, y - 9.5) < 7 ? 255 : 0); };
    auto ring = [](int x, int y) {
        const double r = std::hypot(x - 10, y - 8);
        return uint8_t(r > 3 && r < 7 ? 200 : 0);
    };
    auto islands = [](int x, int y) { return uint8_t((x / 4 + y / 4) % 3 == 0 ? 128 : 0); };
    auto checker = [](int x, int y) { return uint8_t((x + y) % 2 ? 255 : 0); };
    // The background alpha of 3 equals the line seed's threshold of 3, so in that seed only the
    // diagonal's 90 lies above it.
    auto line = [](int x, int y) { return uint8_t(x == y ? 90 : 3); };
    auto one = [](int, int) { return uint8_t(255); };

    seeds.Add("disc", Seed(20, 20, disc, {}));
    seeds.Add("disc_fine", Seed(20, 20, disc, {400, 0.0, 1, 1.0, 60000}));
    seeds.Add("ring", Seed(21, 17, ring, {60, 1.0, 100, 0.0, 60000}));
    seeds.Add("ring_few_points", Seed(21, 17, ring, {60, 0.0, 1, 1.0, 12}));
    seeds.Add("islands", Seed(24, 18, islands, {200, 0.5, 1, 0.7, 60000}));
    seeds.Add("checker", Seed(12, 12, checker, {100, -2.0, 0, 0.5, 60000}));
    seeds.Add("line", Seed(16, 16, line, {2, 0.25, 3, 0.3, 60000}));
    seeds.Add("one_cell_far", Seed(1, 1, one, {100, 150.0, 1, 0.5, 60000}));
    seeds.Add("one_cell_nan", Seed(1, 1, one, {0, nan, -9, nan, -1}));
    seeds.Add("one_cell_minus_inf", Seed(1, 1, one, {-5, -inf, 255, -inf, 1 << 30}));
    seeds.Add("disc_huge", Seed(20, 20, disc, {100, 1e300, 1, inf, 60000}));
    seeds.Add("threshold_high", Seed(8, 8, line, {100, 3.0, 1000, 2.0, 60000}));
    // An 8 x 8 grid needs 64 alpha bytes. Dropping the last 9 leaves 55 behind an intact header.
    std::vector<uint8_t> shortAlpha = Seed(8, 8, disc, {});
    shortAlpha.resize(shortAlpha.size() - 9);
    seeds.Add("short_alpha", shortAlpha);
    // Width -3 is written as byte 253, and the inner loop never runs, so no alpha bytes follow.
    seeds.Add("negative_size", Seed(-3, 5, one, {}));
    return true;
}

// The Root Data parser's seed inputs: valid byte forms.
#include "host/arbitrary_data.h"

#include "testing/fuzz/fuzz_seeds.h"

// Adds three seeds: an empty record; two links with an empty name, a negative coordinate and a
// large coordinate; and eight links over slots 0 to 7 with names of 0 to 21 bytes.
bool zub::MakeSeeds(SeedFolder& seeds)
{
    zub::RootData two;
    two.compItemId = 12;
    two.layerId = 3;
    two.links = {{0, 0, 1.5, 2.5, "Layer Chain 1"}, {4, 7, -8.0, 1e9, ""}};
    zub::RootData eight;
    for (int i = 0; i < 8; ++i)
        eight.links.push_back({i, i, double(i), double(-i), std::string(size_t(i) * 3, char('a' + i))});
    const std::pair<const char*, zub::RootData> samples[] = {{"empty", {}}, {"two", two}, {"eight", eight}};
    for (const auto& [name, r] : samples)
        seeds.Add(name, zub::SerializeRootData(r));
    return true;
}

// Writes the Root Data parser's seed inputs (valid byte forms) and an empty
// corpus.
#include "host/arbitrary_data.h"

#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::filesystem::path seeds = argv[1], corpus = argv[2];
    std::filesystem::remove_all(corpus);
    std::filesystem::create_directories(corpus);
    std::filesystem::create_directories(seeds);
    zub::RootData two;
    two.compItemId = 12;
    two.layerId = 3;
    two.links = {{0, 0, 1.5, 2.5, "Layer Chain 1"}, {4, 7, -8.0, 1e9, ""}};
    zub::RootData eight;
    for (int i = 0; i < 8; ++i)
        eight.links.push_back({i, i, double(i), double(-i), std::string(size_t(i) * 3, char('a' + i))});
    const std::pair<const char*, zub::RootData> samples[] = {{"empty", {}}, {"two", two}, {"eight", eight}};
    for (const auto& [name, r] : samples) {
        const std::vector<uint8_t> bytes = zub::SerializeRootData(r);
        std::ofstream(seeds / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return 0;
}

// Writes the rig decoder's seed inputs (valid encodings) and an empty corpus.
#include "rig/rig_format.h"
#include "rig/rig_test_util.h"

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
    const std::pair<const char*, zub::Rig> rigs[] = {
        {"default", zub::Rig{}},
        {"pins", zub::testing::SampleRig()},
        {"weights", zub::testing::SampleRigWithWeights()},
        {"joints", zub::testing::SampleRigWithJoints()},
        {"rings", zub::testing::SampleRigWithRings()},
    };
    for (const auto& [name, rig] : rigs) {
        const std::vector<uint8_t> bytes = zub::EncodeRig(rig);
        std::ofstream(seeds / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return 0;
}

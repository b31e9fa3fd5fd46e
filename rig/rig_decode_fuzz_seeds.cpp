// Writes the rig decoder's seed inputs (valid encodings) and an empty corpus.
#include "rig/rig_format.h"
#include "rig/rig_test_util.h"

#include "common/fuzz_seeds.h"

int main(int argc, char** argv)
{
    const auto seeds = zub::PrepareFuzzFolders(argc, argv);
    if (!seeds)
        return 2;
    const std::pair<const char*, zub::Rig> rigs[] = {
        {"default", zub::Rig{}},
        {"pins", zub::testing::SampleRig()},
        {"weights", zub::testing::SampleRigWithWeights()},
        {"joints", zub::testing::SampleRigWithJoints()},
        {"rings", zub::testing::SampleRigWithRings()},
    };
    for (const auto& [name, rig] : rigs)
        zub::WriteSeed(*seeds, name, zub::EncodeRig(rig));
    return 0;
}

// The rig decoder's seed inputs: valid encodings.
#include "rig/rig_format.h"
#include "testing/rig/rig_test_util.h"

#include "testing/fuzz/fuzz_seeds.h"

// Encodes the default rig and four sample rigs (pins, weights, joints, outline rings), so the
// fuzzer starts from inputs that decode.
bool zub::MakeSeeds(SeedFolder& seeds)
{
    const std::pair<const char*, zub::Rig> rigs[] = {
        {"default", zub::Rig{}},
        {"pins", zub::testing::SampleRig()},
        {"weights", zub::testing::SampleRigWithWeights()},
        {"joints", zub::testing::SampleRigWithJoints()},
        {"rings", zub::testing::SampleRigWithRings()},
    };
    for (const auto& [name, rig] : rigs)
        seeds.Add(name, zub::EncodeRig(rig));
    return true;
}

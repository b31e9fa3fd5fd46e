// The arbitrary-data callback's seed inputs: every selector on both
// parameters with a rig, Root Data, a value padded past its total length,
// a value too short for either form, a buffer one byte too small, a missing
// handle and a failing host.
#include "host/arbitrary_data.h"

#include "rig/rig_format.h"
#include "testing/rig/rig_test_util.h"

#include "testing/fuzz/fuzz_seeds.h"

namespace {

struct Call {
    uint8_t selector = 0;  // 0 .. 10, 11 another selector
    uint8_t id = 0;        // 0 Rig Data, 1 Root Data, 2 another id
    uint8_t fault = 0;     // 0 none; 1 no new handle, 2 no lock, 3 no suite
    uint8_t flags = 0;     // 1, 2 first or second handle missing, 4 no out-pointer, 8 no buffer
    uint16_t buffer = 256;
    double time = 0.5;
};

std::vector<uint8_t> Seed(const Call& c, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    zub::FuzzWriter out;
    out.U8(c.selector).U8(c.id).U8(c.fault).U8(c.flags).U16(c.buffer).F64(c.time);
    out.U16(uint16_t(first.size())).Bytes(first).Bytes(second);
    return out.bytes;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{
    const std::vector<uint8_t> rig = zub::EncodeRig(zub::testing::SampleRigWithJoints());
    zub::RootData links;
    links.compItemId = 4;
    links.layerId = 9;
    links.links = {{0, 0, 12.5, -3.0, "Chain 1"}, {2, 5, 1e6, 0.0, ""}};
    const std::vector<uint8_t> root = zub::SerializeRootData(links);
    std::vector<uint8_t> padded = rig;
    padded.resize(rig.size() + 40, 0x5A);
    const std::vector<uint8_t> shortValue = {1, 2, 3};

    const char* const names[] = {"new", "dispose", "copy", "flat_size", "flatten", "unflatten",
                                 "interp", "compare", "print_size", "print", "scan", "other"};
    for (uint8_t s = 0; s < 12; ++s) {
        Call c;
        c.selector = s;
        seeds.Add(std::string(names[s]) + "_rig", Seed(c, rig, padded));
        c.id = 1;
        seeds.Add(std::string(names[s]) + "_root", Seed(c, root, root));
    }
    Call tight;
    tight.selector = 4;
    tight.buffer = uint16_t(rig.size() - 1);
    seeds.Add("flatten_too_small", Seed(tight, padded, {}));
    Call print;
    print.selector = 9;
    print.buffer = 10;
    seeds.Add("print_cut", Seed(print, rig, {}));
    Call missing;
    missing.selector = 7;
    missing.flags = 1;
    seeds.Add("compare_missing", Seed(missing, {}, shortValue));
    Call noOut;
    noOut.selector = 2;
    noOut.flags = 4;
    seeds.Add("copy_no_out", Seed(noOut, root, {}));
    Call noLock;
    noLock.selector = 3;
    noLock.fault = 2;
    seeds.Add("flat_size_no_lock", Seed(noLock, rig, {}));
    Call noHandle;
    noHandle.selector = 5;
    noHandle.fault = 1;
    noHandle.id = 1;
    seeds.Add("unflatten_no_handle", Seed(noHandle, root, {}));
    Call noSuite;
    noSuite.selector = 6;
    noSuite.fault = 3;
    seeds.Add("interp_no_suite", Seed(noSuite, rig, root));
    Call otherId;
    otherId.id = 2;
    seeds.Add("other_id", Seed(otherId, shortValue, {}));
    return true;
}

// Every input either decodes to a rig that validates and re-encodes to a
// record that decodes to the same rig, or fails with one of the known texts.
#include "rig/rig_format.h"

#include <cstdlib>
#include <set>
#include <string>

// Any input must either decode to a rig that validates and round-trips (encode, decode, then
// encode again to the same bytes) or fail with a listed text while leaving the output rig at its
// default. Any other outcome aborts so the fuzzer records it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No joint texts appear here: DecodeRig drops faulty joints and validates again, so a failed
    // decode never reports a joint rule.
    static const std::set<std::string> kMessages = {
        "rig data too short", "not a Corvintallish rig", "rig made by a newer Corvintallish", "rig data truncated",
        "rig too large", "rig data damaged: outline sizes",
        "rig data damaged: bad array sizes", "rig data damaged: non-finite vertex",
        "rig data damaged: triangle index out of range", "rig data damaged: chains must cover the pins in order",
        "rig data damaged: chains must cover every pin", "rig data damaged: outline ring with fewer than three points",
        "rig data damaged: non-finite outline point", "rig data damaged: weights do not match the mesh",
        "rig data damaged: weight out of range", "rig data damaged: non-finite pin",
        "rig data damaged: pin is not bound to the mesh", "rig data damaged: bad pin binding",
    };
    zub::Rig rig;
    std::string error;
    if (zub::DecodeRig(data, size, rig, &error)) {
        if (!rig.Validate())
            std::abort();
        const std::vector<uint8_t> again = zub::EncodeRig(rig);
        zub::Rig back;
        if (!zub::DecodeRig(again.data(), again.size(), back) || zub::EncodeRig(back) != again)
            std::abort();
    } else if (!kMessages.count(error) || !(rig == zub::Rig{})) {
        std::abort();
    }
    return 0;
}

// ARBITRARY_CALLBACK, every selector, through EffectMain and the stand-in
// host, with value handles made from the input's bytes, buffers of the
// sizes the input names, missing handles and out-pointers, and a host call
// that fails now and then.
//
// After every call nothing is left locked or acquired, no handle is leaked
// or touched after its disposal, and the result is the one the selector
// gives for those bytes: the default value, the value trimmed to its
// total-length word (copies, flat size and bytes, interpolation), equal or
// not equal, the keyframe text, or the error for a buffer that is too small,
// a value that cannot be read or a host that fails.
//
// Input: uint8 selector, uint8 arbitrary id, uint8 fault, uint8 flags, uint16
// buffer size, double time, uint16 length of the first value, the first
// value, then the second value (the rest).
#include "host/arbitrary_data.h"
#include "host/entry.h"
#include "rig/rig_format.h"

#include "common/byte_io.h"
#include "testing/fuzz/fuzz_input.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using zub::FuzzRequire;

// The bytes the callback treats as the value: cut at the total-length word
// when the handle holds at least 12 bytes and the word is at least 12.
std::vector<uint8_t> Trimmed(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 12 || zub::LoadU32(bytes.data() + 8) < 12)
        return bytes;
    const size_t total = std::min<size_t>(bytes.size(), zub::LoadU32(bytes.data() + 8));
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(total));
}

// What a handle made from these bytes holds: at least 4 bytes, zero-filled.
std::vector<uint8_t> AsHandle(std::vector<uint8_t> bytes)
{
    if (bytes.size() < 4)
        bytes.resize(4, 0);
    return bytes;
}

// The host calls the callback depends on, one of which may fail.
const char* const kFaults[] = {"host_new_handle", "host_lock_handle", "AcquireSuite"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zub::testhost::PrivateTempFolder temp;  // the log goes there

    zub::FuzzReader in(data, size);
    const uint8_t selectorByte = in.U8(), idByte = in.U8(), fault = in.U8(), flags = in.U8();
    const uint16_t bufferSize = in.U16();
    const double time = in.F64();
    const std::vector<uint8_t> first = in.Bytes(in.U16());
    const std::vector<uint8_t> second = in.Rest();

    A_long selector = selectorByte % 13;
    if (selector == 11)
        selector = 99;
    else if (selector == 12)
        selector = -1;
    const A_short id = idByte % 3 == 0 ? zub::kRigDataArbId : idByte % 3 == 1 ? zub::kRootDataArbId : A_short(idByte);
    const bool ours = id == zub::kRigDataArbId || id == zub::kRootDataArbId;
    const bool firstNull = flags & 1, secondNull = flags & 2, outNull = flags & 4, bufferNull = flags & 8;

    zub::testhost::Host host;
    PF_Handle a = firstNull ? nullptr : host.NewHandle(first);
    PF_Handle b = secondNull ? nullptr : host.NewHandle(second);
    const int liveBefore = host.LiveHandles();
    const bool faulty = fault % 4 != 0;
    if (faulty)
        host.FailCall(kFaults[fault % 4 - 1], 1 + (fault / 4) % 3, 1);

    PF_ArbParamsExtra extra{};
    extra.which_function = selector;
    extra.id = id;
    PF_ArbitraryH made = nullptr;
    A_u_long sizeOut = 0xABCD;
    A_long compared = -7;
    std::vector<uint8_t> buffer(bufferSize, 0xEE);
    void* bufferPointer = bufferNull ? nullptr : buffer.data();
    switch (selector) {
    case PF_Arbitrary_NEW_FUNC:
        extra.u.new_func_params = {nullptr, outNull ? nullptr : &made};
        break;
    case PF_Arbitrary_DISPOSE_FUNC:
        extra.u.dispose_func_params = {nullptr, a};
        break;
    case PF_Arbitrary_COPY_FUNC:
        extra.u.copy_func_params = {nullptr, a, outNull ? nullptr : &made};
        break;
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        extra.u.flat_size_func_params = {nullptr, a, outNull ? nullptr : &sizeOut};
        break;
    case PF_Arbitrary_FLATTEN_FUNC:
        extra.u.flatten_func_params = {nullptr, a, bufferSize, bufferPointer};
        break;
    case PF_Arbitrary_UNFLATTEN_FUNC:
        extra.u.unflatten_func_params = {nullptr, A_u_long(first.size()), bufferNull ? nullptr : first.data(),
                                         outNull ? nullptr : &made};
        break;
    case PF_Arbitrary_INTERP_FUNC:
        extra.u.interp_func_params = {nullptr, a, b, time, outNull ? nullptr : &made};
        break;
    case PF_Arbitrary_COMPARE_FUNC:
        extra.u.compare_func_params = {nullptr, a, b, outNull ? nullptr : &compared};
        break;
    case PF_Arbitrary_PRINT_SIZE_FUNC:
        extra.u.print_size_func_params = {nullptr, a, outNull ? nullptr : &sizeOut};
        break;
    case PF_Arbitrary_PRINT_FUNC:
        extra.u.print_func_params = {nullptr, 0, a, bufferSize, static_cast<A_char*>(bufferPointer)};
        break;
    case PF_Arbitrary_SCAN_FUNC:
        extra.u.scan_func_params = {nullptr, reinterpret_cast<const A_char*>(first.data()), A_u_long(first.size()),
                                    outNull ? nullptr : &made};
        break;
    default:
        break;
    }
    const PF_Err result = host.Run(&EffectMain, PF_Cmd_ARBITRARY_CALLBACK, &extra);

    // Whatever happened: every suite given back, nothing locked, no handle
    // used after its disposal, and no handle but the one handed over made.
    FuzzRequire(host.Unreleased().empty(), "every suite released");
    FuzzRequire(host.LockedHandles() == 0, "no handle left locked");
    FuzzRequire(host.BadHandleCalls() == 0, "no call on a dead handle");
    const bool disposed = ours && selector == PF_Arbitrary_DISPOSE_FUNC && a && !host.IsLiveHandle(a);
    FuzzRequire(host.LiveHandles() == liveBefore + (made ? 1 : 0) - (disposed ? 1 : 0), "no handle leaked");
    FuzzRequire(!made || result == PF_Err_NONE, "a handle is handed over only on success");
    FuzzRequire(result == PF_Err_NONE || result == PF_Err_OUT_OF_MEMORY || result == PF_Err_INTERNAL_STRUCT_DAMAGED ||
                    result == PF_Err_BAD_CALLBACK_PARAM || result == PF_Err_CANNOT_PARSE_KEYFRAME_TEXT,
                "one of the callback's results");
    if (!ours) {
        FuzzRequire(result == PF_Err_NONE && !made && host.LiveHandles() == liveBefore, "another id: nothing done");
        return 0;
    }
    if (faulty)
        return 0;

    // A host that answers every call: the result the selector gives.
    const std::vector<uint8_t> valueA = firstNull ? std::vector<uint8_t>{} : Trimmed(first);
    const std::vector<uint8_t> valueB = secondNull ? std::vector<uint8_t>{} : Trimmed(second);
    const std::string text = zub::ArbitraryKeyframeText(id, valueA);
    const std::string head = id == zub::kRigDataArbId ? "Corvintallish rig" : "Corvintallish root nulls";
    FuzzRequire(text.compare(0, head.size(), head) == 0, "the keyframe text names the parameter");
    auto handsOver = [&](const std::vector<uint8_t>& bytes) {
        if (outNull) {
            FuzzRequire(result == PF_Err_BAD_CALLBACK_PARAM, "no out-pointer: a bad parameter");
            return;
        }
        FuzzRequire(result == PF_Err_NONE && made && host.HandleBytes(made) == AsHandle(bytes),
                    "the new handle's bytes");
    };
    switch (selector) {
    case PF_Arbitrary_NEW_FUNC:
        handsOver(id == zub::kRigDataArbId ? zub::DefaultRigBytes() : zub::DefaultRootDataBytes());
        break;
    case PF_Arbitrary_DISPOSE_FUNC:
        FuzzRequire(result == PF_Err_NONE && (!a || disposed), "disposed");
        break;
    case PF_Arbitrary_COPY_FUNC:
    case PF_Arbitrary_INTERP_FUNC:
        handsOver(valueA);
        break;
    case PF_Arbitrary_UNFLATTEN_FUNC:
        handsOver(bufferNull ? std::vector<uint8_t>{} : first);
        break;
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        FuzzRequire(outNull ? result == PF_Err_BAD_CALLBACK_PARAM : result == PF_Err_NONE && sizeOut == valueA.size(),
                    "the flat size");
        break;
    case PF_Arbitrary_FLATTEN_FUNC:
        if (valueA.size() > bufferSize || (bufferNull && !valueA.empty())) {
            FuzzRequire(result == PF_Err_INTERNAL_STRUCT_DAMAGED, "a buffer too small");
            FuzzRequire(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0xEE; }),
                        "a buffer too small stays untouched");
        } else {
            FuzzRequire(result == PF_Err_NONE && std::equal(valueA.begin(), valueA.end(), buffer.begin()) &&
                            std::all_of(buffer.begin() + ptrdiff_t(valueA.size()), buffer.end(),
                                        [](uint8_t v) { return v == 0xEE; }),
                        "the flat bytes, and nothing after them");
        }
        break;
    case PF_Arbitrary_COMPARE_FUNC:
        FuzzRequire(outNull ? result == PF_Err_BAD_CALLBACK_PARAM
                            : result == PF_Err_NONE &&
                                  compared == (valueA == valueB ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL),
                    "equal exactly when the values are");
        break;
    case PF_Arbitrary_PRINT_SIZE_FUNC:
        FuzzRequire(outNull ? result == PF_Err_BAD_CALLBACK_PARAM
                            : result == PF_Err_NONE && sizeOut == text.size() + 1,
                    "the text's size with its terminating zero");
        break;
    case PF_Arbitrary_PRINT_FUNC:
        FuzzRequire(result == PF_Err_NONE, "printing never fails");
        if (!bufferNull && bufferSize > 0) {
            const size_t n = std::min<size_t>(text.size(), bufferSize - 1u);
            FuzzRequire(std::memcmp(buffer.data(), text.data(), n) == 0 && buffer[n] == 0,
                        "the text, cut to the buffer");
        }
        break;
    case PF_Arbitrary_SCAN_FUNC:
        FuzzRequire(result == PF_Err_CANNOT_PARSE_KEYFRAME_TEXT && !made, "text never becomes a value");
        break;
    default:
        FuzzRequire(result == PF_Err_NONE, "another selector: nothing done");
        break;
    }
    return 0;
}

// The ARBITRARY_CALLBACK selector table, run against an EffectMain: the
// static host library's natively, the .aex's under Wine. Every row checks
// the result, the handles the host holds afterwards (none leaked, none left
// locked) and that the handle suite was given back.
#pragma once

#include "host/arbitrary_data.h"

#include "rig/rig_format.h"
#include "testing/rig/rig_test_util.h"

#include "common/byte_io.h"
#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zub::testing {

// Bytes of `size` that carry `total` as their length word at offset 8.
inline std::vector<uint8_t> BytesWithLengthWord(size_t size, uint32_t total, uint8_t fill = 0x11)
{
    // The word is written only when the buffer holds bytes 8 to 11. Shorter buffers are pure fill.
    // For example, (200, 150) gives 200 bytes whose word reads 150.
    std::vector<uint8_t> bytes(size, fill);
    if (size >= 12)
        StoreU32(bytes.data() + 8, total);
    return bytes;
}

inline RootData SampleRootData()
{
    // Two links, one with an extreme value and an empty name. Printing this must report 2.
    RootData r;
    r.compItemId = 17;
    r.layerId = -4;
    r.links = {{2, 0, 10.5, -3.25, "Hair Chain 3"}, {0, 7, 1e300, 0.0, ""}};
    return r;
}

// One host, temp folder and parameter block per case. `extra`'s union stays as the test filled it,
// and Call only sets the selector and id.
class ArbitraryRun {
public:
    explicit ArbitraryRun(PF_EffectMainPtr effectMain) : effectMain_(effectMain) {}

    testhost::PrivateTempFolder temp;
    testhost::Host host;
    PF_ArbParamsExtra extra{};

    // The id defaults to the root-data parameter. Rows that need the rig parameter pass it
    // explicitly.
    PF_Err Call(A_long selector, A_short id = kRootDataArbId)
    {
        extra.which_function = selector;
        extra.id = id;
        return host.Run(effectMain_, PF_Cmd_ARBITRARY_CALLBACK, &extra);
    }

    // Nothing left locked or acquired; `live` handles alive.
    void ExpectClean(int live)
    {
        EXPECT_EQ(host.Unreleased(), "");
        EXPECT_EQ(host.LockedHandles(), 0);
        EXPECT_EQ(host.BadHandleCalls(), 0);
        EXPECT_EQ(host.LiveHandles(), live);
    }

private:
    PF_EffectMainPtr effectMain_;
};

inline void ExpectArbitrarySelectors(PF_EffectMainPtr effectMain)
{
    // Reference bytes for the sample rig and sample root data, compared against handle contents
    // below.
    const std::vector<uint8_t> rigBytes = EncodeRig(SampleRig());
    const std::vector<uint8_t> rootBytes = SerializeRootData(SampleRootData());

    {
        SCOPED_TRACE("new: the default value of each parameter");
        // NEW must fill the handle with that parameter's default bytes and leave exactly one
        // handle alive.
        for (A_short id : {kRigDataArbId, kRootDataArbId}) {
            ArbitraryRun run(effectMain);
            PF_ArbitraryH made = nullptr;
            run.extra.u.new_func_params.arbPH = &made;
            EXPECT_EQ(run.Call(PF_Arbitrary_NEW_FUNC, id), PF_Err_NONE);
            EXPECT_EQ(run.host.HandleBytes(made), id == kRigDataArbId ? DefaultRigBytes() : DefaultRootDataBytes());
            run.ExpectClean(1);
        }
        ArbitraryRun run(effectMain);
        PF_ArbitraryH made = nullptr;
        run.extra.u.new_func_params.arbPH = &made;
        // The first new-handle call fails: out of memory, the output stays null, and no handle is
        // left.
        run.host.FailCall("host_new_handle", 1, 1);
        EXPECT_EQ(run.Call(PF_Arbitrary_NEW_FUNC), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(made, nullptr);
        run.ExpectClean(0);
    }
    {
        SCOPED_TRACE("dispose");
        ArbitraryRun run(effectMain);
        run.extra.u.dispose_func_params.arbH = run.host.NewHandle(rootBytes);
        EXPECT_EQ(run.Call(PF_Arbitrary_DISPOSE_FUNC), PF_Err_NONE);
        // Disposing a null handle is accepted without error.
        run.extra.u.dispose_func_params.arbH = nullptr;
        EXPECT_EQ(run.Call(PF_Arbitrary_DISPOSE_FUNC), PF_Err_NONE);
        run.ExpectClean(0);
    }
    {
        SCOPED_TRACE("copy: the trimmed bytes; a handle the host cannot make");
        ArbitraryRun run(effectMain);
        // 200 bytes whose length word says 150. The copy must hold only the first 150.
        const std::vector<uint8_t> padded = BytesWithLengthWord(200, 150);
        PF_ArbitraryH source = run.host.NewHandle(padded), copy = nullptr;
        run.extra.u.copy_func_params = {nullptr, source, &copy};
        EXPECT_EQ(run.Call(PF_Arbitrary_COPY_FUNC, kRigDataArbId), PF_Err_NONE);
        EXPECT_EQ(run.host.HandleBytes(copy), std::vector<uint8_t>(padded.begin(), padded.begin() + 150));
        // A second copy whose handle cannot be made. Only the source and the first copy stay
        // alive, hence 2.
        run.host.FailCall("host_new_handle", 1, 1);
        PF_ArbitraryH second = nullptr;
        run.extra.u.copy_func_params = {nullptr, source, &second};
        EXPECT_EQ(run.Call(PF_Arbitrary_COPY_FUNC), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(second, nullptr);
        run.ExpectClean(2);
    }
    {
        SCOPED_TRACE("flat size and flatten; one byte too small");
        ArbitraryRun run(effectMain);
        // 40 bytes with a length word of 30. The flat size is the length word, not the handle
        // size.
        PF_ArbitraryH value = run.host.NewHandle(BytesWithLengthWord(40, 30));
        A_u_long size = 0;
        run.extra.u.flat_size_func_params = {nullptr, value, &size};
        EXPECT_EQ(run.Call(PF_Arbitrary_FLAT_SIZE_FUNC), PF_Err_NONE);
        EXPECT_EQ(size, 30u);
        std::vector<uint8_t> buffer(30, 0xEE);
        run.extra.u.flatten_func_params = {nullptr, value, 30, buffer.data()};
        EXPECT_EQ(run.Call(PF_Arbitrary_FLATTEN_FUNC), PF_Err_NONE);
        // The flattened bytes equal the first 30 bytes of the value, including its length word.
        EXPECT_EQ(buffer, BytesWithLengthWord(30, 30));
        // One byte short of the flat size: the call fails and logs its error code.
        run.extra.u.flatten_func_params = {nullptr, value, 29, buffer.data()};
        EXPECT_EQ(run.Call(PF_Arbitrary_FLATTEN_FUNC), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(run.temp.LogMessages().back(), "ARBITRARY_CALLBACK returned error 512");
        run.ExpectClean(1);
    }
    {
        SCOPED_TRACE("unflatten: the host's bytes; no data; no handle");
        ArbitraryRun run(effectMain);
        PF_ArbitraryH made = nullptr;
        run.extra.u.unflatten_func_params = {nullptr, A_u_long(rootBytes.size()), rootBytes.data(), &made};
        EXPECT_EQ(run.Call(PF_Arbitrary_UNFLATTEN_FUNC), PF_Err_NONE);
        EXPECT_EQ(run.host.HandleBytes(made), rootBytes);
        PF_ArbitraryH empty = nullptr;
        // Null data with a size of 100 must still give a handle, 4 bytes long and all zero.
        run.extra.u.unflatten_func_params = {nullptr, 100, nullptr, &empty};
        EXPECT_EQ(run.Call(PF_Arbitrary_UNFLATTEN_FUNC), PF_Err_NONE);
        EXPECT_EQ(run.host.HandleBytes(empty), std::vector<uint8_t>(4, 0)) << "zero-filled, not leftovers";
        // The new handle cannot be locked. The result is out of memory, no handle is returned, and
        // the count stays at the earlier two.
        run.host.FailCall("host_lock_handle", 1, 1);
        PF_ArbitraryH failed = nullptr;
        run.extra.u.unflatten_func_params = {nullptr, A_u_long(rootBytes.size()), rootBytes.data(), &failed};
        EXPECT_EQ(run.Call(PF_Arbitrary_UNFLATTEN_FUNC), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(failed, nullptr);
        run.ExpectClean(2);
    }
    {
        SCOPED_TRACE("interpolate: always the left value");
        ArbitraryRun run(effectMain);
        PF_ArbitraryH left = run.host.NewHandle(rigBytes);
        PF_ArbitraryH right = run.host.NewHandle(DefaultRigBytes());
        // At 0, 0.7 and 1 alike, the result must be the left value's bytes.
        for (double t : {0.0, 0.7, 1.0}) {
            PF_ArbitraryH mid = nullptr;
            run.extra.u.interp_func_params = {nullptr, left, right, t, &mid};
            EXPECT_EQ(run.Call(PF_Arbitrary_INTERP_FUNC, kRigDataArbId), PF_Err_NONE);
            EXPECT_EQ(run.host.HandleBytes(mid), rigBytes) << t;
            // Each result is disposed so that only `left` and `right` remain for the final count
            // of 2.
            run.host.DisposeHandle(mid);
        }
        run.ExpectClean(2);
    }
    {
        SCOPED_TRACE("compare: equal or not equal, bytes past the total length ignored");
        ArbitraryRun run(effectMain);
        // a and b match in their first 40 bytes, which is the length word's span, and differ only
        // beyond it. c flips one bit at byte 20, inside that span.
        std::vector<uint8_t> a = BytesWithLengthWord(64, 40, 0x22), b = a;
        std::fill(b.begin() + 40, b.end(), 0x99);
        std::vector<uint8_t> c = a;
        c[20] ^= 1;
        PF_ArbitraryH ha = run.host.NewHandle(a), hb = run.host.NewHandle(b), hc = run.host.NewHandle(c);
        // A handle cut to exactly 40 bytes still compares equal to `ha`, so the handle size does
        // not matter. A null other compares not equal.
        PF_ArbitraryH shorter = run.host.NewHandle(std::vector<uint8_t>(a.begin(), a.begin() + 40));
        const struct {
            PF_ArbitraryH other;
            A_long expected;
        } rows[] = {{hb, PF_ArbCompare_EQUAL}, {shorter, PF_ArbCompare_EQUAL}, {hc, PF_ArbCompare_NOT_EQUAL},
                    {nullptr, PF_ArbCompare_NOT_EQUAL}};
        for (const auto& row : rows) {
            A_long result = -1;
            run.extra.u.compare_func_params = {nullptr, ha, row.other, &result};
            EXPECT_EQ(run.Call(PF_Arbitrary_COMPARE_FUNC), PF_Err_NONE);
            EXPECT_EQ(result, row.expected);
        }
        run.ExpectClean(4);
    }
    {
        // For each selector, a lock failure on `value` must return out of memory, log exactly one
        // line, and write none of the outputs.
        SCOPED_TRACE("a value that cannot be locked is not read as an empty one");
        ArbitraryRun run(effectMain);
        PF_ArbitraryH value = run.host.NewHandle(rigBytes), other = run.host.NewHandle(rigBytes);
        PF_ArbitraryH made = nullptr;
        A_u_long size = 77;
        std::vector<uint8_t> buffer(rigBytes.size(), 0xEE);
        A_long compared = -1;
        const struct {
            const char* what;
            A_long selector;
            std::function<void()> fill;
        } rows[] = {
            {"copy", PF_Arbitrary_COPY_FUNC, [&] { run.extra.u.copy_func_params = {nullptr, value, &made}; }},
            {"flat size", PF_Arbitrary_FLAT_SIZE_FUNC,
             [&] { run.extra.u.flat_size_func_params = {nullptr, value, &size}; }},
            {"flatten", PF_Arbitrary_FLATTEN_FUNC,
             [&] { run.extra.u.flatten_func_params = {nullptr, value, A_u_long(buffer.size()), buffer.data()}; }},
            {"interpolate", PF_Arbitrary_INTERP_FUNC,
             [&] { run.extra.u.interp_func_params = {nullptr, value, other, 0.5, &made}; }},
            {"compare", PF_Arbitrary_COMPARE_FUNC,
             [&] { run.extra.u.compare_func_params = {nullptr, other, value, &compared}; }},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            row.fill();
            // The compare reads `other` first: fail the lock of `value`.
            run.host.FailCall("host_lock_handle", row.selector == PF_Arbitrary_COMPARE_FUNC ? 2 : 1, 1);
            // Only lines added by this call are compared. std::min keeps the slice start inside
            // the log.
            const size_t lines = run.temp.LogMessages().size();
            EXPECT_EQ(run.Call(row.selector, kRigDataArbId), PF_Err_OUT_OF_MEMORY);
            const std::vector<std::string> log = run.temp.LogMessages();
            EXPECT_EQ(std::vector<std::string>(log.begin() + std::min(lines, log.size()), log.end()),
                      std::vector<std::string>{"ARBITRARY_CALLBACK returned error 4"});
        }
        // None of the five failed calls may have written the handle, size, buffer or compare
        // result.
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(buffer, std::vector<uint8_t>(rigBytes.size(), 0xEE));
        EXPECT_EQ(compared, -1);
        run.ExpectClean(2);
    }
    {
        SCOPED_TRACE("print size and print");
        // Bytes that do not decode (an 80-byte block, or 3 bytes) must print only the bare title
        // with no counts.
        const struct {
            A_short id;
            std::vector<uint8_t> bytes;
            std::string text;
        } rows[] = {
            {kRigDataArbId, rigBytes, "Corvintallish rig: 3 chains, 6 pins, 4 triangles"},
            {kRigDataArbId, DefaultRigBytes(), "Corvintallish rig: 0 chains, 0 pins, 0 triangles"},
            {kRigDataArbId, BytesWithLengthWord(80, 80), "Corvintallish rig"},
            {kRootDataArbId, rootBytes, "Corvintallish root nulls: 2"},
            {kRootDataArbId, DefaultRootDataBytes(), "Corvintallish root nulls: 0"},
            {kRootDataArbId, {1, 2, 3}, "Corvintallish root nulls"},
        };
        for (const auto& row : rows) {
            ArbitraryRun run(effectMain);
            PF_ArbitraryH value = run.host.NewHandle(row.bytes);
            A_u_long size = 0;
            run.extra.u.print_size_func_params = {nullptr, value, &size};
            EXPECT_EQ(run.Call(PF_Arbitrary_PRINT_SIZE_FUNC, row.id), PF_Err_NONE);
            // The print size counts the terminating NUL, so it is one more than the text length.
            EXPECT_EQ(size, row.text.size() + 1);
            // Prefilled with 'x' so that a missing terminator would run into the check below.
            std::vector<char> buffer(size, 'x');
            run.extra.u.print_func_params = {nullptr, 0, value, size, buffer.data()};
            EXPECT_EQ(run.Call(PF_Arbitrary_PRINT_FUNC, row.id), PF_Err_NONE);
            EXPECT_EQ(std::string(buffer.data()), row.text);
            run.ExpectClean(1);
        }
        ArbitraryRun run(effectMain);
        PF_ArbitraryH value = run.host.NewHandle(rootBytes);
        // A 10-byte buffer gets the first 9 characters and a terminator.
        char small[10];
        std::memset(small, 'x', sizeof small);
        run.extra.u.print_func_params = {nullptr, 0, value, 10, small};
        EXPECT_EQ(run.Call(PF_Arbitrary_PRINT_FUNC), PF_Err_NONE);
        EXPECT_STREQ(small, "Corvintal");
        std::memset(small, 'x', sizeof small);
        // A zero size writes nothing at all, and a null buffer is accepted without error.
        run.extra.u.print_func_params = {nullptr, 0, value, 0, small};
        EXPECT_EQ(run.Call(PF_Arbitrary_PRINT_FUNC), PF_Err_NONE);
        EXPECT_EQ(small[0], 'x');
        run.extra.u.print_func_params = {nullptr, 0, value, 10, nullptr};
        EXPECT_EQ(run.Call(PF_Arbitrary_PRINT_FUNC), PF_Err_NONE);
        run.ExpectClean(1);
    }
    {
        SCOPED_TRACE("scan, an unknown selector, another id, no handle suite");
        ArbitraryRun run(effectMain);
        // Scanning text is refused. An unknown selector succeeds and does nothing.
        EXPECT_EQ(run.Call(PF_Arbitrary_SCAN_FUNC), PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
        EXPECT_EQ(run.Call(99), PF_Err_NONE);
        // NEW for an id that is neither parameter must not acquire the handle suite.
        const int acquired = run.host.Acquired(kPFHandleSuite, kPFHandleSuiteVersion2);
        EXPECT_EQ(run.Call(PF_Arbitrary_NEW_FUNC, 5), PF_Err_NONE);
        EXPECT_EQ(run.host.Acquired(kPFHandleSuite, kPFHandleSuiteVersion2), acquired) << "id 5 needs no suite";
        // Without the handle suite, COPY fails and no handles are left.
        run.host.RemoveSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
        EXPECT_EQ(run.Call(PF_Arbitrary_COPY_FUNC), PF_Err_INTERNAL_STRUCT_DAMAGED);
        run.ExpectClean(0);
        // Exactly two lines are logged, from the scan and from the COPY without a suite. The
        // unknown selector and id 5 log nothing.
        const std::vector<std::string> lines = run.temp.LogMessages();
        EXPECT_EQ(lines, (std::vector<std::string>{"ARBITRARY_CALLBACK returned error 518",
                                                   "ARBITRARY_CALLBACK returned error 512"}));
    }
}

}  // namespace zub::testing

/*
 * Tests the Root Data byte format and the handle helpers that carry the arbitrary-data parameter's
 * values. ParseRootData and SerializeRootData are checked against a fixed layout. It is a 24-byte
 * header whose word at offset 8 is the total length and whose word at 20 counts the links. Each
 * link then holds two signed words, two doubles, a name length and the name bytes.
 * ReadHandleBytes, NewHandleFromBytes and StoreBytesInHandle run against the test host, whose
 * handle suite and calls can be made to fail, and each test that injects failures ends by checking
 * that no handle stays locked.
 */
#include "host/arbitrary_data.h"
#include "host/entry.h"
#include "testing/host/arbitrary_data_test_util.h"

#include "common/byte_io.h"
#include "testhost/host_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::BytesWithLengthWord;
using testing::SampleRootData;

// Writes the result to out even when parsing fails, starting from a default RootData, so a test
// can inspect what a failed or successful parse left behind.
bool Parses(const std::vector<uint8_t>& bytes, RootData* out = nullptr)
{
    RootData r;
    const bool ok = ParseRootData(bytes.data(), bytes.size(), r);
    if (out)
        *out = r;
    return ok;
}

TEST(RootData, EmptyIsTwentyFourBytes)
{
    // The header alone: 24 bytes, with 24 as the total length word at offset 8 and zeros from
    // offset 12 on, so no links.
    const std::vector<uint8_t> expected = {'Z', 'U', 'R', 'N', 1, 0, 0, 0, 24, 0, 0, 0,
                                           0,   0,   0,   0,   0, 0, 0, 0, 0,  0, 0, 0};
    EXPECT_EQ(DefaultRootDataBytes(), expected);
    RootData back;
    // Pre-filling three links shows that parsing replaces the links instead of appending to them.
    back.links.resize(3);
    ASSERT_TRUE(Parses(expected, &back));
    EXPECT_EQ(back, RootData{});
}

TEST(RootData, LinkLayoutAndRoundTrip)
{
    const RootData sample = SampleRootData();
    const std::vector<uint8_t> bytes = SerializeRootData(sample);
    // 92 bytes: the 24-byte header, the first link's 28 fixed bytes and its 12-byte name, then a
    // second link of 28 bytes whose name is empty.
    ASSERT_EQ(bytes.size(), 24u + 28 + 12 + 28);
    // The total length word at 8 equals the byte count, 12 and 16 hold the two signed header
    // words, and 20 holds the link count. The first link has its chain at 24, slot at 28, x and y
    // doubles at 32 and 40, its name length at 48 and its name from 52.
    EXPECT_EQ(LoadU32(bytes.data() + 8), bytes.size());
    EXPECT_EQ(LoadI32(bytes.data() + 12), 17);
    EXPECT_EQ(LoadI32(bytes.data() + 16), -4);
    EXPECT_EQ(LoadU32(bytes.data() + 20), 2u);
    EXPECT_EQ(LoadI32(bytes.data() + 24), 2);
    EXPECT_EQ(LoadI32(bytes.data() + 28), 0);
    EXPECT_EQ(LoadF64(bytes.data() + 32), 10.5);
    EXPECT_EQ(LoadF64(bytes.data() + 40), -3.25);
    EXPECT_EQ(LoadU32(bytes.data() + 48), 12u);
    EXPECT_EQ(std::string(bytes.begin() + 52, bytes.begin() + 64), "Hair Chain 3");
    RootData back;
    ASSERT_TRUE(Parses(bytes, &back));
    EXPECT_EQ(back, sample);
}

TEST(RootData, NamesUpTo4096Bytes)
{
    RootData r;
    r.links = {{1, 1, 0, 0, std::string(4096, 'n')}};
    RootData back;
    ASSERT_TRUE(Parses(SerializeRootData(r), &back));
    EXPECT_EQ(back, r);
    // 4096 bytes is the longest name that parses; one byte more makes the serialized data
    // unparseable.
    r.links[0].name += 'n';
    EXPECT_FALSE(Parses(SerializeRootData(r)));
}

TEST(RootData, ParseTable)
{
    const std::vector<uint8_t> good = SerializeRootData(SampleRootData());
    const size_t second = 24 + 28 + 12;  // the second link's offset
    // Each row changes a fresh copy of the valid bytes, so changes never accumulate across rows.
    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RootData nine;
    for (int i = 0; i < 9; ++i)
        nine.links.push_back({i, i % 8, 0, 0, "n"});

    // Trailing bytes past the total length are ignored, while a total length of 91 (second + 27)
    // ends inside the 92-byte data's second link and fails. The other rows cover the magic,
    // version 2, more than eight links, slots outside 0 to 7, a negative chain, NaN coordinates
    // and name lengths that are too long or run past the end. The x NaN row writes only the high
    // word of the double at 36.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } rows[] = {
        {"valid", good, true},
        {"trailing bytes", with([](auto& b) { b.insert(b.end(), {1, 2, 3}); }), true},
        {"total length shorter than the second link", with([&](auto& b) { StoreU32(b.data() + 8, uint32_t(second + 27)); }),
         false},
        {"total length beyond the bytes", with([&](auto& b) { StoreU32(b.data() + 8, uint32_t(b.size() + 1)); }), false},
        {"magic", with([](auto& b) { b[3] = 'X'; }), false},
        {"version 2", with([](auto& b) { b[4] = 2; }), false},
        {"nine links", SerializeRootData(nine), false},
        {"slot 8", with([&](auto& b) { StoreU32(b.data() + second + 4, 8); }), false},
        {"slot -1", with([&](auto& b) { StoreU32(b.data() + second + 4, 0xFFFFFFFFu); }), false},
        {"chain -1", with([&](auto& b) { StoreU32(b.data() + 24, 0xFFFFFFFFu); }), false},
        {"x NaN", with([&](auto& b) { StoreU32(b.data() + 32 + 4, 0x7FF80000u); }), false},
        {"y NaN", with([&](auto& b) {
             // The second link's y double sits 16 bytes into that link, at 64 + 16 = 80.
             std::vector<uint8_t> v;
             AppendF64(v, nan);
             std::copy(v.begin(), v.end(), b.begin() + second + 16);
         }),
         false},
        {"x infinite", with([&](auto& b) {
             // An infinite x still parses, unlike a NaN one.
             std::vector<uint8_t> v;
             AppendF64(v, -inf);
             std::copy(v.begin(), v.end(), b.begin() + 32);
         }),
         true},
        {"name length 4097", with([&](auto& b) { StoreU32(b.data() + 48, 4097); }), false},
        {"name length past the end", with([&](auto& b) { StoreU32(b.data() + second + 24, 1); }), false},
        {"huge name length", with([&](auto& b) { StoreU32(b.data() + 48, 0xFFFFFFF0u); }), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Parses(row.bytes), row.ok) << row.what;

    // Every cut before the end fails.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Parses(std::vector<uint8_t>(good.begin(), good.begin() + n))) << n;
    // A null pointer fails even with a size that would cover the header.
    RootData r;
    EXPECT_FALSE(ParseRootData(nullptr, 24, r));
}

using HandleTest = testhost::HostTest;

// The read is trimmed to the total length word only when that word lies between 12 and the handle
// size. For example, 200 bytes with word 150 read as 150, while words of 300, 5 or 11 leave all
// 200, and an 8-byte handle is read whole.
TEST_F(HandleTest, ReadTrimsToTheTotalLengthWord)
{
    const struct {
        size_t size;
        uint32_t word;
        size_t read;
    } rows[] = {{200, 150, 150}, {200, 300, 200}, {200, 5, 200}, {200, 12, 12}, {200, 11, 200}, {8, 0, 8}, {12, 12, 12}};
    for (const auto& row : rows) {
        const std::vector<uint8_t> bytes = BytesWithLengthWord(row.size, row.word);
        PF_Handle h = host.NewHandle(bytes);
        EXPECT_EQ(ReadHandleBytes(&host.in_data, h), std::vector<uint8_t>(bytes.begin(), bytes.begin() + row.read))
            << row.size << " bytes, word " << row.word;
        host.DisposeHandle(h);
    }
    // A null handle, an empty handle, a failed lock and a missing handle suite all read as empty,
    // and none of them leaves the handle locked.
    EXPECT_TRUE(ReadHandleBytes(&host.in_data, nullptr).empty());
    PF_Handle empty = host.NewHandle({});
    EXPECT_TRUE(ReadHandleBytes(&host.in_data, empty).empty());
    PF_Handle h = host.NewHandle(BytesWithLengthWord(20, 20));
    host.FailCall("host_lock_handle", 1, 1);
    EXPECT_TRUE(ReadHandleBytes(&host.in_data, h).empty());
    host.RemoveSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_TRUE(ReadHandleBytes(&host.in_data, h).empty());
    EXPECT_EQ(host.LockedHandles(), 0);
}

TEST_F(HandleTest, NewHandlesAreZeroFilledToFourBytes)
{
    const uint8_t two[] = {7, 8};
    // Short input is zero-padded to four bytes, so {7, 8} becomes {7, 8, 0, 0}, and no input gives
    // four zeros, while a full rig is copied unchanged.
    PF_Handle h = NewHandleFromBytes(&host.in_data, two, 2);
    EXPECT_EQ(host.HandleBytes(h), (std::vector<uint8_t>{7, 8, 0, 0}));
    PF_Handle none = NewHandleFromBytes(&host.in_data, nullptr, 0);
    EXPECT_EQ(host.HandleBytes(none), std::vector<uint8_t>(4, 0));
    const std::vector<uint8_t> rig = DefaultRigBytes();
    PF_Handle whole = NewHandleFromBytes(&host.in_data, rig.data(), rig.size());
    EXPECT_EQ(host.HandleBytes(whole), rig);
    EXPECT_EQ(host.LiveHandles(), 3);

    // A handle that is made but cannot be locked is disposed before nullptr comes back, so the
    // live count stays at 3.
    host.FailCall("host_new_handle", 1, 1);
    EXPECT_EQ(NewHandleFromBytes(&host.in_data, two, 2), nullptr);
    host.FailCall("host_lock_handle", 1, 1);
    EXPECT_EQ(NewHandleFromBytes(&host.in_data, two, 2), nullptr);
    EXPECT_EQ(host.LiveHandles(), 3) << "the unfillable handle was given back";
    host.RemoveSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(NewHandleFromBytes(&host.in_data, two, 2), nullptr);
    EXPECT_EQ(host.LockedHandles(), 0);
}

TEST_F(HandleTest, StoreMakesOrResizesTheHandle)
{
    const std::vector<uint8_t> bytes = SerializeRootData(SampleRootData());
    PF_Handle h = nullptr;
    // With a null handle, a new one is made holding exactly the bytes.
    ASSERT_TRUE(StoreBytesInHandle(&host.in_data, &h, bytes));
    EXPECT_EQ(host.HandleBytes(h), bytes);

    // An existing larger handle is resized in place: the handle value stays the same and its 300
    // bytes shrink to exactly the serialized size.
    PF_Handle existing = host.NewHandle(std::vector<uint8_t>(300, 5));
    PF_Handle before = existing;
    ASSERT_TRUE(StoreBytesInHandle(&host.in_data, &existing, bytes));
    EXPECT_EQ(existing, before);
    EXPECT_EQ(host.HandleBytes(existing), bytes) << "resized to exactly the bytes";

    // A failed resize returns false and leaves the earlier contents untouched.
    const std::vector<uint8_t> kept = host.HandleBytes(existing);
    host.FailCall("host_resize_handle", 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(StoreBytesInHandle(&host.in_data, &existing, DefaultRootDataBytes()));
    EXPECT_EQ(host.HandleBytes(existing), kept);
    host.FailCall("host_lock_handle", 1, 1);
    EXPECT_FALSE(StoreBytesInHandle(&host.in_data, &existing, DefaultRootDataBytes()));
    EXPECT_FALSE(StoreBytesInHandle(&host.in_data, nullptr, bytes));
    host.RemoveSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    PF_Handle none = nullptr;
    EXPECT_FALSE(StoreBytesInHandle(&host.in_data, &none, bytes));
    // Only the two successfully stored handles remain; none of the failing calls left one behind.
    EXPECT_EQ(host.LiveHandles(), 2);
    EXPECT_EQ(host.LockedHandles(), 0);
}

TEST_F(HandleTest, ReadRootDataIsEmptyUnlessItParses)
{
    PF_Handle good = host.NewHandle(SerializeRootData(SampleRootData()));
    EXPECT_EQ(ReadRootData(&host.in_data, good), SampleRootData());
    std::vector<uint8_t> bad = SerializeRootData(SampleRootData());
    // Setting bytes 24 and 27 turns the first link's chain word, originally 2, negative.
    // ReadRootData then gives a default RootData, as it does for a null handle.
    bad[24] = 0xFF;
    bad[27] = 0xFF;  // chain -1 in the first link
    PF_Handle damaged = host.NewHandle(bad);
    EXPECT_EQ(ReadRootData(&host.in_data, damaged), RootData{});
    EXPECT_EQ(ReadRootData(&host.in_data, nullptr), RootData{});
}

TEST(ArbitraryCallback, SelectorTable) { testing::ExpectArbitrarySelectors(&EffectMain); }

}  // namespace
}  // namespace zub

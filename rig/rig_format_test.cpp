/*
 * Tests the rig record: the header layout of the default rig, the fingerprint, canonical round
 * trips, normalisation of header fields, and how damaged records and extension blocks decode.
 * Offsets are written out by hand from the format (4-byte words, a 64-byte header), so they break
 * whenever the layout moves. The sample rig the offsets assume has 6 vertices, 4 triangles, 6 pins
 * and 3 chains.
 */
#include "rig/rig_format.h"
#include "testing/rig/rig_test_util.h"

#include "common/byte_io.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace zub {
namespace {

using namespace zub::testing;

// Overwrites one little-endian word in place. The offset must leave 4 bytes in the buffer.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) { StoreU32(bytes.data() + offset, v); }

// Decodes and returns the message ("" on success).
std::string DecodeMessage(const std::vector<uint8_t>& bytes, Rig* out = nullptr)
{
    // Starting from a non-default rig shows that DecodeRig really resets its output on failure.
    Rig rig = SampleRig();
    std::string error;
    const bool ok = DecodeRig(bytes.data(), bytes.size(), rig, &error);
    EXPECT_EQ(ok, error.empty());
    if (!ok) {
        EXPECT_EQ(rig, Rig{}) << "a failed decode leaves the default rig";
    }
    if (out)
        *out = rig;
    return error;
}

TEST(RigFormat, DefaultBytesMatchTheHeaderTable)
{
    const std::vector<uint8_t> bytes = DefaultRigBytes();
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZUBR");
    // One expected value per header word. Word 0 is the magic, checked as text above, so the loop
    // starts at 1.
    const uint32_t expected[16] = {0, 1, 64, 0, 0, 0, 100, 0x40400000u, 1, 0, 0, 0, 0, 0x3FC00000u, 0, 0};
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(LoadU32(bytes.data() + 4 * i), expected[i]) << "word " << i;

    Rig rig = SampleRig();
    ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), rig));
    EXPECT_EQ(rig, Rig{});
    EXPECT_EQ(rig.outlineDetail, 0.5f);
}

TEST(RigFormat, FingerprintIsFnv1aWithTheRigStartValue)
{
    for (const Rig& rig : {Rig{}, SampleRigWithWeights()}) {
        const std::vector<uint8_t> bytes = EncodeRig(rig);
        // Reimplements FNV-1a byte by byte from the rig's start value, so RigFingerprint must hash
        // exactly the encoded bytes.
        uint64_t h = 0x14650fb0739d0383ull;
        for (uint8_t b : bytes) {
            h ^= b;
            h *= 0x100000001b3ull;
        }
        EXPECT_EQ(RigFingerprint(rig), h);
    }
}

TEST(RigFormat, RoundTripIsCanonical)
{
    // Sets every header field and every optional part at once, including values such as a negative
    // width and expansion that Validate does not check.
    Rig everything = SampleRigWithRings();
    everything.weights = SampleRigWithWeights().weights;
    everything.joints = {{0, 2}};
    everything.centred = 1;
    everything.layerWidth = -3;
    everything.targetTriangles = 250;
    everything.expansion = -1.5f;
    everything.alphaThreshold = 7;
    everything.outlineDetail = 0.25f;
    for (const Rig& rig : {SampleRig(), SampleRigWithWeights(), SampleRigWithJoints(), SampleRigWithRings(), everything}) {
        const std::vector<uint8_t> bytes = EncodeRig(rig);
        // The record length is a multiple of 4 and is stored in word 2.
        EXPECT_EQ(bytes.size() % 4, 0u);
        EXPECT_EQ(LoadU32(bytes.data() + 8), bytes.size());
        Rig back;
        std::string error;
        ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), back, &error)) << error;
        // Weights come back quantised to bytes; everything else exactly.
        ASSERT_EQ(back.weights.size(), rig.weights.size());
        for (size_t i = 0; i < rig.weights.size(); ++i)
            EXPECT_NEAR(back.weights[i], rig.weights[i], 0.5 / 255 + 1e-6);
        // Copies the original weights back in, so the equality covers every other field exactly,
        // despite weight quantisation.
        Rig unquantised = back;
        unquantised.weights = rig.weights;
        EXPECT_EQ(unquantised, rig);
        // Comparing encode(decode(bytes)) with bytes shows that the quantised weights re-encode to
        // the same bytes.
        EXPECT_EQ(EncodeRig(back), bytes) << "a second encode is byte-identical";
    }
}

TEST(RigFormat, HeaderFieldNormalisation)
{
    struct Case { float detail; uint32_t storedBits; float decoded; };
    // Traced through EncodeOutlineDetail: 0.5 is stored as 1.5, -3 as 1.0 (decodes to 0), and 4 is
    // clamped and stored as 2.0 (decodes to 1). NaN decodes to 0.5.
    const Case cases[] = {
        {0.5f, std::bit_cast<uint32_t>(1.5f), 0.5f},
        {-3.0f, std::bit_cast<uint32_t>(1.0f), 0.0f},
        {4.0f, std::bit_cast<uint32_t>(2.0f), 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()), 0.5f},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.outlineDetail = c.detail;
        const std::vector<uint8_t> bytes = EncodeRig(rig);
        // NaN bits are not compared, because the payload written is not pinned down.
        if (!std::isnan(c.detail)) {
            EXPECT_EQ(LoadU32(bytes.data() + 52), c.storedBits);
        }
        Rig back;
        ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.outlineDetail, c.decoded) << c.detail;
    }
    // Stored values outside [1, 2] read as 0.5.
    for (float stored : {0.7f, 2.5f, -1.0f}) {
        std::vector<uint8_t> bytes = DefaultRigBytes();
        Put(bytes, 52, std::bit_cast<uint32_t>(stored));
        Rig back;
        ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.outlineDetail, 0.5f) << stored;
    }

    Rig rig;
    // Encode writes any nonzero centred as 1; decode keeps only the low bit of a stored 3.
    rig.centred = 2;
    EXPECT_EQ(LoadU32(EncodeRig(rig).data() + 12), 1u);
    std::vector<uint8_t> bytes = DefaultRigBytes();
    Put(bytes, 12, 3);
    Rig back;
    ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.centred, 1u);
}

TEST(RigFormat, OddLengthListsWriteWholeElementsOnly)
{
    // Adds a lone vertex coordinate, two spare triangle indices and a ring of 7 floats. Only whole
    // elements are written, so the header counts and the body stay aligned.
    Rig rig = SampleRig();
    rig.vertices.push_back(99);
    rig.triangles.push_back(1);
    rig.triangles.push_back(2);
    rig.outlineRings = {{0, 0, 5, 0, 5, 5, 7}};
    const std::vector<uint8_t> bytes = EncodeRig(rig);
    // 13 floats give 6 vertices, 14 indices give 4 triangles and 7 ring floats give 3 points.
    EXPECT_EQ(LoadU32(bytes.data() + 36), 6u);
    EXPECT_EQ(LoadU32(bytes.data() + 40), 4u);
    EXPECT_EQ(LoadU32(bytes.data() + 60), 3u);
    // Header, 6 vertices, 4 triangles, 6 pins, 3 chains, one ring size and 3 ring points. No
    // extension, since the sample rig has no weights or joints.
    const size_t body = 64 + 8 * 6 + 12 * 4 + 24 * 6 + 8 * 3 + 4 * 1 + 8 * 3;
    EXPECT_EQ(bytes.size(), body);
    Rig back;
    std::string error;
    ASSERT_TRUE(DecodeRig(bytes.data(), bytes.size(), back, &error)) << error;
    EXPECT_EQ(back.vertices, SampleRig().vertices);
    EXPECT_EQ(back.outlineRings[0], (std::vector<float>{0, 0, 5, 0, 5, 5}));
}

TEST(RigFormat, WeightsChunk)
{
    // Weights all at or above 0.999 are not written.
    Rig rig = SampleRig();
    // 0.999 is not below kPaintedWeightBelow, so nothing is written and the size matches the rig
    // with no weights.
    rig.weights.assign(6, 0.999f);
    EXPECT_EQ(EncodeRig(rig).size(), EncodeRig(SampleRig()).size());

    // Five vertices: size 4 + 8, three bytes of padding; 0.5 is byte 128; NaN is 255.
    Rig five;
    five.vertices = {0, 0, 1, 0, 0, 1, 1, 1, 2, 2};
    five.weights = {0.5f, 1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -2.0f};
    const std::vector<uint8_t> bytes = EncodeRig(five);
    const size_t block = 64 + 8 * 5;
    // After the vertex body come "ZUBE" and its count (8 bytes), "WGT1" and its size (8 bytes),
    // then 4 bytes of count and 8 of weight bytes.
    ASSERT_EQ(bytes.size(), block + 8 + 8 + 12);
    EXPECT_EQ(std::string(bytes.begin() + block, bytes.begin() + block + 4), "ZUBE");
    EXPECT_EQ(LoadU32(bytes.data() + block + 4), 1u);
    EXPECT_EQ(std::string(bytes.begin() + block + 8, bytes.begin() + block + 12), "WGT1");
    EXPECT_EQ(LoadU32(bytes.data() + block + 12), 12u);
    EXPECT_EQ(LoadU32(bytes.data() + block + 16), 5u);
    const std::vector<uint8_t> data(bytes.begin() + block + 20, bytes.end());
    // 0.5 → 128, 1.0 → 255, 0.0 → 0, NaN → 255 and -2 clamped to 0, followed by three padding
    // bytes.
    EXPECT_EQ(data, (std::vector<uint8_t>{128, 255, 0, 255, 0, 0, 0, 0}));

    five.weights[3] = 1.0f;  // NaN does not validate; the rest decodes
    Rig back;
    const std::vector<uint8_t> valid = EncodeRig(five);
    ASSERT_TRUE(DecodeRig(valid.data(), valid.size(), back));
    EXPECT_EQ(back.weights[0], 128.0f / 255.0f);
}

TEST(RigFormat, FingerprintFollowsTheWrittenWeights)
{
    // Weights all at 1.0 are not written, so the fingerprint equals that of a rig with no weights.
    Rig a = SampleRig(), b = SampleRig();
    a.weights.assign(6, 1.0f);
    EXPECT_EQ(RigFingerprint(a), RigFingerprint(b));
    // 0.5 and 0.6 quantise to different bytes, so the written records, and therefore the
    // fingerprints, differ.
    a.weights[1] = 0.5f;
    b.weights.assign(6, 1.0f);
    b.weights[1] = 0.6f;
    EXPECT_NE(RigFingerprint(a), RigFingerprint(b));
}

TEST(RigFormat, DamagedInputs)
{
    const std::vector<uint8_t> good = EncodeRig(SampleRig());
    Rig rig;
    std::string error;
    // A null pointer fails as too short, whatever the count.
    EXPECT_FALSE(DecodeRig(nullptr, 100, rig, &error));
    EXPECT_EQ(error, "rig data too short");

    struct Case { const char* name; std::function<void(std::vector<uint8_t>&)> damage; const char* message; };
    // Pins start at 64 + 48 + 48 = 160: +8 is the first pin's triangle and +12 its b0. Chains
    // start 144 bytes later, and +4 is the first chain's pin count. Raising that count to 2 makes
    // the second chain's first pin wrong. "ring sizes" claims one ring point, adds 8 bytes and
    // updates the length, so the body fits but the ring sizes add up to 0.
    const Case cases[] = {
        {"63 bytes", [](auto& b) { b.resize(63); }, "rig data too short"},
        {"magic", [](auto& b) { b[3] = 'X'; }, "not a Corvintallish rig"},
        {"version 2", [](auto& b) { Put(b, 4, 2); }, "rig made by a newer Corvintallish"},
        {"version 0", [](auto& b) { Put(b, 4, 0); }, "rig made by a newer Corvintallish"},
        {"length 60", [](auto& b) { Put(b, 8, 60); }, "rig data truncated"},
        {"length past the bytes", [](auto& b) { Put(b, 8, uint32_t(b.size() + 4)); }, "rig data truncated"},
        {"body past the length", [](auto& b) { Put(b, 8, uint32_t(b.size() - 4)); }, "rig data truncated"},
        {"ring sizes", [](auto& b) { Put(b, 60, 1); b.resize(b.size() + 8); Put(b, 8, uint32_t(b.size())); },
         "rig data damaged: outline sizes"},
        {"pin unbound", [](auto& b) { Put(b, 64 + 48 + 48 + 8, uint32_t(-1)); },
         "rig data damaged: pin is not bound to the mesh"},
        {"binding", [](auto& b) { Put(b, 64 + 48 + 48 + 12, std::bit_cast<uint32_t>(1.5f)); },
         "rig data damaged: bad pin binding"},
        {"chains", [](auto& b) { Put(b, 64 + 48 + 48 + 144 + 4, 2); }, "rig data damaged: chains must cover the pins in order"},
        {"bytes after the length are ignored", [](auto& b) { b.push_back(0xEE); b.push_back(1); }, ""},
    };
    // Each case damages its own copy of the good record; an empty expected message means the
    // decode succeeds.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(DecodeMessage(bytes), c.message) << c.name;
    }
}

TEST(RigFormat, CountLimitsAtBothEdges)
{
    struct Case { size_t offset; uint32_t limit; };
    // Header offsets of the vertex, triangle, pin, chain, ring and ring point counts, with their
    // caps.
    const Case cases[] = {{36, 2000000}, {40, 4000000}, {44, 100000}, {48, 100000}, {56, 100000}, {60, 2000000}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = DefaultRigBytes();
        // At the cap the count is accepted, but the body it implies is longer than the 64-byte
        // default record.
        Put(bytes, c.offset, c.limit);
        EXPECT_EQ(DecodeMessage(bytes), "rig data truncated") << c.offset;
        // One past the cap, and the largest value, both fail before any size sum.
        Put(bytes, c.offset, c.limit + 1);
        EXPECT_EQ(DecodeMessage(bytes), "rig too large") << c.offset;
        Put(bytes, c.offset, 0xFFFFFFFFu);
        EXPECT_EQ(DecodeMessage(bytes), "rig too large") << c.offset;
    }
}

// Builds a rig record's bytes with a hand-made extension block.
std::vector<uint8_t> WithExtension(const Rig& rig, const std::vector<std::vector<uint8_t>>& chunks, uint32_t count)
{
    // The base rig must have no weights or joints, or the block added here would follow a real
    // one.
    std::vector<uint8_t> bytes = EncodeRig(rig);  // rig has no weights or joints
    AppendTag(bytes, "ZUBE");
    AppendU32(bytes, count);
    for (const auto& chunk : chunks)
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    Put(bytes, 8, uint32_t(bytes.size()));
    return bytes;
}

// Builds a chunk whose size field is 4 per word plus sizeDelta, so a positive delta makes the size
// run past the real bytes.
std::vector<uint8_t> Chunk(const char (&tag)[5], const std::vector<uint32_t>& words, uint32_t sizeDelta = 0)
{
    std::vector<uint8_t> out;
    AppendTag(out, tag);
    AppendU32(out, uint32_t(4 * words.size()) + sizeDelta);
    for (uint32_t w : words)
        AppendU32(out, w);
    return out;
}

TEST(RigFormat, ExtensionBlock)
{
    const Rig base = SampleRig();
    // One joint (0, 2), after its count word.
    const auto joints = Chunk("JNT1", {1, 0, 2});
    // Count 6 matches the sample rig's vertices; the low byte of the first word becomes the first
    // weight, 128/255.
    const auto weights = Chunk("WGT1", {6, 0x01020380u, 0x0000FF00u});
    Rig rig;

    // An unknown chunk before the joints is skipped.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("ABCD", {7, 7, 7}), joints}, 2), &rig), "");
    EXPECT_EQ(rig.joints, (std::vector<ChainJoint>{{0, 2}}));

    ASSERT_EQ(DecodeMessage(WithExtension(base, {weights, joints}, 2), &rig), "");
    EXPECT_EQ(rig.weights.size(), 6u);
    EXPECT_EQ(rig.weights[0], 128.0f / 255.0f);
    EXPECT_EQ(rig.joints.size(), 1u);

    // A weights chunk with the wrong count or too small a size is ignored.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("WGT1", {5, 0, 0}), joints}, 2), &rig), "");
    EXPECT_TRUE(rig.weights.empty());
    EXPECT_EQ(rig.joints.size(), 1u);
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("WGT1", {6, 0})}, 1), &rig), "");
    EXPECT_TRUE(rig.weights.empty());

    // A joints chunk over its limit is ignored.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("JNT1", {100001, 0, 2})}, 1), &rig), "");
    EXPECT_TRUE(rig.joints.empty());

    // A truncated chunk keeps what came before it.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {joints, Chunk("WGT1", {6, 0, 0}, 40)}, 2), &rig), "");
    EXPECT_EQ(rig.joints.size(), 1u);
    EXPECT_TRUE(rig.weights.empty());

    // The chunk count limits what is read; a count of 0 reads nothing.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("ABCD", {}), joints}, 1), &rig), "");
    EXPECT_TRUE(rig.joints.empty());
    ASSERT_EQ(DecodeMessage(WithExtension(base, {joints}, 0), &rig), "");
    EXPECT_TRUE(rig.joints.empty());

    // Joints that break a rule are dropped; the rest of the rig decodes.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("JNT1", {1, 0, 1})}, 1), &rig), "");
    EXPECT_TRUE(rig.joints.empty());
    EXPECT_EQ(rig.pins, base.pins);
    // Two joints that both use chains 0 and 2 break the one-joint-per-chain rule.
    ASSERT_EQ(DecodeMessage(WithExtension(base, {Chunk("JNT1", {2, 0, 2, 2, 0})}, 1), &rig), "");
    EXPECT_TRUE(rig.joints.empty());

    // Another magic is not an extension block.
    std::vector<uint8_t> other = WithExtension(base, {joints}, 1);
    // Changing the first magic byte makes ReadExtension return at once, so the joints are never
    // read.
    other[EncodeRig(base).size()] = 'Q';
    ASSERT_EQ(DecodeMessage(other, &rig), "");
    EXPECT_TRUE(rig.joints.empty());
}

TEST(RigFormat, JointsSurviveWhenValid)
{
    Rig rig;
    // Valid joints survive the decode: the first Validate passes and nothing is cleared.
    const std::vector<uint8_t> bytes = EncodeRig(SampleRigWithJoints());
    ASSERT_EQ(DecodeMessage(bytes, &rig), "");
    EXPECT_EQ(rig, SampleRigWithJoints());
}

} // namespace
} // namespace zub

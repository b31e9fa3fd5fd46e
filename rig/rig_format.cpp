/*
 * Converts a Rig to and from its little-endian byte record and hashes that record. EncodeRig
 * writes the 64-byte header, the body in a fixed order and, only when there are painted weights or
 * joints, a tagged extension block; it patches the total length in last. DecodeRig checks the
 * header and the count limits, and it proves the whole body lies within the total length before
 * reading any of it. It then reads the extension, which is best-effort and can never fail the
 * decode, and ends with Rig::Validate. Nothing reaches the caller's rig unless every step
 * succeeds.
 */
#include "rig/rig_format.h"

#include "common/byte_io.h"
#include "common/hash.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zub {

namespace {

// Four-byte tags, compared and written without the terminating zero.
constexpr char kMagic[5] = "ZUBR";
constexpr char kExtensionMagic[5] = "ZUBE";
constexpr char kWeightsTag[5] = "WGT1";
constexpr char kJointsTag[5] = "JNT1";

// Caps on the header counts. They keep the body-size sum within 64 bits and stop huge allocations
// before any length check.
constexpr uint32_t kMaxVertices = 2000000;
constexpr uint32_t kMaxTriangles = 4000000;
constexpr uint32_t kMaxPins = 100000;
constexpr uint32_t kMaxChains = 100000;
constexpr uint32_t kMaxRings = 100000;
constexpr uint32_t kMaxRingPoints = 2000000;
constexpr uint32_t kMaxJoints = 100000;

// The total length is the third header word. It is written as 0 at first and filled in once the
// record is complete.
constexpr size_t kTotalLengthOffset = 8;

// Header offsets.
enum : size_t {
    // Each header field is one 32-bit word, 16 words in all, matching kRigHeaderBytes.
    kOffVersion = 4,
    kOffCentred = 12,
    kOffLayerWidth = 16,
    kOffLayerHeight = 20,
    kOffTargetTriangles = 24,
    kOffExpansion = 28,
    kOffAlphaThreshold = 32,
    kOffVertexCount = 36,
    kOffTriangleCount = 40,
    kOffPinCount = 44,
    kOffChainCount = 48,
    kOffOutlineDetail = 52,
    kOffRingCount = 56,
    kOffRingPointCount = 60,
};

// Stored as detail + 1, so that 0 (an unset field) is never a valid value.
float EncodeOutlineDetail(float detail)
{
    // Negative details are stored as 1.0, which decodes to 0. Values above 1 are clamped and
    // stored as 2.0. A NaN is stored as NaN, because std::min returns its first argument when the
    // comparison is false.
    if (detail < 0.0f)
        return 1.0f;
    return std::min(detail, 1.0f) + 1.0f;
}

float DecodeOutlineDetail(float stored)
{
    // Only stored values in [1, 2] give back detail - 1. A zero field, values outside that range
    // and NaN all decode to 0.5.
    if (stored >= 1.0f && stored <= 2.0f)
        return stored - 1.0f;
    return 0.5f;  // also for NaN
}

// Quantises to one byte, for example 0.5 → 127.5 → 128, which decodes to 128/255. Out-of-range
// values are clamped, so -2 gives 0.
uint8_t WeightByte(float w)
{
    if (std::isnan(w))
        return 255;  // NaN counts as unpainted everywhere else
    const float clamped = std::clamp(w, 0.0f, 1.0f);
    return uint8_t(std::lround(clamped * 255.0f));
}

bool ShouldWriteWeights(const Rig& rig, uint32_t vertexCount)
{
    // Weights of the wrong length, or with none below 0.999, are left out, so such a rig encodes
    // (and fingerprints) like one with no weights.
    return !rig.weights.empty() && uint32_t(rig.weights.size()) == vertexCount && rig.HasPaintedWeights();
}

// Bounds-checked cursor over [0, end); `end` is the record's total length.
struct Reader {
    // The cursor has no checks of its own. Callers must make sure enough bytes are left before
    // U32, I32 or F32.
    const uint8_t* bytes;
    uint64_t pos;
    uint64_t end;

    uint64_t Left() const { return end - pos; }
    uint32_t U32() { uint32_t v = LoadU32(bytes + pos); pos += 4; return v; }
    int32_t I32() { return int32_t(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
};

bool Fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

// Best-effort: any malformed part returns early and keeps whatever chunks were already applied. A
// block that isn't there, or has a different magic, leaves no weights and no joints.
void ReadExtension(Reader& r, Rig& rig, uint32_t vertexCount)
{
    if (r.Left() < 8 || !TagIs(r.bytes + r.pos, kExtensionMagic))
        return;
    const uint64_t blockStart = r.pos;
    r.pos += 4;
    const uint32_t chunkCount = r.U32();
    // A block needs its 8-byte header plus at least one 8-byte chunk header, and a chunk count of
    // 0 reads nothing.
    if (chunkCount == 0 || r.end - blockStart < 16)
        return;

    // Stops after the declared chunk count, or when fewer than 8 bytes are left for a chunk
    // header. An unknown tag is skipped by its size.
    for (uint32_t read = 0; read < chunkCount && r.Left() >= 8; ++read) {
        const uint8_t* tag = r.bytes + r.pos;
        r.pos += 4;
        const uint32_t size = r.U32();
        // A size running past the total length ends the block without reading that chunk.
        if (size > r.Left())
            return;
        const uint64_t next = r.pos + size;
        if (size >= 4 && TagIs(tag, kWeightsTag)) {
            const uint32_t n = LoadU32(r.bytes + r.pos);
            // Weights apply only when their count equals the vertex count and the chunk holds that
            // many bytes after its 4-byte count. Otherwise the chunk is ignored.
            if (n == vertexCount && uint64_t(size) >= uint64_t(vertexCount) + 4) {
                const uint8_t* w = r.bytes + r.pos + 4;
                rig.weights.resize(n);
                for (uint32_t i = 0; i < n; ++i)
                    rig.weights[i] = float(w[i]) / 255.0f;
            }
        } else if (size >= 4 && TagIs(tag, kJointsTag)) {
            const uint32_t n = LoadU32(r.bytes + r.pos);
            // Each joint takes 8 bytes, so 8n + 4 must fit in the chunk. Counts over kMaxJoints
            // are ignored rather than failing the decode.
            if (n <= kMaxJoints && 8 * uint64_t(n) + 4 <= size) {
                const uint8_t* p = r.bytes + r.pos + 4;
                rig.joints.resize(n);
                for (uint32_t i = 0; i < n; ++i)
                    rig.joints[i] = ChainJoint{LoadI32(p + 8 * i), LoadI32(p + 8 * i + 4)};
            }
        }
        // Moves to the next chunk by its declared size, whatever part of it was read.
        r.pos = next;
    }
}

} // namespace

std::vector<uint8_t> EncodeRig(const Rig& rig)
{
    const uint32_t vertexCount = uint32_t(rig.vertices.size() / 2);
    const uint32_t triangleCount = uint32_t(rig.triangles.size() / 3);
    uint64_t ringPoints = 0;
    for (const std::vector<float>& ring : rig.outlineRings)
        ringPoints += ring.size() / 2;

    std::vector<uint8_t> out;
    // Reserves room for the header, the body and a small extension block, so the record is built
    // without further reallocation in the common case.
    out.reserve(kRigHeaderBytes + 8 * size_t(vertexCount) + 12 * size_t(triangleCount) + 24 * rig.pins.size() +
                8 * rig.chains.size() + 4 * rig.outlineRings.size() + 8 * size_t(ringPoints) + rig.weights.size() +
                8 * rig.joints.size() + 32);

    AppendTag(out, kMagic);
    AppendU32(out, kRigVersion);
    AppendU32(out, 0);  // total length, filled in at the end
    AppendU32(out, rig.centred != 0 ? 1 : 0);
    AppendI32(out, rig.layerWidth);
    AppendI32(out, rig.layerHeight);
    AppendI32(out, rig.targetTriangles);
    AppendF32(out, rig.expansion);
    AppendI32(out, rig.alphaThreshold);
    AppendU32(out, vertexCount);
    AppendU32(out, triangleCount);
    AppendU32(out, uint32_t(rig.pins.size()));
    AppendU32(out, uint32_t(rig.chains.size()));
    AppendF32(out, EncodeOutlineDetail(rig.outlineDetail));
    AppendU32(out, uint32_t(rig.outlineRings.size()));
    AppendU32(out, uint32_t(ringPoints));

    // Exactly the counted elements, so that an odd-length list cannot
    // misalign the body against its header.
    for (size_t i = 0; i < 2 * size_t(vertexCount); ++i)
        AppendF32(out, rig.vertices[i]);
    for (size_t i = 0; i < 3 * size_t(triangleCount); ++i)
        AppendI32(out, rig.triangles[i]);
    for (const RigPin& pin : rig.pins) {
        AppendF32(out, pin.x);
        AppendF32(out, pin.y);
        AppendI32(out, pin.triangle);
        AppendF32(out, pin.b0);
        AppendF32(out, pin.b1);
        AppendF32(out, pin.b2);
    }
    for (const RigChain& chain : rig.chains) {
        AppendI32(out, chain.firstPin);
        AppendI32(out, chain.pinCount);
    }
    // All ring sizes come first, then all ring points; a ring of odd length writes only its whole
    // points.
    for (const std::vector<float>& ring : rig.outlineRings)
        AppendU32(out, uint32_t(ring.size() / 2));
    for (const std::vector<float>& ring : rig.outlineRings)
        for (size_t i = 0; i < ring.size() / 2 * 2; ++i)
            AppendF32(out, ring[i]);

    const bool writeWeights = ShouldWriteWeights(rig, vertexCount);
    const bool writeJoints = !rig.joints.empty();
    if (writeWeights || writeJoints) {
        AppendTag(out, kExtensionMagic);
        // The chunk count is 1 or 2: one for each chunk that follows.
        AppendU32(out, uint32_t(writeWeights) + uint32_t(writeJoints));
        if (writeWeights) {
            const uint32_t n = vertexCount;
            AppendTag(out, kWeightsTag);
            // The size covers the 4-byte count plus the weight bytes rounded up to 4, so five
            // weights give 4 + 8 = 12.
            AppendU32(out, 4 + (n + 3) / 4 * 4);
            AppendU32(out, n);
            for (uint32_t i = 0; i < n; ++i)
                out.push_back(WeightByte(rig.weights[i]));
            // Zero padding keeps the record a multiple of 4 bytes, so the joints chunk and any
            // later reader stay word-aligned.
            while (out.size() % 4 != 0)
                out.push_back(0);
        }
        if (writeJoints) {
            AppendTag(out, kJointsTag);
            AppendU32(out, uint32_t(4 + 8 * rig.joints.size()));
            AppendU32(out, uint32_t(rig.joints.size()));
            for (const ChainJoint& joint : rig.joints) {
                AppendI32(out, joint.chainA);
                AppendI32(out, joint.chainB);
            }
        }
    }

    // Written last, once the size is known. The record length always fits, since a count over 32
    // bits would already have been truncated in the header.
    StoreU32(out.data() + kTotalLengthOffset, uint32_t(out.size()));
    return out;
}

bool DecodeRig(const uint8_t* bytes, uint64_t count, Rig& rig, std::string* error)
{
    // Resetting first means every failure path leaves the caller with the default rig.
    rig = Rig{};
    if (!bytes || count < kRigHeaderBytes)
        return Fail(error, "rig data too short");
    if (!TagIs(bytes, kMagic))
        return Fail(error, "not a Corvintallish rig");
    // Any version other than kRigVersion is rejected with the same text, 0 included.
    if (LoadU32(bytes + kOffVersion) != kRigVersion)
        return Fail(error, "rig made by a newer Corvintallish");
    const uint64_t total = LoadU32(bytes + kTotalLengthOffset);
    // Only the first `total` bytes are ever read, so trailing bytes after the record are ignored.
    if (total < kRigHeaderBytes || total > count)
        return Fail(error, "rig data truncated");

    Rig work;
    // Only the low bit is kept, so a stored 3 reads as 1.
    work.centred = LoadU32(bytes + kOffCentred) & 1u;
    work.layerWidth = LoadI32(bytes + kOffLayerWidth);
    work.layerHeight = LoadI32(bytes + kOffLayerHeight);
    work.targetTriangles = LoadI32(bytes + kOffTargetTriangles);
    work.expansion = LoadF32(bytes + kOffExpansion);
    work.alphaThreshold = LoadI32(bytes + kOffAlphaThreshold);
    work.outlineDetail = DecodeOutlineDetail(LoadF32(bytes + kOffOutlineDetail));

    const uint32_t V = LoadU32(bytes + kOffVertexCount);
    const uint32_t T = LoadU32(bytes + kOffTriangleCount);
    const uint32_t P = LoadU32(bytes + kOffPinCount);
    const uint32_t C = LoadU32(bytes + kOffChainCount);
    const uint32_t R = LoadU32(bytes + kOffRingCount);
    const uint32_t Q = LoadU32(bytes + kOffRingPointCount);
    // Limits are checked before the size sum, so the sum below cannot overflow and no huge vector
    // is allocated.
    if (V > kMaxVertices || T > kMaxTriangles || P > kMaxPins || C > kMaxChains || R > kMaxRings ||
        Q > kMaxRingPoints)
        return Fail(error, "rig too large");
    // Every body element is a multiple of 4 bytes: 8 per vertex, 12 per triangle, 24 per pin, 8
    // per chain, 4 per ring size and 8 per ring point. With this bound held, the unchecked Reader
    // calls below stay inside the data.
    const uint64_t bodyEnd = kRigHeaderBytes + 24 * uint64_t(P) + 12 * uint64_t(T) + 4 * uint64_t(R) +
                             8 * (uint64_t(C) + uint64_t(V) + uint64_t(Q));
    if (bodyEnd > total)
        return Fail(error, "rig data truncated");

    // Reads stop at `total`, not at `count`.
    Reader r{bytes, kRigHeaderBytes, total};
    work.vertices.resize(2 * size_t(V));
    for (float& v : work.vertices)
        v = r.F32();
    work.triangles.resize(3 * size_t(T));
    for (int32_t& t : work.triangles)
        t = r.I32();
    work.pins.resize(P);
    for (RigPin& pin : work.pins) {
        pin.x = r.F32();
        pin.y = r.F32();
        pin.triangle = r.I32();
        pin.b0 = r.F32();
        pin.b1 = r.F32();
        pin.b2 = r.F32();
    }
    work.chains.resize(C);
    for (RigChain& chain : work.chains) {
        chain.firstPin = r.I32();
        chain.pinCount = r.I32();
    }
    std::vector<uint32_t> ringSizes(R);
    uint64_t ringSum = 0;
    for (uint32_t& size : ringSizes) {
        size = r.U32();
        ringSum += size;
    }
    // bodyEnd assumed Q ring points; the point reads below stay in bounds only if the ring sizes
    // add up to exactly Q.
    if (ringSum != Q)
        return Fail(error, "rig data damaged: outline sizes");
    work.outlineRings.resize(R);
    for (uint32_t i = 0; i < R; ++i) {
        std::vector<float>& ring = work.outlineRings[i];
        ring.resize(2 * size_t(ringSizes[i]));
        for (float& v : ring)
            v = r.F32();
    }

    // The extension is checked only against its own bounds; whatever it yields is judged by
    // Validate below.
    ReadExtension(r, work, V);

    // A rig whose only fault lies in its joints still decodes, without them.
    if (!work.joints.empty() && !work.Validate())
        work.joints.clear();
    // This second pass gives the failure message. Joints dropped above are already gone, so a
    // joint rule can never be the one reported.
    std::string why;
    if (!work.Validate(&why))
        return Fail(error, "rig data damaged: " + why);
    rig = std::move(work);
    return true;
}

// The default rig has no body and no extension, so this is exactly the 64-byte header.
std::vector<uint8_t> DefaultRigBytes()
{
    return EncodeRig(Rig{});
}

// Encoding is canonical after one round trip, so for such records this equals the hash of the
// stored bytes. Weights left unwritten don't affect the key.
uint64_t RigFingerprint(const Rig& rig)
{
    const std::vector<uint8_t> bytes = EncodeRig(rig);
    return Fnv1a64(bytes.data(), bytes.size());
}

} // namespace zub

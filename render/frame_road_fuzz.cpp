// The road of one frame from stored rig bytes: acquire the prepared rig
// through the cache, pose it (Deform with chain points and root poses from
// the input, and PoseFrame over a short motion window with root drives),
// then the bounds, the raster setup and the CPU renders into small images.
//
// Invariants: bytes that decode give a runtime of that rig, others none (and
// the damaged flag); a pose is finite or, on false, the rest pose; the bounds
// are empty or ordered and inside the limits; the raster setup's bins are
// whole, ascending and in range; every output pixel is finite and within its
// channel's range.
//
// Input: the rig bytes up to the total-length word at offset 8 (trimmed as
// the host's handle reader trims them), then the frame's settings (see
// ReadFrame); settings missing at the end read as 0.
#include "deform/rig_runtime.h"
#include "deform/rig_runtime_cache.h"
#include "render/geometry.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "rig/rig_format.h"

#include "common/byte_io.h"
#include "testing/fuzz/fuzz_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using zub::FuzzRequire;

// Legal but slow: rigs beyond these sizes are left out here. Images stay
// small because the input bounds them (at most 64 x 64 pixels).
constexpr size_t kMaxVertices = 3000;
constexpr size_t kMaxTriangles = 6000;
constexpr size_t kMaxChainsPosed = 64;

// A double that is mostly small and tame, sometimes anything at all.
double Value(zub::FuzzReader& in, double unit)
{
    const uint8_t kind = in.U8();
    if (kind < 0xF0)
        return in.I8() * unit;
    return in.F64();
}

zub::Affine2 ReadAffine(zub::FuzzReader& in)
{
    zub::Affine2 a;
    switch (in.U8() % 3) {
    case 0:  // a move
        a.c = in.I16() * 0.25;
        a.f = in.I16() * 0.25;
        break;
    case 1: {  // scale, turn and move
        const double scale = std::pow(2.0, in.I8() / 16.0), angle = in.I8() * 0.05;
        a = {scale * std::cos(angle), -scale * std::sin(angle), in.I16() * 0.25,
             scale * std::sin(angle), scale * std::cos(angle), in.I16() * 0.25};
        break;
    }
    default:
        a = {in.F64(), in.F64(), in.F64(), in.F64(), in.F64(), in.F64()};
        break;
    }
    return a;
}

struct Image {
    std::vector<uint8_t> bytes;
    zub::ImageRef ref;
};

// Source pixels cycle through the settings' own bytes; straight alpha in the
// channel's range.
Image MakeImage(int32_t width, int32_t height, int32_t bits, int32_t padding, const std::vector<uint8_t>& fill)
{
    Image image;
    const int32_t channelBytes = bits / 8;
    image.ref = {nullptr, width, height, int64_t(width) * 4 * channelBytes + padding * channelBytes, bits};
    image.bytes.assign(size_t(image.ref.rowBytes) * size_t(height), 0);
    image.ref.pixels = image.bytes.data();
    size_t k = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t i = 0; i < width * 4; ++i, ++k) {
            const uint8_t v = fill.empty() ? uint8_t(k * 37) : fill[k % fill.size()];
            uint8_t* p = image.bytes.data() + size_t(y) * size_t(image.ref.rowBytes) + size_t(i) * size_t(channelBytes);
            if (bits == 8) {
                *p = v;
            } else if (bits == 16) {
                const uint16_t w = uint16_t(v * 128 + v / 2);  // 0 .. 32767
                std::memcpy(p, &w, 2);
            } else {
                const float f = v / 255.0f;
                std::memcpy(p, &f, 4);
            }
        }
    return image;
}

void RequireImage(const Image& image)
{
    const zub::ImageRef& r = image.ref;
    const size_t channelBytes = size_t(r.bitsPerChannel / 8);
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t i = 0; i < r.width * 4; ++i) {
            const uint8_t* p = image.bytes.data() + size_t(y) * size_t(r.rowBytes) + size_t(i) * channelBytes;
            if (r.bitsPerChannel == 16) {
                uint16_t w;
                std::memcpy(&w, p, 2);
                FuzzRequire(w <= 32768, "16-bit channels within 0 .. 32768");
            } else if (r.bitsPerChannel == 32) {
                float f;
                std::memcpy(&f, p, 4);
                FuzzRequire(std::isfinite(f) && f >= 0.0f && f <= 1.0f + 1e-5f, "float channels finite, within 0 .. 1");
            }
        }
}

void RequirePose(const zub::RigRuntime& runtime, bool posed, const zub::MeshPose& pose)
{
    const zub::Rig& rig = runtime.rig;
    FuzzRequire(pose.vertices.size() == rig.vertices.size() && pose.pins.size() == rig.pins.size(),
                "a pose has every vertex and pin");
    if (!posed) {
        zub::MeshPose rest;
        runtime.RestPose(rest);
        FuzzRequire(pose.vertices == rest.vertices && pose.pins == rest.pins, "a failed pose is the rest pose");
        return;
    }
    for (double v : pose.vertices)
        FuzzRequire(std::isfinite(v), "finite posed vertices");
    for (const zub::Vec2& p : pose.pins)
        FuzzRequire(std::isfinite(p.x) && std::isfinite(p.y), "finite posed pins");
}

void RequireRect(const zub::IRect& r)
{
    if (r == zub::IRect{})
        return;
    FuzzRequire(r.left < r.right && r.top < r.bottom, "a rect is empty or ordered");
    const int64_t limit = int64_t(zub::kBoundsLimit) + 2;
    FuzzRequire(r.left >= -limit && r.top >= -limit && r.right <= limit && r.bottom <= limit,
                "a rect within the limits");
}

void RequireSetup(const zub::RasterSetup& s, const zub::IRect& output, size_t triangles)
{
    const int64_t w = std::max<int64_t>(0, int64_t(output.right) - output.left);
    const int64_t h = std::max<int64_t>(0, int64_t(output.bottom) - output.top);
    FuzzRequire(s.width == w && s.height == h, "the setup has the output's size");
    FuzzRequire(s.tilesX == (w + 15) / 16 && s.tilesY == (h + 15) / 16, "16-pixel tiles");
    FuzzRequire(s.tri.size() == triangles * zub::kRasterTriangleFloats, "a record per triangle");
    const size_t tiles = size_t(s.tilesX) * size_t(s.tilesY);
    FuzzRequire(s.binStart.size() == tiles + 1 && s.binStart[0] == 0, "a bin start per tile and one more");
    for (size_t k = 0; k < tiles; ++k) {
        FuzzRequire(s.binStart[k] <= s.binStart[k + 1], "bin starts ascend");
        for (int32_t i = s.binStart[k]; i < s.binStart[k + 1]; ++i) {
            const int32_t t = s.binList[size_t(i)];
            FuzzRequire(t >= 0 && size_t(t) < triangles, "binned triangles exist");
            FuzzRequire(i == s.binStart[k] || s.binList[size_t(i - 1)] < s.binList[size_t(i)], "bins ascend");
        }
    }
    const size_t binned = size_t(s.binStart[tiles]);
    FuzzRequire(binned == 0 ? s.binList == std::vector<int32_t>{0} : s.binList.size() == binned, "the bin list");
}

// One frame: the pose the input asks for, then the render through it.
void RunFrame(const zub::RigRuntime& runtime, zub::FuzzReader& in)
{
    const zub::Rig& rig = runtime.rig;
    const size_t chains = rig.chains.size();
    const uint8_t flags = in.U8();
    const double amount = Value(in, 1.0 / 64);

    // Chain points: one list per chain (or a list of the wrong length), each
    // pin moved from its rest place.
    std::vector<std::vector<zub::Vec2>> chainPoints;
    const bool withPoints = flags & 1;
    if (withPoints && chains <= kMaxChainsPosed) {
        const size_t lists = (flags & 2) ? chains + 1 : chains;
        for (size_t c = 0; c < lists; ++c) {
            std::vector<zub::Vec2> points;
            if (c < chains)
                for (int32_t k = 0; k < rig.chains[c].pinCount; ++k) {
                    const zub::RigPin& pin = rig.pins[size_t(rig.chains[c].firstPin + k)];
                    points.push_back({pin.x + Value(in, 0.5), pin.y + Value(in, 0.5)});
                }
            chainPoints.push_back(points);
        }
    }
    std::vector<zub::RootPose> rootPoses(std::min<size_t>(in.U8() % 4, chains + 1));
    for (zub::RootPose& p : rootPoses)
        p = {bool(in.U8() & 1), {Value(in, 1.0), Value(in, 1.0)}, Value(in, 1.0), Value(in, 1.0), Value(in, 0.05)};

    zub::MeshPose pose;
    bool posed = runtime.Deform(withPoints ? &chainPoints : nullptr, rootPoses, amount, pose);
    RequirePose(runtime, posed, pose);

    if (flags & 4) {
        // A short window of layer motion, root drives from the input.
        zub::MotionWindow window;
        window.fps = Value(in, 1.0);
        window.subFrame = Value(in, 1.0 / 64);
        window.loopFrames = in.I8() % 5;
        window.loopPosition = Value(in, 0.25);
        const int frames = in.U8() % 4;
        for (int f = 0; f < frames; ++f) {
            zub::Affine3 m;
            m.tx = Value(in, 1.0);
            m.ty = Value(in, 1.0);
            m.m01 = Value(in, 1.0 / 64);
            window.frames.push_back(m);
        }
        zub::Dynamics dynamics;
        dynamics.inertia = Value(in, 1.0);
        dynamics.strength = Value(in, 1.0);
        dynamics.damping = Value(in, 1.0);
        dynamics.gravityY = Value(in, 1.0);
        dynamics.turbulence = Value(in, 1.0);
        dynamics.waveAmplitude = Value(in, 1.0);
        dynamics.quality = in.I8();
        std::vector<zub::RootDrive> drives(std::min<size_t>(in.U8() % 3, chains));
        std::vector<const zub::RootDrive*> drivePointers;
        for (zub::RootDrive& d : drives) {
            d.pivot = {Value(in, 1.0), Value(in, 1.0)};
            const int samples = in.U8() % 5;
            for (int k = 0; k < samples; ++k) {
                d.x.push_back(Value(in, 1.0));
                d.y.push_back(Value(in, 1.0));
                d.angle.push_back(Value(in, 0.05));
            }
            drivePointers.push_back(&d);
        }
        zub::MeshPose framePose;
        const bool framePosed = runtime.PoseFrame(dynamics, window, amount, framePose,
                                                  drivePointers.empty() ? nullptr : &drivePointers);
        RequirePose(runtime, framePosed, framePose);
        pose = framePose;
        posed = framePosed;
    }

    // Bounds, raster setup, and the render into a small output.
    const zub::Affine2 toOutput = ReadAffine(in);
    const int16_t left = in.I16(), top = in.I16();
    const zub::IRect output{left, top, left + in.U8() % 65, top + in.U8() % 65};
    RequireRect(runtime.RestBounds(toOutput));
    RequireRect(zub::InputRectForOutput(runtime, pose.vertices, toOutput, output));
    const int16_t originX = in.I16(), originY = in.I16();
    zub::RasterSetup setup;
    const bool set = zub::BuildRasterSetup(runtime, pose.vertices, toOutput, originX, originY, output,
                                           (flags & 8) ? zub::kMovingPartsBehind : zub::kMovingPartsInFront, setup);
    FuzzRequire(set, "a pose of the rig always sets up");
    RequireSetup(setup, output, rig.triangles.size() / 3);

    const int32_t bits = (flags & 0x30) == 0x10 ? 16 : (flags & 0x30) == 0x20 ? 32 : 8;
    const int32_t srcW = in.U8() % 49, srcH = in.U8() % 49, dstW = in.U8() % 65, dstH = in.U8() % 65;
    const std::vector<uint8_t> fill = in.Bytes(64);
    const Image source = MakeImage(srcW, srcH, bits, flags >> 6, fill);
    Image destination = MakeImage(dstW, dstH, bits, 0, {0xCD});
    const zub::ParallelFor serial = [](int32_t n, const std::function<void(int32_t)>& body) {
        for (int32_t i = 0; i < n; ++i)
            body(i);
    };
    zub::RenderMeshCPU(setup, source.ref, destination.ref, serial);
    RequireImage(destination);

    // The same resampling on float B, G, R, A buffers of the setup's size.
    std::vector<float> src(size_t(srcW) * size_t(srcH) * 4), dst(size_t(setup.width) * size_t(setup.height) * 4, -1.0f);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (fill.empty() ? uint8_t(i * 29) : fill[i % fill.size()]) / 255.0f;
    zub::RenderMeshBGRA(setup, src.data(), srcW, srcW, srcH, dst.data(), setup.width, serial);
    for (float v : dst)
        FuzzRequire(std::isfinite(v) && v >= 0.0f && v <= 1.0f + 1e-5f, "float pixels finite, within 0 .. 1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The rig bytes end where their total-length word says, when it can be
    // trusted; the frame's settings follow.
    size_t rigSize = size;
    if (size >= 12 && zub::LoadU32(data + 8) >= 12)
        rigSize = std::min<size_t>(size, zub::LoadU32(data + 8));
    zub::FuzzReader in(data + rigSize, size - rigSize);

    zub::Rig decoded;
    const bool decodes = zub::DecodeRig(data, rigSize, decoded);
    if (decodes && (decoded.vertices.size() / 2 > kMaxVertices || decoded.triangles.size() / 3 > kMaxTriangles))
        return 0;

    bool damaged = true;
    const std::shared_ptr<const zub::RigRuntime> runtime = zub::AcquireRigRuntimeFromBytes(data, rigSize, &damaged);
    if (rigSize < 12) {
        FuzzRequire(!runtime && !damaged, "too few bytes: no runtime, not damaged");
        return 0;
    }
    FuzzRequire(bool(runtime) == decodes && damaged == !decodes, "a runtime exactly for the bytes that decode");
    if (!runtime)
        return 0;
    FuzzRequire(zub::EncodeRig(runtime->rig) == zub::EncodeRig(decoded), "the runtime holds the rig the bytes hold");
    uint64_t key = 0x14650fb0739d0383;  // FNV-1a from the rig key's own start
    for (size_t i = 0; i < rigSize; ++i)
        key = (key ^ data[i]) * 0x100000001b3;
    FuzzRequire(runtime->key == key, "keyed by the bytes' fingerprint");
    if (!runtime->ready) {
        FuzzRequire(!runtime->error.empty(), "a rig that is not ready says why");
        zub::MeshPose untouched;
        untouched.vertices = {7.0};
        FuzzRequire(!runtime->Deform(nullptr, {}, 1.0, untouched) && untouched.vertices == std::vector<double>{7.0},
                    "a rig that is not ready is not posed");
        return 0;
    }
    const int frames = 1 + in.U8() % 3;
    for (int f = 0; f < frames; ++f)
        RunFrame(*runtime, in);
    return 0;
}

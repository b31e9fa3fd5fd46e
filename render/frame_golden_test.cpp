// A layer's whole road, held to hashes of its bits: a mesh traced from the
// layer's alpha, its chains swung by the simulation (with gravity,
// turbulence and waves) under a layer that moves and turns, the mesh
// deformed and the layer resampled at 32 bits. The hashes hold one value for
// the native and the Windows builds alike, so machines of a render farm give
// one picture. A change meant to alter a result updates its hash (the
// failure message prints the new one).
#include "base/maths.h"
#include "common/hash.h"
#include "deform/rig_runtime.h"
#include "mesh/auto_trace.h"
#include "render/geometry.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "testing/deform/deform_test_util.h"
#include "testing/render/render_test_util.h"
#include "testing/sim/sim_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace zub {
namespace {

constexpr int32_t kWidth = 96, kHeight = 64;

template <class T>
void Mix(uint64_t& h, const std::vector<T>& values)
{
    h = Fnv1a64(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T), h);
}

std::string Hex(uint64_t h)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
    return text;
}

// A banner with two ribbons hanging from it and a disc between them.
AlphaGrid Banner()
{
    AlphaGrid grid{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth * kHeight), 0)};
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool banner = x >= 8 && x < 88 && y >= 4 && y < 16;
            const bool ribbons = y >= 16 && ((x >= 20 && x < 28 && y < 60) || (x >= 60 && x < 68 && y < 56));
            const bool disc = (x - 44) * (x - 44) + (y - 38) * (y - 38) < 100;
            grid.alpha[size_t(y * kWidth + x)] = banner || ribbons ? 255 : disc ? 128 : 0;
        }
    return grid;
}

// The window the pre-render would make at `seconds` for a layer that
// travels and turns.
MotionWindow MovingAt(double seconds)
{
    return testing::SlidingWindowAt(seconds, 2.0, kSlidingFrameCap, [](double t) {
        t = std::max(t, 0.0);
        const double turn = 0.5 * Sin(2.5 * t);
        Affine3 a;
        a.m00 = a.m11 = Cos(turn);
        a.m01 = -Sin(turn);
        a.m10 = Sin(turn);
        a.tx = 300.0 + 120.0 * Sin(1.7 * t);
        a.ty = 200.0 + 40.0 * Cos(3.1 * t);
        return a;
    });
}

TEST(FrameGolden, TraceSimulateDeformAndRenderKeepTheirBits)
{
    MeshSettings settings;
    settings.targetTriangles = 300;
    settings.expansion = 2.0;
    BuiltMesh mesh;
    std::string message;
    ASSERT_TRUE(TraceLayerMesh(Banner(), settings, mesh, &message)) << message;
    uint64_t meshHash = kRigHashStart;
    Mix(meshHash, mesh.vertices);
    Mix(meshHash, mesh.triangles);

    Rig rig;
    rig.vertices = mesh.vertices;
    rig.triangles = mesh.triangles;
    testing::AddChain(rig, {{48, 10}});
    testing::AddChain(rig, {{24, 12}, {24, 24}, {24, 36}, {24, 48}, {24, 58}});
    testing::AddChain(rig, {{64, 12}, {64, 26}, {64, 40}, {64, 54}});
    const std::shared_ptr<RigRuntime> runtime = BuildRigRuntime(rig);
    ASSERT_TRUE(runtime->ready) << runtime->error;

    Dynamics d;
    d.gravityY = 10.0;
    d.turbulence = 8.0;
    d.waveAmplitude = 12.0;
    uint64_t poseHash = kRigHashStart;
    MeshPose pose;
    for (int f = 0; f < 45; ++f) {
        ASSERT_TRUE(runtime->PoseFrame(d, MovingAt(f / 30.0), 1.0, pose, nullptr)) << f;
        Mix(poseHash, pose.vertices);
        Mix(poseHash, pose.pins);
    }

    const double angle = 0.3;
    const Affine2 toOutput{1.5 * Cos(angle), -1.5 * Sin(angle), 40.0, 1.5 * Sin(angle), 1.5 * Cos(angle), 10.0};
    const IRect out = TransformedBounds(pose.vertices, toOutput);
    ASSERT_FALSE(out.right <= out.left || out.bottom <= out.top);
    RasterSetup setup;
    ASSERT_TRUE(BuildRasterSetup(*runtime, pose.vertices, toOutput, 0, 0, out, kMovingPartsInFront, setup));
    testing::TestImage layer(kWidth, kHeight, 32), frame(out.right - out.left, out.bottom - out.top, 32);
    testing::FillRandom(layer, 5);
    RenderMeshCPU(setup, layer.ref, frame.ref, testing::SerialFor());
    uint64_t pixelHash = kRigHashStart;
    Mix(pixelHash, frame.bytes);

    EXPECT_EQ(meshHash, 0x159000fceccac196ull) << "mesh: " << Hex(meshHash);
    EXPECT_EQ(poseHash, 0xc406f393f45b4b01ull) << "poses: " << Hex(poseHash);
    EXPECT_EQ(pixelHash, 0xf68b372994022512ull) << "pixels: " << Hex(pixelHash);
}

} // namespace
} // namespace zub

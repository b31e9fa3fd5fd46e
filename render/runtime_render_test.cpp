// The renderer's entry points that take a prepared rig read the same arrays
// as their plain forms, and a rig at rest renders its layer unchanged.
#include "deform/rig_runtime.h"
#include "render/geometry.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "render/rig_overlay.h"
#include "testing/render/render_test_util.h"
#include "testing/rig/rig_test_util.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

// Keeps the runtime alive alongside the pose it produced, so the tests can read both.
struct Prepared {
    std::shared_ptr<RigRuntime> runtime;
    MeshPose pose;
};

// The sample rig with its first chain swung sideways.
Prepared SwungSampleRig()
{
    Prepared p;
    p.runtime = BuildRigRuntime(testing::SampleRig());
    EXPECT_TRUE(p.runtime->ready) << p.runtime->error;
    // Copies the rest chains and moves pin k of chain 0 down by 2k pixels; pin 0 stays at rest.
    std::vector<std::vector<Vec2>> chains = p.runtime->restChains;
    for (size_t k = 1; k < chains[0].size(); ++k)
        chains[0][k].y += 2.0 * double(k);
    // Deform has to succeed, or the pose the test compares would be left unset.
    EXPECT_TRUE(p.runtime->Deform(&chains, {}, 1.0, p.pose));
    return p;
}

TEST(RenderRuntime, EntryPointsReadThePreparedRig)
{
    const Prepared p = SwungSampleRig();
    const Rig& rig = p.runtime->rig;
    // The plain mesh carries the rest vertices, the triangles and the posed vertices, the same
    // arrays the runtime forms read.
    const RasterMesh mesh{rig.vertices, rig.triangles, p.pose.vertices};
    const Affine2 m{3.0, 0.2, 5.0, -0.1, 2.5, 7.0};

    EXPECT_EQ(p.runtime->RestBounds(m), TransformedBounds(std::span<const float>(rig.vertices), m));
    // Under the identity affine, the bounds of the 20 × 10 rest strip come out one pixel larger on
    // every side.
    EXPECT_EQ(p.runtime->RestBounds({}), (IRect{-1, -1, 21, 11}));  // the 20 x 10 strip

    const IRect out = TransformedBounds(p.pose.vertices, m);
    ASSERT_NE(out, IRect{});
    // Comparing a 20 × 9 part of the output checks input rectangles for a subregion, not just for
    // the whole output.
    const IRect part{out.left + 10, out.top + 3, out.left + 30, out.top + 12};
    EXPECT_EQ(InputRectForOutput(*p.runtime, p.pose.vertices, m, part), InputRectForMesh(mesh, m, part));
    EXPECT_NE(InputRectForOutput(*p.runtime, p.pose.vertices, m, part), IRect{});

    // In both modes, each field compared below has to match between the runtime and plain-mesh
    // setups, including which triangles are binned to which tiles.
    for (int32_t mode : {kMovingPartsInFront, kMovingPartsBehind}) {
        RasterSetup a, b;
        ASSERT_TRUE(BuildRasterSetup(*p.runtime, p.pose.vertices, m, 2, -3, out, mode, a));
        ASSERT_TRUE(BuildRasterSetupFromMesh(mesh, m, 2, -3, out, mode, b));
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.tilesX, b.tilesX);
        EXPECT_EQ(a.tri, b.tri);
        EXPECT_EQ(a.binStart, b.binStart);
        EXPECT_EQ(a.binList, b.binList);
    }

    testing::TestImage viaRuntime(80, 40, 8), viaArrays(80, 40, 8);
    DrawRigOverlay(*p.runtime, p.pose, m, out.left, out.top, viaRuntime.ref);
    DrawRigOverlayOnPose(rig, p.pose.vertices, p.pose.pins, m, out.left, out.top, viaArrays.ref);
    EXPECT_EQ(viaRuntime.bytes, viaArrays.bytes);
    // Removing one pin breaks the pose's match with the rig, so the overlay must leave every byte
    // zero.
    MeshPose noPins = p.pose;
    noPins.pins.pop_back();
    testing::TestImage untouched(80, 40, 8);
    DrawRigOverlay(*p.runtime, noPins, m, out.left, out.top, untouched.ref);
    EXPECT_EQ(untouched.bytes, std::vector<unsigned char>(untouched.bytes.size(), 0));
}

TEST(RenderRuntime, RestPoseRendersTheLayerUnchanged)
{
    const std::shared_ptr<RigRuntime> runtime = BuildRigRuntime(testing::SampleRig());
    ASSERT_TRUE(runtime->ready) << runtime->error;
    MeshPose rest;
    runtime->RestPose(rest);
    // The layer's 20 x 10 pixels, the output grown by the bounds' one pixel.
    const Affine2 toOutput{};
    // With the identity affine, the output is the bounds -1..21 by -1..11, which gives a 22 × 12
    // destination.
    const IRect out = TransformedBounds(rest.vertices, toOutput);
    ASSERT_EQ(out, (IRect{-1, -1, 21, 11}));
    for (int32_t bits : {8, 16, 32}) {
        testing::TestImage layer(20, 10, bits);
        testing::FillRandom(layer, 77);
        RasterSetup s;
        ASSERT_TRUE(BuildRasterSetup(*runtime, rest.vertices, toOutput, 0, 0, out, kMovingPartsInFront, s));
        testing::TestImage dst(22, 12, bits);
        RenderMeshCPU(s, layer.ref, dst.ref, testing::SerialFor());
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 22; ++x) {
                // Output pixel (x, y) holds layer pixel (x - 1, y - 1) because the output origin
                // is at -1.
                const bool inside = x >= 1 && x <= 20 && y >= 1 && y <= 10;
                // A layer pixel with zero alpha adds no weight, so the kernel writes transparent
                // black there rather than that pixel's colour.
                const bool clear = !inside || layer.Get(x - 1, y - 1, 0) == 0.0;
                for (int k = 0; k < 4; ++k) {
                    const double want = clear ? 0.0 : layer.Get(x - 1, y - 1, k);
                    // Float results allow 2e-7 for the division by the summed alpha, while 8-bit
                    // and 16-bit results must match exactly.
                    if (bits == 32)
                        ASSERT_NEAR(dst.Get(x, y, k), want, 2e-7) << x << "," << y;
                    else
                        ASSERT_EQ(dst.Get(x, y, k), want) << bits << " bits at " << x << "," << y;
                }
            }
    }
}

} // namespace
} // namespace zub

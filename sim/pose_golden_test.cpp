// Poses of a rig thrown about under several settings, frame by frame, held
// to a hash of their bits: any change to the solver's arithmetic, however
// small, shows here. A change that is meant to alter the poses updates the
// hashes below (the failure message prints the new one).
#include "sim/chain_set.h"

#include "base/maths.h"
#include "common/hash.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace zub {
namespace {

using Chains = std::vector<std::vector<Vec2>>;

// Two long hanging chains, a pair joined at the tips, a root-driven chain,
// a short stub and an anchor.
Chains Rig()
{
    Chains rig;
    for (int c = 0; c < 2; ++c) {
        std::vector<Vec2> chain;
        for (int k = 0; k < 10; ++k)
            chain.push_back({80.0 + 120.0 * c + 3.0 * Sin(0.7 * k + c), 40.0 + 18.0 * k});
        rig.push_back(chain);
    }
    rig.push_back({{300, 40}, {310, 70}, {325, 98}, {340, 120}});
    rig.push_back({{420, 40}, {405, 80}, {341, 121}});
    rig.push_back({{0, 100}, {0, 125}, {5, 150}, {-3, 170}, {-10, 190}});
    rig.push_back({{500, 60}, {530, 60}});
    rig.push_back({{50, 50}});
    return rig;
}

const std::vector<ChainJoint> kJoin{{2, 3}};
constexpr int kFrames = 600;

// The layer travels and turns, pausing every 4 seconds, with a jump and a
// spin too fast to follow, a half turn in one frame, a swell of scale, a
// moment shrunk to almost nothing and then to nothing, and for a while mirrored (2D) or tilted
// through its back (3D).
Affine3 Frame(int f, int32_t dims)
{
    const int cycle = f % 120;
    const double t = (f / 120) * 90 + std::min(cycle, 90);  // time in motion
    const double angle = 0.9 * Sin(0.031 * t) + (f >= 200 && f < 203 ? 1.6 * (f - 199) : 0.0) +
                         (f >= 335 && f < 345 ? std::numbers::pi : 0.0);
    double scale = 1.0 + 0.3 * Sin(0.02 * t) * (f >= 150 && f < 250);
    if (f >= 400 && f < 406)
        scale = f < 404 ? 1e-12 : 0.0;
    double tx = 400 + 250 * Sin(0.045 * t), ty = 300 + 120 * Sin(0.07 * t);
    if (f >= 230 && f < 240)
        tx += 900;
    Affine3 a;
    a.m00 = scale * Cos(angle);
    a.m01 = -scale * Sin(angle);
    a.m10 = scale * Sin(angle);
    a.m11 = scale * Cos(angle);
    a.tx = tx;
    a.ty = ty;
    if (dims == 3) {
        const double tilt = 2.2 * Sin(0.013 * t);
        a.m01 *= Cos(tilt);
        a.m11 *= Cos(tilt);
        a.m21 = scale * Sin(tilt);
        a.tz = 40 * Sin(0.05 * t);
    } else if (f >= 100 && f < 130) {
        a.m00 = -a.m00;
        a.m10 = -a.m10;
    }
    return a;
}

std::vector<RootPose> Poses(int f)
{
    std::vector<RootPose> poses(Rig().size());
    poses[4] = {true, {0, 100}, 30 * Sin(0.1 * f), 100 + 20 * Cos(0.17 * f), 0.8 * Sin(0.13 * f)};
    return poses;
}

uint64_t PoseHash(const Dynamics& d, int32_t dims)
{
    const Chains rig = Rig();
    ChainSet set;
    std::vector<RootPose> poses = Poses(0);
    set.Reset(d, 30.0, dims, rig, Frame(0, dims), &poses, 0.0, &kJoin);
    uint64_t h = 0xcbf29ce484222325ull;
    Chains out;
    for (int f = 1; f < kFrames; ++f) {
        poses = Poses(f);
        set.Step(Frame(f, dims), &poses);
        set.WritePoses(out);
        for (const auto& chain : out)
            for (const Vec2& p : chain) {
                uint8_t bytes[16];
                std::memcpy(bytes, &p.x, 8);
                std::memcpy(bytes + 8, &p.y, 8);
                h = Fnv1a64(bytes, 16, h);
            }
    }
    return h;
}

Dynamics Default() { return Dynamics{}; }

Dynamics Best()
{
    Dynamics d;
    d.quality = 3;
    d.turbulence = 12.0;
    d.turbulenceSize = 90.0;
    d.gravityY = 8.0;
    return d;
}

// Springs that need many sub-steps, a tight bend limit and some stretch.
Dynamics Stiff()
{
    Dynamics d;
    d.strength = 100.0;
    d.mass = 0.2;
    d.damping = 40.0;
    d.maxBend = 30.0;
    d.stretch = 25.0;
    d.turbulence = 6.0;
    d.windX = 5.0;
    return d;
}

// The same in still air: it comes to rest in the pauses.
Dynamics StiffStillAir()
{
    Dynamics d = Stiff();
    d.turbulence = 0.0;
    return d;
}

Dynamics Loose()
{
    Dynamics d;
    d.inertia = 40.0;
    d.strength = 5.0;
    d.maxBend = 180.0;
    d.stretch = 60.0;
    d.tipFalloff = 80.0;
    d.gravityY = 15.0;
    return d;
}

TEST(PoseGolden, EveryFrameOfEverySettingKeepsItsBits)
{
    // One value for every build and processor: the solver's sines, arc
    // tangents and exponentials are our own (base/maths.h), and so are the
    // motion's above.
    struct Case {
        const char* name;
        Dynamics dynamics;
        int32_t dims;
        uint64_t hash;
    };
    const Case cases[] = {
        {"default 2D", Default(), 2, 0x80212f9a6cdbf40cull},
        {"default 3D", Default(), 3, 0x2b305fa8e9cb2bddull},
        {"best 2D", Best(), 2, 0xe1dae2a5fe9f35dfull},
        {"best 3D", Best(), 3, 0xd40d26445c6f0d3eull},
        {"stiff 2D", Stiff(), 2, 0xd14dbf5d2c366a60ull},
        {"stiff 3D", Stiff(), 3, 0xa631f882f499518full},
        {"loose 2D", Loose(), 2, 0x3e33c11f71d1895eull},
        {"stiff still air 2D", StiffStillAir(), 2, 0xd395d4c561fd9da9ull},
        {"stiff still air 3D", StiffStillAir(), 3, 0xf5bcab3b8ecfeaa8ull},
    };
    for (const Case& c : cases) {
        const uint64_t h = PoseHash(c.dynamics, c.dims);
        char text[32];
        std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
        EXPECT_EQ(h, c.hash) << c.name << ": " << text;
    }
}

} // namespace
} // namespace zub

// The frame road's seed inputs: rigs made by our own mesh builder and
// encoder (drawn and traced meshes with chains, an anchor, painted weights
// and a tip join; the sample rig; the default rig; damaged bytes), each
// followed by frames that bend the chains, turn the roots, run a motion
// window and render at 8, 16 and 32 bits.
#include "mesh/auto_trace.h"
#include "mesh/mesh_builder.h"
#include "mesh/mesh_query.h"
#include "rig/rig_format.h"
#include "testing/rig/rig_test_util.h"

#include "testing/fuzz/fuzz_seeds.h"

#include <cmath>

namespace {

// Writes what frame_road_fuzz.cpp reads, in its order.
struct FrameWriter {
    zub::FuzzWriter out;

    FrameWriter& Small(int8_t v)  // a tame value: v times the field's unit
    {
        out.U8(0).U8(uint8_t(v));
        return *this;
    }
    FrameWriter& Raw(double v)
    {
        out.U8(0xFF).F64(v);
        return *this;
    }
};

struct Frame {
    uint8_t flags = 0;  // 1 chain points, 2 one list too many, 4 motion window, 8 behind, 0x30 bits, 0xC0 padding
    int8_t bend = 0;    // chain points: every pin moved by (bend, -bend) half pixels
    int rootPoses = 0;
    int8_t turn = 0;    // root poses: valid, turned by turn * 0.05 radians
    int affine = 0;     // 0 move, 1 scale and turn, 2 raw
    int16_t left = -4, top = -4;
    uint8_t width = 40, height = 40;
    uint8_t srcW = 32, srcH = 32, dstW = 40, dstH = 40;
};

void WriteFrame(FrameWriter& w, const zub::Rig& rig, const Frame& f)
{
    w.out.U8(f.flags);
    w.Small(64);  // amount 1
    if (f.flags & 1) {
        const size_t lists = rig.chains.size() + ((f.flags & 2) ? 1 : 0);
        for (size_t c = 0; c < lists && c < rig.chains.size(); ++c)
            for (int32_t k = 0; k < rig.chains[c].pinCount; ++k)
                w.Small(f.bend).Small(int8_t(-f.bend));
    }
    w.out.U8(uint8_t(f.rootPoses));
    for (int i = 0; i < f.rootPoses; ++i) {
        w.out.U8(1);
        w.Small(10).Small(5).Small(12).Small(4).Small(f.turn);
    }
    if (f.flags & 4) {
        w.Small(30).Small(32).out.U8(0);  // 30 fps, half a frame on, no loop
        w.Small(0);
        w.out.U8(3);
        for (int k = 0; k < 3; ++k)
            w.Small(int8_t(5 * k)).Small(int8_t(-3 * k)).Small(0);
        w.Small(85).Small(20).Small(15).Small(10).Small(5).Small(20);  // dynamics
        w.out.U8(1);                                                // Normal quality
        w.out.U8(1);                                                // one drive of three samples
        w.Small(10).Small(5);
        w.out.U8(3);
        for (int k = 0; k < 3; ++k)
            w.Small(int8_t(10 + k)).Small(5).Small(int8_t(k));
    }
    w.out.U8(uint8_t(f.affine));
    if (f.affine == 0)
        w.out.U16(uint16_t(int16_t(8))).U16(uint16_t(int16_t(-4)));
    else if (f.affine == 1)
        w.out.U8(uint8_t(int8_t(-8))).U8(6).U16(uint16_t(int16_t(20))).U16(0);
    else
        w.out.F64(0.5).F64(0.1).F64(3).F64(-0.1).F64(0.5).F64(1e-300);
    w.out.U16(uint16_t(f.left)).U16(uint16_t(f.top)).U8(f.width).U8(f.height);
    w.out.U16(0).U16(0);  // input origin
    w.out.U8(f.srcW).U8(f.srcH).U8(f.dstW).U8(f.dstH);
    for (int i = 0; i < 64; ++i)
        w.out.U8(uint8_t(i * 97 + 13));
}

std::vector<uint8_t> Seed(const std::vector<uint8_t>& rigBytes, const zub::Rig& rig, const std::vector<Frame>& frames)
{
    FrameWriter w;
    w.out.bytes = rigBytes;
    w.out.U8(uint8_t(frames.size() - 1));
    for (const Frame& f : frames)
        WriteFrame(w, rig, f);
    return w.out.bytes;
}

// A chain of pins on the mesh at the given places.
void AddChain(zub::Rig& rig, const std::vector<zub::Vec2>& places)
{
    rig.chains.push_back({int32_t(rig.pins.size()), int32_t(places.size())});
    for (const zub::Vec2& p : places) {
        float w[3];
        const int32_t t = zub::LocatePointInMesh(rig.vertices, rig.triangles, p.x, p.y, w);
        rig.pins.push_back({float(p.x), float(p.y), t, w[0], w[1], w[2]});
    }
}

zub::Rig RigFromMesh(const zub::BuiltMesh& mesh)
{
    zub::Rig rig;
    rig.vertices = mesh.vertices;
    rig.triangles = mesh.triangles;
    return rig;
}

} // namespace

bool zub::MakeSeeds(SeedFolder& seeds)
{

    // A drawn strip with a hole: two chains joined at their tips, an anchor,
    // painted weights.
    zub::MeshSettings settings;
    settings.targetTriangles = 60;
    zub::BuiltMesh drawn;
    if (!zub::BuildMeshFromOutlines({{{0, 0}, {60, 0}, {60, 30}, {0, 30}}, {{25, 10}, {35, 10}, {35, 20}, {25, 20}}},
                                    settings, drawn))
        return false;
    zub::Rig strip = RigFromMesh(drawn);
    strip.outlineRings = {{0, 0, 60, 0, 60, 30, 0, 30}, {25, 10, 35, 10, 35, 20, 25, 20}};
    AddChain(strip, {{5, 15}, {12, 16}, {20, 15}});
    AddChain(strip, {{55, 15}, {48, 16}, {40, 15}});
    AddChain(strip, {{30, 3}});
    strip.joints = {{0, 1}};
    for (size_t v = 0; v < strip.vertices.size() / 2; ++v)
        strip.weights.push_back(strip.vertices[2 * v] < 10 ? 0.0f : strip.vertices[2 * v] < 20 ? 0.5f : 1.0f);

    // A traced disc with one chain from the centre out.
    zub::AlphaGrid grid{24, 24, {}};
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            grid.alpha.push_back(std::hypot(x - 11.5, y - 11.5) < 9 ? 255 : 0);
    settings.targetTriangles = 40;
    settings.expansion = 1;
    zub::BuiltMesh traced;
    if (!zub::TraceLayerMesh(grid, settings, traced))
        return false;
    zub::Rig disc = RigFromMesh(traced);
    AddChain(disc, {{12, 12}, {12, 16}, {12, 20}, {13, 22}});

    const zub::Rig sample = zub::testing::SampleRigWithWeights();
    std::vector<uint8_t> damaged = zub::EncodeRig(sample);
    damaged[0] = 'X';

    Frame still;
    Frame bent;
    bent.flags = 1 | 0x10;
    bent.bend = 12;
    Frame turned;
    turned.flags = 1 | 8 | 0x20;
    turned.bend = -6;
    turned.rootPoses = 2;
    turned.turn = 4;
    turned.affine = 1;
    Frame window;
    window.flags = 4 | 0x40;
    window.affine = 2;
    Frame wide;
    wide.flags = 1 | 2;
    wide.left = -30;
    wide.width = 64;
    wide.dstW = 20;
    wide.srcH = 3;

    seeds.Add("strip", Seed(zub::EncodeRig(strip), strip, {still, bent, turned}));
    seeds.Add("strip_window", Seed(zub::EncodeRig(strip), strip, {window, wide}));
    seeds.Add("disc", Seed(zub::EncodeRig(disc), disc, {bent, window}));
    seeds.Add("disc_turned", Seed(zub::EncodeRig(disc), disc, {turned}));
    seeds.Add("sample", Seed(zub::EncodeRig(sample), sample, {turned, wide, window}));
    seeds.Add("default", Seed(zub::DefaultRigBytes(), zub::Rig{}, {still}));
    seeds.Add("damaged", Seed(damaged, sample, {still}));
    return true;
}

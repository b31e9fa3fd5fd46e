// The Edit Rig command through the stand-in host, with the editor replaced
// by a scripted runner: what the editor is given, what OK writes back, what
// Cancel and the failures leave alone, and that every host resource is
// given back on every path.
#include "host/edit_rig.h"

#include "host/button_commands.h"
#include "host/entry.h"
#include "host/params.h"
#include "host/root_nulls.h"
#include "testing/host/button_test_util.h"

#include "common/presets.h"
#include "rig/rig_format.h"
#include "testhost/testhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace zub {
namespace {

using ::testing::Contains;
using ::testing::Not;
using testing::ChainRig;
using testing::ProjectEffect;
using testhost::TestWorld;

// A nonzero id, so clicks run the AEGP render and the layer-name lookup; the cases that pass 0
// expect the effect's input and an empty layer name instead.
constexpr AEGP_PluginID kPluginId = 0x2A;
// The messages below are compared with the command's message as whole strings, so any change to
// the command's wording must be made here too.
constexpr const char* kNoTransform = "Corvintallish could not read the layer's transform.";
constexpr const char* kNoSize =
    "The layer has no size on this frame (its scale is 0). Move to a frame where it is visible and open the editor "
    "again.";
constexpr const char* kNotStored = "Corvintallish could not store the rig (out of memory).";
// GlobalControlsModes also checks that this text fits within PF_MAX_EFFECT_MSG_LEN.
constexpr const char* kReplaceKept =
    "This layer follows the comp's Corvintallish Global Controls in Replace mode, so the physics changed in the "
    "editor were not kept: change them on the Global Controls layer, set its Mode to Adjust for per-layer values, "
    "or untick Use Global Controls.";

// In these tests the editor is never the real window (which would wait
// for a user): any click not scripted below is cancelled at once.
bool CancelledEditor(void*, const EditorInput&, Rig&, std::vector<int32_t>&, int32_t&, Dynamics&) { return false; }

// Registered as a global environment, SetUp runs before the first test and TearDown after the
// last, so every click in this file that no ScriptedEditor answers gets a cancel instead of a
// window that waits for input.
class CancelledEditorEverywhere : public ::testing::Environment {
public:
    void SetUp() override { SetRigEditorRunnerForTests(&CancelledEditor); }
    void TearDown() override { SetRigEditorRunnerForTests({}); }
};
// gtest takes ownership of the environment; the pointer is kept only so the registration runs
// during static initialization.
const auto* const kCancelledEditor = ::testing::AddGlobalTestEnvironment(new CancelledEditorEverywhere);

// The editor as a script: records what it was given and answers.
struct ScriptedEditor {
    // How many times the command opened the editor; tests read 0 as "something stopped the click
    // before the editor".
    int runs = 0;
    void* owner = nullptr;
    // A copy, because the EditorInput reference the runner receives is gone once the command
    // returns.
    EditorInput input;
    // Left empty, the runner answers false, i.e. Cancel, and writes nothing to the out-parameters.
    std::function<bool(const EditorInput&, Rig&, std::vector<int32_t>&, int32_t&, Dynamics&)> answer;

    ScriptedEditor()
    {
        // The lambda captures this, so the object must outlive every click that can reach the
        // runner.
        SetRigEditorRunnerForTests([this](void* o, const EditorInput& in, Rig& rig, std::vector<int32_t>& map,
                                          int32_t& preset, Dynamics& dynamics) {
            ++runs;
            owner = o;
            input = in;
            return answer ? answer(in, rig, map, preset, dynamics) : false;
        });
    }
    // Restores CancelledEditor rather than the default runner, so clicks after this object is gone
    // still never open a real window.
    ~ScriptedEditor() { SetRigEditorRunnerForTests(&CancelledEditor); }

    // OK with the rig as given (all chains kept) and the values as shown.
    void OkUnchanged()
    {
        // The map is the identity: for a rig of two chains it becomes {0, 1}, telling the command
        // that each chain is the one it was before.
        answer = [](const EditorInput& in, Rig& rig, std::vector<int32_t>& map, int32_t&, Dynamics&) {
            rig = in.rig;
            map.clear();
            for (size_t c = 0; c < in.rig.chains.size(); ++c)
                map.push_back(int32_t(c));
            return true;
        };
    }
};

// A fresh effect on "Hair" whose rig is a chain of two and an anchor.
struct EditRigEffect : ProjectEffect {
    // Builds the effect through EffectMain, then replaces its rig with a known one before any
    // click.
    EditRigEffect() : ProjectEffect(EffectMain)
    {
        SetRig(ChainRig({2, 1}));
        // The layer size; every case in TheLayerImageForTheEditor expects layerWidth 400 and
        // layerHeight 300 from it.
        host.in_data.width = 400;
        host.in_data.height = 300;
        // Reads off the messages logged while setting up, so Messages() after a click holds only
        // the click's lines (CancelWritesNothing expects it empty).
        Messages();
    }
    // Clears the outputs the command writes, so each click is judged alone. EditRig is called
    // directly, not through the dispatch, so a std::bad_alloc would leave Click; tests that expect
    // one go through Change instead.
    void Click(AEGP_PluginID id = kPluginId)
    {
        std::memset(host.out_data.return_msg, 0, sizeof host.out_data.return_msg);
        host.out_data.out_flags = 0;
        for (int i = 0; i < host.ParamCount(); ++i)
            host.Param(i).uu.change_flags = 0;
        EditRig(&host.in_data, &host.out_data, host.Params(), id);
    }
    Rig StoredRig()
    {
        // The stored rig is the encoded bytes in the arbitrary-data handle; a failed decode fails
        // the test and returns a default Rig.
        const std::vector<uint8_t> bytes = host.HandleBytes(host.Param(kParamRigData).u.arb_d.value);
        Rig rig;
        EXPECT_TRUE(DecodeRig(bytes.data(), bytes.size(), rig));
        return rig;
    }
    // Follows a Global Controls layer in `mode` (1 Replace, 2 Adjust).
    void Follow(double mode)
    {
        // Turns following on and first sets every mirror row to its default, so only the Mode row,
        // and whatever a test sets afterwards, differs from a plain Global Controls layer.
        Checkbox(kParamUseGlobalControls) = 1;
        Slider(kParamGlobalRank) = 0.0;
        for (int row = 0; row < kGlobalRowCount; ++row)
            Slider(kParamGlobalMirror + row) = kGlobalParamTable[row].defaultValue;
        Slider(kParamGlobalMirror + kRowMode) = mode;
    }
    void ExpectAllGivenBack()
    {
        // Three separate counts: any resource not released, any call made with a reference already
        // given back, and any handle still locked.
        EXPECT_EQ(host.Unreleased(), "");
        EXPECT_EQ(host.BadReferenceCalls(), 0);
        EXPECT_EQ(host.LockedHandles(), 0);
    }
};

// A layer image of `depth` whose pixel (x, y) has A 1, R x/w, G y/h, B 0.5.
std::shared_ptr<TestWorld> Gradient(int32_t w, int32_t h, int32_t depth)
{
    // Each channel lies in 0 to 1; with w 40, pixel x 20 has R 0.5, the same value at any depth.
    auto world = std::make_shared<TestWorld>(w, h, depth);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            world->Set(x, y, 1.0, double(x) / w, double(y) / h, 0.5);
    return world;
}

// The expected bytes are made with RowTo8Bit itself, one row at a time at offset y*width*4. Image
// tests therefore check which source was used and its size, not the conversion, which
// ChannelConversions covers.
std::vector<uint8_t> Converted(const TestWorld& world)
{
    std::vector<uint8_t> out(size_t(world.world.width) * size_t(world.world.height) * 4);
    for (int32_t y = 0; y < world.world.height; ++y)
        RowTo8Bit(world.Row(y), world.Depth(), world.world.width, out.data() + size_t(y) * world.world.width * 4);
    return out;
}

// ---- RowTo8Bit and TransformRigMesh ----------------------------------------------------------------

TEST(RowTo8Bit, ChannelConversions)
{
    // Two pixels at 16 bits, where 32768 is full. Each value is scaled by 255/32768 and rounded:
    // 16384 gives 127.5 → 128, 128 gives 0.996 → 1, 64 gives 0.498 → 0 and 32767 gives 254.99 →
    // 255, while 65535, above full, is clamped to 255.
    const uint16_t deep[8] = {32768, 16384, 0, 1, 128, 65535, 32767, 64};
    uint8_t out[8];
    RowTo8Bit(deep, 16, 2, out);
    EXPECT_THAT(out, ::testing::ElementsAre(255, 128, 0, 0, 1, 255, 255, 0));

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Floats are scaled by 255, rounded and clamped: 0.5 → 128, 0.003 → 0.765 → 1, 1.5 and +inf →
    // 255, −0.1 and −inf → 0, and NaN → 0.
    const float floats[8] = {0.5f, 0.003f, 1.5f, -0.1f, nan, inf, -inf, 1.0f};
    RowTo8Bit(floats, 32, 2, out);
    EXPECT_THAT(out, ::testing::ElementsAre(128, 1, 255, 0, 0, 255, 0, 255));

    // At 8 bits the bytes come through unchanged.
    const uint8_t bytes[8] = {1, 2, 3, 4, 250, 251, 252, 253};
    RowTo8Bit(bytes, 8, 2, out);
    EXPECT_THAT(out, ::testing::ElementsAreArray(bytes));
}

TEST(TransformRigMesh, MapsThereAndBack)
{
    // A rig with an outline ring, one pin with triangle −1 (unbound) and one bound to triangle 1
    // with weights 0.2, 0.3 and 0.5, joined as a third chain.
    Rig rig = ChainRig({3, 1});
    rig.outlineRings = {{1, 1, 19, 1, 19, 9}};
    rig.pins.push_back({7.0f, 8.0f, -1, 0, 0, 0});         // unbound
    rig.pins.push_back({5.0f, 5.0f, 1, 0.2f, 0.3f, 0.5f});  // bound
    rig.chains.push_back({int32_t(rig.pins.size()) - 2, 2});
    // Each bound pin at its bound place, as the editor binds them.
    rig = TransformRigMesh(rig, {});
    // Rows (a, b, c) and (d, e, f) give x' = a·x + b·y + c and y' = d·x + e·y + f: a rotation plus
    // a move of (300, −120).
    const Affine2 e{0.5, -0.866, 300.0, 0.866, 0.5, -120.0};
    Affine2 inverse;
    // The inverse is needed to map the moved rig back; ASSERT stops the test if the matrix can't
    // be inverted.
    ASSERT_TRUE(e.Invert(inverse));

    const Rig there = TransformRigMesh(rig, e);
    // A bound pin keeps its place in its moved triangle; an unbound one moves itself.
    const RigPin& bound = there.pins.back();
    // Triangle 1 occupies entries 3 to 5 of the index list.
    const int32_t* t = &there.triangles[3];
    // The x of vertex i is vertices[2i]; the weighted sum of the moved corners must equal the
    // moved pin's x.
    const double bx = bound.b0 * there.vertices[2 * t[0]] + bound.b1 * there.vertices[2 * t[1]] +
                      bound.b2 * there.vertices[2 * t[2]];
    EXPECT_NEAR(bound.x, bx, 1e-3);
    const RigPin& loose = there.pins[there.pins.size() - 2];
    // The unbound pin at (7, 8) is mapped itself: x = 3.5 − 6.928 + 300 = 296.572, y = 6.062 + 4 −
    // 120 = −109.938.
    EXPECT_NEAR(loose.x, 0.5 * 7 - 0.866 * 8 + 300, 1e-3);
    EXPECT_NEAR(loose.y, 0.866 * 7 + 0.5 * 8 - 120, 1e-3);
    // Entry 2 is the x of outline point (19, 1): 9.5 − 0.866 + 300 = 308.634.
    EXPECT_NEAR(there.outlineRings[0][2], 0.5 * 19 - 0.866 + 300, 1e-3);

    // Mapping back through the inverse must return vertices, pins and outline within 1e-3; the
    // mapping changes neither the triangles nor the number of chains.
    const Rig back = TransformRigMesh(there, inverse);
    ASSERT_EQ(back.vertices.size(), rig.vertices.size());
    for (size_t i = 0; i < rig.vertices.size(); ++i)
        EXPECT_NEAR(back.vertices[i], rig.vertices[i], 1e-3);
    for (size_t i = 0; i < rig.pins.size(); ++i) {
        EXPECT_NEAR(back.pins[i].x, rig.pins[i].x, 1e-3) << i;
        EXPECT_NEAR(back.pins[i].y, rig.pins[i].y, 1e-3) << i;
    }
    for (size_t i = 0; i < rig.outlineRings[0].size(); ++i)
        EXPECT_NEAR(back.outlineRings[0][i], rig.outlineRings[0][i], 1e-3);
    EXPECT_EQ(back.triangles, rig.triangles);
    EXPECT_EQ(back.chains.size(), rig.chains.size());
}

TEST(TransformRigMesh, ATriangleWithAMissingVertexBindsNothing)
{
    Rig rig = ChainRig({1});
    // Index 99 names no vertex of this rig, so the barycentric weights can't be used and the pin
    // is moved by itself, exactly (10, 20).
    rig.triangles[0] = 99;  // pin 0 is bound to triangle 0
    const Rig moved = TransformRigMesh(rig, {1, 0, 10, 0, 1, 20});
    EXPECT_FLOAT_EQ(moved.pins[0].x, rig.pins[0].x + 10);
    EXPECT_FLOAT_EQ(moved.pins[0].y, rig.pins[0].y + 20);
}

// ---- what the editor is given ------------------------------------------------------------------------

TEST(EditRigCommand, TheLayerImageForTheEditor)
{
    // One way the layer's image can reach the editor, with the image size, pixel scale and origin
    // the editor must then get.
    struct Case {
        const char* label;
        std::function<void(EditRigEffect&)> arrange;
        AEGP_PluginID id;
        int32_t width, height;  // of the image the editor gets
        double scale, originX, originY;
    };
    const std::vector<Case> cases = {
        {"rendered through AEGP, 16 bits, with its region",
         [](EditRigEffect& e) {
             // The rendered region {10, 20, 50, 50} spans 40 by 30, the size of the rendered
             // image, and its left and top become the origin (10, 20).
             e.host.renderedLayer = Gradient(40, 30, 16);
             e.host.renderedRegion = {10, 20, 50, 50};
         },
         kPluginId, 40, 30, 1.0, 10.0, 20.0},
        {"rendered, the region not given",
         [](EditRigEffect& e) {
             e.host.renderedLayer = Gradient(40, 30, 32);
             // Without the region the rendered image is still used, at origin (0, 0).
             e.host.FailCall("AEGP_GetRenderedRegion", 1, 1);
         },
         kPluginId, 40, 30, 1.0, 0.0, 0.0},
        {"render fails: the input checked out",
         [](EditRigEffect& e) {
             // No rendered layer is set up, so the AEGP render fails and the effect's input, 400
             // by 300, is checked out.
             e.host.layerPixels = Gradient(400, 300, 8);
             e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
         },
         kPluginId, 400, 300, 1.0, 0.0, 0.0},
        {"plug-in id 0: the input checked out",
         [](EditRigEffect& e) {
             // A rendered layer exists but id 0 skips the render, so the 16-bit input is used.
             e.host.renderedLayer = Gradient(40, 30, 8);
             e.host.layerPixels = Gradient(400, 300, 16);
             e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
         },
         0, 400, 300, 1.0, 0.0, 0.0},
        {"half resolution",
         [](EditRigEffect& e) {
             e.host.layerPixels = Gradient(200, 150, 8);
             e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
             // At half resolution the input is 200 by 150, and each of its pixels covers two layer
             // pixels, hence pixelScale 2.
             e.host.in_data.downsample_x = {1, 2};
             e.host.in_data.downsample_y = {1, 2};
         },
         kPluginId, 200, 150, 2.0, 0.0, 0.0},
        {"expanded by an effect before, half resolution",
         [](EditRigEffect& e) {
             // 300 input pixels at half horizontal resolution cover 600 layer pixels, 200 more
             // than the layer's 400; the expected origin −100 puts half of that surplus on the
             // left.
             e.host.layerPixels = Gradient(300, 150, 8);
             e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
             e.host.in_data.downsample_x = {1, 2};
         },
         kPluginId, 300, 150, 2.0, -100.0, 0.0},
        {"centred layer",
         [](EditRigEffect& e) {
             // For this layer the expected origin is minus half the layer size, (−200, −150),
             // which centres the image on the origin.
             e.host.layer.Type(AEGP_ObjectType_TEXT).Flags(AEGP_LayerFlag_LAYER_IS_3D);
             e.host.layerPixels = Gradient(400, 300, 8);
             e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
         },
         kPluginId, 400, 300, 1.0, -200.0, -150.0},
        {"no image at all", [](EditRigEffect&) {}, kPluginId, 0, 0, 1.0, 0.0, 0.0},
        {"checkout fails",
         [](EditRigEffect& e) {
             e.host.layerPixels = Gradient(400, 300, 8);
             e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
             // A failed checkout leaves the editor without an image, but it still opens and no
             // message is given.
             e.host.FailCall("checkout_param", 1, PF_Err_OUT_OF_MEMORY);
         },
         kPluginId, 0, 0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh effect and editor for each case, so a FailCall or a set-up image can't carry
        // over into the next case.
        EditRigEffect e;
        ScriptedEditor editor;
        c.arrange(e);
        e.Click(c.id);
        ASSERT_EQ(editor.runs, 1);
        const EditorInput& in = editor.input;
        EXPECT_EQ(in.imageWidth, c.width);
        EXPECT_EQ(in.imageHeight, c.height);
        EXPECT_EQ(in.pixelScale, c.scale);
        EXPECT_EQ(in.imageOriginX, c.originX);
        EXPECT_EQ(in.imageOriginY, c.originY);
        EXPECT_EQ(in.imagePixels.size(), size_t(c.width) * size_t(c.height) * 4);
        // The 40-wide cases are the rendered ones; every other case with pixels must show the
        // checked-out input.
        if (c.width == 40 && e.host.renderedLayer) {
            EXPECT_EQ(in.imagePixels, Converted(*e.host.renderedLayer));
        } else if (c.width > 0) {
            EXPECT_EQ(in.imagePixels, Converted(*e.host.layerPixels));
        }
        // Whatever the downsampling, each AEGP render is asked for 8 bits per channel at full
        // resolution.
        for (const auto& render : e.host.layerRenders) {
            EXPECT_EQ(render.type, AEGP_WorldType_8);
            EXPECT_EQ(render.downX, 1);
            EXPECT_EQ(render.downY, 1);
        }
        EXPECT_EQ(in.layerName, c.id ? "Hair" : "");  // the name needs the plug-in id
        EXPECT_EQ(in.layerWidth, 400);
        EXPECT_EQ(in.layerHeight, 300);
        // None of these paths reports a message, not even the failed checkout.
        EXPECT_EQ(e.Message(), "");
        e.ExpectAllGivenBack();
    }
}

TEST(EditRigCommand, RigPhysicsAndOwnerForTheEditor)
{
    ScriptedEditor editor;
    {
        EditRigEffect e;
        int window = 0;
        // The host's main window becomes the editor's owner.
        e.host.mainWindow = &window;
        e.Slider(ParamOfSetting(kSettingDamping)) = 42.0;
        // The popup counts from 1 and the editor's preset index from 0, so popup 3 arrives as 2.
        e.Popup(kParamPreset) = 3;
        e.Click();
        ASSERT_EQ(editor.runs, 1);
        EXPECT_EQ(editor.owner, &window);
        // Layer space: E is the identity (each pin at its bound place).
        EXPECT_EQ(EncodeRig(editor.input.rig), EncodeRig(TransformRigMesh(ChainRig({2, 1}), {})));
        EXPECT_EQ(editor.input.dynamics.damping, 42.0);
        EXPECT_EQ(editor.input.presetIndex, 2);
        EXPECT_EQ(editor.input.placementFlag, 0);
    }
    // A composition-space layer: the rig in the composition's pixels.
    EditRigEffect comp;
    // A moving text layer: the expected rig is in composition pixels, moved by the layer's
    // translation (100, 50).
    comp.host.layer.Type(AEGP_ObjectType_TEXT).Moving([](double) { return testhost::Translation(100, 50, 0); });
    // Without platform data the owner is null, and the editor still opens.
    comp.host.FailCall("get_platform_data", 1, 1);
    // Bytes that don't decode give the editor a default Rig and no message.
    comp.SetRigBytes({'n', 'o'});  // does not decode: the default rig
    comp.Click();
    ASSERT_EQ(editor.runs, 2);
    EXPECT_EQ(editor.owner, nullptr);
    EXPECT_EQ(EncodeRig(editor.input.rig), EncodeRig(Rig{}));
    comp.SetRig(ChainRig({2}));
    comp.Click();
    ASSERT_EQ(editor.runs, 3);
    const Rig bound = TransformRigMesh(ChainRig({2}), {});
    // Each pin lies at its bound place in the layer and is then moved by (100, 50).
    EXPECT_FLOAT_EQ(editor.input.rig.pins[0].x, bound.pins[0].x + 100);
    EXPECT_FLOAT_EQ(editor.input.rig.pins[0].y, bound.pins[0].y + 50);
    EXPECT_FLOAT_EQ(editor.input.rig.vertices[2], 120.0f);
}

TEST(EditRigCommand, MessagesBeforeTheEditor)
{
    const std::vector<testing::ButtonMessageRow> rows = {
        {"transform not read",
         [](ProjectEffect& e) {
             e.host.layer.Type(AEGP_ObjectType_TEXT);
             // The first call that reads the layer's transform fails, so the click ends with
             // kNoTransform.
             e.host.FailCall("AEGP_GetLayerToWorldXform", 1, 1);
         },
         kPluginId, kNoTransform, 0},
        {"scale 0",
         [](ProjectEffect& e) {
             e.host.layer.Type(AEGP_ObjectType_TEXT).Moving([](double) {
                 A_Matrix4 m = testhost::IdentityMatrix();
                 // Scale 0 on both axes leaves the layer with no size on this frame.
                 m.mat[0][0] = m.mat[1][1] = 0.0;
                 return m;
             });
         },
         kPluginId, kNoSize, 0},
    };
    ScriptedEditor editor;
    testing::ExpectButtonMessages(
        EffectMain, rows, [](ProjectEffect& e) { e.SetRig(ChainRig({2})); },
        [](ProjectEffect& e, AEGP_PluginID id) { EditRig(&e.host.in_data, &e.host.out_data, e.host.Params(), id); });
    // A message before the editor means the editor never runs, in any row.
    EXPECT_EQ(editor.runs, 0);
}

TEST(EditRigCommand, OneEditorAtATime)
{
    EditRigEffect e;
    ScriptedEditor editor;
    bool innerQuiet = false;
    // Runs while the editor is open. The second EditRig must return without opening another
    // editor, without a message and without changing any parameter, and it must leave the rig
    // bytes as they were.
    editor.answer = [&](const EditorInput&, Rig&, std::vector<int32_t>&, int32_t&, Dynamics&) {
        // The button again (another instance's, on the same host) while the editor is open.
        const std::vector<uint8_t> before = e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value);
        EditRig(&e.host.in_data, &e.host.out_data, e.host.Params(), kPluginId);
        innerQuiet = editor.runs == 1 && e.Message().empty() && e.Changed().empty() &&
                     e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value) == before;
        // Cancel, so the outer click writes nothing either.
        return false;
    };
    e.Click();
    EXPECT_TRUE(innerQuiet);
    EXPECT_EQ(editor.runs, 1);
    // The latch is free again afterwards, also after a message.
    e.host.layer.Type(AEGP_ObjectType_TEXT).Moving([](double) {
        A_Matrix4 m = testhost::IdentityMatrix();
        // Zero scale on x alone also gives no size. This click ends with kNoSize, and the next
        // click must still open the editor, so a message also frees the latch.
        m.mat[0][0] = 0.0;
        return m;
    });
    e.Click();
    EXPECT_EQ(e.Message(), kNoSize);
    // With the layer made an AV layer, the zero scale no longer stops the click.
    e.host.layer.Type(AEGP_ObjectType_AV);
    editor.answer = nullptr;
    e.Click();
    EXPECT_EQ(editor.runs, 2);
}

// ---- what OK and Cancel write -------------------------------------------------------------------------

TEST(EditRigCommand, CancelWritesNothing)
{
    EditRigEffect e;
    ScriptedEditor editor;  // always cancels
    // A root null and its link are stored beforehand, so the test can see that Cancel leaves the
    // links, the Motion Link expression and the rig bytes alone.
    e.MakeNulls({{0, 0, 1.0, 2.0, "Hair Chain 1"}});
    e.host.SetArbitrary(kParamRootData, SerializeRootData({7, 21, {{0, 0, 1.0, 2.0, "Hair Chain 1"}}}));
    const std::vector<uint8_t> rigBefore = e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value);
    e.Click();
    EXPECT_EQ(editor.runs, 1);
    EXPECT_TRUE(e.Changed().empty());
    EXPECT_EQ(e.host.HandleBytes(e.host.Param(kParamRigData).u.arb_d.value), rigBefore);
    EXPECT_EQ(e.Expression(kParamMotionLink), "");
    EXPECT_EQ(e.Message(), "");
    // Cancel doesn't ask for the UI to be refreshed.
    EXPECT_EQ(e.host.out_data.out_flags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_TRUE(e.Messages().empty());
    e.ExpectAllGivenBack();
}

TEST(EditRigCommand, OkStoresTheRigMappedBackAndThePhysics)
{
    EditRigEffect e;
    // A moving text layer, so the rig is edited in composition pixels and must be mapped back on
    // OK.
    e.host.layer.Type(AEGP_ObjectType_TEXT).Moving([](double) { return testhost::Translation(100, 50, 0); });
    ScriptedEditor editor;
    Rig made = ChainRig({2, 2});
    for (float& v : made.vertices)
        v += 100.0f;  // the layer's move (100, 50) is taken back on both axes
    editor.answer = [&](const EditorInput&, Rig& rig, std::vector<int32_t>& map, int32_t& preset, Dynamics& d) {
        rig = made;
        // map[new] is the old index of each chain the editor returns; −1 marks chain 1 as having
        // no old chain. Both chains are still stored.
        map = {0, -1};
        // Preset 0 in the editor is popup value 1 on the layer.
        preset = 0;
        d.inertia = 50.0;
        d.gravityY = 300.0;
        return true;
    };
    e.Click();
    const Rig stored = e.StoredRig();
    ASSERT_EQ(stored.vertices.size(), made.vertices.size());
    // Both x and y carried +100 in the editor; taking back (100, 50) leaves x at the made value −
    // 100 and y at the made value − 50.
    EXPECT_FLOAT_EQ(stored.vertices[0], made.vertices[0] - 100.0f);
    EXPECT_FLOAT_EQ(stored.vertices[1], made.vertices[1] - 50.0f);
    EXPECT_EQ(stored.chains.size(), 2u);
    EXPECT_THAT(e.Changed(), Contains(kParamRigData));
    EXPECT_THAT(e.Changed(), Contains(ParamOfSetting(kSettingInertia)));
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingInertia)), 50.0);
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingGravityY)), 300.0);
    EXPECT_EQ(e.Popup(kParamPreset), 1);
    const std::vector<std::string> log = e.Messages();
    // The log counts what was stored: two chains, four pins and two triangles for ChainRig({2,
    // 2}).
    EXPECT_THAT(log, Contains("rig stored: 2 chains, 4 pins, 2 triangles"));
    EXPECT_THAT(log, Contains(std::string("physics from the editor: ") + kDynamicsPresets[0].name +
                              ", 2 sliders changed"));
    // With no root-null links the expression is the one for an empty list.
    EXPECT_EQ(e.Expression(kParamMotionLink), MotionLinkExpression({}));
    // OK asks for the UI to be refreshed.
    EXPECT_TRUE(e.host.out_data.out_flags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(e.Message(), "");
    e.ExpectAllGivenBack();
}

TEST(EditRigCommand, GlobalControlsModes)
{
    // Adjust, G Inertia 90 (default 85): the editor shows 90; 80 there keeps an own 75.
    {
        EditRigEffect e;
        e.Follow(2.0);
        // Row 5 of the mirror, the global Inertia according to the heading above: 90 against a
        // default of 85.
        e.Slider(kParamGlobalMirror + 5) = 90.0;
        ScriptedEditor editor;
        editor.answer = [](const EditorInput& in, Rig& rig, std::vector<int32_t>&, int32_t&, Dynamics& d) {
            rig = in.rig;
            d.inertia = 80.0;
            return true;
        };
        e.Click();
        // The expected numbers fit own value plus global offset: the own 85 + (90 − 85) shows 90,
        // and the editor's 80 − 5 stores 75 as the own value.
        EXPECT_EQ(editor.input.dynamics.inertia, 90.0);
        EXPECT_EQ(e.Slider(ParamOfSetting(kSettingInertia)), 75.0);
        EXPECT_THAT(e.Messages(), Contains("physics from the editor (Global Controls, Adjust): 1 edited, 1 sliders "
                                           "changed"));
        EXPECT_EQ(e.Message(), "");
    }
    // Replace: OK without physics changes says nothing; a changed Damping
    // gives the message and the sliders keep their values.
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "unchanged");
        EditRigEffect e;
        e.Follow(1.0);
        // The own Damping, which Replace must leave at 33 either way.
        e.Slider(ParamOfSetting(kSettingDamping)) = 33.0;
        ScriptedEditor editor;
        editor.answer = [&](const EditorInput& in, Rig& rig, std::vector<int32_t>&, int32_t&, Dynamics& d) {
            rig = in.rig;
            if (change)
                d.damping = 70.0;
            return true;
        };
        e.Click();
        // Only a changed value produces kReplaceKept; an unchanged OK stays silent.
        EXPECT_EQ(e.Message(), change ? kReplaceKept : "");
        EXPECT_EQ(e.MessageShown(), change);
        EXPECT_EQ(e.Slider(ParamOfSetting(kSettingDamping)), 33.0);
        EXPECT_THAT(e.Changed(), Not(Contains(ParamOfSetting(kSettingDamping))));
        // The rig itself is stored in both cases.
        EXPECT_THAT(e.Changed(), Contains(kParamRigData));
    }
    // The message must fit in return_msg.
    EXPECT_LE(std::string(kReplaceKept).size(), size_t(PF_MAX_EFFECT_MSG_LEN));
}

TEST(EditRigCommand, RootNullLinksFollowTheirChains)
{
    ScriptedEditor editor;
    {
        EditRigEffect e;
        e.SetRig(ChainRig({2, 2}));
        // Two links, one for chain 0 and one for chain 1.
        const std::vector<RootLink> links = {{0, 0, 1.0, 2.0, "Hair Chain 1"}, {1, 1, 2.0, 2.25, "Hair Chain 2"}};
        e.MakeNulls(links);
        e.host.SetArbitrary(kParamRootData, SerializeRootData({7, 21, links}));
        e.Messages();
        editor.answer = [](const EditorInput&, Rig& rig, std::vector<int32_t>& map, int32_t&, Dynamics&) {
            rig = ChainRig({2});  // chain 0 deleted: the old chain 1 is now chain 0
            // The kept chain was old chain 1.
            map = {1};
            return true;
        };
        e.Click();
        // The link of the deleted chain is dropped; the other link's first field goes from 1 to 0
        // and the rest stays.
        EXPECT_EQ(e.Stored(), (RootData{7, 21, {{0, 1, 2.0, 2.25, "Hair Chain 2"}}}));
        EXPECT_THAT(e.Changed(), Contains(kParamRootData));
        EXPECT_THAT(e.Messages(), Contains("root nulls: 1 of 2 links kept"));
        // The expression now names only the kept null.
        EXPECT_EQ(e.Expression(kParamMotionLink), MotionLinkExpression({"Hair Chain 2"}));
    }
    // Anchors only and no links: the Motion Link stays as it is.
    EditRigEffect anchors;
    // Two one-pin chains, which the heading calls anchors, and no links.
    anchors.SetRig(ChainRig({1, 1}));
    editor.OkUnchanged();
    anchors.Click();
    EXPECT_EQ(anchors.Expression(kParamMotionLink), "");
    EXPECT_THAT(anchors.Changed(), Contains(kParamRigData));
}

TEST(EditRigCommand, StoreFailureStopsTheWriteBack)
{
    EditRigEffect e;
    ScriptedEditor editor;
    editor.answer = [](const EditorInput& in, Rig& rig, std::vector<int32_t>&, int32_t&, Dynamics& d) {
        rig = in.rig;
        // Two more floats make the encoded rig longer than the stored handle, so the store has to
        // resize it.
        rig.vertices.push_back(1.0f);  // larger: the handle must grow
        rig.vertices.push_back(1.0f);
        d.inertia = 10.0;
        return true;
    };
    // The first resize fails for lack of memory.
    e.host.FailCall("host_resize_handle", 1, PF_Err_OUT_OF_MEMORY);
    e.Click();
    EXPECT_EQ(e.Message(), kNotStored);
    // 85 is the Inertia as built: after a failed store the editor's physics value (10) is not
    // written, and no parameter is marked changed.
    EXPECT_EQ(e.Slider(ParamOfSetting(kSettingInertia)), 85.0);
    EXPECT_TRUE(e.Changed().empty());
    e.ExpectAllGivenBack();
}

// ---- resources on every path ------------------------------------------------------------------------

TEST(EditRigCommand, EveryHostCallFailingGivesEverythingBack)
{
    const char* calls[] = {"AcquireSuite",
                           "checkout_param",
                           "get_platform_data",
                           "host_lock_handle",
                           "host_new_handle",
                           "host_resize_handle",
                           "AEGP_GetEffectLayer",
                           "AEGP_GetNewEffectForEffect",
                           "AEGP_NewFromUpstreamOfEffect",
                           "AEGP_SetWorldType",
                           "AEGP_SetDownsampleFactor",
                           "AEGP_RenderAndCheckoutLayerFrame",
                           "AEGP_GetReceiptWorld",
                           "AEGP_GetRenderedRegion",
                           "AEGP_GetType",
                           "AEGP_GetSize",
                           "AEGP_GetRowBytes",
                           "AEGP_GetBaseAddr",
                           "AEGP_GetLayerName",
                           "AEGP_GetLayerObjectType",
                           "AEGP_GetLayerID",
                           "AEGP_GetItemID",
                           "AEGP_GetNewStreamValue",
                           "AEGP_GetExpression",
                           "AEGP_SetExpression"};
    // Both a rendered layer and a checked-out input are set up, plus a root null and its link, and
    // the editor answers OK with a physics change, so the click reaches every listed call.
    auto arrange = [](EditRigEffect& e, ScriptedEditor& editor) {
        e.host.renderedLayer = Gradient(20, 10, 16);
        e.host.layerPixels = Gradient(40, 30, 8);
        e.host.Param(kParamInput).u.ld = e.host.layerPixels->world;
        const std::vector<RootLink> links = {{0, 0, 1.0, 2.0, "Hair Chain 1"}};
        e.MakeNulls(links);
        e.host.SetArbitrary(kParamRootData, SerializeRootData({7, 21, links}));
        editor.answer = [](const EditorInput& in, Rig& rig, std::vector<int32_t>& map, int32_t&, Dynamics& d) {
            rig = in.rig;
            map = {0, 1};
            d.damping = 5.0;
            return true;
        };
    };
    // First counts how often a click without failures makes the call, then fails each of those
    // calls in turn, with a fresh effect for each failure.
    for (const char* call : calls) {
        int total = 0;
        {
            EditRigEffect e;
            ScriptedEditor editor;
            arrange(e, editor);
            const int before = e.host.Calls(call);
            e.Click();
            total = e.host.Calls(call) - before;
        }
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(k));
            EditRigEffect e;
            ScriptedEditor editor;
            arrange(e, editor);
            e.host.FailCall(call, k, 1);
            // Through the dispatch, each of these failures ends in PF_Err_NONE, with any report in
            // the message.
            EXPECT_EQ(e.Change(kParamEditRig), PF_Err_NONE);
            e.ExpectAllGivenBack();
            // The latch was released: the next click opens the editor again.
            const int runs = editor.runs;
            e.Click();
            EXPECT_EQ(editor.runs, runs + 1);
        }
    }
}

TEST(EditRigCommand, OutOfMemoryReachesTheHostWithEverythingGivenBack)
{
    struct Case {
        const char* label;
        std::function<void(EditRigEffect&, ScriptedEditor&)> arrange;
    };
    const std::vector<Case> cases = {
        {"from the editor",
         [](EditRigEffect&, ScriptedEditor& editor) {
             // The runner throws while the editor is open.
             editor.answer = [](const EditorInput&, Rig&, std::vector<int32_t>&, int32_t&,
                                Dynamics&) -> bool { throw std::bad_alloc(); };
         }},
        {"with the frame checked out",
         [](EditRigEffect& e, ScriptedEditor&) {
             // The row-bytes query throws while the rendered frame is checked out.
             e.host.Suite<AEGP_WorldSuite3>(kAEGPWorldSuite, kAEGPWorldSuiteVersion3)->AEGP_GetRowBytes =
                 [](AEGP_WorldH, A_u_long*) -> A_Err { throw std::bad_alloc(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditRigEffect e;
        ScriptedEditor editor;
        e.host.renderedLayer = Gradient(20, 10, 8);
        c.arrange(e, editor);
        // The dispatch turns the std::bad_alloc into PF_Err_OUT_OF_MEMORY.
        EXPECT_EQ(e.Change(kParamEditRig), PF_Err_OUT_OF_MEMORY);
        e.ExpectAllGivenBack();
        EXPECT_TRUE(e.Changed().empty());
        editor.answer = nullptr;
        // Removing the throwing world suite lets the next click run without throwing, and the
        // editor must still open.
        e.host.RemoveSuite(kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
        const int runs = editor.runs;
        e.Click();
        EXPECT_EQ(editor.runs, runs + 1);
    }
}

}  // namespace
}  // namespace zub

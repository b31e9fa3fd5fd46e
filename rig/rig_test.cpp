/*
 * Checks Rig::Validate against a table of damaged copies of SampleRig, and Rig::HasPaintedWeights
 * at its threshold. Each row's lambda edits a fresh sample. The parameterized test compares
 * Validate's verdict and message with the row. The rows with two faults fix the order in which
 * Validate checks its rules, since only the first broken rule's message is reported.
 */
#include "rig/rig.h"
#include "testing/rig/rig_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace zub {
namespace {

using testing::SampleRig;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row of the rule table: damage edits the sample in place, and message is the exact text
// Validate must write for the damaged rig.
struct ValidateCase {
    const char* name;
    std::function<void(Rig&)> damage;
    const char* message;  // nullptr: valid
};

class RigValidate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(RigValidate, ReportsFirstBrokenRule)
{
    Rig rig = SampleRig();
    GetParam().damage(rig);
    // The sentinel proves that Validate leaves the error string unchanged when the rig passes.
    std::string error = "untouched";
    const bool ok = rig.Validate(&error);
    if (GetParam().message) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, GetParam().message);
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(error, "untouched");
    }
    // The overload that takes no error pointer must reach the same verdict for every row, faulty
    // or not.
    EXPECT_EQ(rig.Validate(), ok);  // no message asked for
}

const ValidateCase kValidateCases[] = {
    {"sample", [](Rig&) {}, nullptr},
    {"default", [](Rig& r) { r = Rig{}; }, nullptr},
    {"no_pins", [](Rig& r) { r.pins.clear(); r.chains.clear(); }, nullptr},
    {"odd_vertices", [](Rig& r) { r.vertices.push_back(1); }, "bad array sizes"},
    {"triangle_list_not_triples", [](Rig& r) { r.triangles.push_back(0); }, "bad array sizes"},
    {"nan_vertex", [](Rig& r) { r.vertices[3] = kNaN; }, "non-finite vertex"},
    {"inf_vertex", [](Rig& r) { r.vertices[0] = -kInf; }, "non-finite vertex"},
    {"index_negative", [](Rig& r) { r.triangles[4] = -1; }, "triangle index out of range"},
    {"index_is_V", [](Rig& r) { r.triangles[4] = 6; }, "triangle index out of range"},
    {"chain_empty", [](Rig& r) { r.chains[1].pinCount = 0; r.chains[2].firstPin = 3; r.chains[2].pinCount = 3; },
     "chains must cover the pins in order"},
    {"chain_gap", [](Rig& r) { r.chains[2].firstPin = 5; r.chains[2].pinCount = 1; }, "chains must cover the pins in order"},
    {"chain_short", [](Rig& r) { r.chains[2].pinCount = 1; }, "chains must cover every pin"},
    {"chain_overrun", [](Rig& r) { r.chains[2].pinCount = 3; }, "chains must cover every pin"},
    {"pin_count_overflow", [](Rig& r) { r.chains[2].pinCount = 2147483647; }, "chains must cover every pin"},
    {"ring_two_points", [](Rig& r) { r.outlineRings = {{0, 0, 1, 1}}; }, "outline ring with fewer than three points"},
    {"ring_odd", [](Rig& r) { r.outlineRings = {{0, 0, 1, 1, 2, 0, 3}}; }, "outline ring with fewer than three points"},
    {"ring_nan", [](Rig& r) { r.outlineRings = {{0, 0, 1, kNaN, 2, 0}}; }, "non-finite outline point"},
    {"ring_ok_then_short", [](Rig& r) { r.outlineRings = {{0, 0, 1, 1, 2, 0}, {0, 0}}; },
     "outline ring with fewer than three points"},
    {"weights_short", [](Rig& r) { r.weights = {1, 1, 1}; }, "weights do not match the mesh"},
    {"joint_self", [](Rig& r) { r.joints = {{0, 0}}; }, "joint names a chain that is not there"},
    {"joint_negative", [](Rig& r) { r.joints = {{-1, 0}}; }, "joint names a chain that is not there"},
    {"joint_past_end", [](Rig& r) { r.joints = {{0, 3}}; }, "joint names a chain that is not there"},
    {"joint_anchor", [](Rig& r) { r.joints = {{0, 1}}; }, "joint on an anchor"},
    {"joint_twice", [](Rig& r) {
         // Two more copies of pin 5 make a fourth chain {6, 2} that covers them, so chain 2 can be
         // named by two joints while every earlier rule still holds.
         r.pins.push_back(r.pins[5]); r.pins.push_back(r.pins[5]); r.chains.push_back({6, 2});
         r.joints = {{0, 2}, {3, 2}}; }, "chain in two joints"},
    {"weight_above_one", [](Rig& r) { r.weights = {1, 1, 1, 1, 1.0001f, 1}; }, "weight out of range"},
    {"weight_negative", [](Rig& r) { r.weights = {1, 1, -0.001f, 1, 1, 1}; }, "weight out of range"},
    {"weight_negative_zero", [](Rig& r) { r.weights = {1, 1, -0.0f, 1, 0, 1}; }, nullptr},
    {"weight_nan", [](Rig& r) { r.weights = {1, kNaN, 1, 1, 1, 1}; }, "weight out of range"},
    {"weight_inf", [](Rig& r) { r.weights = {1, kInf, 1, 1, 1, 1}; }, "weight out of range"},
    {"pin_nan", [](Rig& r) { r.pins[4].y = kNaN; }, "non-finite pin"},
    {"pin_unbound", [](Rig& r) { r.pins[0].triangle = -1; }, "pin is not bound to the mesh"},
    {"pin_triangle_is_T", [](Rig& r) { r.pins[0].triangle = 4; }, "pin is not bound to the mesh"},
    {"binding_1_01", [](Rig& r) { r.pins[0].b0 = 1.01f; r.pins[0].b1 = -0.01f; }, nullptr},
    {"binding_1_02", [](Rig& r) { r.pins[0].b2 = 1.02f; }, "bad pin binding"},
    {"binding_minus_0_02", [](Rig& r) { r.pins[1].b1 = -0.02f; }, "bad pin binding"},
    {"binding_nan", [](Rig& r) { r.pins[2].b0 = kNaN; }, "bad pin binding"},
    // Two faults: the earlier rule's message wins.
    {"two_faults_vertex_and_pin", [](Rig& r) { r.vertices[0] = kNaN; r.pins[0].triangle = -1; }, "non-finite vertex"},
    {"two_faults_weights_and_joint", [](Rig& r) { r.weights = {1}; r.joints = {{0, 1}}; }, "weights do not match the mesh"},
    {"two_faults_joint_and_weight", [](Rig& r) { r.weights = {2, 1, 1, 1, 1, 1}; r.joints = {{0, 1}}; }, "joint on an anchor"},
    {"two_faults_chain_and_ring", [](Rig& r) { r.chains[0].firstPin = 1; r.outlineRings = {{0}}; },
     "chains must cover the pins in order"},
};

// The name lambda reports each instantiated case under its row's name.
INSTANTIATE_TEST_SUITE_P(Rules, RigValidate, ::testing::ValuesIn(kValidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RigPaintedWeights, ThresholdAndNaN)
{
    Rig rig = SampleRig();
    EXPECT_FALSE(rig.HasPaintedWeights());
    rig.weights = {1, 1, 0.999f, 1, 1, 1};
    EXPECT_FALSE(rig.HasPaintedWeights());
    // 0.999 itself counts as unpainted while the next float below it counts as painted, so a
    // weight is painted only when it is strictly below 0.999.
    rig.weights[2] = std::nextafter(0.999f, 0.0f);
    EXPECT_TRUE(rig.HasPaintedWeights());
    // NaN fails that comparison, so the rig reads as unpainted again.
    rig.weights[2] = kNaN;
    EXPECT_FALSE(rig.HasPaintedWeights());
}

} // namespace
} // namespace zub

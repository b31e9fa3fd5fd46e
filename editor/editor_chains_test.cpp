/*
 * Tests of the editor's chain handling: placing anchors and chains, joining two chains at their
 * tips, finding tips that meet, removing pins, deleting chains and meshes, dividing chains, and
 * visibility and selection. Each test builds an Editor from GridInput or a hand-built rig and
 * drives it through the same methods the UI calls. It then checks the resulting chains, joins,
 * chainMode, selection, statusText with its statusSeconds, and the size of the undo stack. Status
 * texts number chains and anchors from 1, so index 0 is "Chain 1".
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zub {
namespace {

using testing::GridInput;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;

// GridInput(8): a 200 x 200 layer of 25-pixel grid cells, without an image.


// [Create Chain]

TEST(EditorChains, ClickingTheLastPinFinishesTheChain)
{
    // The layer starts with no chains, so the first chain made takes index 0.
    Editor e(GridInput(8));
    e.BeginCreateChain();
    EXPECT_EQ(e.chainMode, kChainToolCreate);
    // rfind with position 0 only matches at the start, so this checks that the status begins with
    // the given prefix.
    EXPECT_EQ(e.statusText.rfind("Create Chain: click on the layer", 0), 0u);
    e.AddPin(20, 20, false);
    // Clicking the only pin of the chain being made ends the tool at once, and a one-pin chain is
    // reported as an anchor.
    e.JoinToTip(0, 0);
    EXPECT_EQ(e.statusText, "Anchor 1 placed.");
    EXPECT_EQ(e.chainMode, kChainToolNone);
    EXPECT_EQ(e.selectedChain, 0);

    e.BeginCreateChain();
    e.AddPin(20, 100, false);
    e.AddPin(40, 120, false);
    e.AddPin(60, 140, false);
    EXPECT_TRUE(e.NewChainHasPins());
    e.JoinToTip(1, 1);  // not the last pin: nothing
    EXPECT_EQ(e.chainMode, kChainToolCreate);
    // Pin 2 is the last of three pins, so this click finishes chain index 1, reported as "Chain
    // 2".
    e.JoinToTip(1, 2);
    EXPECT_EQ(e.statusText, "Chain 2 made: drag the layer to try it.");
    EXPECT_EQ(e.chains[1].pins.size(), 3u);
    // The count of four equals the pins placed over both chains: one for the anchor and three for
    // the chain.
    EXPECT_EQ(e.undoStack.size(), 4u);
}

TEST(EditorChains, EndingOnAFreeTipJoinsBothWays)
{
    // Chain 0 has its tip at (100,100), chain 1 is an anchor at (150,20), and chain 2 has its tip
    // at (150,100). The empty list means no joints.
    Editor e(GridInput(8, {{{20, 20}, {60, 60}, {100, 100}}, {{150, 20}}, {{150, 60}, {150, 100}}},
                       {}));
    e.BeginCreateChain();
    e.AddPin(180, 180, false);
    e.AddPin(140, 140, false);
    // The undo count is kept so the refused joins below can be shown to add no step.
    const size_t steps = e.undoStack.size();
    // The three chains from the input take indices 0 to 2, so the chain being made is index 3.
    const int32_t newChain = 3;

    // An anchor, a pin that is not a tip, the chain itself: nothing happens.
    EXPECT_FALSE(e.CanJoinToTip(1, 0));
    EXPECT_FALSE(e.CanJoinToTip(0, 1));
    EXPECT_FALSE(e.CanJoinToTip(newChain, 1));
    e.JoinToTip(1, 0);
    e.JoinToTip(0, 1);
    EXPECT_EQ(e.chains[newChain].pins.size(), 2u);
    EXPECT_EQ(e.undoStack.size(), steps);

    // Pin 2 is chain 0's last pin, which is its free tip.
    ASSERT_TRUE(e.CanJoinToTip(0, 2));
    e.JoinToTip(0, 2);
    // Joining appends the other chain's tip position as the new chain's last pin, so its two pins
    // become three.
    EXPECT_EQ(e.chains[newChain].pins.back(), (Vec2{100, 100}));
    // joinedTo holds the partner's id, not its index, and the join is set on both chains.
    EXPECT_EQ(e.chains[newChain].joinedTo, e.chains[0].id);
    EXPECT_EQ(e.chains[0].joinedTo, e.chains[newChain].id);
    EXPECT_EQ(e.undoStack.size(), steps + 1);
    EXPECT_EQ(e.chainMode, kChainToolNone);
    EXPECT_EQ(e.statusText, "Chain 4 ends on Chain 1's tip, joined to it: the two swing as one chain held at both "
                            "roots (Separate Tips undoes it).");

    // A chain already joined takes no second join.
    e.BeginCreateChain();
    // This starts a fifth chain, index 4, so both earlier chains can be tried as targets.
    e.AddPin(10, 190, false);
    EXPECT_FALSE(e.CanJoinToTip(0, 2));
    // Chain 2's tip is still free, so it can take a join while chain 0 cannot.
    EXPECT_TRUE(e.CanJoinToTip(2, 1));
}

TEST(EditorChains, FinishingReportsAMeetingTip)
{
    Editor e(GridInput(8, {{{20, 20}, {60, 60}, {100, 100}}}));
    e.BeginCreateChain();
    e.AddPin(180, 20, false);
    // The new tip at (102,101) is √5 ≈ 2.24 from chain 0's tip at (100,100), which is close enough
    // to count as meeting.
    e.AddPin(102, 101, false);
    e.FinishTool();
    EXPECT_EQ(e.statusText, "Chain 2 made. Its tip meets Chain 1's: Join Tips (at the bottom of the view) swings "
                            "the two as one chain held at both roots.");
    // The hint about Join Tips stays up for 7 seconds, longer than the 3 seconds of a plain "made"
    // message.
    EXPECT_EQ(e.statusSeconds, 7.0);
    EXPECT_EQ(e.selectedChain, 1);
    // The new chain stays selected, so Join Tips would act on it.
    EXPECT_EQ(e.JoinTarget(), 1);
}

// [Tip meets]

TEST(EditorChains, TipsMeetWithinTheirReach)
{
    struct Case {
        const char* name;
        double gap;       // between the two tips
        double lastBone;  // of both chains
        bool meet;
    };
    // The rows fit a reach equal to the larger of 4 and half the last bone. Bones of 10 give 5, so
    // a gap of 5 meets, while bones of 9.9 give 4.95 and miss.
    const Case cases[] = {
        {"touching", 0.0, 2.0, true},
        {"within_4", 4.0, 2.0, true},
        {"just_past_4", 4.001, 2.0, false},
        {"5_with_bones_of_10", 5.0, 10.0, true},
        {"5_with_bones_of_9.9", 5.0, 9.9, false},
        {"9_with_bones_of_20", 9.0, 20.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 a{100, 100};
        const Vec2 b{100 + c.gap, 100};
        // Chain 0 runs rightward to a, and chain 1 runs leftward to b. The last bone of each is
        // lastBone long, and the tips are gap apart.
        Editor e(GridInput(8, {{{20, 100}, {a.x - c.lastBone, 100}, a}, {{180, 100}, {b.x + c.lastBone, 100}, b}}));
        // FindTipMeet returns the index of the chain whose tip meets, or -1, and the answer is the
        // same from either side.
        EXPECT_EQ(e.FindTipMeet(0), c.meet ? 1 : -1);
        EXPECT_EQ(e.FindTipMeet(1), c.meet ? 0 : -1);
    }
}

TEST(EditorChains, EqualDistancesPickTheEarlierChain)
{
    // The tips of chain 1 at (103,100) and chain 2 at (97,100) are both 3 from chain 0's tip at
    // (100,100), so the tie goes to the lower index.
    Editor e(GridInput(8, {{{100, 20}, {100, 100}}, {{180, 20}, {103, 100}}, {{20, 20}, {97, 100}}}));
    EXPECT_EQ(e.FindTipMeet(0), 1);
    // Joined chains, anchors and invalid indices take no part.
    e.chains[1].joinedTo = e.chains[2].id;
    e.chains[2].joinedTo = e.chains[1].id;
    // With chains 1 and 2 joined to each other, chain 0 has no free tip in reach.
    EXPECT_EQ(e.FindTipMeet(0), -1);
    EXPECT_EQ(e.FindTipMeet(1), -1);
    // Index 3 is one past the three chains.
    EXPECT_EQ(e.FindTipMeet(3), -1);
    EXPECT_EQ(e.FindTipMeet(-1), -1);
}

TEST(EditorChains, AJoinedTipNearerThanAFreeOneIsPassedOver)
{
    // Chain 2's tip is 3 away and free; chain 3's is 2 away, joined to chain 4.
    Editor e(GridInput(8, {{{100, 20}, {100, 100}}, {{180, 20}, {103, 100}}, {{20, 20}, {98, 100}},
                           {{20, 180}, {20, 150}}},
                       {{2, 3}}));
    // JoinedPartner turns the stored partner id back into an index.
    ASSERT_EQ(e.JoinedPartner(2), 3);
    // Chain index 2 is nearer at distance 2 but is joined, so chain index 1 at distance 3 is
    // chosen.
    EXPECT_EQ(e.FindTipMeet(0), 1);
}

// Many joined chains whose tips meet nowhere: the opening looks for a meeting
// pair from every chain, and each look passes over the joined ones.
TEST(EditorChains, ARigOfManyJoinedChainsOpensWithoutAHint)
{
    // Pins bound to the first triangle but lying beside the mesh: the rig
    // validates, and with pins off the mesh no preview runs.
    Rig rig;
    // A unit square given as four x,y pairs and split into two triangles.
    rig.vertices = {0, 0, 1, 0, 1, 1, 0, 1};
    rig.triangles = {0, 1, 2, 0, 2, 3};
    // 3000 chains, so the opening check must not cost a scan of every chain for each chain.
    const int32_t count = 3000;
    for (int32_t c = 0; c < count; ++c) {
        // There are 100 chains per row, placed 20 apart, with rows 50 apart. Each chain is a
        // vertical bone of 20.
        const float x = 10.0f + float(c % 100) * 20.0f;
        const float y = 10.0f + float(c / 100) * 50.0f;
        // The chain entry starts at the current pin count, and the two pins pushed below belong to
        // it.
        rig.chains.push_back({int32_t(rig.pins.size()), 2});
        rig.pins.push_back({x, y, 0, 0.25f, 0.25f, 0.5f});
        rig.pins.push_back({x, y + 20.0f, 0, 0.25f, 0.25f, 0.5f});
        // Every fourth chain is joined to the next one: 750 joints covering 1500 chains.
        if (c % 4 == 0)
            rig.joints.push_back({c, c + 1});
    }
    ASSERT_TRUE(rig.Validate());
    const Editor e(MakeInput(TestImage{}, rig));
    // An empty status means no meeting pair was reported on opening.
    EXPECT_EQ(e.statusText, "");
    EXPECT_FALSE(e.live);
    // 1500, which is count / 2: both ends of each of the 750 joints carry a join.
    EXPECT_EQ(std::count_if(e.chains.begin(), e.chains.end(), [](const EditorChain& c) { return c.joinedTo != 0; }),
              count / 2);
}

TEST(EditorChains, OpeningNamesTheFirstPairOfMeetingTips)
{
    // The tips of chains index 2 and 4 are 1 apart at (60,60) and (61,60), as are the tips of
    // chains 3 and 5 at (90,90) and (91,90). Chains 0 and 1 have tips 20 apart.
    std::vector<std::vector<Vec2>> chains = {{{10, 10}, {10, 40}},  {{30, 10}, {30, 40}}, {{50, 10}, {60, 60}},
                                             {{90, 10}, {90, 90}},  {{80, 10}, {61, 60}}, {{120, 10}, {91, 90}}};
    const Editor e(GridInput(8, chains));
    EXPECT_EQ(e.statusText, "Chain 3's and Chain 5's tips meet: select either and click Join Tips (on the view) to "
                            "swing them as one chain held at both roots.");
    // The opening hint stays for 9 seconds.
    EXPECT_EQ(e.statusSeconds, 9.0);
    // Moving chain index 4's tip away leaves chains 3 and 5 as the first meeting pair, reported as
    // Chain 4 and Chain 6.
    chains[4][1] = {150, 150};
    const Editor other(GridInput(8, chains));
    EXPECT_EQ(other.statusText.rfind("Chain 4's and Chain 6's tips meet", 0), 0u);
}

TEST(EditorChains, ToggleJoinTipsJoinsAndSeparates)
{
    // Chain 1 is an anchor, and the tips of chains 0 and 2 are 2 apart at (100,100) and (102,100).
    Editor e(GridInput(8, {{{20, 20}, {100, 100}}, {{180, 20}}, {{180, 180}, {102, 100}}}));
    // An anchor has no tip to join, so nothing changes and nothing is pushed to undo.
    EXPECT_FALSE(e.ToggleJoinTips(1));
    EXPECT_TRUE(e.undoStack.empty());
    e.SelectChain(2);
    EXPECT_EQ(e.JoinTarget(), 2);
    ASSERT_TRUE(e.ToggleJoinTips(2));
    EXPECT_EQ(e.statusText, "Chain 1 and Chain 3 joined at their tips: they swing as one chain held at both roots "
                            "(Separate Tips undoes it).");
    EXPECT_EQ(e.statusSeconds, 5.0);
    EXPECT_EQ(e.JoinedPartner(0), 2);
    EXPECT_EQ(e.JoinedPartner(2), 0);
    // Toggling from the partner's side separates the same pair.
    ASSERT_TRUE(e.ToggleJoinTips(0));
    EXPECT_EQ(e.statusText, "Chain 1 and Chain 3 separated: each swings from its own root again.");
    EXPECT_EQ(e.statusSeconds, 4.0);
    EXPECT_EQ(e.chains[0].joinedTo, 0);
    EXPECT_EQ(e.chains[2].joinedTo, 0);
    // One undo step for the join and one for the separation.
    EXPECT_EQ(e.undoStack.size(), 2u);

    // A hidden chain is no join target, but another chain still finds it.
    e.SetChainVisible(2, false);
    // The selected chain is now hidden, so it offers no target.
    EXPECT_EQ(e.JoinTarget(), -1);
    e.SelectChain(0);
    // Chain 0 is visible, and its partner being hidden does not stop it from being a target.
    EXPECT_EQ(e.JoinTarget(), 0);
    // No join target in a tool that is not Edit Chain.
    e.editMesh = true;
    EXPECT_EQ(e.JoinTarget(), -1);
}

// [Removing and deleting]

TEST(EditorChains, RemovingPins)
{
    {
        SCOPED_TRACE("only_pin_of_an_anchor_in_edit_chain");
        Editor e(GridInput(8, {{{20, 20}, {40, 40}}, {{100, 100}}}));
        e.SelectChain(1);
        e.BeginEditChain();
        EXPECT_EQ(e.statusText.rfind("Edit Anchor 2: drag its pins", 0), 0u);
        // Removing an anchor's only pin deletes the whole chain, ends Edit Chain, and clears both
        // the active and the selected chain.
        e.RemovePin(1, 0);
        EXPECT_EQ(e.chains.size(), 1u);
        EXPECT_EQ(e.chainMode, kChainToolNone);
        EXPECT_EQ(e.activeChain, -1);
        EXPECT_EQ(e.selectedChain, -1);
    }
    {
        SCOPED_TRACE("tip_of_a_joined_two_pin_chain");
        Editor e(GridInput(8, {{{20, 20}, {100, 100}}, {{180, 20}, {101, 100}}}, {{0, 1}}));
        // Removing chain 1's tip leaves it a single pin, which drops the join on both sides. The
        // dragged pin then refers to the remaining pin 0.
        e.RemovePin(1, 1);
        EXPECT_EQ(e.chains[0].joinedTo, 0);
        EXPECT_EQ(e.chains[1].joinedTo, 0);
        EXPECT_EQ(e.draggedPin, (PinRef{1, 0}));
    }
    {
        SCOPED_TRACE("invalid_pin");
        Editor e(GridInput(8, {{{20, 20}, {100, 100}}}));
        // Chain 0 has only pins 0 and 1, and chain 1 does not exist, so neither call changes
        // anything.
        e.RemovePin(0, 2);
        e.RemovePin(1, 0);
        EXPECT_TRUE(e.undoStack.empty());
    }
}

TEST(EditorChains, DeletingAChainRenumbersAndFreesItsPartner)
{
    // Chains 0 and 1 are joined, and chain 2 is an anchor.
    Editor e(GridInput(8, {{{20, 20}, {100, 100}}, {{180, 20}, {101, 100}}, {{20, 180}}}, {{0, 1}}));
    e.SelectChain(2);
    e.DeleteChain(1);
    EXPECT_EQ(e.statusText, "Chain 2 deleted (Ctrl+Z brings it back).");
    EXPECT_EQ(e.chains[0].joinedTo, 0);
    // Deleting index 1 shifts the selected anchor from index 2 to index 1.
    EXPECT_EQ(e.selectedChain, 1);
    e.DeleteSelected();
    // The anchor is named by its new index, so it is reported as Anchor 2.
    EXPECT_EQ(e.statusText, "Anchor 2 deleted (Ctrl+Z brings it back).");
    EXPECT_EQ(e.chains.size(), 1u);
    EXPECT_EQ(e.selectedChain, -1);

    // In Edit Chain the edited chain goes, and the tool with it.
    e.SelectChain(0);
    e.BeginEditChain();
    // DeleteSelected in Edit Chain removes the chain being edited, here the only one left.
    e.DeleteSelected();
    EXPECT_TRUE(e.chains.empty());
    EXPECT_EQ(e.chainMode, kChainToolNone);
}

// Two hand-drawn meshes side by side and a chain on the left one.
EditorInput TwoMeshInput()
{
    RigRecipe recipe;
    // Two 80-wide squares with a 40-wide gap between them, so each square is its own mesh.
    recipe.rings = {RectRing(0, 0, 80, 80), RectRing(120, 0, 200, 80)};
    recipe.chains = {{{20, 20}, {40, 60}}};
    return MakeInput(TestImage{}, MakeRig(recipe));
}

TEST(EditorChains, DeletingMeshes)
{
    Editor e(TwoMeshInput());
    ASSERT_EQ(e.meshes.size(), 2u);
    // Mesh 1 is hidden first, so the check below can show that visibility followed the mesh that
    // was kept.
    e.SetMeshVisible(1, false);
    e.selectedMesh = 0;
    // The state of a mesh placement is set directly, so the deletion can be seen to clear it.
    e.creatingMesh = true;
    e.newMeshPoints = {{1, 1}};
    e.DeleteMesh(0);
    EXPECT_EQ(e.statusText, "Mesh 1 deleted. Pins left without a mesh are red.");
    EXPECT_EQ(e.statusSeconds, 4.0);
    ASSERT_EQ(e.meshes.size(), 1u);
    EXPECT_FALSE(e.IsMeshVisible(0));  // the kept mesh kept its id
    EXPECT_EQ(e.selectedMesh, -1);
    EXPECT_FALSE(e.creatingMesh);
    EXPECT_TRUE(e.newMeshPoints.empty());
    // handEdited is set, which records that the meshes were changed by hand.
    EXPECT_TRUE(e.handEdited);

    e.DeleteMesh(0);
    EXPECT_EQ(e.statusText, "Mesh 1 deleted: no mesh left. Create Mesh draws one or traces the layer (Auto Trace). "
                            "Pins left without a mesh are red.");
    EXPECT_TRUE(e.points.empty());
    EXPECT_TRUE(e.triangles.empty());
    EXPECT_TRUE(e.outlines.empty());
    // One undo step for each deletion.
    EXPECT_EQ(e.undoStack.size(), 2u);
    e.Undo();
    e.Undo();
    // Undoing both deletions returns to the opening state, so nothing is left unsaved.
    EXPECT_FALSE(e.HasUnsavedChanges());
    EXPECT_EQ(e.meshes.size(), 2u);
}

TEST(EditorChains, DeletingAMeshWhoseNeighboursCannotBeMeshedChangesNothing)
{
    Editor e(TwoMeshInput());
    // Outlines that cross, set directly: only a failed retriangulation shows it.
    e.outlines = {RectRing(0, 0, 80, 80), RectRing(120, 0, 200, 80), {{250, 120}, {150, 120}, {150, 50}, {250, 50}}};
    // RebuildTopology still yields three meshes from the crossing outlines.
    e.RebuildTopology();
    ASSERT_EQ(e.meshes.size(), 3u);
    // Snapshots taken so the refused deletion can be shown to leave the outlines and points as
    // they were.
    const RingSet outlines = e.outlines;
    const std::vector<float> points = e.points;
    e.selectedMesh = 0;
    e.DeleteMesh(0);
    // The failed retriangulation is reported with this message, and the mesh, undo stack and
    // selection stay as they were.
    EXPECT_EQ(e.statusText, "The outline crosses itself (or another outline).");
    EXPECT_EQ(e.statusSeconds, 4.0);
    EXPECT_TRUE(e.undoStack.empty());
    EXPECT_EQ(e.outlines, outlines);
    EXPECT_EQ(e.points, points);
    EXPECT_EQ(e.selectedMesh, 0);
}

// [Divide Chain]

TEST(EditorChains, DivideChainRefusals)
{
    struct Case {
        const char* name;
        std::vector<Vec2> pins;
        const char* message;
    };
    // 128 pins zigzag in bones of 4.7; 129 pins in bones of 1.4.
    std::vector<Vec2> long129, long128, shortBones;
    // 129 pins with bones of 1.4 are long enough to divide, but the result would be 129 + 128 =
    // 257 pins.
    for (int i = 0; i < 129; ++i)
        long129.push_back({10 + i * 1.4, 100});
    // The zigzag makes each bone √(1.4² + 4.5²) ≈ 4.71. Dividing all 127 bones gives 128 + 127 =
    // 255 pins.
    for (int i = 0; i < 128; ++i)
        long128.push_back({10 + i * 1.4, i % 2 ? 104.5 : 100.0});
    // Bones of 3.9 are refused as too short.
    for (int i = 0; i < 5; ++i)
        shortBones.push_back({10 + i * 3.9, 100});
    const Case cases[] = {
        {"anchor", {{100, 100}}, "Divide Chain: an anchor is a single pin, there is no bone to divide."},
        {"short_bones", shortBones, "Divide Chain: Chain 1's bones are too short to divide again."},
        {"129_pins", long129, "Divide Chain: Chain 1 has 129 pins; dividing again would make more than 256."},
        {"128_pins", long128, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(GridInput(8, {c.pins}));
        // The copy is taken after loading, so the comparison uses the pins as stored and not the
        // doubles written above.
        const std::vector<Vec2> before = e.chains[0].pins;  // as the rig's floats kept them
        e.SelectChain(0);
        const bool divided = e.DivideChain();
        EXPECT_EQ(divided, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(e.statusText, c.message);
            // Each refusal shows its message for 3.5 seconds and leaves the pins and undo stack
            // untouched.
            EXPECT_EQ(e.statusSeconds, 3.5);
            EXPECT_EQ(e.chains[0].pins, before);
            EXPECT_TRUE(e.undoStack.empty());
        } else {
            EXPECT_EQ(e.chains[0].pins.size(), 255u);
        }
    }
    Editor none(GridInput(8, {{{10, 10}, {50, 50}}}));
    // No chain is selected yet, so the check explains what to select.
    EXPECT_EQ(none.CheckDivideChain(),
              "Divide Chain: select a chain first (one of two or more pins; not while one is being created).");
    none.SelectChain(0);
    none.BeginCreateChain();
    // Selecting a chain and then starting Create Chain makes Divide Chain unavailable.
    EXPECT_EQ(none.CanDivideChain(), -1);
}

TEST(EditorChains, DivideChainSplitsLongBonesAlongTheCurve)
{
    // A straight chain: exact midpoints, and short bones stay whole.
    Editor e(GridInput(8, {{{20, 100}, {120, 100}, {122, 100}, {198, 100}}}));
    e.SelectChain(0);
    ASSERT_TRUE(e.DivideChain());
    // The bones of 100 and 76 gain midpoints at x 70 and 160. The bone of 2 is not split.
    EXPECT_EQ(e.chains[0].pins,
              (std::vector<Vec2>{{20, 100}, {70, 100}, {120, 100}, {122, 100}, {160, 100}, {198, 100}}));
    EXPECT_EQ(e.statusText, "Chain 1 divided: 4 pins, now 6 (5 bones).");
    EXPECT_EQ(e.statusSeconds, 3.0);
    EXPECT_EQ(e.undoStack.size(), 1u);

    // A bend: the new pins leave the straight line, toward the outside.
    Editor bent(GridInput(8, {{{20, 20}, {100, 20}, {100, 100}}}));
    bent.SelectChain(0);
    ASSERT_TRUE(bent.DivideChain());
    ASSERT_EQ(bent.chains[0].pins.size(), 5u);
    EXPECT_LT(bent.chains[0].pins[1].y, 19.0);
    EXPECT_GT(bent.chains[0].pins[3].x, 101.0);
}

TEST(EditorChains, DivideChainKeepsNewPinsOnTheMesh)
{
    // A chain hugging the mesh's right edge and turning back: the curve
    // would overshoot off the mesh, so the straight midpoint is taken.
    Editor e(GridInput(8, {{{150, 20}, {199, 60}, {199, 140}, {150, 180}}}));
    e.SelectChain(0);
    ASSERT_TRUE(e.DivideChain());
    for (const Vec2& p : e.chains[0].pins)
        EXPECT_TRUE(e.IsOnMesh(p.x, p.y)) << p.x << ", " << p.y;
    // Pin 3 is the plain midpoint of (199,60) and (199,140).
    EXPECT_EQ(e.chains[0].pins[3], (Vec2{199, 100}));
}

TEST(EditorChains, DivideChainWarnsWhenBonesGetShorterThanTriangles)
{
    // Grid edges are 25 and 35.4 long: bones of 40 become 20.
    Editor e(GridInput(8, {{{20, 100}, {60, 100}, {100, 100}}}));
    e.SelectChain(0);
    ASSERT_TRUE(e.DivideChain());
    EXPECT_EQ(e.statusText, "Chain 1 divided: 3 pins, now 5 (4 bones). Its bones are now shorter than the mesh's "
                            "triangles: raise Triangles for the layer to follow each of them.");
    // The warning lengthens the message time to 7 seconds, up from 3.
    EXPECT_EQ(e.statusSeconds, 7.0);
}

// [Edit Chain, visibility and selection]

TEST(EditorChains, EditChainNeedsASelection)
{
    Editor e(TwoMeshInput());
    // With nothing selected, Edit Chain does not start.
    e.BeginEditChain();
    EXPECT_EQ(e.statusText, "Select a chain or a mesh first (in the hierarchy, or click it in the view).");
    EXPECT_EQ(e.statusSeconds, 3.0);
    EXPECT_EQ(e.chainMode, kChainToolNone);

    e.SelectChain(0);
    e.SetChainVisible(0, false);
    // Starting Edit Chain on a hidden chain makes it visible again.
    e.BeginEditChain();
    EXPECT_TRUE(e.IsChainVisible(0));
    EXPECT_EQ(e.chainMode, kChainToolEdit);
    EXPECT_EQ(e.activeChain, 0);
    EXPECT_EQ(e.statusText, "Edit Chain 1: drag its pins, click on the layer to add one at the tip, Shift+click its "
                            "line to insert, right-click to remove. Enter: done.");

    // Hiding the edited chain finishes the tool.
    e.draggedPin = {0, 1};
    // Hiding the chain being edited ends the tool and clears the dragged pin. The selection stays,
    // and nothing is pushed to undo.
    e.SetChainVisible(0, false);
    EXPECT_EQ(e.chainMode, kChainToolNone);
    EXPECT_EQ(e.draggedPin, PinRef{});
    EXPECT_EQ(e.selectedChain, 0);
    EXPECT_TRUE(e.undoStack.empty());
}

TEST(EditorChains, SelectionIsAChainOrAMesh)
{
    Editor e(TwoMeshInput());
    e.SelectMesh(1);
    EXPECT_EQ(e.selectedMesh, 1);
    e.SelectChain(0);
    EXPECT_EQ(e.selectedChain, 0);
    EXPECT_EQ(e.selectedMesh, -1);
    e.SelectMesh(1);
    EXPECT_EQ(e.selectedChain, -1);
    // Mesh 5 does not exist, so the selection is cleared.
    e.SelectMesh(5);
    EXPECT_EQ(e.selectedMesh, -1);
    e.SelectChain(0);
    e.SelectChain(-1);
    EXPECT_EQ(e.selectedChain, -1);
}

TEST(EditorChains, AfterChainEditReleasesThePreview)
{
    Editor e(TwoMeshInput());
    e.livePoseValid = true;
    e.resetWanted = false;
    // The fields are set first so each change made by AfterChainEdit can be seen.
    e.chains[0].joinedTo = 12345;
    // AfterChainEdit clears this join value, marks the live pose invalid, asks for a reset and
    // drops the live runtime.
    e.AfterChainEdit();
    EXPECT_EQ(e.chains[0].joinedTo, 0);
    EXPECT_TRUE(e.resetWanted);
    EXPECT_FALSE(e.livePoseValid);
    EXPECT_EQ(e.liveRuntime, nullptr);
}

} // namespace
} // namespace zub

/*
 * Checks undo and redo, snapshot restore and the unsaved-changes test. The stack tests cover the
 * 100-step cap, the timed "Nothing to" messages, a new edit clearing redo, and DropNewestUndo. The
 * restore tests cover how the chain tool, selection and typing are repaired, a deleted chain
 * coming back with its id and join, and that only rig changes drop the live runtime. A table
 * checks which changes HasUnsavedChanges counts. A seeded random run of edits, undos and redos
 * checks the join and id rules after every step, then undoes everything and compares the encoded
 * rig with the opening one.
 */
#include "deform/rig_runtime_cache.h"
#include "editor/editor.h"
#include "rig/rig_format.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace zub {
namespace {

using testing::GridInput;
using testing::MakeInput;
using testing::MakeRig;
using testing::RectRing;
using testing::RigRecipe;
using testing::TestImage;

// GridInput(4): a 100 x 100 layer of 25-pixel grid cells, without an image.


// [Stacks]

TEST(EditorUndo, AHundredStepsAreKept)
{
    // The grid has no chains, so the first AddPin creates chain 0.
    Editor e(GridInput(4));
    for (int i = 0; i < 101; ++i)
        e.AddPin(1.0 + i * 0.5, 50.0, false);
    ASSERT_EQ(e.chains.size(), 1u);
    // 101 edits pushed 101 steps; the cap of 100 dropped the oldest one.
    EXPECT_EQ(e.undoStack.size(), 100u);
    // Undoing all 100 steps reaches the state after the first pin, not the empty start.
    for (int i = 0; i < 100; ++i)
        e.Undo();
    // The oldest step (before the first pin) was dropped: the state after
    // the first edit is as far back as it goes.
    ASSERT_EQ(e.chains.size(), 1u);
    EXPECT_EQ(e.chains[0].pins, (std::vector<Vec2>{{1.0, 50.0}}));
    EXPECT_EQ(e.redoStack.size(), 100u);
    // With no message time left nothing needs animating; the refused Undo below sets a 2.5-second
    // message, and that alone needs animation.
    e.statusSeconds = 0.0;
    EXPECT_FALSE(e.NeedsAnimation());
    e.Undo();
    EXPECT_EQ(e.statusText, "Nothing to undo.");
    EXPECT_EQ(e.statusSeconds, 2.5);
    EXPECT_TRUE(e.NeedsAnimation());
    EXPECT_EQ(e.chains[0].pins.size(), 1u);

    e.Redo();
    EXPECT_EQ(e.chains[0].pins.size(), 2u);
    // Passing true starts a new chain, so chains grows to 2, and the push clears the 99 redo
    // steps.
    e.AddPin(90.0, 90.0, true);  // a new edit empties the redo side
    EXPECT_TRUE(e.redoStack.empty());
    e.Redo();
    EXPECT_EQ(e.statusText, "Nothing to redo.");
    EXPECT_EQ(e.chains.size(), 2u);
}

// PushUndo followed by DropNewestUndo withdraws the step of an edit that was refused. The push has
// already cleared redo, and the drop does not bring it back.
TEST(EditorUndo, RefusedEditsWithdrawTheirStep)
{
    Editor e(GridInput(4));
    e.AddPin(10, 10, true);
    e.AddPin(20, 10, false);
    // The two pins made two steps; one Undo leaves 1 on the undo stack and 1 on redo.
    e.Undo();
    ASSERT_EQ(e.redoStack.size(), 1u);
    e.PushUndo();
    e.DropNewestUndo();
    EXPECT_EQ(e.undoStack.size(), 1u);
    EXPECT_TRUE(e.redoStack.empty());  // the push cleared them for good
    // The first drop removes the last step; the second, on an empty stack, does nothing.
    e.DropNewestUndo();
    e.DropNewestUndo();
    EXPECT_TRUE(e.undoStack.empty());
}

// [Restore]

TEST(EditorUndo, RestoreRepairsTheChainTool)
{
    {
        SCOPED_TRACE("create_chain_loses_the_chain_being_made");
        Editor e(GridInput(4, {{{10, 10}, {30, 10}}}));
        e.BeginCreateChain();
        e.AddPin(50, 50, false);
        // The pin that started chain 1 goes with the step; create mode stays on with no chain
        // active.
        e.Undo();
        EXPECT_EQ(e.chainMode, kChainToolCreate);
        EXPECT_EQ(e.activeChain, -1);
        EXPECT_EQ(e.chains.size(), 1u);
    }
    {
        SCOPED_TRACE("create_chain_keeps_the_last_chain");
        Editor e(GridInput(4, {{{10, 10}, {30, 10}}}));
        e.BeginCreateChain();
        e.AddPin(50, 50, false);
        e.AddPin(60, 50, false);
        // Only the second pin is undone; chain 1 is still the last chain, so it stays active with
        // one pin.
        e.Undo();
        EXPECT_EQ(e.activeChain, 1);
        EXPECT_EQ(e.chains[1].pins.size(), 1u);
    }
    {
        SCOPED_TRACE("edit_chain_keeps_a_still_valid_index");
        Editor e(GridInput(4, {{{10, 10}, {30, 10}}, {{10, 60}, {30, 60}}}));
        e.SelectChain(1);
        e.BeginEditChain();
        // RemovePin pushes a step. The active index 1 held before the undo still fits the restored
        // chains, so active and selected go back to 1, overriding the selectedChain set to 0 just
        // before.
        e.RemovePin(1, 0);
        e.selectedChain = 0;
        e.Undo();
        EXPECT_EQ(e.chainMode, kChainToolEdit);
        EXPECT_EQ(e.activeChain, 1);
        EXPECT_EQ(e.selectedChain, 1);
    }
    {
        SCOPED_TRACE("edit_chain_ends_when_its_chain_is_gone");
        Editor e(GridInput(4, {{{10, 10}, {30, 10}}, {{10, 60}, {30, 60}}}));
        e.AddPin(50, 90, true);
        e.SelectChain(2);
        e.BeginEditChain();
        ASSERT_EQ(e.activeChain, 2);
        // The undo removes chain 2, and the restored active index is -1, so the edit tool ends and
        // the selection clears.
        e.Undo();
        EXPECT_EQ(e.chainMode, kChainToolNone);
        EXPECT_EQ(e.activeChain, -1);
        EXPECT_EQ(e.selectedChain, -1);
    }
    {
        SCOPED_TRACE("edit_chain_takes_the_restored_active_chain");
        Editor e(GridInput(4));
        e.BeginCreateChain();
        e.AddPin(10, 10, false);   // chain 0, active
        e.AddPin(40, 40, true);    // chain 1, active; the step holds active 0
        e.LeaveMode();
        e.SelectChain(1);
        e.BeginEditChain();
        // After the undo one chain is left, so the active index 1 no longer fits; the tool takes
        // the restored active index 0 and selects it.
        e.Undo();
        EXPECT_EQ(e.chainMode, kChainToolEdit);
        EXPECT_EQ(e.activeChain, 0);
        EXPECT_EQ(e.selectedChain, 0);
    }
}

TEST(EditorUndo, DeletedChainComesBackWithItsIdAndJoin)
{
    // The joint pairs chains 0 and 1, whose tips sit at (50, 50) and (51, 51).
    Editor e(GridInput(4, {{{10, 10}, {50, 50}}, {{90, 10}, {51, 51}}}, {{0, 1}}));
    const EditorChain kept = e.chains[1];
    ASSERT_EQ(e.chains[0].joinedTo, kept.id);
    // Deleting the partner clears chain 0's join to 0.
    e.DeleteChain(1);
    EXPECT_EQ(e.chains[0].joinedTo, 0);
    e.Undo();
    ASSERT_EQ(e.chains.size(), 2u);
    // The chain comes back equal in every field, id included, and BuildRig puts the joint back.
    EXPECT_EQ(e.chains[1], kept);
    EXPECT_EQ(e.chains[0].joinedTo, kept.id);
    EXPECT_EQ(e.BuildRig().joints, (std::vector<ChainJoint>{{0, 1}}));
}

TEST(EditorUndo, OnlyRigChangesReleaseThePreviewRuntime)
{
    Editor e(GridInput(4, {{{10, 10}, {50, 50}}}));
    // A real runtime from the rig, so the pointer comparisons below have a non-null value to test.
    const auto runtime = AcquireRigRuntime(e.BuildRig());

    e.PushUndo();
    e.dynamics.damping = 55.0;
    e.presetIndex = 0;
    e.liveRuntime = runtime;
    e.resetWanted = false;
    // Only dynamics and the preset changed, so the runtime stays and no reset is asked for.
    e.Undo();
    EXPECT_EQ(e.dynamics.damping, Dynamics{}.damping);
    EXPECT_EQ(e.liveRuntime, runtime);
    EXPECT_FALSE(e.resetWanted);

    e.PushUndo();
    e.chains[0].pins[1].x += 1.0;
    e.liveRuntime = runtime;
    e.livePoseValid = true;
    // A moved pin is a rig change: the runtime is released, a reset is asked for and the live pose
    // is marked invalid.
    e.Undo();
    EXPECT_EQ(e.chains[0].pins[1].x, 50.0);
    EXPECT_EQ(e.liveRuntime, nullptr);
    EXPECT_TRUE(e.resetWanted);
    EXPECT_FALSE(e.livePoseValid);
}

TEST(EditorUndo, RestoreAbandonsTypingAndClearsStaleIndices)
{
    Editor e(GridInput(4, {{{10, 10}, {50, 50}}}));
    // This step holds the one-chain state; AddPin pushes another, so two undos return to it.
    e.PushUndo();
    e.AddPin(80, 80, true);
    e.selectedChain = 1;
    // Stale values: chain 1, which the undos remove, and mesh 3, beyond the grid's meshes.
    e.draggedPin = {1, 0};
    e.typedControl = kCtlPhysics + 2;
    e.typedText = "12";
    e.caret = 2;
    e.replaceOnType = true;
    e.selectedMesh = 3;
    e.Undo();
    e.Undo();
    EXPECT_EQ(e.typedControl, 0);
    EXPECT_EQ(e.typedText, "");
    EXPECT_EQ(e.caret, 0);
    EXPECT_FALSE(e.replaceOnType);
    EXPECT_EQ(e.selectedChain, -1);
    EXPECT_EQ(e.selectedMesh, -1);
    EXPECT_EQ(e.draggedPin, PinRef{});
}

TEST(EditorUndo, RestoreLeavesPaintWeightsWithoutAMesh)
{
    Editor e(GridInput(4));
    // An editor opened on an empty TestImage has no triangles, so restoring its snapshot empties
    // the mesh.
    const EditorSnapshot empty = [&] {
        Editor bare(MakeInput(TestImage{}));
        return bare.TakeSnapshot();
    }();
    e.paintWeights = true;
    e.RestoreSnapshot(empty);
    EXPECT_TRUE(e.triangles.empty());
    // Paint Weights cannot stay on without triangles, so the restore turns it off.
    EXPECT_FALSE(e.paintWeights);
}

// [Unsaved changes]

TEST(EditorUndo, UnsavedChangesCompareWhatTheRigKeeps)
{
    // change edits a freshly opened editor; unsaved is what HasUnsavedChanges must then report.
    struct Case {
        const char* name;
        std::function<void(Editor&)> change;
        bool unsaved;
    };
    const Case cases[] = {
        {"nothing", [](Editor&) {}, false},
        {"pin_moved_and_back", [](Editor& e) { e.chains[0].pins[0].x += 3; e.chains[0].pins[0].x -= 3; }, false},
        {"visibility_selection_view_motion",
         [](Editor& e) {
             // Visibility, selection, view, test motion, the custom values and sourceIndex are all
             // outside the comparison.
             e.hiddenChainIds.insert(e.chains[0].id);
             e.selectedChain = 0;
             e.zoom = 3.0;
             e.testMotion = kMotionShake;
             e.customDynamics.mass = 9.0;
             e.chains[0].sourceIndex = 7;
         },
         false},
        {"weights_painted_back_to_one",
         [](Editor& e) {
             // A new source whose weights are all 1.0 paints nothing, so a different pointer alone
             // is not a change.
             e.weightSrc = std::make_shared<const WeightSrc>(
                 WeightSrc{e.points, e.triangles, std::vector<float>(e.points.size() / 2, 1.0f)});
         },
         false},
        {"physics_value_within_tolerance", [](Editor& e) { e.dynamics.strength += 1e-10; }, false},
        {"wind_is_not_compared", [](Editor& e) { e.dynamics.windX = 30.0; }, false},
        {"physics_value", [](Editor& e) { e.dynamics.strength += 1e-8; }, true},
        {"preset", [](Editor& e) { e.presetIndex = 2; }, true},
        {"weights_painted",
         [](Editor& e) {
             std::vector<float> w(e.points.size() / 2, 1.0f);
             // One point at 0.5 makes the source paint something, so it is compared by content.
             w[3] = 0.5f;
             e.weightSrc = std::make_shared<const WeightSrc>(WeightSrc{e.points, e.triangles, w});
         },
         true},
        {"pin_moved", [](Editor& e) { e.chains[0].pins[0].y = 11.0; }, true},
        {"chain_readded_with_a_new_id",
         [](Editor& e) {
             EditorChain c = e.chains[0];
             // Same pins, but a new id from nextId counts as a different chain.
             e.chains[0] = EditorChain{c.pins, c.sourceIndex, e.nextId++, 0};
         },
         true},
        {"join", [](Editor& e) { e.chains[0].joinedTo = 99; }, true},
        {"triangles_setting", [](Editor& e) { e.targetTriangles = 300; }, true},
        {"mesh", [](Editor& e) { e.points[0] = -1.0f; }, true},
        {"hand_edited", [](Editor& e) { e.handEdited = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor per case, so the state it opened with is the only baseline.
        Editor e(GridInput(4, {{{10, 10}, {50, 50}}}));
        c.change(e);
        EXPECT_EQ(e.HasUnsavedChanges(), c.unsaved);
    }
}

TEST(EditorUndo, UndoBackToTheOpeningStateIsNoChange)
{
    Editor e(GridInput(4, {{{10, 10}, {50, 50}}}));
    // Two edits: a new chain, then the deletion of chain 0.
    e.AddPin(70, 70, true);
    e.DeleteChain(0);
    EXPECT_TRUE(e.HasUnsavedChanges());
    e.Undo();
    e.Undo();
    // The comparison is by content, so undoing back to the opening counts as no change even though
    // the stacks were used.
    EXPECT_FALSE(e.HasUnsavedChanges());
}

// [Random edits]

TEST(EditorUndo, RandomEditsKeepTheInvariantsAndUndoToTheOpening)
{
    // Three meshes drawn by hand, two chains joined at their tips, an anchor.
    RigRecipe recipe;
    // Three hand-drawn rectangular meshes; chains 0 and 1 end at (50, 50) and (51, 50) and are
    // joined, and chain 2 is a single-pin anchor.
    recipe.rings = {RectRing(0, 0, 60, 60), RectRing(80, 0, 140, 60), RectRing(0, 80, 140, 140)};
    recipe.chains = {{{10, 10}, {30, 30}, {50, 50}}, {{130, 10}, {90, 40}, {51, 50}}, {{100, 100}}};
    recipe.joints = {{0, 1}};
    const EditorInput input = MakeInput(TestImage{}, MakeRig(recipe));

    // The sequences must reach the interesting states, not only survive.
    int32_t stepsWithNewJoins = 0, stepsWithDeletedMeshes = 0, stepsWithDividedChains = 0;
    // Six fixed seeds make every run repeat exactly.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Editor e(input);
        ASSERT_EQ(e.chains[0].joinedTo, e.chains[1].id);
        // Encoded once, to compare bytes after the final undos.
        const std::vector<uint8_t> opening = EncodeRig(e.BuildRig());
        std::mt19937 rng(seed);
        // Returns -1 when there is nothing to pick; the ops below then receive -1 as an index.
        auto pick = [&](size_t n) { return n ? int32_t(rng() % n) : -1; };
        auto somewhere = [&]() -> Vec2 {
            // Half the time exactly on an existing tip, so tips meet.
            const int32_t c = pick(e.chains.size());
            // Half the time the point is exactly on an existing tip, so that tips meet and joins
            // can form.
            if (c >= 0 && rng() % 2)
                return e.chains[size_t(c)].pins.back();
            // Otherwise anywhere in the 0 to 139 square that the recipe's meshes cover.
            return {double(rng() % 140), double(rng() % 140)};
        };
        // Every id issued so far, so that new ids can be checked to be fresh.
        std::set<int32_t> seen;
        for (const EditorChain& c : e.chains)
            seen.insert(c.id);
        seen.insert(e.outlineIds.begin(), e.outlineIds.end());

        for (int step = 0; step < 60; ++step) {
            // Ops 0 to 6 are edits, 7 and 8 undo (two in ten) and 9 redoes (one in ten).
            const uint32_t op = rng() % 10;
            const int32_t c = pick(e.chains.size());
            switch (op) {
            case 0: {
                const Vec2 p = somewhere();
                // One AddPin in three starts a new chain.
                e.AddPin(p.x, p.y, rng() % 3 == 0);
                break;
            }
            case 1:
                if (c >= 0)
                    e.RemovePin(c, pick(e.chains[size_t(c)].pins.size()));
                break;
            case 2:
                e.DeleteChain(c);
                break;
            case 3: {
                // A one-pin chain is started and then joined to the tip of a chain picked at
                // random.
                e.BeginCreateChain();
                const Vec2 p = somewhere();
                e.AddPin(p.x, p.y, true);
                const int32_t k = pick(e.chains.size());
                e.JoinToTip(k, int32_t(e.chains[size_t(k)].pins.size()) - 1);
                e.LeaveMode();
                break;
            }
            case 4:
                e.ToggleJoinTips(c);
                break;
            case 5:
                e.SelectChain(c);
                e.DivideChain();
                break;
            case 6:
                // Only one op-6 step in three deletes a mesh, so the meshes are not all gone early
                // in a run.
                if (rng() % 3 == 0)
                    e.DeleteMesh(pick(e.meshes.size()));
                break;
            case 7:
            case 8:
                e.Undo();
                break;
            default:
                e.Redo();
                break;
            }

            SCOPED_TRACE(step);
            // A join must name exactly one chain, that chain must point back, and both must have
            // at least two pins.
            for (size_t i = 0; i < e.chains.size(); ++i) {
                const EditorChain& a = e.chains[i];
                if (a.joinedTo == 0)
                    continue;
                int32_t partners = 0;
                for (const EditorChain& b : e.chains)
                    if (b.id == a.joinedTo) {
                        ++partners;
                        EXPECT_EQ(b.joinedTo, a.id);
                        EXPECT_GE(b.pins.size(), 2u);
                    }
                EXPECT_EQ(partners, 1);
                EXPECT_GE(a.pins.size(), 2u);
            }
            // Chain ids and outline ids share one space and must all differ.
            std::set<int32_t> ids;
            for (const EditorChain& a : e.chains)
                ids.insert(a.id);
            ids.insert(e.outlineIds.begin(), e.outlineIds.end());
            EXPECT_EQ(ids.size(), e.chains.size() + e.outlineIds.size());
            // Each id not seen before must be above every earlier id and below nextId, so ids are
            // never reused.
            const int32_t newest = *seen.rbegin();
            for (int32_t id : ids)
                if (!seen.contains(id)) {
                    EXPECT_GT(id, newest);
                    EXPECT_LT(id, e.nextId);
                }
            seen.insert(ids.begin(), ids.end());

            for (const EditorChain& a : e.chains) {
                // Joins on chains with a negative sourceIndex, more than four pins (the recipe's
                // longest chain has three) and fewer than three meshes mark the states that the
                // runs are required to reach.
                stepsWithNewJoins += a.joinedTo != 0 && a.sourceIndex < 0;
                stepsWithDividedChains += a.pins.size() > 4;
            }
            stepsWithDeletedMeshes += e.meshes.size() < 3;

            // After every step the rig must validate and have one source index per chain.
            const Rig rig = e.BuildRig();
            EXPECT_TRUE(rig.Validate());
            EXPECT_EQ(e.ChainSourceIndices().size(), rig.chains.size());
            // The cap holds during the run too.
            ASSERT_LE(e.undoStack.size(), 100u);
        }
        // The runs push at most 60 steps, fewer than the cap, so undoing until the stack is empty
        // reaches the opening state.
        while (!e.undoStack.empty())
            e.Undo();
        EXPECT_FALSE(e.HasUnsavedChanges());
        // Equal bytes show the whole rig is back, not only what HasUnsavedChanges compares.
        EXPECT_EQ(EncodeRig(e.BuildRig()), opening);
    }
    // Over all seeds, each interesting state must come up at least once.
    EXPECT_GT(stepsWithNewJoins, 0);
    EXPECT_GT(stepsWithDeletedMeshes, 0);
    EXPECT_GT(stepsWithDividedChains, 0);
}

} // namespace
} // namespace zub

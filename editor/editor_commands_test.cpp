/*
 * Tests how the editor turns command ids and key presses into changes of its state. Each test
 * builds a fresh EditorDriver over the three-chain grid from ThreeChains, sets up a state by
 * calling Editor methods or writing its fields directly, then sends a command through RunCommand
 * or a key through the driver and checks the fields that should change. Observed snapshots every
 * field a key or command may touch, including the driver's bytes, so a test can assert that
 * nothing changed at all. Table-driven tests run each case on its own driver and label failures
 * with SCOPED_TRACE.
 */
#include "editor/editor.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace zub {
namespace {

using testing::EditorDriver;
using testing::GridInput;

// Modifier sets in KeyModifiers field order: kCtrl sets only the first flag, kShift only the
// second, kCtrlShift both, and the third flag stays false in every set used here.
constexpr KeyModifiers kCtrl{true, false, false};
constexpr KeyModifiers kShift{false, true, false};
constexpr KeyModifiers kCtrlShift{true, true, false};

// A 100 x 100 grid mesh with three chains down the layer.
EditorInput ThreeChains() { return GridInput(4, {{{10, 10}, {10, 60}}, {{40, 10}, {40, 60}}, {{70, 10}, {70, 60}}}); }

// What a key or command may change, to compare before and after.
struct Observed {
    // The driver's Bytes() output, so any change to the stored rig shows up in a comparison even
    // if no other field moved.
    std::vector<uint8_t> rig;
    int32_t chainMode, selectedChain, selectedMesh, activeChain, closeResult, typedControl;
    bool editMesh, creatingMesh, paintWeights, discardOpen;
    double zoom, panX, panY, brushSize;
    // Sizes of the undo and redo stacks and of the mesh points being placed, so one extra step or
    // point is enough to break equality.
    size_t undo, redo, placed;
    std::array<bool, 3> groups;
    std::set<int32_t> hiddenChains, hiddenMeshes;
    std::string typed;

    // Defaulted equality compares every member in order; the tests use it only as a whole, so a
    // failure says that something changed but not which field.
    bool operator==(const Observed&) const = default;
};

// Copies the fields into an Observed by aggregate initialisation, so the braced list must follow
// the member order of Observed exactly; a field added to Observed needs its value added at the
// same position here.
Observed Observe(const EditorDriver& d)
{
    const Editor& e = d.editor;
    return {d.Bytes(),
            e.chainMode,
            e.selectedChain,
            e.selectedMesh,
            e.activeChain,
            e.closeResult,
            e.typedControl,
            e.editMesh,
            e.creatingMesh,
            e.paintWeights,
            e.discardOpen,
            e.zoom,
            e.panX,
            e.panY,
            e.brushSize,
            e.undoStack.size(),
            e.redoStack.size(),
            e.newMeshPoints.size(),
            e.groupOpen,
            e.hiddenChainIds,
            e.hiddenMeshIds,
            e.typedText};
}

// [Commands]

TEST(EditorCommands, CommandTable)
{
    using Step = std::function<void(Editor&)>;
    // One row of the command table: a setup run on the fresh editor, the command id to run, and
    // the expectations checked afterwards.
    struct Case {
        const char* name;
        Step setup;
        int32_t id;
        Step check;
    };
    // Ids such as kCmdChainEye + 2 or kCmdSelectChain + 1 address an item by adding its index to a
    // base id; ids past the item count are expected to do nothing.
    const Case cases[] = {
        {"ok_closes", [](Editor&) {}, kCmdOk, [](Editor& e) { EXPECT_EQ(e.closeResult, kClosedOk); }},
        {"cancel_without_changes_closes", [](Editor&) {}, kCmdCancel,
         [](Editor& e) { EXPECT_EQ(e.closeResult, kClosedCancel); }},
        {"cancel_with_a_change_asks", [](Editor& e) { e.DeleteChain(2); }, kCmdCancel,
         [](Editor& e) {
             // With an unsaved change, Cancel keeps the editor open, opens the discard box and
             // adds a button whose id is kCmdDiscard.
             EXPECT_EQ(e.closeResult, kStillOpen);
             EXPECT_TRUE(e.discardOpen);
             EXPECT_NE(std::find_if(e.buttons.begin(), e.buttons.end(),
                                    [](const EditorButton& b) { return b.id == kCmdDiscard; }),
                       e.buttons.end());
         }},
        {"create_chain_starts", [](Editor&) {}, kCmdCreateChain,
         [](Editor& e) { EXPECT_EQ(e.chainMode, kChainToolCreate); }},
        {"create_chain_finishes",
         [](Editor& e) {
             // With only one pin placed, running Create Chain again finishes the tool; the status
             // names the new item as anchor 4 and selection moves to index 3, after the three
             // starting chains at 0 to 2.
             e.BeginCreateChain();
             e.AddPin(20, 80, true);
         },
         kCmdCreateChain,
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolNone);
             EXPECT_EQ(e.statusText, "Anchor 4 placed.");
             // Chain numbers in status text count from 1, so index 3 is shown as 4.
             EXPECT_EQ(e.selectedChain, 3);
         }},
        {"delete_selected", [](Editor& e) { e.SelectChain(1); }, kCmdDelete,
         [](Editor& e) { EXPECT_EQ(e.chains.size(), 2u); }},
        {"fit_view", [](Editor& e) { e.ZoomAt(0, 0, 3); }, kCmdFitView,
         [](Editor& e) { EXPECT_DOUBLE_EQ(e.zoom, 6.4); }},
        {"discard", [](Editor& e) { e.discardOpen = true; }, kCmdDiscard,
         [](Editor& e) { EXPECT_EQ(e.closeResult, kClosedCancel); }},
        {"keep_editing", [](Editor& e) { e.discardOpen = true; }, kCmdKeepEditing,
         [](Editor& e) {
             EXPECT_FALSE(e.discardOpen);
             EXPECT_EQ(e.closeResult, kStillOpen);
         }},
        {"edit_starts", [](Editor& e) { e.SelectChain(1); }, kCmdEdit,
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolEdit);
             EXPECT_EQ(e.activeChain, 1);
         }},
        {"edit_finishes",
         [](Editor& e) {
             // Edit is a toggle: in Edit Chain the same command ends the tool, just as it ends
             // Edit Mesh in the next case.
             e.SelectChain(1);
             e.BeginEditChain();
         },
         kCmdEdit, [](Editor& e) { EXPECT_EQ(e.chainMode, kChainToolNone); }},
        {"edit_mesh_finishes", [](Editor& e) { e.SetEditMesh(true); }, kCmdEdit,
         [](Editor& e) { EXPECT_FALSE(e.editMesh); }},
        {"create_mesh_starts", [](Editor&) {}, kCmdCreateMesh,
         [](Editor& e) { EXPECT_TRUE(e.editMesh && e.creatingMesh); }},
        {"create_mesh_again_drops_the_placement",
         [](Editor& e) {
             // A second Create Mesh drops the points placed so far but leaves Edit Mesh on.
             e.BeginCreateMesh();
             e.newMeshPoints = {{1, 1}, {2, 2}};
         },
         kCmdCreateMesh,
         [](Editor& e) {
             EXPECT_TRUE(e.editMesh);
             EXPECT_FALSE(e.creatingMesh);
             EXPECT_TRUE(e.newMeshPoints.empty());
         }},
        {"close_chain_outside_create_chain", [](Editor& e) { e.SelectChain(0); }, kCmdCloseChain,
         [](Editor& e) {
             // Outside Create Chain, Close Chain changes neither the tool nor the selection.
             EXPECT_EQ(e.chainMode, kChainToolNone);
             EXPECT_EQ(e.selectedChain, 0);
         }},
        {"divide", [](Editor& e) { e.SelectChain(0); }, kCmdDivideChain,
         [](Editor& e) { EXPECT_EQ(e.chains[0].pins.size(), 3u); }},
        {"paint_weights_on", [](Editor&) {}, kCmdPaintWeights, [](Editor& e) { EXPECT_TRUE(e.paintWeights); }},
        {"paint_weights_off", [](Editor& e) { e.SetPaintWeights(true); }, kCmdPaintWeights,
         [](Editor& e) { EXPECT_FALSE(e.paintWeights); }},
        {"reset",
         [](Editor& e) {
             // The weight is written directly and then committed, so HasPaintedWeights is true
             // before Reset runs.
             e.SetPaintWeights(true);
             e.weights[3] = 0.2f;
             e.CommitWeights();
         },
         kCmdReset, [](Editor& e) { EXPECT_FALSE(e.HasPaintedWeights()); }},
        {"fold_chains", [](Editor&) {}, kCmdGroupChains, [](Editor& e) { EXPECT_FALSE(e.groupOpen[1]); }},
        {"test_chip", [](Editor&) {}, kCmdTestChip + kMotionWind,
         [](Editor& e) {
             // The chip id is kCmdTestChip plus the motion, so this one starts Wind and makes the
             // preview live.
             EXPECT_TRUE(e.live);
             EXPECT_EQ(e.testMotion, kMotionWind);
         }},
        {"test_button_starts_the_last_motion", [](Editor&) {}, kCmdTestMotion,
         [](Editor& e) {
             // With no motion chosen before, the test button starts Slide.
             EXPECT_TRUE(e.live);
             EXPECT_EQ(e.testMotion, kMotionSlide);
         }},
        {"test_button_stops_a_motion", [](Editor& e) { e.SetTestMotion(true, kMotionShake); }, kCmdTestMotion,
         [](Editor& e) { EXPECT_EQ(e.testMotion, kMotionDrag); }},
        {"preset_chip", [](Editor&) {}, kCmdPresetChip + 4,
         [](Editor& e) {
             // Preset chip 4 sets presetIndex 4, and this preset's mass is 4.0.
             EXPECT_EQ(e.presetIndex, 4);
             EXPECT_EQ(e.dynamics.mass, 4.0);
         }},
        {"chain_eye", [](Editor&) {}, kCmdChainEye + 2, [](Editor& e) { EXPECT_FALSE(e.IsChainVisible(2)); }},
        {"mesh_eye", [](Editor&) {}, kCmdMeshEye, [](Editor& e) { EXPECT_FALSE(e.IsMeshVisible(0)); }},
        {"chains_eye_hides_all_when_one_shows",
         [](Editor& e) {
             // Chain 1 is still shown, so the group eye hides all three and hiddenChainIds holds
             // three ids.
             e.SetChainVisible(0, false);
             e.SetChainVisible(2, false);
         },
         kCmdChainsEye, [](Editor& e) { EXPECT_EQ(e.hiddenChainIds.size(), 3u); }},
        {"chains_eye_shows_all_when_all_hidden",
         [](Editor& e) {
             // Once all three are hidden, the same command shows them all again.
             for (int32_t c = 0; c < 3; ++c)
                 e.SetChainVisible(c, false);
         },
         kCmdChainsEye, [](Editor& e) { EXPECT_TRUE(e.hiddenChainIds.empty()); }},
        {"meshes_eye", [](Editor&) {}, kCmdMeshesEye, [](Editor& e) { EXPECT_FALSE(e.IsMeshVisible(0)); }},
        {"delete_mesh_leaves_the_chain_tool", [](Editor& e) { e.BeginCreateChain(); }, kCmdDeleteMesh,
         [](Editor& e) {
             // Deleting the mesh also ends Create Chain and leaves no meshes.
             EXPECT_EQ(e.chainMode, kChainToolNone);
             EXPECT_TRUE(e.meshes.empty());
         }},
        {"select_mesh", [](Editor&) {}, kCmdSelectMesh, [](Editor& e) { EXPECT_EQ(e.selectedMesh, 0); }},
        {"select_mesh_again_deselects", [](Editor& e) { e.SelectMesh(0); }, kCmdSelectMesh,
         [](Editor& e) { EXPECT_EQ(e.selectedMesh, -1); }},
        {"select_mesh_again_in_edit_mesh",
         [](Editor& e) {
             // In Edit Mesh, selecting the selected mesh again keeps it selected instead of
             // deselecting it.
             e.SelectMesh(0);
             e.SetEditMesh(true);
         },
         kCmdSelectMesh,
         [](Editor& e) {
             EXPECT_EQ(e.selectedMesh, 0);
             EXPECT_TRUE(e.editMesh);
         }},
        {"select_mesh_past_the_count", [](Editor&) {}, kCmdSelectMesh + 1,
         [](Editor& e) { EXPECT_EQ(e.selectedMesh, -1); }},
        {"delete_chain", [](Editor&) {}, kCmdDeleteChain + 1,
         [](Editor& e) {
             // Deleting index 1 shifts the chain at x = 70 down to index 1, so chains stay a
             // packed list.
             ASSERT_EQ(e.chains.size(), 2u);
             EXPECT_EQ(e.chains[1].pins[0].x, 70.0);
         }},
        {"delete_chain_past_the_count", [](Editor& e) { e.BeginCreateChain(); }, kCmdDeleteChain + 3,
         [](Editor& e) {
             // Index 3 is past the three chains: nothing is deleted and Create Chain is not ended.
             EXPECT_EQ(e.chains.size(), 3u);
             EXPECT_EQ(e.chainMode, kChainToolCreate);
         }},
        {"select_chain", [](Editor&) {}, kCmdSelectChain + 2, [](Editor& e) { EXPECT_EQ(e.selectedChain, 2); }},
        {"select_chain_again_deselects", [](Editor& e) { e.SelectChain(2); }, kCmdSelectChain + 2,
         [](Editor& e) { EXPECT_EQ(e.selectedChain, -1); }},
        {"select_chain_in_edit_chain_switches",
         [](Editor& e) {
             // In Edit Chain, selecting another chain moves the tool to that chain rather than
             // ending it.
             e.SelectChain(2);
             e.BeginEditChain();
         },
         kCmdSelectChain + 0,
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolEdit);
             EXPECT_EQ(e.activeChain, 0);
         }},
        {"select_chain_again_in_edit_chain_stays",
         [](Editor& e) {
             e.SelectChain(2);
             e.BeginEditChain();
         },
         kCmdSelectChain + 2,
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolEdit);
             EXPECT_EQ(e.selectedChain, 2);
         }},
        {"select_chain_in_create_chain_finishes",
         [](Editor& e) {
             // Selecting while a chain is being made first finishes it as the fourth chain and
             // then selects chain 1.
             e.BeginCreateChain();
             e.AddPin(20, 80, true);
             e.AddPin(30, 90, false);
         },
         kCmdSelectChain + 1,
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolNone);
             EXPECT_EQ(e.chains.size(), 4u);
             EXPECT_EQ(e.selectedChain, 1);
         }},
        {"select_chain_leaves_edit_mesh", [](Editor& e) { e.SetEditMesh(true); }, kCmdSelectChain,
         [](Editor& e) {
             // kCmdSelectChain with no offset selects chain 0 and leaves Edit Mesh.
             EXPECT_FALSE(e.editMesh);
             EXPECT_EQ(e.selectedChain, 0);
         }},
        {"select_chain_past_the_count", [](Editor&) {}, kCmdSelectChain + 3,
         [](Editor& e) { EXPECT_EQ(e.selectedChain, -1); }},
    };
    // Each case gets its own driver, so no state leaks from one row into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(ThreeChains());
        c.setup(d.editor);
        // Clears any redraw request left by setup, so the check after RunCommand sees only the
        // request made by the command itself.
        d.editor.TakeRedraw();
        d.editor.RunCommand(c.id);
        c.check(d.editor);
        // Every command id, including ones that do nothing, must end with a redraw request.
        EXPECT_TRUE(d.editor.TakeRedraw()) << "the closing steps ask for a redraw";
    }
}

TEST(EditorCommands, IdsOfNoCommandRunOnlyTheClosingSteps)
{
    // None of these ids maps to a command; they include small gaps between ids, values near
    // kCtlPhysics, large values and a negative one.
    for (int32_t id : {0, 6, 9, 10, 11, 19, 20, 21, 25, kCtlPhysics, kCtlPhysics + 8, 310006, 200000, -5}) {
        EditorDriver d(ThreeChains());
        // A selected chain makes any stray deselect or delete visible in the snapshot.
        d.editor.SelectChain(1);
        const Observed before = Observe(d);
        d.editor.TakeRedraw();
        d.editor.RunCommand(id);
        // The editor must be unchanged, yet the redraw request is still made.
        EXPECT_TRUE(Observe(d) == before) << id;
        EXPECT_TRUE(d.editor.TakeRedraw());
    }
}

TEST(EditorCommands, OkIsRefusedWhileAPinIsOffTheMesh)
{
    EditorDriver d(ThreeChains());
    Editor& e = d.editor;
    // (300, 300) lies outside the 100 by 100 grid, so Enter is refused with a three-second status;
    // after pop_back the second Enter closes without another Layout call.
    e.chains[1].pins.push_back({300, 300});
    e.Layout();
    d.Key(kKeyEnter);
    EXPECT_EQ(e.closeResult, kStillOpen);
    EXPECT_EQ(e.statusText, "Move the red pins onto the layer (or delete them) first.");
    EXPECT_EQ(e.statusSeconds, 3.0);
    e.chains[1].pins.pop_back();
    d.Key(kKeyEnter);
    EXPECT_EQ(e.closeResult, kClosedOk);
}

TEST(EditorCommands, CancelAndTheDiscardBox)
{
    EditorDriver d(ThreeChains());
    Editor& e = d.editor;
    // The deletion makes a change, so Cancel opens the discard box instead of closing.
    e.DeleteChain(0);
    e.RunCommand(kCmdCancel);
    EXPECT_TRUE(e.discardOpen);
    d.Key(kKeyN);  // other keys do nothing in the box
    EXPECT_EQ(e.chainMode, kChainToolNone);
    d.Key(kKeyEsc);
    EXPECT_FALSE(e.discardOpen);
    // Esc first closes the box; the next Esc finds nothing selected and no test running, so it
    // asks to close again and the box reopens.
    d.Key(kKeyEsc);  // nothing selected, no test: asks again
    EXPECT_TRUE(e.discardOpen);
    d.Key(kKeyEnter);
    EXPECT_EQ(e.closeResult, kClosedCancel) << "Enter in the box discards";

    // Closed: keys are ignored, but Space and the modifiers are kept.
    const Observed closed = Observe(d);
    // Every key code from kKeyEnter to kKeyBracketRight with Ctrl held, skipping Space, must leave
    // the closed editor unchanged while its modifiers still follow the last key.
    for (int32_t code = kKeyEnter; code <= kKeyBracketRight; ++code)
        if (code != kKeySpace)
            d.Key(code, kCtrl);
    EXPECT_TRUE(Observe(d) == closed);
    EXPECT_EQ(e.modifiers, kCtrl);
    // Space is still tracked after closing.
    d.KeyDown(kKeySpace);
    EXPECT_TRUE(e.spaceHeld);
}

// [Keys]

TEST(EditorCommands, ReleasesChangeNothingButSpace)
{
    using Step = std::function<void(Editor&)>;
    // One setup per editor state: idle with a selection, each tool, weight painting, an open value
    // field and the discard box.
    const std::pair<const char*, Step> states[] = {
        {"idle", [](Editor& e) { e.SelectChain(0); }},
        {"create_chain", [](Editor& e) { e.BeginCreateChain(); }},
        {"edit_chain",
         [](Editor& e) {
             e.SelectChain(0);
             e.BeginEditChain();
         }},
        {"edit_mesh", [](Editor& e) { e.SetEditMesh(true); }},
        {"create_mesh", [](Editor& e) { e.BeginCreateMesh(); }},
        {"paint", [](Editor& e) { e.SetPaintWeights(true); }},
        {"typing", [](Editor& e) { e.BeginTyping(kCtlPhysics); }},
        {"discard",
         [](Editor& e) {
             e.DeleteChain(0);
             e.RequestClose();
         }},
    };
    // In every state, releasing any key under any of the four modifier sets changes nothing; Space
    // is the only key whose release has an effect.
    for (const auto& [name, setup] : states) {
        SCOPED_TRACE(name);
        EditorDriver d(ThreeChains());
        setup(d.editor);
        const Observed before = Observe(d);
        for (int32_t code = kKeyEnter; code <= kKeyBracketRight; ++code)
            if (code != kKeySpace)
                for (KeyModifiers mods : {KeyModifiers{}, kCtrl, kShift, kCtrlShift})
                    d.KeyUp(code, mods);
        EXPECT_TRUE(Observe(d) == before);
        // While a field is open, Space is typed into it, so the spaceHeld check is skipped.
        if (d.editor.typedControl != 0)
            continue;  // a field takes Space as a key
        d.KeyDown(kKeySpace);
        EXPECT_TRUE(d.editor.spaceHeld);
        d.KeyUp(kKeySpace);
        EXPECT_FALSE(d.editor.spaceHeld);
        // Holding and releasing Space must leave the snapshot as before.
        EXPECT_TRUE(Observe(d) == before);
    }
}

TEST(EditorCommands, KeysByState)
{
    using Step = std::function<void(Editor&)>;
    struct Case {
        const char* name;
        Step setup;
        int32_t key;
        KeyModifiers mods;
        Step check;
    };
    // The starting zoom is 6.4, as idle_plus and idle_minus show by expecting 6.4 × 1.25 and 6.4 ×
    // 0.8; ZoomAt by 2 gives 12.8, which F and Ctrl+0 bring back to 6.4 while 0 alone keeps it.
    const Case cases[] = {
        // Idle.
        {"idle_enter_is_ok", [](Editor&) {}, kKeyEnter, {}, [](Editor& e) { EXPECT_EQ(e.closeResult, kClosedOk); }},
        {"idle_n", [](Editor&) {}, kKeyN, {}, [](Editor& e) { EXPECT_EQ(e.chainMode, kChainToolCreate); }},
        {"idle_e",
         [](Editor& e) { e.SelectChain(1); },
         kKeyE,
         {},
         [](Editor& e) { EXPECT_EQ(e.chainMode, kChainToolEdit); }},
        {"idle_w", [](Editor&) {}, kKeyW, {}, [](Editor& e) { EXPECT_TRUE(e.paintWeights); }},
        {"idle_f", [](Editor& e) { e.ZoomAt(10, 10, 2); }, kKeyF, {}, [](Editor& e) { EXPECT_DOUBLE_EQ(e.zoom, 6.4); }},
        {"idle_ctrl_0", [](Editor& e) { e.ZoomAt(10, 10, 2); }, kKey0, kCtrl,
         [](Editor& e) { EXPECT_DOUBLE_EQ(e.zoom, 6.4); }},
        {"idle_0_alone",
         [](Editor& e) { e.ZoomAt(10, 10, 2); },
         kKey0,
         {},
         [](Editor& e) { EXPECT_DOUBLE_EQ(e.zoom, 12.8); }},
        {"idle_m", [](Editor&) {}, kKeyM, {}, [](Editor& e) { EXPECT_FALSE(e.IsMeshVisible(0)); }},
        {"idle_t", [](Editor&) {}, kKeyT, {}, [](Editor& e) { EXPECT_EQ(e.testMotion, kMotionSlide); }},
        {"idle_t_stops", [](Editor& e) { e.SetTestMotion(true, kMotionWind); }, kKeyT, {},
         [](Editor& e) { EXPECT_EQ(e.testMotion, kMotionDrag); }},
        {"idle_plus", [](Editor&) {}, kKeyPlus, {}, [](Editor& e) { EXPECT_DOUBLE_EQ(e.zoom, 6.4 * 1.25); }},
        {"idle_minus", [](Editor&) {}, kKeyMinus, {}, [](Editor& e) { EXPECT_DOUBLE_EQ(e.zoom, 6.4 * 0.8); }},
        {"idle_delete",
         [](Editor& e) { e.SelectChain(2); },
         kKeyDelete,
         {},
         [](Editor& e) { EXPECT_EQ(e.chains.size(), 2u); }},
        {"idle_backspace_nothing_selected",
         [](Editor&) {},
         kKeyBackspace,
         {},
         [](Editor& e) { EXPECT_EQ(e.chains.size(), 3u); }},
        {"idle_ctrl_z", [](Editor& e) { e.DeleteChain(0); }, kKeyZ, kCtrl,
         [](Editor& e) { EXPECT_EQ(e.chains.size(), 3u); }},
        {"idle_z_alone",
         [](Editor& e) { e.DeleteChain(0); },
         kKeyZ,
         {},
         [](Editor& e) { EXPECT_EQ(e.chains.size(), 2u); }},
        {"idle_ctrl_shift_z",
         [](Editor& e) {
             // Ctrl+Shift+Z and Ctrl+Y both redo the undone deletion, leaving two chains; Z
             // without Ctrl does not undo.
             e.DeleteChain(0);
             e.Undo();
         },
         kKeyZ, kCtrlShift, [](Editor& e) { EXPECT_EQ(e.chains.size(), 2u); }},
        {"idle_ctrl_y",
         [](Editor& e) {
             e.DeleteChain(0);
             e.Undo();
         },
         kKeyY, kCtrl, [](Editor& e) { EXPECT_EQ(e.chains.size(), 2u); }},
        {"idle_arrow_nothing",
         [](Editor& e) {
             // A dragged pin in the idle state does not make arrows move it: pin 1 of chain 0
             // stays at (10, 60).
             e.draggedPin = {0, 1};
         },
         kKeyLeft,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.chains[0].pins[1], (Vec2{10, 60}));
         }},
        {"idle_esc_deselects",
         [](Editor& e) { e.SelectChain(1); },
         kKeyEsc,
         {},
         [](Editor& e) {
             // Esc with a selection only deselects; with none it closes as Cancel, as the next
             // case shows.
             EXPECT_EQ(e.selectedChain, -1);
             EXPECT_EQ(e.closeResult, kStillOpen);
         }},
        {"idle_esc_closes", [](Editor&) {}, kKeyEsc, {}, [](Editor& e) { EXPECT_EQ(e.closeResult, kClosedCancel); }},

        // Create Chain and Edit Chain.
        {"create_enter_finishes",
         [](Editor& e) {
             // Two pins make a chain, so Enter finishes it and the status says chain 4 was made.
             e.BeginCreateChain();
             e.AddPin(20, 80, true);
             e.AddPin(60, 80, false);
         },
         kKeyEnter,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolNone);
             EXPECT_EQ(e.statusText, "Chain 4 made: drag the layer to try it.");
         }},
        {"create_n_starts_another",
         [](Editor& e) {
             // N keeps the one-pin chain as the fourth and starts a new one with no active chain.
             e.BeginCreateChain();
             e.AddPin(20, 80, true);
         },
         kKeyN,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.chainMode, kChainToolCreate);
             EXPECT_EQ(e.activeChain, -1);
             EXPECT_EQ(e.chains.size(), 4u);
         }},
        {"create_delete_removes_the_dragged_pin",
         [](Editor& e) {
             e.BeginCreateChain();
             e.AddPin(20, 80, true);
             e.AddPin(60, 80, false);
             // {3, 1} is the second pin of the new chain at index 3, so Delete leaves it one pin.
             e.draggedPin = {3, 1};
         },
         kKeyDelete,
         {},
         [](Editor& e) { EXPECT_EQ(e.chains[3].pins.size(), 1u); }},
        {"edit_e_finishes",
         [](Editor& e) {
             e.SelectChain(1);
             e.BeginEditChain();
         },
         kKeyE,
         {},
         [](Editor& e) { EXPECT_EQ(e.chainMode, kChainToolNone); }},
        {"edit_w_paints",
         [](Editor& e) {
             // W in Edit Chain ends the chain tool and turns on weight painting.
             e.SelectChain(1);
             e.BeginEditChain();
         },
         kKeyW,
         {},
         [](Editor& e) {
             EXPECT_TRUE(e.paintWeights);
             EXPECT_EQ(e.chainMode, kChainToolNone);
         }},

        // Edit Mesh.
        {"mesh_enter_finishes",
         [](Editor& e) { e.SetEditMesh(true); },
         kKeyEnter,
         {},
         [](Editor& e) { EXPECT_FALSE(e.editMesh); }},
        {"mesh_esc_finishes",
         [](Editor& e) { e.SetEditMesh(true); },
         kKeyEsc,
         {},
         [](Editor& e) { EXPECT_FALSE(e.editMesh); }},
        {"mesh_f_passes_on",
         [](Editor& e) {
             // Edit Mesh does not use F, so it reaches view fitting: zoom goes from 12.8 back to
             // 6.4 and Edit Mesh stays on.
             e.SetEditMesh(true);
             e.ZoomAt(0, 0, 2);
         },
         kKeyF,
         {},
         [](Editor& e) {
             EXPECT_TRUE(e.editMesh);
             EXPECT_DOUBLE_EQ(e.zoom, 6.4);
         }},
        {"mesh_tab_nothing",
         [](Editor& e) { e.SetEditMesh(true); },
         kKeyTab,
         {},
         [](Editor& e) { EXPECT_TRUE(e.editMesh); }},
        {"mesh_delete_point",
         [](Editor& e) {
             e.SetEditMesh(true);
             // Refers to point 1 of outline 0; Delete leaves that outline with three points.
             e.activeOutlinePoint = {0, 1};
         },
         kKeyDelete,
         {},
         [](Editor& e) { EXPECT_EQ(e.outlines[0].size(), 3u); }},
        {"mesh_arrow_nudges_the_point",
         [](Editor& e) {
             // Shift+Up nudges the active point as one undo step and keeps it active.
             e.SetEditMesh(true);
             e.activeOutlinePoint = {0, 1};
         },
         kKeyUp, kShift,
         [](Editor& e) {
             EXPECT_EQ(e.undoStack.size(), 1u);
             EXPECT_EQ(e.activeOutlinePoint, (OutlinePointRef{0, 1}));
         }},
        {"placing_enter_closes",
         [](Editor& e) {
             // Enter with three placed points closes them into a second mesh.
             e.BeginCreateMesh();
             e.newMeshPoints = {{120, 0}, {160, 0}, {160, 40}};
         },
         kKeyEnter,
         {},
         [](Editor& e) {
             EXPECT_FALSE(e.creatingMesh);
             EXPECT_EQ(e.meshes.size(), 2u);
         }},
        {"placing_esc_drops_the_points",
         [](Editor& e) {
             // Esc drops the placed points but stays in Edit Mesh.
             e.BeginCreateMesh();
             e.newMeshPoints = {{120, 0}, {160, 0}};
         },
         kKeyEsc,
         {},
         [](Editor& e) {
             EXPECT_TRUE(e.editMesh);
             EXPECT_FALSE(e.creatingMesh);
             EXPECT_TRUE(e.newMeshPoints.empty());
         }},
        {"placing_backspace",
         [](Editor& e) {
             e.BeginCreateMesh();
             e.newMeshPoints = {{120, 0}, {160, 0}};
         },
         kKeyBackspace,
         {},
         [](Editor& e) { EXPECT_EQ(e.newMeshPoints.size(), 1u); }},
        {"placing_ctrl_z_takes_a_point",
         [](Editor& e) {
             // Ctrl+Z while placing takes back the last point first; the earlier chain deletion
             // stays, so two chains remain.
             e.DeleteChain(0);
             e.BeginCreateMesh();
             e.newMeshPoints = {{120, 0}, {160, 0}};
         },
         kKeyZ, kCtrl,
         [](Editor& e) {
             EXPECT_EQ(e.newMeshPoints.size(), 1u);
             EXPECT_EQ(e.chains.size(), 2u);
         }},
        {"placing_ctrl_z_without_points_undoes",
         [](Editor& e) {
             // With no points placed, Ctrl+Z falls through to the normal undo and the chain comes
             // back.
             e.DeleteChain(0);
             e.BeginCreateMesh();
         },
         kKeyZ, kCtrl, [](Editor& e) { EXPECT_EQ(e.chains.size(), 3u); }},

        // Paint Weights.
        {"paint_enter_finishes",
         [](Editor& e) { e.SetPaintWeights(true); },
         kKeyEnter,
         {},
         [](Editor& e) {
             // Leaving Paint Weights with nothing painted reports that every point moves fully.
             EXPECT_FALSE(e.paintWeights);
             EXPECT_EQ(e.statusText, "No weights painted: every point moves fully.");
         }},
        {"paint_esc_finishes",
         [](Editor& e) { e.SetPaintWeights(true); },
         kKeyEsc,
         {},
         [](Editor& e) { EXPECT_FALSE(e.paintWeights); }},
        {"paint_esc_ends_a_stroke",
         [](Editor& e) {
             // Esc during a stroke only ends the stroke: painting mode stays on and no weight is
             // kept.
             e.SetPaintWeights(true);
             e.BeginStroke(50, 50, kBrushPaint, kButtonLeft);
         },
         kKeyEsc,
         {},
         [](Editor& e) {
             EXPECT_TRUE(e.paintWeights);
             EXPECT_EQ(e.dragKind, kDragNone);
             EXPECT_FALSE(e.HasPaintedWeights());
         }},
        {"paint_enter_keeps_a_stroke",
         [](Editor& e) {
             // Enter during a stroke keeps it as one undo step and then leaves painting.
             e.SetPaintWeights(true);
             e.BeginStroke(50, 50, kBrushPaint, kButtonLeft);
         },
         kKeyEnter,
         {},
         [](Editor& e) {
             EXPECT_FALSE(e.paintWeights);
             EXPECT_TRUE(e.HasPaintedWeights());
             EXPECT_EQ(e.undoStack.size(), 1u);
         }},
        {"paint_ctrl_z_during_a_stroke",
         [](Editor& e) {
             // Ctrl+Z is ignored during a stroke: the deletion is not undone and the stroke
             // continues.
             e.DeleteChain(0);
             e.SetPaintWeights(true);
             e.BeginStroke(50, 50, kBrushPaint, kButtonLeft);
         },
         kKeyZ, kCtrl,
         [](Editor& e) {
             EXPECT_EQ(e.chains.size(), 2u);
             EXPECT_EQ(e.dragKind, kDragStroke);
         }},
        {"paint_ctrl_z_passes_on",
         [](Editor& e) {
             // With no stroke, Ctrl+Z reaches the normal undo.
             e.DeleteChain(0);
             e.SetPaintWeights(true);
         },
         kKeyZ, kCtrl, [](Editor& e) { EXPECT_EQ(e.chains.size(), 3u); }},
        {"paint_arrows_nothing",
         [](Editor& e) {
             // Arrows do not move a dragged pin while painting: pin 0 of chain 0 stays at (10,
             // 10).
             e.SetPaintWeights(true);
             e.draggedPin = {0, 0};
         },
         kKeyRight,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.chains[0].pins[0], (Vec2{10, 10}));
         }},
        {"paint_n_passes_on",
         [](Editor& e) { e.SetPaintWeights(true); },
         kKeyN,
         {},
         [](Editor& e) {
             // N leaves painting and starts Create Chain.
             EXPECT_FALSE(e.paintWeights);
             EXPECT_EQ(e.chainMode, kChainToolCreate);
         }},

        // An open value field.
        {"typing_enter_commits",
         [](Editor& e) {
             // The kCtlPhysics field sets inertia; typing 4 and pressing Enter stores 4.0 and
             // closes the field, setting typedControl to 0.
             e.BeginTyping(kCtlPhysics);
             e.TypeIntoField(u'4');
         },
         kKeyEnter,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.dynamics.inertia, 4.0);
             EXPECT_EQ(e.typedControl, 0);
         }},
        {"typing_esc_cancels",
         [](Editor& e) {
             // Esc throws the typed text away, inertia keeps 85, and the Esc does not go on to
             // close the editor.
             e.BeginTyping(kCtlPhysics);
             e.TypeIntoField(u'4');
         },
         kKeyEsc,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.dynamics.inertia, 85.0);
             EXPECT_EQ(e.typedControl, 0);
             EXPECT_EQ(e.closeResult, kStillOpen);
         }},
        {"typing_tab_commits_and_opens_the_next",
         [](Editor& e) {
             // The field kCtlPhysics + 8 sets gravityY; Tab stores 7 and moves to kCtlPhysics, so
             // the order wraps there, and the new field shows its current value 85.
             e.BeginTyping(kCtlPhysics + 8);
             e.TypeIntoField(u'7');
         },
         kKeyTab,
         {},
         [](Editor& e) {
             EXPECT_EQ(e.dynamics.gravityY, 7.0);
             EXPECT_EQ(e.typedControl, kCtlPhysics);
             EXPECT_EQ(e.typedText, "85");
         }},
        {"typing_shift_tab_on_a_hand_mesh",
         [](Editor& e) {
             // With handEdited set, Shift+Tab from the triangles field stays on it.
             e.handEdited = true;
             e.BeginTyping(kCtlTriangles);
         },
         kKeyTab, kShift, [](Editor& e) { EXPECT_EQ(e.typedControl, kCtlTriangles); }},
        {"typing_takes_n",
         [](Editor& e) { e.BeginTyping(kCtlPhysics); },
         kKeyN,
         {},
         [](Editor& e) {
             // An open field takes N as text, so Create Chain does not start.
             EXPECT_EQ(e.chainMode, kChainToolNone);
             EXPECT_EQ(e.typedControl, kCtlPhysics);
         }},
        {"typing_arrows_move_the_caret",
         [](Editor& e) { e.BeginTyping(kCtlPhysics); },
         kKeyLeft,
         {},
         [](Editor& e) {
             // One Left puts the caret at 0 and turns off replaceOnType, so typing then inserts
             // instead of replacing.
             EXPECT_EQ(e.caret, 0);
             EXPECT_FALSE(e.replaceOnType);
         }},
    };
    // Unlike CommandTable, this loop does not check for a redraw.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDriver d(ThreeChains());
        c.setup(d.editor);
        d.Key(c.key, c.mods);
        c.check(d.editor);
    }
}

TEST(EditorCommands, EscapeCascade)
{
    // A moved pin drag goes back; an unmoved one only ends.
    for (bool moved : {true, false}) {
        EditorDriver d(ThreeChains());
        Editor& e = d.editor;
        e.SelectChain(0);
        e.BeginEditChain();
        e.draggedPin = {0, 1};
        e.dragKind = kDragPin;
        e.dragMoved = moved;
        // The drag started at (10, 60) and the pin is now at (30, 70); only a moved drag puts it
        // back to the start on Esc.
        e.pinDragStart = {10, 60};
        e.chains[0].pins[1] = {30, 70};
        d.Key(kKeyEsc);
        EXPECT_EQ(e.dragKind, kDragNone);
        EXPECT_EQ(e.chainMode, kChainToolEdit) << "the tool stays";
        EXPECT_EQ(e.chains[0].pins[1], (moved ? Vec2{10, 60} : Vec2{30, 70}));
    }

    // Create Chain after two clicks: the new chain goes in one step.
    {
        EditorDriver d(ThreeChains());
        Editor& e = d.editor;
        e.BeginCreateChain();
        e.AddPin(20, 80, true);
        e.AddPin(60, 80, false);
        // Esc after two pins adds one undo step that removes the new chain whole, so a single
        // Ctrl+Z brings it back with both pins.
        const size_t steps = e.undoStack.size();
        d.Key(kKeyEsc);
        EXPECT_EQ(e.chainMode, kChainToolNone);
        EXPECT_EQ(e.chains.size(), 3u);
        EXPECT_EQ(e.undoStack.size(), steps + 1);
        EXPECT_EQ(e.statusText, "Create Chain cancelled.");
        EXPECT_EQ(e.statusSeconds, 2.5);
        d.Key(kKeyZ, kCtrl);
        ASSERT_EQ(e.chains.size(), 4u);
        EXPECT_EQ(e.chains[3].pins.size(), 2u);
    }

    // A running test motion stops; with the Drag preview, nothing selected asks to close.
    {
        EditorDriver d(ThreeChains());
        Editor& e = d.editor;
        // Starting Slide makes the preview live; the first Esc returns to the Drag preview and the
        // second, with nothing selected, closes as Cancel.
        e.SetTestMotion(true, kMotionSlide);
        ASSERT_TRUE(e.live);
        d.Key(kKeyEsc);
        EXPECT_EQ(e.testMotion, kMotionDrag);
        EXPECT_EQ(e.closeResult, kStillOpen);
        d.Key(kKeyEsc);
        EXPECT_EQ(e.closeResult, kClosedCancel);
    }

    // Edit Chain finishes without a message.
    {
        EditorDriver d(ThreeChains());
        Editor& e = d.editor;
        e.SelectChain(1);
        e.BeginEditChain();
        // A preset status text proves that ending Edit Chain by Esc writes no message and keeps
        // the selection.
        e.statusText = "before";
        d.Key(kKeyEsc);
        EXPECT_EQ(e.chainMode, kChainToolNone);
        EXPECT_EQ(e.selectedChain, 1);
        EXPECT_EQ(e.statusText, "before");
    }
}

TEST(EditorCommands, BrushSizeKeys)
{
    struct Case {
        double size;
        int32_t key;
        double result;
    };
    // Rows of starting size, key and expected size: ] grows and [ shrinks, within 2 and 2000; 10
    // becomes 13 or 8, 1800 stops at 2000, 3 shrinks to 2, and -1 gives 3 or 2.
    const Case cases[] = {
        {-1, kKeyBracketRight, 3},      {10, kKeyBracketRight, 13}, {1800, kKeyBracketRight, 2000},
        {2000, kKeyBracketRight, 2000}, {10, kKeyBracketLeft, 8},   {2, kKeyBracketLeft, 2},
        {3, kKeyBracketLeft, 2},        {4, kKeyBracketRight, 5},   {-1, kKeyBracketLeft, 2},
    };
    for (const Case& c : cases) {
        EditorDriver d(ThreeChains());
        // Paint Weights must be on, since outside it the bracket keys do nothing, as the end of
        // this test checks.
        d.editor.SetPaintWeights(true);
        d.editor.brushSize = c.size;
        d.Key(c.key);
        EXPECT_EQ(d.editor.brushSize, c.result) << c.size << " " << c.key;
    }
    // Outside Paint Weights the brackets do nothing.
    EditorDriver d(ThreeChains());
    d.editor.brushSize = 10;
    d.Key(kKeyBracketRight);
    EXPECT_EQ(d.editor.brushSize, 10.0);
}

TEST(EditorCommands, CtrlOneIsExactlyOneHundredPercent)
{
    EditorDriver d(ThreeChains());
    Editor& e = d.editor;
    // A fixed seed keeps the 1000 zooms the same on every run; they are spread evenly in log scale
    // between 0.02 and 64, after three fixed values.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> logZoom(std::log(0.02), std::log(64.0));
    std::vector<double> zooms = {0.09, 0.18, 49.0};
    for (int32_t i = 0; i < 1000; ++i)
        zooms.push_back(std::exp(logZoom(rng)));
    const UiRect v = e.viewRect;
    const Vec2 centre{v.x + v.width / 2, v.y + v.height / 2};
    for (double z : zooms) {
        // Zoom about the view centre first, so that Ctrl+1 starts from each zoom z.
        e.ZoomTo(centre.x, centre.y, z);
        const Vec2 held = e.ScreenToLayer(centre);
        d.Key(kKey1, kCtrl);
        // Ctrl+1 must give exactly 1.0, and the layer point under the view centre must stay there;
        // the tolerance grows with the pan because the error scales with its size.
        ASSERT_EQ(e.zoom, 1.0) << z;
        EXPECT_NEAR(e.LayerToScreen(held).x, centre.x, 1e-9 * (1 + std::fabs(e.panX)));
    }
}

TEST(EditorCommands, ArrowsNudgeTheDraggedPin)
{
    EditorDriver d(ThreeChains());
    Editor& e = d.editor;
    e.SelectChain(0);
    e.BeginEditChain();
    e.draggedPin = {0, 1};
    // One arrow press moves a pin by one screen pixel, 1 / zoom layer units, and Shift moves ten
    // times as far; at the starting zoom 6.4 that is 0.15625 and 1.5625.
    const double step = 1 / e.zoom;
    d.Key(kKeyRight);
    d.Key(kKeyDown, kShift);
    EXPECT_NEAR(e.chains[0].pins[1].x, 10 + step, 1e-12);
    EXPECT_NEAR(e.chains[0].pins[1].y, 60 + 10 * step, 1e-12);
    EXPECT_EQ(e.undoStack.size(), 2u);
    // Never off the mesh: the left edge stops it.
    for (int32_t i = 0; i < 20; ++i)
        d.Key(kKeyLeft, kShift);
    EXPECT_GE(e.chains[0].pins[1].x, 0.0);
    EXPECT_TRUE(e.IsOnMesh(e.chains[0].pins[1].x, e.chains[0].pins[1].y));
    // From x = 10.15625, six Shift+Left presses reach 0.78125 and a seventh would fall below 0,
    // off the mesh, so only six moves add undo steps.
    EXPECT_EQ(e.undoStack.size(), 2u + 6u) << "six accepted moves, each its own step";
}

TEST(EditorCommands, ModifierKeys)
{
    EditorDriver d(ThreeChains());
    Editor& e = d.editor;
    e.TakeRedraw();
    e.OnModifierKeys({});
    // Setting the same empty set again is not a change, so no redraw is asked for.
    EXPECT_FALSE(e.TakeRedraw()) << "no change, no redraw";
    e.OnModifierKeys(kShift);
    EXPECT_EQ(e.modifiers, kShift);
    EXPECT_TRUE(e.TakeRedraw());
    // After the editor has closed, modifiers are still stored but no redraw is requested.
    e.closeResult = kClosedCancel;
    e.OnModifierKeys(kCtrl);
    EXPECT_EQ(e.modifiers, kCtrl);
    EXPECT_FALSE(e.TakeRedraw());
}

} // namespace
} // namespace zub

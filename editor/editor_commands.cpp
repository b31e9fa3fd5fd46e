// The two doors of the editor besides the pointer: command ids, which the
// buttons, chips and hierarchy rows carry, and keys. Also ending tools:
// FinishTool reports what the tool made, LeaveMode leaves Edit Mesh, Paint
// Weights and the chain tools silently.
//
// Keys go to the first state that takes them, highest first: the editor
// closing (only Space and modifiers are kept), an open value field, the
// discard box, Edit Mesh, Paint Weights, then the general table by chain
// tool. Edit Mesh and Paint Weights pass on the keys they do not use.
#include "editor/editor.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

constexpr double kNudge = 1.0;        // window pixels an arrow key moves
constexpr double kShiftNudge = 10.0;  // with Shift
constexpr double kMinBrush = 2.0;
constexpr double kMaxBrush = 2000.0;

// The step an arrow key asks for, in window pixels; false for other keys.
bool ArrowStep(int32_t code, bool shift, double& dx, double& dy)
{
    const double step = shift ? kShiftNudge : kNudge;
    dx = code == kKeyLeft ? -step : code == kKeyRight ? step : 0.0;
    dy = code == kKeyUp ? -step : code == kKeyDown ? step : 0.0;
    return dx != 0.0 || dy != 0.0;
}

// The open value field takes every key.
void TypingKey(Editor& e, int32_t code)
{
    switch (code) {
    case kKeyEnter: e.CommitTypedValue(); break;
    case kKeyEsc: e.CancelTyping(); break;
    case kKeyTab: {
        const int32_t next = e.NextValueField(e.typedControl, e.modifiers.shift ? -1 : 1);
        e.CommitTypedValue();
        if (next != 0)
            e.BeginTyping(next);
        break;
    }
    default: e.EditValueField(code); break;
    }
}

// Edit Mesh, with its Create Mesh placement; false passes the key on.
bool EditMeshKey(Editor& e, int32_t code)
{
    double dx = 0.0, dy = 0.0;
    switch (code) {
    case kKeyEnter:
        if (e.creatingMesh)
            e.CloseNewMesh();
        else
            e.FinishTool();
        return true;
    case kKeyEsc:
        if (e.creatingMesh)
            e.CancelNewMesh();
        else if (e.dragKind == kDragOutlinePoint)
            e.CancelOutlineDrag();
        else
            e.FinishTool();
        return true;
    case kKeyDelete:
    case kKeyBackspace:
        if (e.creatingMesh)
            e.RemoveLastMeshPoint();
        else if (e.dragKind == kDragNone && e.activeOutlinePoint.outline >= 0)
            e.RemoveMeshPoint(e.activeOutlinePoint.outline, e.activeOutlinePoint.point);
        else if (e.dragKind == kDragNone && e.selectedMesh >= 0)
            e.DeleteMesh(e.selectedMesh);
        return true;
    case kKeyZ:
        // Ctrl+Z while placing takes back the last point; else it is Undo.
        if (e.modifiers.ctrl && !e.modifiers.shift && e.creatingMesh && !e.newMeshPoints.empty()) {
            e.RemoveLastMeshPoint();
            return true;
        }
        return false;
    case kKeyE: e.FinishTool(); return true;
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown:
        ArrowStep(code, e.modifiers.shift, dx, dy);
        e.NudgeOutlinePoint(dx, dy);
        return true;
    case kKeyY:
    case kKeyN:
    case kKeyF:
    case kKeyM:
    case kKeyT:
    case kKeyR:
    case kKeyW:
    case kKey0:
    case kKey1:
    case kKeyPlus:
    case kKeyMinus:
    case kKeySpace: return false;
    default: return true;
    }
}

// Paint Weights; false passes the key on.
bool PaintWeightsKey(Editor& e, int32_t code)
{
    const bool stroke = e.dragKind == kDragStroke;
    switch (code) {
    case kKeyEnter:
    case kKeyE:
    case kKeyW:
        if (stroke)
            e.EndStroke(true);
        e.FinishTool();
        return true;
    case kKeyEsc:
        if (stroke)
            e.EndStroke(false);  // the weights of before the stroke come back
        else
            e.FinishTool();
        return true;
    case kKeyDelete:
    case kKeyBackspace:
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: return true;
    case kKeyZ:
    case kKeyY: return stroke;  // no undo in the middle of a stroke
    case kKeyBracketLeft:
    case kKeyBracketRight: {
        const double b = std::max(kMinBrush, e.brushSize);
        const double size =
            code == kKeyBracketRight ? std::max(std::round(1.25 * b), b + 1.0) : std::min(std::round(0.8 * b), b - 1.0);
        e.brushSize = std::clamp(size, kMinBrush, kMaxBrush);
        return true;
    }
    default: return false;
    }
}

// Arrow keys in a chain tool: the dragged pin moves, only onto the mesh,
// each accepted move its own undo step.
void NudgePin(Editor& e, double dx, double dy)
{
    const PinRef p = e.draggedPin;
    if (p.chain < 0 || p.chain >= int32_t(e.chains.size()) || p.pin < 0 ||
        p.pin >= int32_t(e.chains[size_t(p.chain)].pins.size()))
        return;
    // Layer y grows downward, as the window's does.
    const Vec2 moved = e.chains[size_t(p.chain)].pins[size_t(p.pin)] + Vec2{dx, dy} * (1.0 / e.zoom);
    if (!e.IsOnMesh(moved.x, moved.y))
        return;
    e.PushUndo();
    e.chains[size_t(p.chain)].pins[size_t(p.pin)] = moved;
    e.AfterChainEdit();
}

// Esc outside Edit Mesh and Paint Weights: the first case that applies.
void EscapeKey(Editor& e)
{
    const int32_t n = int32_t(e.chains.size());
    if (e.dragKind == kDragPin) {
        // A moved pin goes back to where the drag began.
        const PinRef p = e.draggedPin;
        if (e.dragMoved && p.chain >= 0 && p.chain < n && p.pin >= 0 &&
            p.pin < int32_t(e.chains[size_t(p.chain)].pins.size()))
            e.chains[size_t(p.chain)].pins[size_t(p.pin)] = e.pinDragStart;
        e.dragKind = kDragNone;
        e.AfterChainEdit();
    } else if (e.chainMode == kChainToolCreate) {
        const int32_t c = e.activeChain;
        e.chainMode = kChainToolNone;
        e.activeChain = -1;
        if (c >= 0 && c < n)
            e.DeleteChain(c);
        e.SetStatus("Create Chain cancelled.", 2.5);
        e.LeaveMode();
    } else if (e.chainMode == kChainToolEdit) {
        e.FinishTool();
    } else if (e.live && e.testMotion != kMotionDrag) {
        e.SetTestMotion(false, -1);
    } else if (e.selectedChain < 0 && e.selectedMesh < 0) {
        e.RequestClose();
    } else {
        e.selectedChain = -1;
        e.selectedMesh = -1;
    }
}

// The keys every state passes on to, by chain tool.
void GeneralKey(Editor& e, int32_t code)
{
    const bool tool = e.chainMode != kChainToolNone;
    const UiRect& v = e.viewRect;
    const Vec2 centre{v.x + 0.5 * v.width, v.y + 0.5 * v.height};
    double dx = 0.0, dy = 0.0;
    switch (code) {
    case kKeyEnter:
        if (tool)
            e.FinishTool();
        else
            e.RunCommand(kCmdOk);
        break;
    case kKeyEsc: EscapeKey(e); break;
    case kKeyDelete:
    case kKeyBackspace:
        if (tool) {
            if (e.draggedPin.chain >= 0)
                e.RemovePin(e.draggedPin.chain, e.draggedPin.pin);
        } else if (e.selectedChain >= 0 || e.selectedMesh >= 0) {
            e.DeleteSelected();
        }
        break;
    case kKeyZ:
        if (e.modifiers.ctrl && e.modifiers.shift)
            e.Redo();
        else if (e.modifiers.ctrl)
            e.Undo();
        break;
    case kKeyY:
        if (e.modifiers.ctrl)
            e.Redo();
        break;
    case kKeyN:
        if (e.chainMode == kChainToolCreate)
            e.FinishTool();
        e.BeginCreateChain();
        break;
    case kKeyE:
        if (tool)
            e.FinishTool();
        else
            e.BeginEditChain();
        break;
    case kKeyW: e.SetPaintWeights(true); break;
    case kKeyF: e.FitView(); break;
    case kKeyM: e.RunCommand(kCmdMeshesEye); break;
    case kKeyT: e.SetTestMotion(!e.live || e.testMotion == kMotionDrag, -1); break;
    case kKeyR: e.PutLayerBack(); break;
    case kKey0:
        if (e.modifiers.ctrl)
            e.FitView();
        break;
    case kKey1:
        // Exactly 100 %: zoom * (1 / zoom) is not always 1.
        if (e.modifiers.ctrl)
            e.ZoomTo(centre.x, centre.y, 1.0);
        break;
    case kKeyPlus: e.ZoomAt(centre.x, centre.y, 1.25); break;
    case kKeyMinus: e.ZoomAt(centre.x, centre.y, 0.8); break;
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown:
        if (tool && ArrowStep(code, e.modifiers.shift, dx, dy))
            NudgePin(e, dx, dy);
        break;
    default: break;
    }
}

} // namespace

// ---- Commands ------------------------------------------------------------------

void Editor::RunCommand(int32_t id)
{
    EndDrag();  // Enter or M may come in the middle of a drag
    const CommandRef command = DecodeCommand(id);
    const int32_t i = command.index;
    const bool chainIndex = i >= 0 && i < int32_t(chains.size());
    const bool meshIndex = i >= 0 && i < int32_t(meshes.size());
    auto leaveTools = [&] {
        if (chainMode != kChainToolNone || paintWeights)
            LeaveMode();
    };
    switch (command.command) {
    case kCmdOk:
        if (CountPinsOffMesh() > 0) {
            SetStatus("Move the red pins onto the layer (or delete them) first.", 3.0);
            return;
        }
        closeResult = kClosedOk;
        break;
    case kCmdCancel:
        if (HasUnsavedChanges())
            discardOpen = true;
        else
            closeResult = kClosedCancel;
        break;
    case kCmdCreateChain:
        if (chainMode == kChainToolCreate)
            FinishTool();
        else
            BeginCreateChain();
        break;
    case kCmdDelete: DeleteSelected(); break;
    case kCmdAutoTrace: AutoTrace(); break;
    case kCmdTestMotion: SetTestMotion(!live || testMotion == kMotionDrag, -1); break;
    case kCmdFitView: FitView(); break;
    case kCmdDiscard: closeResult = kClosedCancel; break;
    case kCmdKeepEditing: discardOpen = false; break;
    case kCmdEdit:
        if (chainMode == kChainToolEdit || (editMesh && !creatingMesh))
            FinishTool();
        else
            BeginEditChain();
        break;
    case kCmdCreateMesh:
        if (editMesh && creatingMesh)
            CancelNewMesh();
        else
            BeginCreateMesh();
        break;
    case kCmdCloseChain:
        if (chainMode == kChainToolCreate)
            FinishTool();
        break;
    case kCmdDivideChain: DivideChain(); break;
    case kCmdPaintWeights: SetPaintWeights(!paintWeights); break;
    case kCmdSmooth: SmoothWeights(); break;
    case kCmdReset: ResetWeights(); break;
    case kCmdJoinTips: ToggleJoinTips(JoinTarget()); break;
    case kCmdGroupLayer:
    case kCmdGroupChains:
    case kCmdGroupMeshes: {
        bool& open = groupOpen[size_t(command.command - kCmdGroupLayer)];
        open = !open;
        break;
    }
    case kCmdChainEye: SetChainVisible(i, !IsChainVisible(i)); break;
    case kCmdMeshEye: SetMeshVisible(i, !IsMeshVisible(i)); break;
    case kCmdChainsEye: {
        // Any shown: hide them all; all hidden: show them all.
        bool anyShown = false;
        for (int32_t c = 0; c < int32_t(chains.size()); ++c)
            anyShown |= IsChainVisible(c);
        for (int32_t c = 0; c < int32_t(chains.size()); ++c)
            SetChainVisible(c, !anyShown);
        break;
    }
    case kCmdMeshesEye: {
        bool anyShown = false;
        for (int32_t m = 0; m < int32_t(meshes.size()); ++m)
            anyShown |= IsMeshVisible(m);
        for (int32_t m = 0; m < int32_t(meshes.size()); ++m)
            SetMeshVisible(m, !anyShown);
        break;
    }
    case kCmdDeleteMesh:
        if (meshIndex) {
            leaveTools();
            DeleteMesh(i);
        }
        break;
    case kCmdSelectMesh:
        if (meshIndex) {
            leaveTools();
            SelectMesh(i == selectedMesh && !editMesh ? -1 : i);
            draggedPin = {};
        }
        break;
    case kCmdTestChip: SetTestMotion(true, i); break;
    case kCmdPresetChip: ApplyPreset(i); break;
    case kCmdDeleteChain:
        if (chainIndex) {
            leaveTools();
            DeleteChain(i);
        }
        break;
    case kCmdSelectChain:
        if (chainIndex) {
            if (editMesh)
                SetEditMesh(false);
            if (paintWeights)
                LeaveMode();
            if (chainMode == kChainToolEdit) {
                SelectChain(i);
            } else if (chainMode == kChainToolCreate) {
                FinishTool();
                SelectChain(i);
            } else {
                // A second click on the selected row deselects it.
                SelectChain(selectedChain == i ? -1 : i);
            }
        }
        break;
    default: break;
    }
    UpdateLive();
    Layout();
    redrawWanted = true;
}

void Editor::RequestClose()
{
    EndDrag();  // what the drag did is asked about too
    if (!HasUnsavedChanges()) {
        closeResult = kClosedCancel;
        return;
    }
    discardOpen = true;
    UpdateLive();
    Layout();
    redrawWanted = true;
}

// ---- Ending tools ----------------------------------------------------------------

void Editor::FinishTool()
{
    if (paintWeights) {
        const char* text = !HasPaintedWeights() ? "No weights painted: every point moves fully."
                           : AllPinsOnMesh()    ? "Weights painted: drag the layer to see the held parts move less."
                                                : "Weights painted.";
        SetStatus(text, 3.0);
    }
    if (chainMode == kChainToolCreate && activeChain >= 0 && activeChain < int32_t(chains.size())) {
        const int32_t a = activeChain;
        const std::string n = std::to_string(a + 1);
        const int32_t j = FindTipMeet(a);
        if (j >= 0)
            SetStatus("Chain " + n + " made. Its tip meets Chain " + std::to_string(j + 1) +
                          "'s: Join Tips (at the bottom of the view) swings the two as one chain held at both roots.",
                      7.0);
        else if (chains[size_t(a)].pins.size() == 1)
            SetStatus("Anchor " + n + " placed.", 3.0);
        else
            SetStatus("Chain " + n + " made: drag the layer to try it.", 3.0);
    }
    LeaveMode();
    UpdateLive();
}

void Editor::LeaveMode()
{
    EndDrag();  // as its release: a stroke under way is kept
    SetEditMesh(false);  // drops a placement
    paintWeights = false;
    if (chainMode != kChainToolNone) {
        const int32_t a = activeChain;
        const int32_t n = int32_t(chains.size());
        chainMode = kChainToolNone;
        activeChain = -1;
        draggedPin = {};
        hoveredPin = {};
        if (a >= 0 && a < n)
            selectedChain = a;
        else if (selectedChain >= n)
            selectedChain = -1;
    }
    Layout();
    redrawWanted = true;
}

// ---- Keys ----------------------------------------------------------------------------

void Editor::OnKey(int32_t code, KeyModifiers mods, bool down)
{
    modifiers = mods;

    if (typedControl != 0 && closeResult == kStillOpen) {
        if (!down)
            return;
        caret = std::clamp(caret, 0, int32_t(typedText.size()));
        TypingKey(*this, code);
        Layout();
        redrawWanted = true;
        return;
    }
    if (code == kKeySpace) {
        spaceHeld = down;
        UpdateHover(pointer.x, pointer.y);
        redrawWanted = true;
        return;
    }
    if (!down || closeResult != kStillOpen)
        return;

    bool paintKey = false;
    if (discardOpen) {
        if (code == kKeyEnter)
            closeResult = kClosedCancel;  // discard the changes and close
        else if (code == kKeyEsc)
            discardOpen = false;
    } else if (code == kKeyEsc && (dragKind == kDragPan || dragKind == kDragSlider || dragKind == kDragLayer)) {
        // A drag with nothing to put back ends as its release would, and
        // Esc does no more (it would close an idle editor).
        EndDrag();
    } else if (editMesh && EditMeshKey(*this, code)) {
    } else if (paintWeights && PaintWeightsKey(*this, code)) {
        paintKey = true;
    } else {
        GeneralKey(*this, code);
    }
    UpdateLive();
    Layout();
    redrawWanted = true;
    if (paintKey)
        UpdateHover(pointer.x, pointer.y);
}

void Editor::OnModifierKeys(KeyModifiers mods)
{
    if (mods == modifiers)
        return;
    modifiers = mods;
    if (closeResult != kStillOpen)
        return;
    // Pressing or releasing Shift snaps or frees a dragged pin at once.
    if (dragKind == kDragPin && dragMoved)
        DragPin(pointer.x, pointer.y);
    UpdateHover(pointer.x, pointer.y);
    redrawWanted = true;
}

} // namespace zub

// Undo and redo by whole-state snapshots, and the unsaved-changes test
// against the state at opening.
//
// A snapshot holds only what the user edits; a restore repairs selection,
// tools and indices to fit the restored lists. Painted weights are shared by
// pointer (a WeightSrc never changes), so strokes cost no weight copies.
#include "editor/editor.h"

#include <cmath>

namespace zub {

namespace {

constexpr double kNothingSeconds = 2.5;
constexpr double kDynamicsTolerance = 1e-9;

// Exact, with NaN unequal to everything.
bool SamePins(const std::vector<Vec2>& a, const std::vector<Vec2>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].x == b[i].x) || !(a[i].y == b[i].y))
            return false;
    return true;
}

bool SameRings(const RingSet& a, const RingSet& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SamePins(a[i], b[i]))
            return false;
    return true;
}

bool PaintsSomething(const std::shared_ptr<const WeightSrc>& src)
{
    if (!src)
        return false;
    for (float w : src->weights)
        if (w < kPaintedWeightBelow)
            return true;
    return false;
}

} // namespace

EditorSnapshot Editor::TakeSnapshot() const
{
    EditorSnapshot s;
    s.chains = chains;
    s.activeChain = activeChain;
    s.targetTriangles = targetTriangles;
    s.expansion = expansion;
    s.outlineDetail = outlineDetail;
    s.points = points;
    s.triangles = triangles;
    s.presetIndex = presetIndex;
    s.handEdited = handEdited;
    if (handEdited)
        s.outlines = outlines;
    s.outlineIds = outlineIds;
    s.dynamics = dynamics;
    s.customDynamics = customDynamics;
    s.hasCustomDynamics = hasCustomDynamics;
    s.weightSrc = weightSrc;
    return s;
}

void Editor::PushUndo()
{
    undoStack.push_back(TakeSnapshot());
    if (undoStack.size() > kMaxUndoSteps)
        undoStack.pop_front();
    redoStack.clear();
}

void Editor::DropNewestUndo()
{
    if (!undoStack.empty())
        undoStack.pop_back();
}

namespace {

// Undo and Redo mirror each other: the current state goes onto one stack
// (no limit check: it only holds steps moved over from the other) and the
// newest step of the other is restored.
void MoveStep(Editor& e, std::deque<EditorSnapshot>& from, std::deque<EditorSnapshot>& to, const char* nothing)
{
    if (from.empty()) {
        e.SetStatus(nothing, kNothingSeconds);
        return;
    }
    to.push_back(e.TakeSnapshot());
    const EditorSnapshot step = std::move(from.back());
    from.pop_back();
    e.RestoreSnapshot(step);
}

} // namespace

// A running drag ends first, so that its step is whole before it moves.
void Editor::Undo()
{
    EndDrag();
    MoveStep(*this, undoStack, redoStack, "Nothing to undo.");
}

void Editor::Redo()
{
    EndDrag();
    MoveStep(*this, redoStack, undoStack, "Nothing to redo.");
}

void Editor::RestoreSnapshot(const EditorSnapshot& s)
{
    const bool meshOrWeightsChanged = !(s.points == points) || s.triangles != triangles || s.weightSrc != weightSrc;
    bool chainsChanged = s.chains.size() != chains.size();
    for (size_t c = 0; c < chains.size() && !chainsChanged; ++c)
        chainsChanged = !SamePins(s.chains[c].pins, chains[c].pins);
    const int32_t previousActive = activeChain;

    chains = s.chains;
    activeChain = s.activeChain;
    targetTriangles = s.targetTriangles;
    expansion = s.expansion;
    outlineDetail = s.outlineDetail;
    points = s.points;
    triangles = s.triangles;
    handEdited = s.handEdited;
    outlines = s.handEdited ? s.outlines : RingSet{};
    outlineIds = s.outlineIds;
    weightSrc = s.weightSrc;
    activeOutlinePoint = {};
    hoveredOutlinePoint = {};
    RebuildTopology();
    if (paintWeights && triangles.empty())
        paintWeights = false;

    presetIndex = s.presetIndex;
    dynamics = s.dynamics;
    customDynamics = s.customDynamics;
    hasCustomDynamics = s.hasCustomDynamics;

    if (typedControl != 0) {
        typedControl = 0;
        typedText.clear();
        caret = 0;
        replaceOnType = false;
        redrawWanted = true;
    }
    draggedPin = {};

    const int32_t n = int32_t(chains.size());
    if (activeChain >= n)
        activeChain = -1;
    if (selectedChain >= n)
        selectedChain = -1;
    if (selectedMesh >= int32_t(meshes.size()))
        selectedMesh = -1;

    if (chainMode == kChainToolCreate) {
        if (activeChain != n - 1)
            activeChain = -1;
    } else if (chainMode == kChainToolNone) {
        activeChain = -1;
    } else if (previousActive >= 0 && previousActive < n) {
        activeChain = previousActive;
        selectedChain = previousActive;
    } else if (activeChain == -1) {
        chainMode = kChainToolNone;
    } else {
        selectedChain = activeChain;
    }

    if (meshOrWeightsChanged || chainsChanged)
        AfterChainEdit();
    else
        redrawWanted = true;
}

bool Editor::DynamicsEqual(const Dynamics& a, const Dynamics& b)
{
    for (int32_t i = 0; i < kPhysicsValueCount; ++i) {
        double Dynamics::*const value = kPhysicsSettings[i].member;
        if (!(std::fabs(a.*value - b.*value) <= kDynamicsTolerance))
            return false;
    }
    return true;
}

bool Editor::HasUnsavedChanges() const
{
    // A stroke under way is in the weights and not yet in weightSrc.
    if (dragKind == kDragStroke && strokeChanged)
        return true;
    const EditorSnapshot& o = openingState;
    if (presetIndex != o.presetIndex || !DynamicsEqual(dynamics, o.dynamics))
        return true;
    // Two different sources that both paint nothing count as equal.
    if (weightSrc != o.weightSrc && (PaintsSomething(weightSrc) || PaintsSomething(o.weightSrc))) {
        if (!weightSrc || !o.weightSrc)
            return true;
        if (!(weightSrc->points == o.weightSrc->points) || weightSrc->triangles != o.weightSrc->triangles ||
            !(weightSrc->weights == o.weightSrc->weights))
            return true;
    }
    if (handEdited != o.handEdited || (handEdited && !SameRings(outlines, o.outlines)))
        return true;
    if (chains.size() != o.chains.size() || targetTriangles != o.targetTriangles || !(expansion == o.expansion) ||
        !(outlineDetail == o.outlineDetail))
        return true;
    if (!(points == o.points) || triangles != o.triangles)
        return true;
    for (size_t c = 0; c < chains.size(); ++c)
        if (!SamePins(chains[c].pins, o.chains[c].pins) || chains[c].id != o.chains[c].id ||
            chains[c].joinedTo != o.chains[c].joinedTo)
            return true;
    return false;
}

} // namespace zub

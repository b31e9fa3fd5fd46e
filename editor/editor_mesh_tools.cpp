// The mesh tools: Edit Mesh (drag, insert, nudge and remove outline points,
// select a mesh by clicking inside it), Create Mesh (place a ring of points
// and close it into a new mesh, which may enclose and replace meshes but
// never lie inside one) and Auto Trace. Every accepted change goes through
// SetOutlines or RetraceFromFrame as one undo step; a refused one leaves
// the mesh and the undo stack as they were.
#include "editor/editor.h"

#include "base/maths.h"
#include "mesh/mesh_query.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// This is multiplied by uiScale and compared against screen distances in PlaceMeshPoint.
constexpr double kCloseRadius = 9.0;        // UI pixels from the first placed point
// The pointer must travel farther than this from the press before a drag counts as moved and an
// undo step is pushed.
constexpr double kDragThreshold = 2.0;      // window pixels
const char* const kOverlapText = "Meshes may not overlap or go inside one another.";
const char* const kPlacementHint = " Move the last points, Backspace removes one, Esc cancels.";

// True only when both indices are in range. Stored references are checked this way before any
// outline is indexed by them.
bool ValidPoint(const RingSet& outlines, OutlinePointRef r)
{
    return r.outline >= 0 && r.outline < int32_t(outlines.size()) && r.point >= 0 &&
           r.point < int32_t(outlines[size_t(r.outline)].size());
}

} // namespace

// ---- Edit Mesh -------------------------------------------------------------

void Editor::SetEditMesh(bool on)
{
    // An early return keeps a repeated call from clearing hover, error and layout state.
    if (editMesh == on)
        return;
    if (on) {
        // Entering leaves chain or weight-paint mode, live mode and any drag first, so only Edit
        // Mesh handles the pointer.
        if (chainMode != kChainToolNone || paintWeights)
            LeaveMode();
        if (live)
            SetLive(false, -1);
        EndDrag();
        editMesh = true;
        draggedPin = {};
        selectedChain = -1;
        SetStatus(triangles.empty()
                      ? "Edit Mesh: there is no mesh yet. Create Mesh draws one or traces the layer (Auto Trace)."
                      : "Edit Mesh: drag a point, click an outline to add one, right-click to remove one.",
                  5.0);
    } else {
        // Leaving drops an unfinished new mesh and ends only an outline-point drag. Other drag
        // kinds are left running.
        creatingMesh = false;
        newMeshPoints.clear();
        if (dragKind == kDragOutlinePoint)
            dragKind = kDragNone;
        editMesh = false;
    }
    // Both directions clear the point references and the drag error.
    activeOutlinePoint = {};
    hoveredOutlinePoint = {};
    dragError.clear();
    Layout();
    redrawWanted = true;
}

bool Editor::TryOutlineEdit(const RingSet& rings)
{
    // Edits that change the ring count or nesting are refused here with the overlap text and
    // change nothing. The rest go to ApplyOutlineEdit.
    if (OutlinesUnchanged(rings))
        return ApplyOutlineEdit(rings);
    SetStatus(kOverlapText, 3.0);
    return false;
}

void Editor::RemoveMeshPoint(int32_t o, int32_t k)
{
    if (!ValidPoint(outlines, {o, k}))
        return;
    // A ring with more than three points loses just the point; a four-point ring becomes a
    // triangle.
    if (outlines[size_t(o)].size() > 3) {
        RingSet copy = outlines;
        copy[size_t(o)].erase(copy[size_t(o)].begin() + k);
        if (TryOutlineEdit(copy))
            Layout();
        return;
    }
    // Odd depth marks a hole, for example depth 1 inside an outer ring at depth 0. A ring past the
    // end of outlineDepth counts as not a hole.
    const bool hole = size_t(o) < outlineDepth.size() && outlineDepth[size_t(o)] % 2 != 0;
    if (!hole) {
        SetStatus("A mesh needs at least three points: delete the whole mesh with its x in the hierarchy.", 4.0);
        return;
    }
    // A hole of three points goes as a whole; every other outline keeps its id.
    RingSet kept;
    // Removing a whole ring changes the count, so it bypasses TryOutlineEdit and passes explicit
    // ids to SetOutlines.
    std::vector<int32_t> ids;
    for (size_t i = 0; i < outlines.size(); ++i)
        if (int32_t(i) != o) {
            kept.push_back(outlines[i]);
            // A ring with no stored id gets a fresh one from nextId.
            ids.push_back(i < outlineIds.size() ? outlineIds[i] : nextId++);
        }
    // The undo step is pushed first and dropped again if SetOutlines refuses.
    PushUndo();
    std::string error;
    if (!SetOutlines(kept, targetTriangles, &error, &ids)) {
        DropNewestUndo();
        SetStatus(error, 4.0);
        return;
    }
    activeOutlinePoint = {};
    hoveredOutlinePoint = {};
    AfterChainEdit();
    Layout();
}

void Editor::BeginOutlineDrag(int32_t outline, int32_t point)
{
    if (!ValidPoint(outlines, {outline, point}))
        return;
    activeOutlinePoint = {outline, point};
    dragKind = kDragOutlinePoint;
    dragButton = kButtonLeft;
    dragMoved = false;
    // Cleared so that the first real move pushes the undo step. InsertOutlinePoint sets it again
    // after calling this.
    dragUndoPushed = false;
    pressPoint = pointer;
    // Kept so that CancelOutlineDrag can put the point back.
    dragStartPoint = outlines[size_t(outline)][size_t(point)];
    dragError.clear();
    UpdateHover(pointer.x, pointer.y);
    Layout();
    redrawWanted = true;
}

void Editor::MoveOutlineDrag(double x, double y)
{
    if (dragKind != kDragOutlinePoint)
        return;
    // The threshold is measured from the press point. Once crossed, dragMoved stays true for the
    // rest of the drag.
    if (!dragMoved && Hypot(x - pressPoint.x, y - pressPoint.y) > kDragThreshold) {
        dragMoved = true;
        if (!dragUndoPushed) {
            PushUndo();
            dragUndoPushed = true;
        }
    }
    if (!dragMoved || !ValidPoint(outlines, activeOutlinePoint))
        return;
    // A refused place changes nothing: the point stays where the mesh last
    // worked, and the drag goes on.
    RingSet copy = outlines;
    copy[size_t(activeOutlinePoint.outline)][size_t(activeOutlinePoint.point)] = ScreenToLayer({x, y});
    // The nesting check comes first and changes nothing. SetOutlines may still refuse with its own
    // error, which goes to dragError.
    if (!OutlinesUnchanged(copy)) {
        dragError = kOverlapText;
    } else if (std::string error; SetOutlines(copy, targetTriangles, &error)) {
        dragError.clear();
        AfterChainEdit();
    } else {
        dragError = error;
    }
    redrawWanted = true;
}

void Editor::CancelOutlineDrag()
{
    if (dragKind != kDragOutlinePoint)
        return;
    // If the threshold was never crossed, nothing changed and there is nothing to restore.
    if (dragMoved && ValidPoint(outlines, activeOutlinePoint)) {
        RingSet copy = outlines;
        copy[size_t(activeOutlinePoint.outline)][size_t(activeOutlinePoint.point)] = dragStartPoint;
        if (SetOutlines(copy, targetTriangles))
            AfterChainEdit();
    }
    dragKind = kDragNone;
    dragError.clear();
    redrawWanted = true;
}

bool Editor::InsertOutlinePoint(int32_t outline, int32_t point, Vec2 at)
{
    if (!ValidPoint(outlines, {outline, point}))
        return false;
    RingSet copy = outlines;
    Ring& ring = copy[size_t(outline)];
    // The new point goes after `point`, between it and the next point of the ring.
    ring.insert(ring.begin() + point + 1, at);
    if (!ApplyOutlineEdit(copy))
        return false;
    // The insert and the drag that follows are one undo step.
    BeginOutlineDrag(outline, point + 1);
    // BeginOutlineDrag cleared this flag. Setting it again stops MoveOutlineDrag from pushing a
    // second undo step once the threshold is crossed.
    dragUndoPushed = true;
    return true;
}

void Editor::NudgeOutlinePoint(double dx, double dy)
{
    if (creatingMesh || dragKind != kDragNone || !ValidPoint(outlines, activeOutlinePoint))
        return;
    const OutlinePointRef active = activeOutlinePoint;
    RingSet copy = outlines;
    Vec2& p = copy[size_t(active.outline)][size_t(active.point)];
    // The step is divided by zoom, so a nudge is a fixed screen distance: dx 1 at zoom 4 moves
    // 0.25 layer units.
    p = p + Vec2{dx, dy} * (1.0 / zoom);
    if (TryOutlineEdit(copy))
        activeOutlinePoint = active;
}

void Editor::SelectMeshAt(Vec2 layerPoint)
{
    activeOutlinePoint = {};
    int32_t best = -1;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const EditorMesh& mesh = meshes[m];
        if (!IsMeshVisible(int32_t(m)) || !PointInOutline(outlines[size_t(mesh.outer)], layerPoint))
            continue;
        // A point inside one of the mesh's holes is not on that mesh.
        if (std::any_of(mesh.holes.begin(), mesh.holes.end(),
                        [&](int32_t h) { return PointInOutline(outlines[size_t(h)], layerPoint); }))
            continue;
        // The deepest outer ring wins, so an island in a hole beats the mesh around it. With no
        // hit, best stays -1 and the selection clears.
        if (best < 0 || outlineDepth[size_t(mesh.outer)] > outlineDepth[size_t(meshes[size_t(best)].outer)])
            best = int32_t(m);
    }
    SelectMesh(best);
}

// ---- Create Mesh ---------------------------------------------------------------

void Editor::BeginCreateMesh()
{
    CommitTypedValue();
    SetEditMesh(true);
    creatingMesh = true;
    newMeshPoints.clear();
    activeOutlinePoint = {};
    // The Auto Trace hint appears only when pixels were read, the same test AutoTrace uses to
    // refuse.
    SetStatus(alphaGrid.width > 0 ? "Create Mesh: click around the object; click the first point (or press Enter) "
                                    "to close it. Or press Auto Trace below. Esc cancels."
                                  : "Create Mesh: click around the object; click the first point (or press Enter) "
                                    "to close it. Esc cancels.",
              6.0);
    Layout();
    redrawWanted = true;
}

void Editor::CancelNewMesh()
{
    creatingMesh = false;
    newMeshPoints.clear();
    redrawWanted = true;
}

void Editor::PlaceMeshPoint(double x, double y, int32_t clicks)
{
    if (!creatingMesh)
        return;
    if (newMeshPoints.size() >= 3) {
        const Vec2 first = LayerToScreen(newMeshPoints.front());
        // Once there are three points, a double click or a click within kCloseRadius * uiScale
        // screen pixels of the first point closes the ring instead of adding one. At uiScale 2
        // that distance is 18 pixels.
        if (clicks >= 2 || Hypot(x - first.x, y - first.y) <= kCloseRadius * uiScale) {
            CloseNewMesh();
            Layout();
            return;
        }
    }
    newMeshPoints.push_back(ScreenToLayer({x, y}));
    Layout();
    redrawWanted = true;
}

bool Editor::RemoveLastMeshPoint()
{
    if (!creatingMesh || newMeshPoints.empty())
        return false;
    newMeshPoints.pop_back();
    redrawWanted = true;
    return true;
}

void Editor::CloseNewMesh()
{
    if (!creatingMesh)
        return;
    // With too few points the tool stays in creation and keeps the points placed so far.
    if (newMeshPoints.size() < 3) {
        SetStatus("A mesh needs at least three points.", 2.5);
        return;
    }
    RingSet candidate = outlines;
    candidate.push_back(newMeshPoints);
    // The new ring is last, so its index equals the old outline count.
    const int32_t newRing = int32_t(candidate.size()) - 1;
    std::string error;
    if (!CheckOutlines(candidate, &error)) {
        SetStatus(error + kPlacementHint, 5.0);
        return;
    }
    std::vector<int32_t> depth, parent;
    GroupRings(candidate, &depth, &parent);
    // Even depth means the ring is outside every mesh or inside a hole. Odd depth means it would
    // lie within a mesh's filled area.
    if (depth[size_t(newRing)] % 2 != 0) {
        SetStatus("A new mesh can't go inside another mesh: draw it outside, or around the meshes it should "
                  "replace.",
                  5.0);
        return;
    }

    // Outlines inside the new ring go, and with them the meshes they belong
    // to; every other outline stays with its id.
    RingSet kept;
    std::vector<int32_t> ids;
    std::vector<int32_t> replaced;
    for (int32_t i = 0; i < newRing; ++i) {
        bool enclosed = false;
        // The walk is capped at the ring count, so a parent cycle cannot loop forever.
        for (int32_t p = parent[size_t(i)], steps = 0; p >= 0 && steps < int32_t(candidate.size());
             p = parent[size_t(p)], ++steps)
            if (p == newRing) {
                enclosed = true;
                break;
            }
        if (!enclosed) {
            kept.push_back(outlines[size_t(i)]);
            ids.push_back(size_t(i) < outlineIds.size() ? outlineIds[size_t(i)] : nextId++);
            continue;
        }
        // Records the owning mesh of each enclosed ring, by its old index and only once.
        for (size_t m = 0; m < meshes.size(); ++m) {
            const std::vector<int32_t> own = MeshOutlineIndices(int32_t(m));
            if (std::find(own.begin(), own.end(), i) != own.end()) {
                if (std::find(replaced.begin(), replaced.end(), int32_t(m)) == replaced.end())
                    replaced.push_back(int32_t(m));
                break;
            }
        }
    }
    // The new ring goes last with a fresh id.
    kept.push_back(newMeshPoints);
    ids.push_back(nextId++);

    PushUndo();
    if (!SetOutlines(kept, targetTriangles, &error, &ids)) {
        DropNewestUndo();
        SetStatus(error + kPlacementHint, 5.0);
        return;
    }
    creatingMesh = false;
    newMeshPoints.clear();
    activeOutlinePoint = {};
    redrawWanted = true;
    // After SetOutlines the new ring is the last outline, so the mesh that owns it is the one
    // selected.
    const int32_t last = int32_t(outlines.size()) - 1;
    selectedMesh = -1;
    for (size_t m = 0; m < meshes.size() && selectedMesh < 0; ++m) {
        const std::vector<int32_t> own = MeshOutlineIndices(int32_t(m));
        if (std::find(own.begin(), own.end(), last) != own.end())
            selectedMesh = int32_t(m);
    }
    AfterChainEdit();

    std::string message;
    if (replaced.empty()) {
        // Mesh numbers in messages start from 1.
        message = "Mesh " + std::to_string(selectedMesh + 1) + " made.";
    } else {
        // For example, replaced {2, 0, 1} reads "Mesh 1, Mesh 2 and Mesh 3".
        std::sort(replaced.begin(), replaced.end());
        message = "New mesh made in place of ";
        for (size_t k = 0; k < replaced.size(); ++k) {
            if (k > 0)
                message += k + 1 == replaced.size() ? " and " : ", ";
            message += "Mesh " + std::to_string(replaced[k] + 1);
        }
        message += replaced.size() == 1 ? " (it encloses it)." : " (it encloses them).";
    }
    if (coverage > 0.0)
        message += " " + CoverageMessage();
    if (CountPinsOffMesh() > 0)
        message += " Pins off the mesh are red: Edit Chain to move them onto it.";
    else if (AllPinsOnMesh())
        message += " Drag the layer to try it; Edit Mesh adjusts its points.";
    else
        message += " Edit Mesh adjusts its points.";

    // Finishing the tool leaves Edit Mesh; the new mesh stays selected.
    const int32_t selected = selectedMesh;
    // FinishTool may change the selection, so it is saved beforehand and restored if it is still
    // in range.
    FinishTool();
    selectedMesh = selected < int32_t(meshes.size()) ? selected : -1;
    selectedChain = -1;
    Layout();
    SetStatus(message, 5.0);
}

// ---- Auto Trace ---------------------------------------------------------------------

void Editor::AutoTrace()
{
    // Auto Trace runs only while the editor is still open.
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    if (alphaGrid.width <= 0) {
        SetStatus("The layer's pixels could not be read on this frame: draw the mesh by hand (or open the editor on "
                  "a frame where the layer is visible).",
                  5.0);
        return;
    }
    const bool hadMesh = !triangles.empty();
    // RetraceFromFrame returns nothing. An unchanged revision afterwards is what marks a failed
    // trace.
    const int32_t revision = meshRevision;
    RetraceFromFrame();
    if (meshRevision == revision)
        return;  // the trace failed and says why
    creatingMesh = false;
    newMeshPoints.clear();
    redrawWanted = true;
    FinishTool();

    std::string message = hadMesh ? "Mesh traced again from this frame" : "Mesh traced from this frame";
    // The triangle count is the index list size divided by three.
    message += " (" + std::to_string(meshes.size()) + (meshes.size() == 1 ? " mesh, " : " meshes, ") +
               FormatThousands(int64_t(triangles.size() / 3)) + " triangles).";
    if (!chains.empty()) {
        // The try-it hint needs some chain with at least two pins and a non-empty mesh.
        const bool twoPins =
            std::any_of(chains.begin(), chains.end(), [](const EditorChain& c) { return c.pins.size() >= 2; });
        if (CountPinsOffMesh() > 0)
            message += " Pins off the mesh are red: Edit Chain to move them onto it.";
        else if (twoPins && !triangles.empty())
            message += " Drag the layer to try it.";
    }
    SetStatus(message, 4.0);
}

} // namespace zub

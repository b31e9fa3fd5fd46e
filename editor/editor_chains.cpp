// Chains of pins over the layer, root to tip: Create Chain and Edit Chain,
// adding, removing and deleting pins and chains, Divide Chain, tip meets and
// joins, chain visibility and selection, deleting a mesh, and the clean-up
// after every chain or mesh edit.
//
// Join invariant (PruneJoins restores it after every edit): a join is a
// mutual pair, A.joinedTo == B.id and B.joinedTo == A.id, between two chains
// of two or more pins; a chain takes part in one join at most.
#include "editor/editor.h"

#include "deform/rig_runtime.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Bones shorter than this many layer pixels are never split by Divide Chain; HasLongBone and
// DividedPinCount use the same limit, so the count shown matches the pins a divide makes.
constexpr double kMinDividedBone = 4.0;    // layer pixels
// Lower bound of the meet distance in FindTipMeet, so two tips on very short bones still meet when
// they are close.
constexpr double kTipReach = 4.0;          // tips this close always meet
// Dividing adds at most one pin per bone, so a chain of n pins gets at most 2n - 1: 128 pins
// become at most 255.
constexpr size_t kMaxDividedPins = 128;    // dividing more would pass 256

// Turns a zero-based index into the one-based label the user sees: index 2 gives "3".
std::string Number(int32_t index) { return std::to_string(index + 1); }

// "Chain 3" or "Anchor 3".
std::string ChainName(const EditorChain& chain, int32_t index)
{
    // A chain of a single pin is called an anchor; any other pin count, empty included, is called
    // a chain.
    return (chain.pins.size() == 1 ? "Anchor " : "Chain ") + Number(index);
}

// Index `removed` left the list: a later index moves down, the index itself goes.
void AfterRemoval(int32_t& index, int32_t removed)
{
    // Example with removed = 2: an index of 4 becomes 3, an index of 2 becomes -1 (nothing), and
    // an index of 1 stays 1.
    if (index == removed)
        index = -1;
    else if (index > removed)
        --index;
}

} // namespace

// ---- Lookups ---------------------------------------------------------------

int32_t Editor::JoinedPartner(int32_t chain) const
{
    // A joinedTo of 0 means the chain has no join; out-of-range indices also answer -1.
    if (chain < 0 || chain >= int32_t(chains.size()) || chains[size_t(chain)].joinedTo == 0)
        return -1;
    // The partner is found by id, not by index, because indices shift when a chain is erased while
    // ids stay with their chain.
    for (size_t k = 0; k < chains.size(); ++k)
        if (int32_t(k) != chain && chains[k].id == chains[size_t(chain)].joinedTo)
            return int32_t(k);
    return -1;
}

// Finds the nearest unjoined chain of two or more pins whose tip lies within reach of this chain's
// tip. Reach is the larger of kTipReach and half the shorter of the two last bones: with last
// bones of 20 and 10 the reach is max(4, 5) = 5, so tips 6 apart do not meet.
int32_t Editor::FindTipMeet(int32_t chain) const
{
    const int32_t n = int32_t(chains.size());
    // A joined chain, an anchor or a bad index has no meet.
    if (chain < 0 || chain >= n || JoinedPartner(chain) >= 0 || chains[size_t(chain)].pins.size() < 2)
        return -1;
    const std::vector<Vec2>& a = chains[size_t(chain)].pins;
    const Vec2 tip = a.back();
    const double lastBone = Length(a.back() - a[a.size() - 2]);
    int32_t best = -1;
    double bestDistance = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const std::vector<Vec2>& b = chains[size_t(k)].pins;
        if (k == chain || b.size() < 2)
            continue;
        const double d = Length(b.back() - tip);
        const double reach = std::max(kTipReach, 0.5 * std::min(lastBone, Length(b.back() - b[b.size() - 2])));
        // The partner lookup scans the chains, so it comes last: only tips in
        // reach pay for it, or a rig of many joined chains opens in cubic time.
        if (!(d <= reach) || (best >= 0 && !(d < bestDistance)) || JoinedPartner(k) >= 0)
            continue;
        best = k;
        bestDistance = d;
    }
    return best;
}

// A click on another chain's pin may end the new chain on it only during Create Chain, with a
// chain in progress that already has pins, and only on the last pin of an unjoined chain of two or
// more pins other than the one being created.
bool Editor::CanJoinToTip(int32_t chain, int32_t pin) const
{
    const int32_t n = int32_t(chains.size());
    if (chainMode != kChainToolCreate || activeChain < 0 || activeChain >= n ||
        chains[size_t(activeChain)].pins.empty())
        return false;
    if (chain < 0 || chain >= n || chain == activeChain || JoinedPartner(chain) >= 0)
        return false;
    const size_t count = chains[size_t(chain)].pins.size();
    return count >= 2 && pin == int32_t(count) - 1;
}

bool Editor::NewChainHasPins() const
{
    // True only while Create Chain has a valid chain in progress with at least one pin.
    return chainMode == kChainToolCreate && activeChain >= 0 && activeChain < int32_t(chains.size()) &&
           !chains[size_t(activeChain)].pins.empty();
}

int32_t Editor::JoinTarget() const
{
    // There is no join target while a mesh is being created or edited, weights are painted or a
    // chain is being created.
    if (creatingMesh || editMesh || paintWeights || chainMode == kChainToolCreate)
        return -1;
    // Edit Chain acts on the chain being edited; otherwise the selection is used.
    const int32_t c = chainMode == kChainToolEdit ? activeChain : selectedChain;
    if (!IsChainVisible(c))
        return -1;
    // A visible chain is a target when it is joined, so Separate Tips applies, or when its tip
    // meets another, so Join Tips applies.
    return JoinedPartner(c) >= 0 || FindTipMeet(c) >= 0 ? c : -1;
}

// ---- Create Chain and Edit Chain -------------------------------------------

void Editor::BeginCreateChain()
{
    if (closeResult != kStillOpen)
        return;
    // A value still being typed is committed before the mode changes.
    CommitTypedValue();
    // Choosing Create Chain again while creating keeps the chain in progress.
    if (chainMode == kChainToolCreate)
        return;
    LeaveMode();
    if (live)
        SetLive(false, -1);
    chainMode = kChainToolCreate;
    // With no active chain, the first click on the layer starts a new chain in AddPin.
    activeChain = -1;
    selectedChain = -1;
    selectedMesh = -1;
    draggedPin = {};
    SetStatus("Create Chain: click on the layer from the root toward the tip; click the last pin again, press Enter "
              "or Close Chain to finish.",
              6.0);
    Layout();
}

void Editor::BeginEditChain()
{
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    const int32_t chain = selectedChain;
    if (chain >= 0 && chain < int32_t(chains.size())) {
        // The chain is shown first, so its pins can be seen and dragged while editing.
        SetChainVisible(chain, true);
        LeaveMode();
        if (live)
            SetLive(false, -1);
        chainMode = kChainToolEdit;
        activeChain = chain;
        selectedChain = chain;
        draggedPin = {};
        const bool anchor = chains[size_t(chain)].pins.size() == 1;
        SetStatus((anchor ? "Edit Anchor " : "Edit Chain ") + Number(chain) +
                      ": drag its pins, click on the layer to add one at the tip, Shift+click its line to insert, "
                      "right-click to remove. Enter: done.",
                  6.0);
        Layout();
        return;
    }
    // With no chain selected, Edit Chain falls back to editing the selected mesh.
    const int32_t mesh = selectedMesh;
    if (mesh >= 0 && mesh < int32_t(meshes.size())) {
        SetMeshVisible(mesh, true);
        LeaveMode();
        SetEditMesh(true);
        selectedChain = -1;
        // The mesh index is checked against the mesh list again after the mode calls above.
        selectedMesh = mesh < int32_t(meshes.size()) ? mesh : -1;
        Layout();
        return;
    }
    SetStatus("Select a chain or a mesh first (in the hierarchy, or click it in the view).", 3.0);
}

void Editor::AddPin(double x, double y, bool startNew)
{
    // The undo step is taken before the change, so undoing restores the chains as they were before
    // this pin.
    PushUndo();
    if (!startNew && activeChain >= 0 && activeChain < int32_t(chains.size())) {
        std::vector<Vec2>& pins = chains[size_t(activeChain)].pins;
        pins.push_back({x, y});
        // The new pin becomes the dragged one, so holding the button after the click moves it.
        draggedPin = {activeChain, int32_t(pins.size()) - 1};
    } else {
        // A new chain starts with the single clicked pin, a fresh id and joinedTo 0 (no join); it
        // becomes the active chain.
        chains.push_back(EditorChain{{{x, y}}, -1, nextId++, 0});
        activeChain = int32_t(chains.size()) - 1;
        draggedPin = {activeChain, 0};
    }
    AfterChainEdit();
}

void Editor::JoinToTip(int32_t chain, int32_t pin)
{
    if (chain < 0 || chain >= int32_t(chains.size()))
        return;
    // Clicking the last pin of the chain being created finishes it instead of joining it to
    // itself.
    if (chain == activeChain && pin == int32_t(chains[size_t(chain)].pins.size()) - 1) {
        FinishTool();
        return;
    }
    if (!CanJoinToTip(chain, pin)) {
        // A refused join leaves the chains unchanged and only refreshes the layout and the view.
        Layout();
        redrawWanted = true;
        return;
    }
    // One undo step (AddPin's) covers the new pin and the join.
    const int32_t active = activeChain;
    const Vec2 tip = chains[size_t(chain)].pins.back();
    AddPin(tip.x, tip.y, false);
    // The join is set on both chains, as the mutual pair PruneJoins keeps; both chains now have
    // two or more pins, so it survives the pruning.
    chains[size_t(active)].joinedTo = chains[size_t(chain)].id;
    chains[size_t(chain)].joinedTo = chains[size_t(active)].id;
    // Run again after the join is set, so the preview is rebuilt with the joined pair.
    AfterChainEdit();
    FinishTool();
    SetStatus("Chain " + Number(active) + " ends on Chain " + Number(chain) +
                  "'s tip, joined to it: the two swing as one chain held at both roots (Separate Tips undoes it).",
              6.0);
}

void Editor::RemovePin(int32_t chain, int32_t pin)
{
    if (chain < 0 || chain >= int32_t(chains.size()) || pin < 0 ||
        pin >= int32_t(chains[size_t(chain)].pins.size()))
        return;
    PushUndo();
    std::vector<Vec2>& pins = chains[size_t(chain)].pins;
    pins.erase(pins.begin() + pin);
    // Removing a chain's only pin removes the chain, and the active and selected indices shift as
    // in AfterRemoval.
    if (pins.empty()) {
        chains.erase(chains.begin() + chain);
        AfterRemoval(activeChain, chain);
        AfterRemoval(selectedChain, chain);
        draggedPin = {};
        // Edit Chain ends when the chain being edited is gone.
        if (chainMode == kChainToolEdit && activeChain == -1)
            chainMode = kChainToolNone;
    } else {
        // The dragged pin stays at the same index, or moves to the new last pin: removing pin 3 of
        // pins 0..3 leaves pins 0..2 and drags pin 2.
        draggedPin = {chain, std::min(pin, int32_t(pins.size()) - 1)};
    }
    hoveredPin = {};
    AfterChainEdit();
}

// ---- Deleting ----------------------------------------------------------------

void Editor::DeleteSelected()
{
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    const int32_t n = int32_t(chains.size());
    // In Edit Chain the edited chain is deleted; its index is copied before LeaveMode runs.
    if (chainMode == kChainToolEdit && activeChain >= 0 && activeChain < n) {
        const int32_t chain = activeChain;
        LeaveMode();
        DeleteChain(chain);
    } else if (selectedChain >= 0 && selectedChain < n) {
        DeleteChain(selectedChain);
    } else if (selectedMesh >= 0) {
        DeleteMesh(selectedMesh);
    }
    // The chain selection is cleared whichever branch ran.
    selectedChain = -1;
    UpdateLive();
    Layout();
}

void Editor::DeleteChain(int32_t chain)
{
    if (chain < 0 || chain >= int32_t(chains.size()))
        return;
    PushUndo();
    // The name is taken before the erase, since it depends on the chain's pin count and index.
    const std::string name = ChainName(chains[size_t(chain)], chain);
    chains.erase(chains.begin() + chain);
    AfterRemoval(activeChain, chain);
    AfterRemoval(selectedChain, chain);
    if (chainMode == kChainToolEdit && activeChain == -1)
        chainMode = kChainToolNone;
    draggedPin = {};
    hoveredPin = {};
    AfterChainEdit();
    SetStatus(name + " deleted (Ctrl+Z brings it back).", 3.0);
}

void Editor::DeleteMesh(int32_t mesh)
{
    if (mesh < 0 || mesh >= int32_t(meshes.size()))
        return;
    creatingMesh = false;
    newMeshPoints.clear();

    // Every outline not belonging to the mesh is kept, together with its id; an outline with no
    // stored id is given a new one.
    const std::vector<int32_t> own = MeshOutlineIndices(mesh);
    RingSet kept;
    std::vector<int32_t> keptIds;
    for (size_t i = 0; i < outlines.size(); ++i) {
        if (std::find(own.begin(), own.end(), int32_t(i)) != own.end())
            continue;
        kept.push_back(outlines[i]);
        keptIds.push_back(i < outlineIds.size() ? outlineIds[i] : nextId++);
    }

    // The undo step is taken only once the kept outlines are known; if SetOutlines fails,
    // DropNewestUndo removes it again, so no empty step is left.
    PushUndo();
    // With no outline left, the mesh data is cleared directly instead of going through
    // SetOutlines.
    if (kept.empty()) {
        points.clear();
        triangles.clear();
        outlines.clear();
        outlineIds.clear();
        handEdited = true;
        RebuildTopology();
    } else {
        // Hidden meshes keep their ids, so they stay hidden.
        std::string error;
        if (!SetOutlines(kept, targetTriangles, &error, &keptIds)) {
            DropNewestUndo();
            SetStatus(error, 4.0);
            return;
        }
    }
    selectedMesh = -1;
    activeOutlinePoint = {};
    hoveredOutlinePoint = {};
    AfterChainEdit();

    std::string message = "Mesh " + Number(mesh) + " deleted";
    message += meshes.empty() ? ": no mesh left. Create Mesh draws one or traces the layer (Auto Trace)." : ".";
    // Chains are kept when their mesh goes, so the message points out pins now lying outside any
    // mesh.
    if (CountPinsOffMesh() > 0)
        message += " Pins left without a mesh are red.";
    SetStatus(message, 4.0);
    Layout();
}

// ---- Divide Chain --------------------------------------------------------------

namespace {

// The chain Divide Chain acts on, valid or not.
int32_t DivideCandidate(const Editor& e)
{
    // Edit Chain divides the chain being edited. Outside any tool, mesh editing and weight
    // painting, Divide Chain uses the selected chain; otherwise there is no candidate.
    if (e.chainMode == kChainToolEdit)
        return e.activeChain;
    if (e.chainMode == kChainToolNone && !e.editMesh && !e.paintWeights)
        return e.selectedChain;
    return -1;
}

bool HasLongBone(const std::vector<Vec2>& pins)
{
    // True when at least one bone is at least kMinDividedBone long, so a divide would add a pin.
    for (size_t j = 0; j + 1 < pins.size(); ++j)
        if (Length(pins[j + 1] - pins[j]) >= kMinDividedBone)
            return true;
    return false;
}

} // namespace

int32_t Editor::CanDivideChain() const
{
    const int32_t c = DivideCandidate(*this);
    if (c < 0 || c >= int32_t(chains.size()))
        return -1;
    const std::vector<Vec2>& pins = chains[size_t(c)].pins;
    // A chain can be divided when it has 2 to kMaxDividedPins pins and at least one bone long
    // enough to split.
    return pins.size() >= 2 && pins.size() <= kMaxDividedPins && HasLongBone(pins) ? c : -1;
}

int32_t Editor::DividedPinCount(int32_t chain) const
{
    if (chain < 0 || chain >= int32_t(chains.size()))
        return 0;
    const std::vector<Vec2>& pins = chains[size_t(chain)].pins;
    // Each bone of at least kMinDividedBone adds one pin: pins at x = 0, 10 and 12 have bones of
    // 10 and 2, so the count is 3 + 1 = 4.
    int32_t count = int32_t(pins.size());
    for (size_t j = 0; j + 1 < pins.size(); ++j)
        if (Length(pins[j + 1] - pins[j]) >= kMinDividedBone)
            ++count;
    return count;
}

std::string Editor::CheckDivideChain() const
{
    // An empty string means the chain can be divided; otherwise the reason is chosen in the same
    // order as CanDivideChain's tests.
    if (CanDivideChain() >= 0)
        return {};
    const int32_t c = DivideCandidate(*this);
    if (c < 0 || c >= int32_t(chains.size()))
        return "Divide Chain: select a chain first (one of two or more pins; not while one is being created).";
    const size_t count = chains[size_t(c)].pins.size();
    if (count < 2)
        return "Divide Chain: an anchor is a single pin, there is no bone to divide.";
    // A chain of 2 to kMaxDividedPins pins can only have failed for want of a long bone.
    if (count <= kMaxDividedPins)
        return "Divide Chain: Chain " + Number(c) + "'s bones are too short to divide again.";
    return "Divide Chain: Chain " + Number(c) + " has " + std::to_string(count) +
           " pins; dividing again would make more than " + std::to_string(kMaxDividedPins * 2) + ".";
}

bool Editor::DivideChain()
{
    if (closeResult != kStillOpen)
        return false;
    CommitTypedValue();
    const int32_t c = CanDivideChain();
    if (c < 0) {
        SetStatus(CheckDivideChain(), 3.5);
        return false;
    }
    // The old pins are copied, because the chain's pins are replaced later while the loop still
    // reads them.
    const std::vector<Vec2> old = chains[size_t(c)].pins;
    const Vec2 firstBone = old[1] - old[0];
    const double firstLength = Length(firstBone);
    // The start tangent is the unit direction of the first bone; a bone of near-zero length falls
    // back to (0, 1).
    const Vec2 startTangent = firstLength > 1e-9 ? firstBone * (1.0 / firstLength) : Vec2{0.0, 1.0};

    // Near the tip the curve bends into a joined partner, whose pins follow
    // from its second-last back to its root (its tip meets this one).
    std::vector<Vec2> guide = old;
    const int32_t partner = JoinedPartner(c);
    if (partner >= 0 && chains[size_t(partner)].pins.size() >= 2) {
        const std::vector<Vec2>& p = chains[size_t(partner)].pins;
        // The partner's pins are appended from its second-last back to its root, skipping its tip,
        // which lies on this chain's tip. Partner pins P0, P1, P2 add P1, then P0.
        for (size_t k = p.size() - 1; k-- > 0;)
            guide.push_back(p[k]);
    }

    std::vector<Vec2> divided;
    // Each old pin is kept, and a bone of at least kMinDividedBone also gets a new pin between its
    // ends.
    for (size_t j = 0; j + 1 < old.size(); ++j) {
        divided.push_back(old[j]);
        if (Length(old[j + 1] - old[j]) < kMinDividedBone)
            continue;
        const Vec2 straight = (old[j] + old[j + 1]) * 0.5;
        // The new pin comes from HermiteOnPolyline at parameter 0.5 of bone j of the guide,
        // starting from the first bone's direction.
        Vec2 mid = HermiteOnPolyline(guide, startTangent, int(j), 0.5);
        // The straight midpoint is used when the curve point is not finite, or when it falls off
        // the mesh while the straight midpoint is on it.
        if (!std::isfinite(mid.x) || !std::isfinite(mid.y) || (!IsOnMesh(mid.x, mid.y) && IsOnMesh(straight.x, straight.y)))
            mid = straight;
        divided.push_back(mid);
    }
    // The loop adds only the first pin of each bone, so the tip is appended last.
    divided.push_back(old.back());

    // The undo step is taken only now, after the new pins are computed, so a refused divide never
    // leaves one.
    PushUndo();
    chains[size_t(c)].pins = divided;
    draggedPin = {};
    hoveredPin = {};
    AfterChainEdit();
    UpdateLive();

    // Bones shorter than the mesh's typical triangle edge bend the layer less
    // than they suggest: medians of both, each triangle's edges on their own.
    std::vector<double> edgeLengths;
    // The points array holds x and y for each point in turn, so the point count is half its
    // length.
    const size_t pointCount = points.size() / 2;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        bool valid = true;
        Vec2 v[3];
        for (size_t k = 0; k < 3; ++k) {
            const int32_t i = triangles[t + k];
            // A triangle with any index outside the points is skipped and adds no edges.
            valid = valid && i >= 0 && size_t(i) < pointCount;
            if (valid)
                v[k] = {points[size_t(i) * 2], points[size_t(i) * 2 + 1]};
        }
        if (valid)
            for (size_t k = 0; k < 3; ++k)
                edgeLengths.push_back(Length(v[(k + 1) % 3] - v[k]));
    }
    std::vector<double> boneLengths;
    for (size_t j = 0; j + 1 < divided.size(); ++j)
        boneLengths.push_back(Length(divided[j + 1] - divided[j]));
    // After sorting, the element at size / 2 is the median, the upper one of the two middles for
    // an even count: of 4 lengths, the one at index 2.
    std::sort(edgeLengths.begin(), edgeLengths.end());
    std::sort(boneLengths.begin(), boneLengths.end());
    const bool shorter = !edgeLengths.empty() && !boneLengths.empty() &&
                         edgeLengths[edgeLengths.size() / 2] > boneLengths[boneLengths.size() / 2];

    std::string message = "Chain " + Number(c) + " divided: " + std::to_string(old.size()) + " pins, now " +
                          std::to_string(divided.size()) + " (" + std::to_string(divided.size() - 1) + " bones).";
    if (shorter)
        message += " Its bones are now shorter than the mesh's triangles: raise Triangles for the layer to follow "
                   "each of them.";
    SetStatus(message, shorter ? 7.0 : 3.0);
    Layout();
    return true;
}

// ---- Join Tips and Separate Tips ---------------------------------------------------

bool Editor::ToggleJoinTips(int32_t chain)
{
    if (chain < 0 || chain >= int32_t(chains.size()))
        return false;
    // A joined chain is separated from its partner; an unjoined chain is joined to the chain whose
    // tip meets it, if there is one.
    int32_t partner = JoinedPartner(chain);
    const bool separating = partner >= 0;
    if (!separating)
        partner = FindTipMeet(chain);
    if (partner < 0)
        return false;
    PushUndo();
    // The message names the two chains with the lower number first, whichever of them was chosen.
    std::string message =
        "Chain " + Number(std::min(chain, partner)) + " and Chain " + Number(std::max(chain, partner));
    if (separating) {
        chains[size_t(chain)].joinedTo = 0;
        chains[size_t(partner)].joinedTo = 0;
        SetStatus(message + " separated: each swings from its own root again.", 4.0);
    } else {
        chains[size_t(chain)].joinedTo = chains[size_t(partner)].id;
        chains[size_t(partner)].joinedTo = chains[size_t(chain)].id;
        SetStatus(message + " joined at their tips: they swing as one chain held at both roots (Separate Tips undoes "
                            "it).",
                  5.0);
    }
    AfterChainEdit();
    Layout();
    return true;
}

void Editor::PruneJoins()
{
    // A join is dropped when the partner id no longer exists, when the partner points elsewhere or
    // when either chain has fewer than two pins.
    for (size_t c = 0; c < chains.size(); ++c) {
        EditorChain& chain = chains[c];
        if (chain.joinedTo == 0)
            continue;
        const int32_t k = JoinedPartner(int32_t(c));
        if (k < 0) {
            chain.joinedTo = 0;
            continue;
        }
        EditorChain& partner = chains[size_t(k)];
        if (chain.pins.size() >= 2 && partner.pins.size() >= 2 && partner.joinedTo == chain.id)
            continue;
        // The partner is cleared only when it points back at this chain; a partner joined to some
        // other chain keeps that join.
        if (partner.joinedTo == chain.id)
            partner.joinedTo = 0;
        chain.joinedTo = 0;
    }
}

// ---- Visibility and selection ---------------------------------------------------------

bool Editor::IsChainVisible(int32_t chain) const
{
    // Hidden chains are stored by id, so a chain stays hidden when others are erased and the
    // indices shift.
    return chain >= 0 && chain < int32_t(chains.size()) && !hiddenChainIds.contains(chains[size_t(chain)].id);
}

void Editor::SetChainVisible(int32_t chain, bool visible)
{
    if (chain < 0 || chain >= int32_t(chains.size()))
        return;
    const int32_t id = chains[size_t(chain)].id;
    if (visible) {
        hiddenChainIds.erase(id);
    } else {
        hiddenChainIds.insert(id);
        // Hiding the chain that a tool is working on finishes the tool, and drops any drag or
        // hover on its pins.
        if (chainMode != kChainToolNone && chain == activeChain)
            FinishTool();
        if (draggedPin.chain == chain)
            draggedPin = {};
        if (hoveredPin.chain == chain)
            hoveredPin = {};
    }
    redrawWanted = true;
    Layout();
}

void Editor::SelectChain(int32_t chain)
{
    if (chain >= 0 && chain < int32_t(chains.size())) {
        selectedChain = chain;
        selectedMesh = -1;
        // In Edit Chain, selecting another chain switches editing to it.
        if (chainMode == kChainToolEdit) {
            activeChain = chain;
            draggedPin = {};
        }
    } else {
        selectedChain = -1;
    }
    redrawWanted = true;
    Layout();
}

void Editor::SelectMesh(int32_t mesh)
{
    if (mesh >= 0 && mesh < int32_t(meshes.size())) {
        selectedMesh = mesh;
        selectedChain = -1;
    } else {
        selectedMesh = -1;
    }
    redrawWanted = true;
    Layout();
}

// ---- After every edit ---------------------------------------------------------------------

void Editor::AfterChainEdit()
{
    // Joins are pruned first, so the preview never starts from a broken pair.
    PruneJoins();
    // The preview prepares the changed rig and starts it anew on its next run.
    liveRuntime.reset();
    resetWanted = true;
    livePoseValid = false;
    redrawWanted = true;
    // Layout runs only once the client area has a size.
    if (clientWidth > 0 && clientHeight > 0)
        Layout();
}

} // namespace zub

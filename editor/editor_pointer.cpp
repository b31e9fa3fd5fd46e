// Pointer input: what a press means in each state (a control, a value
// field, a slider, the view in one of the tools), drags to their end, the
// hover state and the cursor after every event, the wheel, and the hit
// tests that find the control, pin, bone or outline under the pointer with
// the snapping of new and dragged pins.
//
// Distances are window pixels; radii are UI pixels times the UI scale and
// inclusive, drag thresholds strict: a pin or outline point drags once the
// pointer is more than 2 window pixels from the press, a layer drag starts
// after more than 3.
#include "editor/editor.h"

#include "base/maths.h"
#include "mesh/outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub {

namespace {

constexpr int32_t kFirstHierarchyId = 1000;
constexpr int32_t kLastHierarchyId = 101999;
constexpr double kPinRadius = 10.0;  // UI pixels
constexpr double kBoneRadius = 7.0;
constexpr double kPointRadius = 8.0;
constexpr double kEdgeRadius = 6.0;
constexpr double kDragThreshold = 2.0;  // window pixels
constexpr double kLayerDragThreshold = 3.0;
constexpr double kWheelZoom = 1.18;                    // per notch
constexpr double kStraightOn = 0.17453292519943295;    // 10 degrees
constexpr double kSnapStep = std::numbers::pi / 12.0;  // 15 degrees

const char* const kNoMeshText = "There is no mesh: the layer has no visible pixels on this frame.";
const char* const kOffMeshText = "Pins go on the layer's visible pixels (inside the mesh).";

bool ValidPin(const Editor& e, PinRef p)
{
    return p.chain >= 0 && p.chain < int32_t(e.chains.size()) && p.pin >= 0 &&
           p.pin < int32_t(e.chains[size_t(p.chain)].pins.size());
}

// Outlines of hidden meshes, outer outline and holes alike.
std::vector<bool> HiddenOutlines(const Editor& e)
{
    std::vector<bool> hidden(e.outlines.size(), false);
    for (int32_t m = 0; m < int32_t(e.meshes.size()); ++m)
        if (!e.IsMeshVisible(m))
            for (int32_t o : e.MeshOutlineIndices(m))
                if (o >= 0 && size_t(o) < hidden.size())
                    hidden[size_t(o)] = true;
    return hidden;
}

// Where the point falls along segment a-b, clamped to 0..1 (0 for a segment
// of no length), and its squared distance from that place.
double Project(Vec2 a, Vec2 b, Vec2 p, double& distanceSquared)
{
    const Vec2 d = b - a;
    const double lengthSquared = Dot(d, d);
    const double t = lengthSquared > 0.0 ? std::clamp(Dot(p - a, d) / lengthSquared, 0.0, 1.0) : 0.0;
    const Vec2 q = a + d * t - p;
    distanceSquared = Dot(q, q);
    return t;
}

double Distance(Vec2 a, Vec2 b) { return Hypot(a.x - b.x, a.y - b.y); }

// The nearest candidate within a radius; a later one wins a tie.
struct Nearest {
    double best;
    bool found = false;

    explicit Nearest(double radius) : best(radius * radius) {}
    bool Offer(double distanceSquared)
    {
        if (!(distanceSquared <= best))
            return false;
        best = distanceSquared;
        found = true;
        return true;
    }
};

// visit(outline index, ring) for every outline not hidden.
template <typename Visit>
void ForVisibleOutlines(const Editor& e, Visit&& visit)
{
    const std::vector<bool> hidden = HiddenOutlines(e);
    for (int32_t o = 0; o < int32_t(e.outlines.size()); ++o)
        if (!hidden[size_t(o)])
            visit(o, e.outlines[size_t(o)]);
}

} // namespace

// ---- Hit tests -------------------------------------------------------------------

int32_t Editor::HitButton(double x, double y) const
{
    // Later controls lie on top.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const EditorButton& b = *it;
        if (!b.enabled || !b.rect.Contains(x, y))
            continue;
        if (discardOpen && b.id != kCmdDiscard && b.id != kCmdKeepEditing)
            continue;
        // Rows and chips scroll under their area's edges.
        if (b.id >= kFirstHierarchyId && b.id <= kLastHierarchyId && !hierarchyRect.Contains(x, y))
            continue;
        if (b.inPhysicsPanel && !leftPanelRect.Contains(x, y))
            continue;
        return b.id;
    }
    return 0;
}

int32_t Editor::HitValueRow(double x, double y) const
{
    if (leftPanelRect.Contains(x, y))
        for (int32_t i = 0; i < kDynamicsParamCount; ++i)
            if (physicsRowRects[size_t(i)].Contains(x, y))
                return kCtlPhysics + i;
    const std::array<int32_t, 3> ids = VisibleSliders();
    for (size_t k = 0; k < ids.size(); ++k)
        if (toolSliderRects[k].Contains(x, y))
            return ids[k];
    return 0;
}

bool Editor::HitValueText(int32_t id, double x, double y) const
{
    const std::optional<UiRect> rect = SliderRect(id);
    if (!rect || !SliderEnabled(id))
        return false;
    if (id >= kCtlPhysics && !leftPanelRect.Contains(x, y))
        return false;
    const double s = uiScale;
    const double right = rect->x + rect->width;
    return x >= right - 66.0 * s && x < right + 4.0 * s && y >= rect->y - 2.0 * s && y < rect->y + 17.0 * s;
}

bool Editor::HitPin(double x, double y, int32_t& chain, int32_t& pin) const
{
    Nearest nearest(kPinRadius * uiScale);
    for (int32_t c = 0; c < int32_t(chains.size()); ++c) {
        if (!IsChainVisible(c))
            continue;
        const std::vector<Vec2>& pins = chains[size_t(c)].pins;
        for (int32_t p = 0; p < int32_t(pins.size()); ++p) {
            const Vec2 d = LayerToScreen(pins[size_t(p)]) - Vec2{x, y};
            if (nearest.Offer(Dot(d, d))) {
                chain = c;
                pin = p;
            }
        }
    }
    return nearest.found;
}

bool Editor::HitBone(double x, double y, int32_t& chain, int32_t& pin) const
{
    // The first bone near enough, not the nearest: it saves work on every move.
    const double limit = (kBoneRadius * uiScale) * (kBoneRadius * uiScale);
    for (int32_t c = 0; c < int32_t(chains.size()); ++c) {
        if (!IsChainVisible(c))
            continue;
        const std::vector<Vec2>& pins = chains[size_t(c)].pins;
        for (int32_t j = 0; j + 1 < int32_t(pins.size()); ++j) {
            double d2 = 0.0;
            const double t = Project(LayerToScreen(pins[size_t(j)]), LayerToScreen(pins[size_t(j) + 1]), {x, y}, d2);
            if (t > 0.05 && t < 0.95 && d2 <= limit) {
                chain = c;
                pin = j;
                return true;
            }
        }
    }
    return false;
}

bool Editor::HitOutlinePoint(double x, double y, int32_t& outline, int32_t& point) const
{
    Nearest nearest(kPointRadius * uiScale);
    ForVisibleOutlines(*this, [&](int32_t o, const Ring& ring) {
        for (int32_t p = 0; p < int32_t(ring.size()); ++p) {
            const Vec2 d = LayerToScreen(ring[size_t(p)]) - Vec2{x, y};
            if (nearest.Offer(Dot(d, d))) {
                outline = o;
                point = p;
            }
        }
    });
    return nearest.found;
}

bool Editor::HitOutlineEdge(double x, double y, int32_t& outline, int32_t& point, Vec2& at) const
{
    Nearest nearest(kEdgeRadius * uiScale);
    ForVisibleOutlines(*this, [&](int32_t o, const Ring& ring) {
        const int32_t n = int32_t(ring.size());
        for (int32_t j = 0; j < n; ++j) {
            const Vec2 a = ring[size_t(j)];
            const Vec2 b = ring[size_t((j + 1) % n)];
            double d2 = 0.0;
            const double t = Project(LayerToScreen(a), LayerToScreen(b), {x, y}, d2);
            if (t > 0.02 && t < 0.98 && nearest.Offer(d2)) {
                outline = o;
                point = j;
                at = a + (b - a) * t;
            }
        }
    });
    return nearest.found;
}

// ---- Snapping --------------------------------------------------------------------

bool Editor::SnapDirections(bool ctrl, Vec2& anchor, std::vector<Vec2>& directions) const
{
    directions.clear();
    if (ctrl || chainMode == kChainToolNone || activeChain < 0 || activeChain >= int32_t(chains.size()))
        return false;
    const std::vector<Vec2>& pins = chains[size_t(activeChain)].pins;
    if (pins.empty())
        return false;
    anchor = pins.back();
    if (pins.size() >= 2)
        directions.push_back(pins.back() - pins[pins.size() - 2]);  // straight on
    return true;
}

Vec2 Editor::SnapPinDirection(Vec2 anchor, Vec2 point, const std::vector<Vec2>& directions) const
{
    const Vec2 v = point - anchor;
    const double d = Hypot(v.x, v.y);
    if (!(d > 1e-9))
        return point;
    const double theta = Atan2(v.y, v.x);
    // Straight on along a direction within 10 degrees, the closest winning.
    double bestDifference = kStraightOn;
    const Vec2* best = nullptr;
    for (const Vec2& dir : directions) {
        const double length = Hypot(dir.x, dir.y);
        if (!(length > 1e-9))
            continue;
        const double difference = std::fabs(std::remainder(Atan2(dir.y, dir.x) - theta, 2.0 * std::numbers::pi));
        if (difference <= bestDifference) {
            bestDifference = difference;
            best = &dir;
        }
    }
    if (best) {
        const double length = Hypot(best->x, best->y);
        return anchor + *best * (d / length);
    }
    // Else the nearest multiple of 15 degrees.
    const int64_t k = ((std::llround(theta / kSnapStep) % 24) + 24) % 24;
    const double angle = double(k) * kSnapStep;
    return anchor + Vec2{Cos(angle), Sin(angle)} * d;
}

Vec2 Editor::SnapDraggedPin(int32_t chain, int32_t pin, Vec2 point) const
{
    if (!ValidPin(*this, {chain, pin}))
        return point;
    const std::vector<Vec2>& pins = chains[size_t(chain)].pins;
    const int32_t n = int32_t(pins.size());
    if (n < 2)
        return point;
    std::vector<Vec2> directions;
    Vec2 anchor;
    if (pin > 0) {
        anchor = pins[size_t(pin) - 1];
        if (pin >= 2)
            directions.push_back(pins[size_t(pin) - 1] - pins[size_t(pin) - 2]);
        if (pin + 1 < n)
            directions.push_back(pins[size_t(pin) + 1] - pins[size_t(pin) - 1]);
    } else {
        anchor = pins[1];
        if (n > 2)
            directions.push_back(pins[1] - pins[2]);
    }
    return SnapPinDirection(anchor, point, directions);
}

void Editor::DragPin(double x, double y)
{
    if (!ValidPin(*this, draggedPin))
        return;
    Vec2 layer = ScreenToLayer({x, y});
    if (modifiers.shift)
        layer = SnapDraggedPin(draggedPin.chain, draggedPin.pin, layer);
    // Pins are never dragged off the mesh: the pin waits where it last was.
    if (!IsOnMesh(layer.x, layer.y))
        return;
    chains[size_t(draggedPin.chain)].pins[size_t(draggedPin.pin)] = layer;
    AfterChainEdit();
}

// ---- Pressing --------------------------------------------------------------------

namespace {

// A click in the open value box: two clicks select the whole text, one puts
// the caret at the nearest character boundary.
void PressInValueBox(Editor& e, double x, int32_t clicks)
{
    if (clicks >= 2) {
        e.replaceOnType = true;
        e.caret = int32_t(e.typedText.size());
        return;
    }
    Canvas measure;
    const double size = 12.0 * e.uiScale;
    const double start = e.ValueTextRight(measure, e.typedControl) - measure.MeasureText(1, e.typedText, size);
    int32_t best = 0;
    double bestDistance = 0.0;
    for (int32_t k = 0; k <= int32_t(e.typedText.size()); ++k) {
        const double boundary =
            start + measure.MeasureText(1, std::string_view(e.typedText).substr(0, size_t(k)), size);
        const double distance = std::fabs(boundary - x);
        if (k == 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    e.caret = best;
    e.replaceOnType = false;
}

void StartPinDrag(Editor& e, double x, double y, bool onPin, Vec2 start)
{
    e.dragKind = kDragPin;
    e.dragButton = kButtonLeft;
    e.dragMoved = false;
    e.pressOnPin = onPin;
    e.pressPoint = {x, y};
    e.pinDragStart = start;
}

void ChainPress(Editor& e, double x, double y, int32_t button)
{
    const bool create = e.chainMode == kChainToolCreate;
    const bool shift = e.modifiers.shift;
    int32_t c = -1, p = -1;
    if (button == kButtonRight) {
        if (e.HitPin(x, y, c, p))
            e.RemovePin(c, p);
        e.Layout();
        return;
    }
    if (button != kButtonLeft)
        return;

    // A press on a pin drags it; its release without a move may finish or join.
    if ((create || !shift) && e.HitPin(x, y, c, p)) {
        if (!create && c != e.activeChain) {
            e.activeChain = c;
            e.selectedChain = c;
        }
        e.draggedPin = {c, p};
        StartPinDrag(e, x, y, true, e.chains[size_t(c)].pins[size_t(p)]);
        e.dragUndoPushed = false;
        e.redrawWanted = true;
        e.Layout();
        return;
    }

    // Otherwise a new pin: inserted on a bone (Edit Chain with Shift), or
    // added at the tip, snapped with Shift.
    Vec2 layer = e.ScreenToLayer({x, y});
    int32_t boneChain = -1, bone = -1;
    const bool onBone = !create && shift && e.HitBone(x, y, boneChain, bone);
    if (!onBone && shift) {
        Vec2 anchor;
        std::vector<Vec2> directions;
        if (e.SnapDirections(create && e.modifiers.ctrl, anchor, directions))
            layer = e.SnapPinDirection(anchor, layer, directions);
    }
    if (!e.IsOnMesh(layer.x, layer.y)) {
        e.SetStatus(e.triangles.empty() ? kNoMeshText : kOffMeshText, 2.5);
        return;
    }
    if (onBone) {
        // At the click, not moved onto the line.
        e.PushUndo();
        std::vector<Vec2>& pins = e.chains[size_t(boneChain)].pins;
        pins.insert(pins.begin() + bone + 1, layer);
        e.draggedPin = {boneChain, bone + 1};
        e.selectedChain = boneChain;
        e.activeChain = boneChain;
        e.AfterChainEdit();
    } else if (!create) {
        e.AddPin(layer.x, layer.y, false);
    } else {
        const int32_t a = e.activeChain;
        const bool valid = a >= 0 && a < int32_t(e.chains.size());
        if (e.modifiers.ctrl && valid)
            e.SetStatus("Chain " + std::to_string(a + 1) + " finished; a new one starts here.", 2.5);
        e.AddPin(layer.x, layer.y, e.modifiers.ctrl || !valid);
    }
    // The new pin follows the pointer; its undo step exists already.
    e.dragUndoPushed = true;
    StartPinDrag(e, x, y, false, layer);
    e.Layout();
}

void EditMeshPress(Editor& e, double x, double y, int32_t button)
{
    int32_t o = -1, p = -1;
    if (button == kButtonRight) {
        if (e.HitOutlinePoint(x, y, o, p))
            e.RemoveMeshPoint(o, p);
        e.redrawWanted = true;
        return;
    }
    if (button != kButtonLeft)
        return;
    Vec2 at;
    if (e.HitOutlinePoint(x, y, o, p))
        e.BeginOutlineDrag(o, p);
    else if (e.HitOutlineEdge(x, y, o, p, at))
        e.InsertOutlinePoint(o, p, at);  // the insert and its drag are one step
    else
        e.SelectMeshAt(e.ScreenToLayer({x, y}));
}

void IdlePress(Editor& e, double x, double y, int32_t button, int32_t clicks)
{
    if (button == kButtonRight) {
        e.PutLayerBack();
    } else if (button == kButtonLeft && clicks >= 2 && e.live &&
               (e.testMotion == kMotionDrag || e.testMotion == kMotionWind || e.testMotion == kMotionUnderwater)) {
        e.PutLayerBack();
    } else if (button == kButtonLeft) {
        e.viewPressPending = true;
        e.viewPressShift = e.modifiers.shift;
        e.pressPoint = {x, y};
        if (!e.live && e.chains.empty())
            e.SetStatus("Create a chain first (Create Chain on the right), then drag the layer to try the physics.",
                        3.5);
    }
    e.UpdateHover(x, y);
}

} // namespace

void Editor::OnMouseDown(double x, double y, int32_t button, KeyModifiers mods, int32_t clicks)
{
    modifiers = mods;
    pointer = {x, y};
    if (closeResult != kStillOpen || !std::isfinite(x) || !std::isfinite(y))
        return;

    // One drag at a time. A press of the button that began the drag means
    // its release never came (the window lost the pointer): the drag ends as
    // that release would and the press goes on. A press of another button is
    // ignored, whatever the drag: during a stroke it would begin a stroke of
    // its own or a pan, and the paint so far would be neither committed nor
    // one undo step; during a pin or outline-point drag the right button
    // removes the point under the pointer, the one being dragged; a slider
    // or a pan has no use for a second button, and a press in the view would
    // begin an edit while the value or the view still moves. Only the layer
    // drag of the preview gives way, as it holds no edit: the layer stays
    // where it is and the press does what it does in the idle view (the
    // right button puts the layer back, the middle one pans).
    if (dragKind != kDragNone) {
        if (button != dragButton && dragKind != kDragLayer)
            return;
        EndDrag();
    }
    // A click on a control likewise takes no second button, and a second
    // left press means the first one's release was lost.
    if (pressedControl != 0) {
        if (button != kButtonLeft)
            return;
        pressedControl = 0;
    }

    // 2. The open value field.
    if (typedControl != 0) {
        if (button == kButtonLeft && ValueBoxRect(typedControl).Contains(x, y)) {
            PressInValueBox(*this, x, clicks);
            redrawWanted = true;
            return;
        }
        CommitTypedValue();
    }

    // 3. Controls run on release.
    if (const int32_t id = HitButton(x, y); id != 0) {
        if (button == kButtonLeft)
            pressedControl = id;
        redrawWanted = true;
        return;
    }

    // 4. A disabled button over the view explains itself.
    for (const EditorButton& b : buttons) {
        if (!IsViewButton(b.id) || b.enabled || !b.rect.Contains(x, y))
            continue;
        if (b.id == kCmdAutoTrace)
            SetStatus("Auto Trace needs the layer's pixels, which could not be read on this frame: draw the mesh by "
                      "hand.",
                      4.0);
        else if (b.id == kCmdSmooth || b.id == kCmdReset)
            SetStatus("Nothing is painted yet: drag on the mesh to paint weights first.", 3.0);
        return;
    }

    // 5. The discard question takes nothing else.
    if (discardOpen)
        return;

    // 6. Value rows and tool sliders.
    if (button == kButtonLeft) {
        if (const int32_t id = HitValueRow(x, y); id != 0) {
            if ((id == kCtlExpansion || id == kCtlOutlineDetail) && handEdited)
                SetStatus("Expansion and Outline detail shape a traced mesh: Create Mesh's Auto Trace goes back to "
                          "one.",
                          4.0);
            else if (HitValueText(id, x, y))
                BeginTyping(id);
            else {
                dragKind = kDragSlider;
                dragButton = kButtonLeft;
                draggedSlider = id;
                sliderUndoPushed = false;
                DragSlider(id, x, false);
                UpdateHover(x, y);
            }
            redrawWanted = true;
            return;
        }
    }

    // 7. Outside the view nothing else is pressed.
    if (!viewRect.Contains(x, y))
        return;

    // 8. Pan, in every tool.
    if (button == kButtonMiddle || (button == kButtonLeft && spaceHeld)) {
        dragKind = kDragPan;
        dragButton = button;
        pressPoint = {x, y};
        panAtPress = {panX, panY};
        UpdateHover(x, y);
        redrawWanted = true;
        return;
    }

    // 9. The view, by tool.
    const Vec2 layer = ScreenToLayer({x, y});
    if (paintWeights) {
        if (button == kButtonLeft || button == kButtonRight) {
            const int32_t kind = button == kButtonRight ? kBrushRestore : modifiers.shift ? kBrushSmooth : kBrushPaint;
            BeginStroke(layer.x, layer.y, kind, button);
            UpdateHover(x, y);
        }
    } else if (editMesh && creatingMesh) {
        if (button == kButtonRight)
            RemoveLastMeshPoint();
        else if (button == kButtonLeft)
            PlaceMeshPoint(x, y, clicks);
        Layout();
    } else if (editMesh) {
        EditMeshPress(*this, x, y, button);
    } else if (chainMode != kChainToolNone) {
        ChainPress(*this, x, y, button);
    } else {
        IdlePress(*this, x, y, button, clicks);
    }
    redrawWanted = true;
}

// ---- Moving ----------------------------------------------------------------------

void Editor::OnMouseMove(double x, double y, KeyModifiers mods)
{
    modifiers = mods;
    pointer = {x, y};
    pointerInside = true;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const bool tool = chainMode != kChainToolNone || editMesh || paintWeights;

    if (viewPressPending && Distance({x, y}, pressPoint) > kLayerDragThreshold) {
        viewPressPending = false;
        if (!tool && live && dragKind == kDragNone)
            DragLayer(pressPoint.x, pressPoint.y, viewPressShift);
    }

    switch (dragKind) {
    case kDragPin:
        if (!ValidPin(*this, draggedPin))
            break;
        if (!dragMoved && Distance({x, y}, pressPoint) > kDragThreshold) {
            dragMoved = true;
            if (!dragUndoPushed) {
                PushUndo();
                dragUndoPushed = true;
            }
        }
        if (dragMoved)
            DragPin(x, y);
        break;
    case kDragPan:
        panX = x - pressPoint.x + panAtPress.x;
        panY = y - pressPoint.y + panAtPress.y;
        break;
    case kDragSlider: DragSlider(draggedSlider, x, false); break;
    case kDragLayer: TurnLayer(x, y); break;
    case kDragOutlinePoint: MoveOutlineDrag(x, y); break;
    case kDragStroke: {
        const Vec2 layer = ScreenToLayer({x, y});
        StrokeTo(layer.x, layer.y);
        break;
    }
    default: {
        hoveredPin = {};
        hoveredOutlinePoint = {};
        if (viewRect.Contains(x, y)) {
            PinRef pin;
            if (chainMode != kChainToolNone && HitPin(x, y, pin.chain, pin.pin))
                hoveredPin = pin;
            OutlinePointRef point;
            if (editMesh && !creatingMesh && HitOutlinePoint(x, y, point.outline, point.point))
                hoveredOutlinePoint = point;
        }
        hoveredControl = HitButton(x, y);
        break;
    }
    }
    UpdateHover(x, y);
    redrawWanted = true;
}

// ---- Releasing --------------------------------------------------------------------

void Editor::OnMouseUp(double x, double y, int32_t button, KeyModifiers mods)
{
    modifiers = mods;
    pointer = {x, y};

    // Only the release of the button that began the drag ends it: a press
    // of another button was ignored, and so is its release.
    if (dragKind != kDragNone && button == dragButton) {
        // A click on a pin without a move: in Create Chain it finishes the
        // chain or joins another's tip. Edit Chain only selects the pin.
        const bool click = dragKind == kDragPin && pressOnPin && !dragMoved && chainMode == kChainToolCreate;
        const PinRef pin = draggedPin;
        EndDrag();
        if (click)
            JoinToTip(pin.chain, pin.pin);
    }

    if (button == kButtonLeft) {
        if (viewPressPending) {
            viewPressPending = false;
            if (chainMode == kChainToolNone && !editMesh && !paintWeights)
                PickLiveChain(x, y);
        }
        // A command runs only when pressed and released on the same control.
        if (pressedControl != 0) {
            const int32_t id = pressedControl;
            pressedControl = 0;
            if (HitButton(x, y) == id)
                RunCommand(id);
        }
    }
    UpdateLive();
    UpdateHover(x, y);
    redrawWanted = true;
}

void Editor::EndDrag()
{
    switch (dragKind) {
    case kDragStroke: EndStroke(true); break;
    case kDragSlider:
        dragKind = kDragNone;
        DragSlider(draggedSlider, pointer.x, true);
        Layout();
        break;
    case kDragOutlinePoint:
        dragKind = kDragNone;
        dragError.clear();
        Layout();
        break;
    case kDragPin:
        dragKind = kDragNone;
        pressOnPin = false;
        break;
    case kDragPan:
    case kDragLayer: dragKind = kDragNone; break;  // the layer stays where it was dropped
    default: return;
    }
    redrawWanted = true;
}

void Editor::OnMouseLeave()
{
    // Without the pointer no release comes: the drag and a pending press in
    // the view end here.
    const bool pressed = dragKind != kDragNone || viewPressPending;
    EndDrag();
    viewPressPending = false;
    pointerInside = false;
    hoveredPin = {};
    hoveredControl = 0;
    if (pressed) {
        UpdateLive();
        UpdateHover(pointer.x, pointer.y);
    }
    redrawWanted = true;
}

void Editor::OnCaptureLost()
{
    if (dragKind == kDragNone && !viewPressPending && pressedControl == 0)
        return;
    EndDrag();
    viewPressPending = false;
    pressedControl = 0;
    UpdateLive();
    UpdateHover(pointer.x, pointer.y);
    redrawWanted = true;
}

// ---- The wheel ---------------------------------------------------------------------

void Editor::OnWheel(double x, double y, double notches, KeyModifiers mods)
{
    modifiers = mods;
    if (!std::isfinite(notches) || !std::isfinite(x) || !std::isfinite(y))
        return;
    const double s = uiScale;
    if (hierarchyRect.Contains(x, y)) {
        hierarchyScroll += -30.0 * s * notches;
        Layout();  // clamps the scroll
        redrawWanted = true;
    } else if (leftPanelRect.Contains(x, y)) {
        if (panelContentHeight > leftPanelRect.height + 0.5) {
            panelScroll += -40.0 * s * notches;
            Layout();
            hoveredControl = HitButton(x, y);
            redrawWanted = true;
        }
    } else if (viewRect.Contains(x, y)) {
        ZoomTo(x, y, zoom * Pow(kWheelZoom, notches));
    }
}

// ---- Hover and cursor ---------------------------------------------------------------

void Editor::UpdateHover(double x, double y)
{
    const bool inView = viewRect.Contains(x, y);
    const bool chainTool = chainMode != kChainToolNone;
    int32_t chain = -1, pin = -1;
    if (dragKind == kDragNone && IsViewButton(HitButton(x, y))) {
        cursorKind = kCursorHand;
    } else if (dragKind == kDragPan || (spaceHeld && inView)) {
        cursorKind = kCursorPan;
    } else if (dragKind == kDragStroke) {
        cursorKind = kCursorCross;
    } else if (dragKind == kDragPin || dragKind == kDragLayer) {
        cursorKind = kCursorMove;
    } else if (!discardOpen && inView && dragKind == kDragNone && paintWeights) {
        cursorKind = kCursorCross;
    } else if (!discardOpen && inView && !chainTool && !editMesh && !paintWeights) {
        cursorKind = live ? kCursorMove : kCursorArrow;
    } else if (dragKind == kDragSlider) {
        cursorKind = kCursorHand;
    } else if (dragKind == kDragOutlinePoint) {
        cursorKind = kCursorMove;
    } else if (!discardOpen && inView && editMesh) {
        cursorKind = !creatingMesh && HitOutlinePoint(x, y, chain, pin) ? kCursorHand : kCursorCross;
    } else if (!discardOpen && inView && chainTool) {
        const Vec2 layer = ScreenToLayer({x, y});
        cursorKind = HitPin(x, y, chain, pin) ? kCursorHand : IsOnMesh(layer.x, layer.y) ? kCursorCross : kCursorNo;
    } else if (const int32_t row = HitValueRow(x, y); row == 0) {
        cursorKind = HitButton(x, y) != 0 ? kCursorHand : kCursorArrow;
    } else if (HitValueText(row, x, y) || (typedControl != 0 && ValueBoxRect(typedControl).Contains(x, y))) {
        cursorKind = kCursorText;
    } else {
        cursorKind = kCursorHand;
    }
}

} // namespace zub

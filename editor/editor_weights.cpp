// Weights: one per point of the working mesh, 1 moves fully, 0 holds still.
// Paint Weights changes them with a round brush (toward the Weight value,
// back toward 1, or smoothing), Smooth and Reset change them all; each such
// edit is one undo step and ends in a new weightSrc, the mesh and weights as
// painted. Through every later rebuild the weights are transferred from that
// mesh, never from an earlier transfer.
#include "editor/editor.h"

#include "common/numeric.h"
#include "mesh/mesh_query.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

constexpr double kBrushCore = 0.3;        // full strength within this share of the radius
constexpr double kMinBrushSize = 2.0;
constexpr double kMaxBrushSize = 2000.0;
constexpr int64_t kMaxDabsPerMove = 4096;

// A point's mesh hides it from the brush only when the mask names that mesh
// hidden; points of no mesh, or of a mesh past the mask, are painted.
bool Masked(const std::vector<int32_t>& pointMesh, const std::vector<uint8_t>& mask, size_t point)
{
    if (point >= pointMesh.size())
        return false;
    const int32_t m = pointMesh[point];
    return m >= 0 && size_t(m) < mask.size() && mask[size_t(m)] == 0;
}

} // namespace

// ---- Paint Weights ---------------------------------------------------------------

void Editor::SetPaintWeights(bool on)
{
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    if (paintWeights == on)
        return;
    if (!on) {
        FinishTool();  // reports the weights and leaves the mode
        return;
    }
    if (triangles.empty()) {
        SetStatus("Paint Weights needs a mesh: Create Mesh draws one or traces the layer (Auto Trace).", 4.0);
        return;
    }
    LeaveMode();
    if (live)
        SetLive(false, -1);
    paintWeights = true;
    selectedMesh = -1;
    selectedChain = -1;
    draggedPin = {};
    hoveredPin = {};
    if (brushSize <= 0.0)
        brushSize = DefaultBrushSize();
    if (weights.size() != points.size() / 2)
        SyncWeights();
    SetStatus("Paint Weights: paint where the layer should move less. 0% holds it still, 100% swings fully.", 6.0);
    Layout();
    redrawWanted = true;
}

double Editor::DefaultBrushSize() const
{
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    if (!MeshBox(x0, y0, x1, y1) || !(x1 > x0))
        return 24.0;
    return Clamp(std::round(std::max(x1 - x0, y1 - y0) * 0.12), 8.0, kMaxBrushSize);
}

// ---- Strokes ---------------------------------------------------------------------

void Editor::BeginStroke(double x, double y, int32_t kind, int32_t button)
{
    if (weights.size() != points.size() / 2)
        SyncWeights();
    brushKind = kind;
    strokeButton = button;
    strokeChanged = false;
    strokeBackup = weights;
    strokeReach.assign(weights.size(), 0.0f);
    strokeMask = VisibleMeshMask();
    lastDab = {x, y};
    dragKind = kDragStroke;
    dragButton = button;
    BrushDab(x, y);
}

void Editor::StrokeTo(double x, double y)
{
    if (dragKind != kDragStroke || !std::isfinite(x) || !std::isfinite(y))
        return;
    // A quarter of the brush radius, but at least half a window pixel.
    const double step = std::max(0.5 / std::max(1e-6, zoom), std::max(kMinBrushSize, brushSize) * 0.5 * 0.25);
    const Vec2 to{x, y};
    const double dist = Length(to - lastDab);
    if (!(dist >= step))
        return;  // slow moves add up: lastDab stays
    const int64_t n = std::min(SaturateToInt64(std::floor(dist / step)), kMaxDabsPerMove);
    const Vec2 u = (to - lastDab) * (1.0 / dist);
    const Vec2 from = lastDab;
    for (int64_t k = 1; k <= n; ++k)
        BrushDab(from.x + u.x * step * double(k), from.y + u.y * step * double(k));
    lastDab = from + u * (step * double(n));
}

void Editor::BrushDab(double cx, double cy)
{
    const size_t count = points.size() / 2;
    if (weights.size() != count || strokeBackup.size() != count || strokeReach.size() != count ||
        adjacencyStart.size() != count + 1 || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    const double r = std::max(kMinBrushSize, brushSize) * 0.5;
    std::vector<std::pair<size_t, float>> changes;
    for (size_t i = 0; i < count; ++i) {
        const double dx = points[i * 2] - cx;
        const double dy = points[i * 2 + 1] - cy;
        const double d2 = dx * dx + dy * dy;
        if (!(d2 < r * r) || Masked(pointMesh, strokeMask, i))
            continue;
        // Full strength in the core, then a smooth fall to 0 at the rim.
        const double t = std::sqrt(d2) / r;
        double falloff = 0.0;
        if (t <= kBrushCore) {
            falloff = 1.0;
        } else if (t < 1.0) {
            const double u = (t - kBrushCore) / (1.0 - kBrushCore);
            falloff = (1.0 - u * u) * (1.0 - u * u);
        }
        const double a = falloff * brushStrength;
        if (!(a > 0.0))
            continue;
        const double w = weights[i];
        double next;
        if (brushKind == kBrushSmooth) {
            const int32_t first = adjacencyStart[i];
            const int32_t last = adjacencyStart[i + 1];
            if (last <= first)
                continue;
            double sum = 0.0;
            for (int32_t k = first; k < last; ++k)
                sum += weights[size_t(adjacency[size_t(k)])];
            next = w + a * (sum / (last - first) - w) * 0.5;
        } else {
            // Within one stroke a point goes only as far as the strongest
            // touch it has had, measured from where the stroke found it.
            if (a <= strokeReach[i])
                continue;
            strokeReach[i] = float(a);
            const double target = brushKind == kBrushRestore ? 1.0 : weightValue;
            const double b = strokeBackup[i];
            next = b + (target - b) * a;
        }
        next = Clamp(next, 0.0, 1.0);
        if (std::fabs(next - w) <= 1e-7)
            continue;
        changes.push_back({i, float(next)});
    }
    if (changes.empty())
        return;
    if (!strokeChanged) {
        PushUndo();
        strokeChanged = true;
    }
    for (const auto& [i, w] : changes)
        weights[i] = w;
    redrawWanted = true;
}

void Editor::EndStroke(bool keep)
{
    if (dragKind != kDragStroke)
        return;
    dragKind = kDragNone;
    if (keep) {
        if (strokeChanged)
            CommitWeights();
    } else {
        if (strokeBackup.size() == weights.size())
            weights = strokeBackup;
        if (strokeChanged)
            DropNewestUndo();
    }
    strokeChanged = false;
    strokeBackup.clear();
    strokeReach.clear();
    redrawWanted = true;
}

// ---- Smooth and Reset --------------------------------------------------------------

void Editor::SmoothWeights()
{
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    if (!HasPaintedWeights()) {
        SetStatus("Nothing is painted yet: drag on the mesh to paint weights first.", 3.0);
        return;
    }
    if (adjacencyStart.size() != weights.size() + 1)
        return;
    const std::vector<uint8_t> mask = VisibleMeshMask();
    std::vector<float> s = weights;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<float> next = s;
        for (size_t i = 0; i < s.size(); ++i) {
            const int32_t first = adjacencyStart[i];
            const int32_t last = adjacencyStart[i + 1];
            if (last <= first || Masked(pointMesh, mask, i))
                continue;
            double sum = 0.0;
            for (int32_t k = first; k < last; ++k)
                sum += s[size_t(adjacency[size_t(k)])];
            next[i] = float(Clamp(s[i] + (sum / (last - first) - s[i]) * 0.5, 0.0, 1.0));
        }
        s = std::move(next);
    }
    if (s == weights) {
        SetStatus("The weights are as smooth as they get.", 2.5);
        return;
    }
    PushUndo();
    weights = std::move(s);
    CommitWeights();
    SetStatus("Weights smoothed (press again for more; Ctrl+Z undoes it).", 3.0);
}

void Editor::ResetWeights()
{
    if (closeResult != kStillOpen)
        return;
    CommitTypedValue();
    if (!HasPaintedWeights()) {
        SetStatus("No weights are painted: every point already moves fully.", 3.0);
    } else {
        PushUndo();
        std::fill(weights.begin(), weights.end(), 1.0f);  // hidden meshes too
        CommitWeights();
        SetStatus("Weights reset: every point moves fully again (Ctrl+Z brings them back).", 3.5);
    }
    redrawWanted = true;
}

void Editor::CommitWeights()
{
    weightSrc = HasPaintedWeights() ? std::make_shared<const WeightSrc>(WeightSrc{points, triangles, weights})
                                    : nullptr;
    AfterChainEdit();
    Layout();
    redrawWanted = true;
}

// ---- Following the mesh ------------------------------------------------------------

void Editor::SyncWeights()
{
    const size_t pointCount = points.size() / 2;
    if (weightSrc && !weightSrc->weights.empty() && triangles.size() >= 3) {
        // Exact comparison: a NaN differs from everything.
        if (weightSrc->points == points && weightSrc->triangles == triangles)
            weights = weightSrc->weights;
        else
            weights = TransferWeights(weightSrc->points, weightSrc->triangles, weightSrc->weights, points);
        if (weights.size() == pointCount)
            return;
    }
    weights.assign(pointCount, 1.0f);
}

bool Editor::HasPaintedWeights() const
{
    // A weight that is not a number never counts as painted.
    return std::any_of(weights.begin(), weights.end(), [](float w) { return w < kPaintedWeightBelow; });
}

std::string WeightsSummary(const Editor& editor)
{
    int64_t painted = 0;
    float lowest = 1.0f;
    for (float w : editor.weights)
        if (w < kPaintedWeightBelow) {
            ++painted;
            lowest = std::min(lowest, w);
        }
    if (painted == 0)
        return "No weights painted: every point moves fully.";
    return FormatThousands(painted) + " of " + FormatThousands(int64_t(editor.weights.size())) +
           " points painted \xC2\xB7 lowest " + std::to_string(int64_t(std::round(lowest * 100.0f))) + "%";
}

} // namespace zub

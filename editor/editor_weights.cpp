// Weights: one per point of the working mesh, 1 moves fully, 0 holds still.
// They follow the mesh through every rebuild by transfer from the mesh they
// were painted on (weightSrc), never from an earlier transfer.
#include "editor/editor.h"

#include "mesh/mesh_query.h"

#include <algorithm>

namespace zub {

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
    return std::any_of(weights.begin(), weights.end(), [](float w) { return w < kPaintedWeightBelow; });
}

} // namespace zub

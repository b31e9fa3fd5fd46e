// Pointer input: what a press means in each state, drags to their end, the
// hover state and the cursor, and the hit tests that find the control, pin,
// bone or outline under the pointer. Distances are window pixels; radii are
// UI pixels times the UI scale.
#include "editor/editor.h"

#include <algorithm>

namespace zub {

namespace {

constexpr int32_t kFirstHierarchyId = 1000;
constexpr int32_t kLastHierarchyId = 101999;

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

} // namespace zub

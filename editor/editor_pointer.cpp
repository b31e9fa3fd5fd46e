// Pointer input and view navigation. The view maps layer pixels to window
// pixels as window = layer * zoom + pan.
#include "editor/editor.h"

namespace zub {

Vec2 Editor::LayerToScreen(Vec2 layer) const
{
    return {layer.x * zoom + panX, layer.y * zoom + panY};
}

Vec2 Editor::ScreenToLayer(Vec2 window) const
{
    return {(window.x - panX) / zoom, (window.y - panY) / zoom};
}

} // namespace zub

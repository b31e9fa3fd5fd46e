// Operations of editor.h that are not built yet. Each is an inert stub that
// changes nothing and answers "none"; when a concern is built, its stubs move
// out of this file into the concern's own file.
#include "editor/editor.h"

namespace zub {

// ---- Free helpers ------------------------------------------------------------

int32_t IconForCommand(int32_t, bool) { return 0; }
void DrawPresetIcon(Canvas&, int32_t, double, double, double, uint32_t) {}
void DrawTestMotionIcon(Canvas&, int32_t, double, double, double, uint32_t) {}

// ---- Painting -----------------------------------------------------------------------------------------

void Editor::DrawOverlay(Canvas&, bool) {}
IRect Editor::OverlayBounds(bool) { return {}; }
bool Editor::PinPreview(Vec2&, bool&, Vec2&, bool&, bool) const { return false; }
bool Editor::BrushHover() const { return false; }
void Editor::DrawPanels(Canvas&) {}
void Editor::DrawButton(Canvas&, const EditorButton&, bool) {}
void Editor::DrawParamRow(Canvas&, int32_t, const UiRect&, const std::string&, double, bool, bool, bool) {}
void Editor::DrawChipGroup(Canvas&, const UiRect&, int32_t, int32_t, int32_t, int32_t, bool) {}
void Editor::DrawSectionHeader(Canvas&, double, double, double, const std::string&, const std::string&, uint32_t) {}
void Editor::DrawIcon(Canvas&, int32_t, double, double, double, uint32_t) {}
void Editor::DrawPhysicsPanel(Canvas&) {}
void Editor::DrawRigPanel(Canvas&) {}

} // namespace zub

// Operations of editor.h that are not built yet. Each is an inert stub that
// changes nothing and answers "none"; when a concern is built, its stubs move
// out of this file into the concern's own file.
#include "editor/editor.h"

namespace zub {

// ---- Free helpers ------------------------------------------------------------

int32_t IconForCommand(int32_t, bool) { return 0; }
void DrawPresetIcon(Canvas&, int32_t, double, double, double, uint32_t) {}
void DrawTestMotionIcon(Canvas&, int32_t, double, double, double, uint32_t) {}

// ---- Pointer, hit tests and view navigation ---------------------------------------------------

void Editor::OnMouseDown(double, double, int32_t, KeyModifiers, int32_t) {}
void Editor::OnMouseMove(double, double, KeyModifiers) {}
void Editor::OnMouseUp(double, double, int32_t, KeyModifiers) {}
void Editor::OnMouseLeave() {}
void Editor::OnWheel(double, double, double, KeyModifiers) {}
bool Editor::HitPin(double, double, int32_t&, int32_t&) const { return false; }
bool Editor::HitBone(double, double, int32_t&, int32_t&) const { return false; }
bool Editor::HitOutlinePoint(double, double, int32_t&, int32_t&) const { return false; }
bool Editor::HitOutlineEdge(double, double, int32_t&, int32_t&, Vec2&) const { return false; }
void Editor::UpdateHover(double, double) {}
void Editor::DragPin(double, double) {}
bool Editor::SnapDirections(bool, Vec2&, std::vector<Vec2>&) const { return false; }
Vec2 Editor::SnapPinDirection(Vec2, Vec2 point, const std::vector<Vec2>&) const { return point; }
Vec2 Editor::SnapDraggedPin(int32_t, int32_t, Vec2 point) const { return point; }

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

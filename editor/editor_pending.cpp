// Operations of editor.h that are not built yet. Each is an inert stub that
// changes nothing and answers "none"; when a concern is built, its stubs move
// out of this file into the concern's own file.
#include "editor/editor.h"

namespace zub {

// ---- Painting -----------------------------------------------------------------------------------------

void Editor::DrawPanels(Canvas&) {}
void Editor::DrawParamRow(Canvas&, int32_t, const UiRect&, const std::string&, double, bool, bool, bool) {}
void Editor::DrawChipGroup(Canvas&, const UiRect&, int32_t, int32_t, int32_t, int32_t, bool) {}
void Editor::DrawSectionHeader(Canvas&, double, double, double, const std::string&, const std::string&, uint32_t) {}
void Editor::DrawPhysicsPanel(Canvas&) {}
void Editor::DrawRigPanel(Canvas&) {}

} // namespace zub

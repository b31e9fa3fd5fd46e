// Ending tools: FinishTool reports what the tool made, LeaveMode leaves
// Edit Mesh, Paint Weights and the chain tools silently.
#include "editor/editor.h"

namespace zub {

void Editor::FinishTool()
{
    if (paintWeights) {
        const char* text = !HasPaintedWeights() ? "No weights painted: every point moves fully."
                           : AllPinsOnMesh()    ? "Weights painted: drag the layer to see the held parts move less."
                                                : "Weights painted.";
        SetStatus(text, 3.0);
    }
    if (chainMode == kChainToolCreate && activeChain >= 0 && activeChain < int32_t(chains.size())) {
        const int32_t a = activeChain;
        const std::string n = std::to_string(a + 1);
        const int32_t j = FindTipMeet(a);
        if (j >= 0)
            SetStatus("Chain " + n + " made. Its tip meets Chain " + std::to_string(j + 1) +
                          "'s: Join Tips (at the bottom of the view) swings the two as one chain held at both roots.",
                      7.0);
        else if (chains[size_t(a)].pins.size() == 1)
            SetStatus("Anchor " + n + " placed.", 3.0);
        else
            SetStatus("Chain " + n + " made: drag the layer to try it.", 3.0);
    }
    LeaveMode();
    UpdateLive();
}

void Editor::LeaveMode()
{
    SetEditMesh(false);  // drops a placement and an outline-point drag
    if (paintWeights) {
        EndStroke(true);  // a stroke under way is kept
        paintWeights = false;
    }
    if (chainMode != kChainToolNone) {
        const int32_t a = activeChain;
        const int32_t n = int32_t(chains.size());
        chainMode = kChainToolNone;
        activeChain = -1;
        draggedPin = {};
        hoveredPin = {};
        if (dragKind == kDragPin)
            dragKind = kDragNone;
        if (a >= 0 && a < n)
            selectedChain = a;
        else if (selectedChain >= n)
            selectedChain = -1;
    }
    Layout();
    redrawWanted = true;
}

} // namespace zub

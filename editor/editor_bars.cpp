// The bars of the editor window and the mode title of its view.
#include "editor/editor.h"

#include "common/presets.h"

#include <string>

namespace zub {

namespace {

constexpr uint32_t kToolTitle = 0xfff6ac48;
constexpr uint32_t kLiveTitle = 0xff2173ff;
constexpr uint32_t kSetupTitle = 0xffdad6d6;

// " · Hair"; nothing for Custom.
std::string PresetSuffix(int32_t preset)
{
    const int32_t row = preset >= 0 && preset < kDynamicsPresetCount ? preset : 0;
    return row == 0 ? std::string() : std::string(" \xC2\xB7 ") + kDynamicsPresets[row].name;
}

} // namespace

std::string Editor::ModeTitle(std::string* subtitle, uint32_t* colour) const
{
    std::string title, sub;
    uint32_t c = kToolTitle;
    if (editMesh && creatingMesh) {
        title = "CREATE MESH";
        sub = "Click around the object, or Auto Trace";
    } else if (editMesh) {
        title = "EDIT MESH";
        sub = "Drag a point, click an outline to add one";
    } else if (paintWeights) {
        title = "PAINT WEIGHTS";
        sub = "Drag to hold parts still \xC2\xB7 right-drag: moves again";
    } else if (chainMode == kChainToolEdit) {
        const bool anchor =
            activeChain >= 0 && activeChain < int32_t(chains.size()) && chains[size_t(activeChain)].pins.size() == 1;
        title = (anchor ? "EDIT ANCHOR " : "EDIT CHAIN ") + std::to_string(int64_t(activeChain) + 1);
        sub = "Drag a pin, click to add one at the tip";
    } else if (chainMode == kChainToolCreate) {
        title = "CREATE CHAIN";
        sub = "Click from the root to the tip";
    } else if (live && testMotion != kMotionDrag) {
        title = "TEST";
        sub = TestMotionName(testMotion) + PresetSuffix(presetIndex);
        c = kLiveTitle;
    } else if (live) {
        title = "LIVE";
        sub = "Drag the layer" + PresetSuffix(presetIndex);
        c = kLiveTitle;
    } else {
        title = "SETUP";
        c = kSetupTitle;
        sub = chains.empty()              ? "Create a chain to start"
              : CountPinsOffMesh() > 0    ? "Pins off the mesh"
              : triangles.empty()         ? "No mesh"
                                          : "";
    }
    if (subtitle)
        *subtitle = sub;
    if (colour)
        *colour = c;
    return title;
}

} // namespace zub

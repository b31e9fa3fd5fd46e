// editor_input.h: what the Edit Rig command hands the rig editor, and the
// call that runs it as a modal window. This is all the host side needs of
// the editor.
//
//   zub::Rig rig;  std::vector<int32_t> map;  int32_t preset = in.presetIndex;
//   zub::Dynamics dyn = in.dynamics;
//   if (zub::RunRigEditor(hostMainWindow, in, rig, &map, &preset, &dyn))
//       store(rig, map, preset, dyn);         // only after OK
//
// RunRigEditor opens the editor on the calling thread as a window owned by
// `owner` (a window handle, or null), disables the thread's other windows
// and the owner while it runs its own message loop, and returns true only
// when the user closed it with OK; only then are the outputs written (the
// three optional ones skipped when null). It returns false without opening
// anything when the window cannot be made; a WM_QUIT that arrives while it
// is open closes it as cancelled and is posted again for the caller's loop.
// Out of memory leaves the outputs untouched, closes the window and
// re-enables the other windows, and then reaches the caller as
// std::bad_alloc; no other exception leaves it.
//
// RunRigEditor is defined with the window (editor_window_win32.cpp), so only
// the Windows build has it; the Edit Rig command's native runner returns
// false.
#pragma once

#include "base/types.h"
#include "rig/rig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zub {

// What the Edit Rig command hands the editor. Copied whole; the copy stays
// as it is while the editor is open, except that an unreadable image is
// cleared and a stored rig that does not validate is replaced by the
// default rig.
struct EditorInput {
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    std::vector<uint8_t> imagePixels;  // A, R, G, B, straight; rows top down, width * 4 bytes each
    double pixelScale = 1.0;           // layer pixels per image pixel
    double imageOriginX = 0.0;         // layer position of the image's top-left corner
    double imageOriginY = 0.0;
    Rig rig;                           // in layer pixels
    int32_t placementFlag = 0;         // recorded into the built rig's centred flag
    int32_t layerWidth = 0;            // recorded into the built rig's layer size
    int32_t layerHeight = 0;
    Dynamics dynamics;
    int32_t presetIndex = 0;           // 0 Custom, 1..5 the physics presets
    std::string layerName;             // UTF-8
};

bool RunRigEditor(void* owner, const EditorInput& input, Rig& rig, std::vector<int32_t>* chainMap = nullptr,
                  int32_t* presetIndex = nullptr, Dynamics* dynamics = nullptr);

} // namespace zub

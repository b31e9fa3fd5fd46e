// editor_window.h: the rig editor as a modal window.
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
// The window itself (zub::EditorWindow, zub::RigEditorWndProc) exists only
// in the Windows build (editor_window_win32.cpp); every decision it makes is
// in window_policy.h. RunRigEditor is defined there too, so only the
// Windows build has it; the Edit Rig command's native runner returns false.
#pragma once

#include "editor/editor.h"

#include <cstdint>
#include <vector>

namespace zub {

bool RunRigEditor(void* owner, const EditorInput& input, Rig& rig, std::vector<int32_t>* chainMap = nullptr,
                  int32_t* presetIndex = nullptr, Dynamics* dynamics = nullptr);

// Tests only: called with every message that reaches an open editor
// window, before the editor sees it; it may throw. Null turns it off.
using EditorWindowMessageHook = void (*)(uint32_t message);
void SetEditorWindowMessageHookForTests(EditorWindowMessageHook hook);

} // namespace zub

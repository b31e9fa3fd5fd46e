// editor_window.h: the rig editor as a modal window, opened and run by
// RunRigEditor (editor_input.h).
//
// The window itself (zub::EditorWindow, zub::RigEditorWndProc) exists only
// in the Windows build (editor_window_win32.cpp), with RunRigEditor; every
// decision it makes is in window_policy.h.
#pragma once

#include "editor/editor_input.h"

#include <cstdint>

namespace zub {

// Tests only: called with every message that reaches an open editor
// window, before the editor sees it; it may throw. Null turns it off.
using EditorWindowMessageHook = void (*)(uint32_t message);
void SetEditorWindowMessageHookForTests(EditorWindowMessageHook hook);

} // namespace zub

// edit_rig.h: the Edit Rig button. It opens the rig editor on the layer's
// own pixels and writes back what the user kept.
//
//   zub::EditRig(in_data, out_data, params, zub::AegpPluginId());
//
// The command reads the stored rig and maps it into the editor's space (the
// composition for a layer whose buffer is in composition space, else the
// layer's own), renders the layer as it enters the effect at 8 bits per
// channel through AEGP (or, failing that, checks out the effect's input),
// and runs the editor modally. After OK it stores the rig mapped back, the
// physics values and preset as far as the layer's Global Controls mode
// allows, the root-null links renumbered to the new chains and the Motion
// Link expression; after Cancel it changes nothing. One editor at a time per
// process: a second click while one is open does nothing. Failures reach
// the user as one message; only running out of memory leaves the command
// (as std::bad_alloc, for the dispatch), with every host resource given back.
#pragma once

#include "base/types.h"
#include "editor/editor_input.h"
#include "rig/rig.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zub {

// The editor as the command runs it: owner window (or null), the input,
// then the rig, chain index map, preset index and physics values, written
// only when it returns true (OK).
using RigEditorRunner = std::function<bool(void* owner, const EditorInput& input, Rig& rig,
                                           std::vector<int32_t>& chainMap, int32_t& presetIndex,
                                           Dynamics& dynamics)>;

// Tests: the runner the command calls from now on; an empty one restores
// the default (the editor window on Windows; elsewhere an editor that is
// always cancelled).
void SetRigEditorRunnerForTests(RigEditorRunner runner);

// The command with an explicit AEGP plug-in id (the button passes the one
// GLOBAL_SETUP obtained; 0 skips the AEGP render of the layer).
void EditRig(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], AEGP_PluginID pluginId);

// A copy of the rig with `a` applied to every vertex and outline point;
// each pin bound to a triangle of the rig goes to the same barycentric place
// in the moved triangle, any other pin is moved itself.
Rig TransformRigMesh(const Rig& rig, const Affine2& a);

// One row of `width` pixels of 4 channels (A, R, G, B) at 8, 16 (0 to
// 32768) or 32 (float) bits per channel into 8-bit channels.
void RowTo8Bit(const void* source, int bitsPerChannel, int32_t width, uint8_t* destination);

}  // namespace zub

// entry.h: the main plug-in's two exports, its command dispatch and the small
// commands that need no file of their own.
//
// The host calls PluginDataEntryFunction2 once to register the effect and
// EffectMain for every command. EffectMain records the command for the crash
// logger, hands it to the handler in the command table and turns whatever
// comes back, exceptions included, into the host's error code with the log
// lines below; no exception ever reaches the host.
//
//   state-changing commands  "%s" on entry, "%s done" on success (0 or 517)
//   a result other than 0 and 517   "%s returned error %d"
//   std::bad_alloc                  "%s: out of memory", then 4
//   another std::exception          "%s: exception: %s", then 512
//   anything else                   "%s: unknown exception", then 512
//
// A command number outside 0..33 (negative included) returns 0 at once.
// Commands without a handler answer 0. DispatchCommand takes the table as an
// argument so that tests can drive it with their own handlers.
#pragma once

#include "common/exports.h"

#include "hostapi/effect.h"

#include <array>
#include <cstdint>

namespace zub {

using CommandHandler = PF_Err (*)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                  PF_LayerDef* output, void* extra);
using CommandTable = std::array<CommandHandler, PF_Cmd_NUM_CMDS>;

// GLOBAL_SETUP, GLOBAL_SETDOWN, PARAMS_SETUP, SEQUENCE_SETUP,
// SEQUENCE_RESETUP, USER_CHANGED_PARAM and GPU_DEVICE_SETUP.
bool CommandChangesState(unsigned command) noexcept;

PF_Err DispatchCommand(const CommandTable& table, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                       PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept;

// The table EffectMain uses.
const CommandTable& MainCommandTable() noexcept;

// ABOUT: the product line into return_msg.
PF_Err About(PF_OutData* out_data);

// GLOBAL_SETUP: version and flags into out_data, and the AEGP registration,
// once per process.
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data);

// Run by the loader: the crash logger and the load and unload lines.
void OnModuleLoad() noexcept;
void OnModuleUnload() noexcept;

}  // namespace zub

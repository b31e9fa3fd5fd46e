// entry.h: the Global Controls plug-in's two exports, its command dispatch
// and its small commands.
//
// The host calls PluginDataEntryFunction2 once to register the effect and
// EffectMain for every command. EffectMain hands the command to its handler
// in a table of 25 entries (ABOUT to SMART_RENDER); every other number,
// negative ones included, answers 0 at once, and so does a command without
// a handler. No exception reaches the host:
//
//   std::bad_alloc       4, nothing logged
//   anything else        "global: exception in command %d", then 512
//
// Unlike the main plug-in this one writes no entry or completion lines,
// records no command number and has no load hook or crash logger. Its own
// log lines begin "global: ".
#pragma once

#include "common/exports.h"

#include "hostapi/effect.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zub {

using GlobalCommandHandler = PF_Err (*)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                        PF_LayerDef* output, void* extra);
inline constexpr unsigned kGlobalCommandCount = PF_Cmd_SMART_RENDER + 1;
using GlobalCommandTable = std::array<GlobalCommandHandler, kGlobalCommandCount>;

PF_Err DispatchGlobalCommand(const GlobalCommandTable& table, PF_Cmd cmd, PF_InData* in_data,
                             PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept;

// The table EffectMain uses.
const GlobalCommandTable& GlobalCommands() noexcept;

// ABOUT: the product line into return_msg.
PF_Err GlobalAbout(PF_OutData* out_data);

// GLOBAL_SETUP: version and flags into out_data, and the AEGP registration
// into `pluginId` while it is 0 (a failed attempt is tried again at the next
// GLOBAL_SETUP).
PF_Err GlobalEffectSetup(PF_InData* in_data, PF_OutData* out_data, std::atomic<int32_t>& pluginId);

}  // namespace zub

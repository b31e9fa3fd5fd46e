/*
 * Implements the plug-in's two C exports. PluginDataEntryFunction2 passes the effect's names and
 * API version to the host's registration callback. EffectMain sends each command number through a
 * table of handler lambdas that is built on first use. DispatchGlobalCommand checks bounds and
 * null slots and turns exceptions into error codes, so none crosses the C boundary. The
 * process-wide AEGP plug-in id is written only by GLOBAL_SETUP and read by the USER_CHANGED_PARAM
 * and EVENT handlers, which receive 0 until a setup has registered. Both exports hold a default
 * floating-point mode for the length of the call.
 */
#include "global/entry.h"

#include "global/actions.h"
#include "global/header_event.h"
#include "global/params.h"
#include "global/plugin_info.h"
#include "global/render.h"

#include "base/float_mode.h"

#include "common/log.h"
#include "common/suites.h"

#include "hostapi/aegp_suites.h"

#include <cstdio>
#include <new>

namespace zub {

// These static_asserts pin the numeric flag constants to the SDK's named flags, so a change on
// either side fails the build instead of silently changing what setup reports.
static_assert(kGlobalOutFlags == uint32_t(PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE |
                                          PF_OutFlag_SEND_UPDATE_PARAMS_UI));
static_assert(kGlobalOutFlags2 == uint32_t(PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                                           PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                                           PF_OutFlag2_SUPPORTS_THREADED_RENDERING));

namespace {

// Written once, on the UI thread at GLOBAL_SETUP, before any command reads it.
std::atomic<int32_t> g_aegpPluginId{0};

// The format takes the display name first and the version text second, in the order GlobalAbout
// passes them.
constexpr const char* kAboutFormat =
    "%s %s by Wrenfolly\rOne set of physics settings for every Corvintallish layer of the comp.";

// The lambdas capture nothing, so each converts to the plain GlobalCommandHandler pointer. The
// array is value-initialised, so every command left unset stays null, and dispatch answers
// PF_Err_NONE for it.
GlobalCommandTable BuildGlobalTable()
{
    GlobalCommandTable table{};
    table[PF_Cmd_ABOUT] = [](PF_InData*, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*) {
        return GlobalAbout(out);
    };
    table[PF_Cmd_GLOBAL_SETUP] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*) {
        // The atomic is passed by reference so that setup can store the id it obtains.
        return GlobalEffectSetup(in, out, g_aegpPluginId);
    };
    table[PF_Cmd_PARAMS_SETUP] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*) {
        return GlobalParamsSetup(in, out);
    };
    table[PF_Cmd_USER_CHANGED_PARAM] = [](PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*,
                                          void* extra) {
        // load() reads the id at each call, so a registration made by a later GLOBAL_SETUP is seen
        // without rebuilding the table.
        return GlobalUserChangedParam(in, out, params, static_cast<const PF_UserChangedParamExtra*>(extra),
                                      g_aegpPluginId.load());
    };
    table[PF_Cmd_UPDATE_PARAMS_UI] = [](PF_InData* in, PF_OutData*, PF_ParamDef** params, PF_LayerDef*, void*) {
        return GlobalUpdateParamsUi(in, params);
    };
    table[PF_Cmd_EVENT] = [](PF_InData* in, PF_OutData*, PF_ParamDef** params, PF_LayerDef*, void* extra) {
        return GlobalHeaderEvent(in, params, static_cast<PF_EventExtra*>(extra), g_aegpPluginId.load());
    };
    table[PF_Cmd_SMART_PRE_RENDER] = [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return GlobalSmartPreRender(in, static_cast<PF_PreRenderExtra*>(extra));
    };
    table[PF_Cmd_SMART_RENDER] = [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return GlobalSmartRender(in, static_cast<PF_SmartRenderExtra*>(extra));
    };
    return table;
}

}  // namespace

PF_Err DispatchGlobalCommand(const GlobalCommandTable& table, PF_Cmd cmd, PF_InData* in_data,
                             PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept
{
    // Compared as unsigned, a negative number is out of range too.
    const unsigned number = static_cast<unsigned>(cmd);
    // Examples: cmd -1 becomes the largest unsigned value, and cmd 25 equals table.size(). Both
    // return 0 without calling anything, as does a slot holding null.
    if (number >= table.size() || !table[number])
        return PF_Err_NONE;
    try {
        return table[number](in_data, out_data, params, output, extra);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        // Any other exception, including a non-standard one such as a thrown int, is logged with
        // the command number and reported as PF_Err_INTERNAL_STRUCT_DAMAGED.
        Log("global: exception in command %d", static_cast<int>(cmd));
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

const GlobalCommandTable& GlobalCommands() noexcept
{
    // This is a function-local static, so the table is built once, on the first call, with
    // initialisation the language makes thread-safe.
    static const GlobalCommandTable table = BuildGlobalTable();
    return table;
}

PF_Err GlobalAbout(PF_OutData* out_data)
{
    // snprintf cuts the text to the size of return_msg and always terminates it. A null out_data
    // is tolerated and still answers PF_Err_NONE.
    if (out_data)
        std::snprintf(out_data->return_msg, sizeof out_data->return_msg, kAboutFormat, kGlobalEffectDisplayName,
                      kVersionText);
    return PF_Err_NONE;
}

PF_Err GlobalEffectSetup(PF_InData* in_data, PF_OutData* out_data, std::atomic<int32_t>& pluginId)
{
    // Unlike ABOUT, setup needs both structs and refuses either null.
    if (!in_data || !out_data)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Version and flags are written before the registration attempt, so the host receives them
    // even when the utility suite is absent.
    out_data->my_version = kVersionWord;
    out_data->out_flags = static_cast<PF_OutFlags>(kGlobalOutFlags);
    out_data->out_flags2 = static_cast<PF_OutFlags2>(kGlobalOutFlags2);

    ScopedSuite<AEGP_UtilitySuite13> utility(in_data, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    // The zero check makes registration happen at most once per process. A failed call leaves 0,
    // so the next GLOBAL_SETUP tries again. In the test, a failing call, a succeeding call and a
    // skipped one add up to two calls.
    if (utility && utility->AEGP_RegisterWithAEGP && pluginId.load() == 0) {
        AEGP_PluginID id = 0;
        // Only a zero result from the host stores the id it returned.
        if (utility->AEGP_RegisterWithAEGP(nullptr, kGlobalEffectDisplayName, &id) == 0)
            pluginId.store(id);
    }
    // The line reports the id held, not this call's attempt, so a later setup without the suite
    // still logs "ok".
    Log("global: setup %s, AEGP %s", kVersionText, pluginId.load() != 0 ? "ok" : "missing");
    return PF_Err_NONE;
}

}  // namespace zub

extern "C" {

PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inCallback, const SPBasicSuite*,
                                const A_char*, const A_char*)
{
    // The mode guard is set before the null check, so it covers the early return too.
    const zub::DefaultFloatMode mode;
    if (!inCallback)
        return PF_Err_INVALID_PARAMETER;
    // The callback's result is returned unchanged. In the test, the callback answers 9 and the
    // export returns 9.
    return inCallback(inPtr, zub::kGlobalEffectDisplayName, zub::kGlobalEffectMatchName, zub::kCategory,
                      zub::kEntryPointName, PF_KIND_EFFECT, zub::kEffectApiMajor, zub::kEffectApiMinor,
                      zub::kReservedInfo, zub::kSupportUrl);
}

PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra)
{
    const zub::DefaultFloatMode mode;  // whatever mode the host calls in
    return zub::DispatchGlobalCommand(zub::GlobalCommands(), cmd, in_data, out_data, params, output, extra);
}

}  // extern "C"

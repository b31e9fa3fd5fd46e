/*
 * Connects the host to the effect. The registration entry hands over the effect's names and kind.
 * EffectMain sets the default floating-point mode and passes each command to DispatchCommand, with
 * a table that is built once. Each table entry is a lambda that casts the untyped extra pointer to
 * the structure its command uses and calls that command's handler; commands without an entry do
 * nothing. The dispatch logs the commands that change state, turns escaping exceptions into error
 * codes and logs errors, while GlobalSetup reports the version and flags and registers with AEGP
 * once per process, storing the id that later commands such as Edit Rig use.
 */
#include "host/entry.h"

#include "host/arbitrary_data.h"
#include "host/gpu.h"
#include "host/header_event.h"
#include "host/params.h"
#include "host/plugin_info.h"
#include "host/pre_render.h"
#include "host/process_state.h"
#include "host/render.h"

#include "base/float_mode.h"

#include "common/diagnostics.h"
#include "common/log.h"
#include "common/suites.h"

#include "hostapi/aegp_suites.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace zub {

// Both flag words are spelled out here, so a change to kOutFlags or kOutFlags2 fails to compile
// until this list matches; GlobalSetup passes these words to the host unchanged.
static_assert(kOutFlags == uint32_t(PF_OutFlag_WIDE_TIME_INPUT | PF_OutFlag_NON_PARAM_VARY |
                                    PF_OutFlag_I_EXPAND_BUFFER | PF_OutFlag_CUSTOM_UI |
                                    PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI));
static_assert(kOutFlags2 == uint32_t(PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                                     PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                                     PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT | PF_OutFlag2_I_MIX_GUID_DEPENDENCIES |
                                     PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 |
                                     PF_OutFlag2_SUPPORTS_THREADED_RENDERING));
static_assert(FourCC("eFKT") == PF_KIND_EFFECT);

namespace {

// The %s takes kVersionText, and \r starts the second line of the about text.
constexpr const char* kAboutFormat =
    "Corvintallish %s by Wrenfolly\rSecondary motion for any layer: pins swing, lag and settle with the layer's "
    "own motion.";

// Four characters of the host's code, highest byte first; bytes that would
// not print become '?'.
void HostCode(A_long applId, char (&code)[5])
{
    // Shifts of 24, 16, 8 and then 0 take the bytes from the most significant down: appl_id
    // 0x41424344 gives "ABCD", and a byte such as 0x01 becomes '?', so the log line always gets
    // four printable characters.
    const uint32_t id = static_cast<uint32_t>(applId);
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = (id >> (24 - 8 * i)) & 0xFFu;
        code[i] = (byte >= 0x20 && byte <= 0x7E) ? static_cast<char>(byte) : '?';
    }
    code[4] = 0;
}

CommandTable BuildMainTable()
{
    // Value-initialized, so every command not set below keeps an empty entry, which the dispatch
    // skips and answers with PF_Err_NONE.
    CommandTable table{};
    table[PF_Cmd_ABOUT] = [](PF_InData*, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*) { return About(out); };
    table[PF_Cmd_GLOBAL_SETUP] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*) {
        return GlobalSetup(in, out);
    };
    table[PF_Cmd_PARAMS_SETUP] = [](PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*, void*) {
        return ParamsSetup(in, out, params);
    };
    table[PF_Cmd_UPDATE_PARAMS_UI] = [](PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*,
                                        void*) { return UpdateParamsUi(in, out, params); };
    table[PF_Cmd_USER_CHANGED_PARAM] = [](PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*,
                                          void* extra) {
        // Each lambda casts extra to the structure its own command is given.
        return UserChangedParam(in, out, params, static_cast<const PF_UserChangedParamExtra*>(extra));
    };
    table[PF_Cmd_EVENT] = [](PF_InData* in, PF_OutData*, PF_ParamDef** params, PF_LayerDef*, void* extra) {
        return DrawHeaderEvent(in, params, static_cast<PF_EventExtra*>(extra));
    };
    table[PF_Cmd_ARBITRARY_CALLBACK] = [](PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return ArbitraryCallback(in, static_cast<PF_ArbParamsExtra*>(extra));
    };
    table[PF_Cmd_GLOBAL_SETDOWN] = [](PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) {
        return GlobalSetdown();
    };
    table[PF_Cmd_SMART_PRE_RENDER] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return SmartPreRender(in, out, static_cast<PF_PreRenderExtra*>(extra));
    };
    table[PF_Cmd_SMART_RENDER] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return SmartRender(in, out, static_cast<PF_SmartRenderExtra*>(extra));
    };
    table[PF_Cmd_SMART_RENDER_GPU] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return SmartRenderGPU(in, out, static_cast<PF_SmartRenderExtra*>(extra));
    };
    table[PF_Cmd_GPU_DEVICE_SETUP] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void* extra) {
        return GpuDeviceSetup(in, out, static_cast<PF_GPUDeviceSetupExtra*>(extra));
    };
    table[PF_Cmd_GPU_DEVICE_SETDOWN] = [](PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*,
                                          void* extra) {
        return GpuDeviceSetdown(in, out, static_cast<PF_GPUDeviceSetdownExtra*>(extra));
    };
    // SEQUENCE_SETUP and SEQUENCE_RESETUP have nothing to do: the plug-in
    // keeps no sequence data. The dispatch writes their lines.
    return table;
}

}  // namespace

// The commands whose start and end the dispatch logs: setup, teardown and user parameter changes,
// not renders or events.
bool CommandChangesState(unsigned command) noexcept
{
    switch (command) {
    case PF_Cmd_GLOBAL_SETUP:
    case PF_Cmd_GLOBAL_SETDOWN:
    case PF_Cmd_PARAMS_SETUP:
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_GPU_DEVICE_SETUP:
        return true;
    default:
        return false;
    }
}

PF_Err DispatchCommand(const CommandTable& table, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                       PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept
{
    // Recorded before the range check, so even a command the table doesn't know becomes the
    // current one.
    SetCurrentCommand(cmd);
    // Compared as unsigned, a negative number is out of range too.
    const unsigned number = static_cast<unsigned>(cmd);
    // Out of range: no handler runs and no log line is written.
    if (number >= table.size())
        return PF_Err_NONE;

    const char* name = CommandName(number);
    const bool changesState = CommandChangesState(number);
    if (changesState)
        Log("%s", name);

    PF_Err result = PF_Err_NONE;
    // Nothing escapes this noexcept function: std::bad_alloc becomes PF_Err_OUT_OF_MEMORY, which
    // is how Edit Rig reports running out of memory, and any other exception becomes
    // PF_Err_INTERNAL_STRUCT_DAMAGED, each with a log line.
    try {
        if (const CommandHandler handler = table[number])
            result = handler(in_data, out_data, params, output, extra);
    } catch (const std::bad_alloc&) {
        Log("%s: out of memory", name);
        result = PF_Err_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        Log("%s: exception: %s", name, e.what());
        result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (...) {
        Log("%s: unknown exception", name);
        result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }

    // A cancel counts as success: it gets no error line, and a state-changing command still gets
    // its "done" line.
    if (result != PF_Err_NONE && result != PF_Interrupt_CANCEL) {
        Log("%s returned error %d", name, static_cast<int>(result));
        return result;
    }
    if (changesState)
        Log("%s done", name);
    return result;
}

const CommandTable& MainCommandTable() noexcept
{
    // Built on the first call; C++ initializes a function-local static once, even when several
    // threads call at the same time.
    static const CommandTable table = BuildMainTable();
    return table;
}

PF_Err About(PF_OutData* out_data)
{
    // snprintf truncates to the size of return_msg and always ends it with a terminator.
    if (out_data)
        std::snprintf(out_data->return_msg, sizeof out_data->return_msg, kAboutFormat, kVersionText);
    return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data)
{
    // Both structures are written below, so a null one is an error.
    if (!in_data || !out_data)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    char code[5];
    HostCode(in_data->appl_id, code);
    Log("global setup: host '%s', effect API %d.%d, out_flags 0x%08x, out_flags2 0x%08x, version 0x%08x", code,
        static_cast<int>(in_data->version.major), static_cast<int>(in_data->version.minor), kOutFlags, kOutFlags2,
        kVersionWord);

    // Set before the AEGP registration, so the flags reach the host even when that registration
    // fails.
    out_data->my_version = kVersionWord;
    out_data->out_flags = static_cast<PF_OutFlags>(kOutFlags);
    out_data->out_flags2 = static_cast<PF_OutFlags2>(kOutFlags2);

    ScopedSuite<AEGP_UtilitySuite13> utility(in_data, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    // Without the utility suite, setup still succeeds; the id stays 0, which makes Edit Rig skip
    // the AEGP render and the layer-name lookup.
    if (!utility || !utility->AEGP_RegisterWithAEGP) {
        Log("AEGP utility suite missing: no editor image, no Motion Link");
        return PF_Err_NONE;
    }
    // A failed registration leaves the id at 0, so the next GLOBAL_SETUP
    // tries again; a stored id is kept for the life of the process.
    if (AegpPluginId() == 0) {
        AEGP_PluginID id = 0;
        const A_Err err = utility->AEGP_RegisterWithAEGP(nullptr, kAegpName, &id);
        // Only a successful call stores the id.
        if (err == 0)
            SetAegpPluginId(id);
        Log("AEGP registration: %s (%d)", err == 0 ? "ok" : "failed", static_cast<int>(err));
    }
    return PF_Err_NONE;
}

void OnModuleLoad() noexcept
{
    // Holds the default floating-point mode for the length of the call.
    const DefaultFloatMode mode;
    InstallCrashHandler();
    Log("Corvintallish %s loaded", kVersionText);
    // Registers OnModuleUnload to run at normal process exit, where it removes the crash handler.
    std::atexit(&OnModuleUnload);
}

void OnModuleUnload() noexcept
{
    const DefaultFloatMode mode;
    Log("Corvintallish unloaded");
    RemoveCrashHandler();
}

}  // namespace zub

extern "C" {

PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inCallback, const SPBasicSuite*,
                                const A_char* inHostName, const A_char* inHostVersion)
{
    const zub::DefaultFloatMode mode;
    zub::Log("registration for %s %s", inHostName ? inHostName : "?", inHostVersion ? inHostVersion : "?");
    // Without the callback nothing can be registered.
    if (!inCallback)
        return PF_Err_INVALID_PARAMETER;
    // The names, kind and API version the host lists the effect under; a nonzero result is logged
    // and returned as it is.
    const PF_Err err = inCallback(inPtr, zub::kEffectName, zub::kMatchName, zub::kCategory, zub::kEntryPointName,
                                  PF_KIND_EFFECT, zub::kEffectApiMajor, zub::kEffectApiMinor, zub::kReservedInfo,
                                  zub::kSupportUrl);
    if (err != PF_Err_NONE) {
        zub::Log("registration callback returned %d", static_cast<int>(err));
        return err;
    }
    return PF_Err_NONE;
}

PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra)
{
    const zub::DefaultFloatMode mode;  // whatever mode the host calls in
    return zub::DispatchCommand(zub::MainCommandTable(), cmd, in_data, out_data, params, output, extra);
}

}  // extern "C"

// plugin_info.h: the fixed values of the main plug-in that the host sees:
// its names, flags and PiPL description (the version and the rest it shares
// with the other plug-in are in common/product.h). The registration call,
// GLOBAL_SETUP, the PiPL resource and the tests all read them from here.
#pragma once

#include "common/pipl.h"
#include "common/product.h"

#include <cstdint>

namespace zub {

// WIDE_TIME_INPUT | NON_PARAM_VARY | I_EXPAND_BUFFER | CUSTOM_UI |
// DEEP_COLOR_AWARE | SEND_UPDATE_PARAMS_UI
inline constexpr uint32_t kOutFlags = 0x06008206u;
// PARAM_GROUP_START_COLLAPSED_FLAG | SUPPORTS_SMART_RENDER | FLOAT_COLOR_AWARE
// | AUTOMATIC_WIDE_TIME_INPUT | I_MIX_GUID_DEPENDENCIES |
// SUPPORTS_GPU_RENDER_F32 | SUPPORTS_THREADED_RENDERING
inline constexpr uint32_t kOutFlags2 = 0x0A221408u;

inline constexpr const char* kEffectName = "Corvintallish";
inline constexpr const char* kMatchName = "Wrenfolly Corvintallish";
inline constexpr const char* kAegpName = "Corvintallish";

inline constexpr PiplInfo kPipl = {kEffectName, kCategory, kEntryPointName, kMatchName,
                                   kSupportUrl, kVersionWord, kOutFlags, kOutFlags2};

}  // namespace zub

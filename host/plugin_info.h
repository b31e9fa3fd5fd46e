// plugin_info.h: the fixed values of the main plug-in that the host sees:
// its names, version, flags and PiPL description. The registration call,
// GLOBAL_SETUP, the PiPL resource and the tests all read them from here.
#pragma once

#include "common/pipl.h"

#include <cstdint>

namespace zub {

inline constexpr const char* kVersionText = "2.14.0";
// The host's packing: major << 19 | minor << 15 | fix << 11 | stage << 9 |
// build, for 2.14.0, stage 3 (release), build 1.
inline constexpr uint32_t kVersionWord = 2u << 19 | 14u << 15 | 0u << 11 | 3u << 9 | 1u;
static_assert(kVersionWord == 0x00170601u);

// WIDE_TIME_INPUT | NON_PARAM_VARY | I_EXPAND_BUFFER | CUSTOM_UI |
// DEEP_COLOR_AWARE | SEND_UPDATE_PARAMS_UI
inline constexpr uint32_t kOutFlags = 0x06008206u;
// PARAM_GROUP_START_COLLAPSED_FLAG | SUPPORTS_SMART_RENDER | FLOAT_COLOR_AWARE
// | AUTOMATIC_WIDE_TIME_INPUT | I_MIX_GUID_DEPENDENCIES |
// SUPPORTS_GPU_RENDER_F32 | SUPPORTS_THREADED_RENDERING
inline constexpr uint32_t kOutFlags2 = 0x0A221408u;

inline constexpr const char* kEffectName = "Corvintallish";
inline constexpr const char* kMatchName = "Wrenfolly Corvintallish";
inline constexpr const char* kCategory = "Wrenfolly";
inline constexpr const char* kEntryPointName = "EffectMain";
inline constexpr const char* kSupportUrl = "https://wrenfolly.example/corvintallish/support";
inline constexpr const char* kAegpName = "Corvintallish";
inline constexpr int32_t kEffectApiMajor = 13;
inline constexpr int32_t kEffectApiMinor = 28;
inline constexpr int32_t kReservedInfo = 8;

inline constexpr PiplInfo kPipl = {kEffectName, kCategory, kEntryPointName, kMatchName,
                                   kSupportUrl, kVersionWord, kOutFlags, kOutFlags2};

}  // namespace zub

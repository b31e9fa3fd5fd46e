// plugin_info.h: the fixed values of the Global Controls plug-in that the
// host sees: its names, flags and PiPL description. The registration call,
// GLOBAL_SETUP, the PiPL resource and the tests all read them from here.
#pragma once

#include "common/global_link.h"
#include "common/pipl.h"
#include "common/product.h"

#include <cstdint>

namespace zub {

// CUSTOM_UI | DEEP_COLOR_AWARE | SEND_UPDATE_PARAMS_UI
inline constexpr uint32_t kGlobalOutFlags = 0x06008000u;
// PARAM_GROUP_START_COLLAPSED_FLAG | SUPPORTS_SMART_RENDER |
// FLOAT_COLOR_AWARE | SUPPORTS_THREADED_RENDERING
inline constexpr uint32_t kGlobalOutFlags2 = 0x08001408u;

// The effect's name and match name are the ones the link code looks it up
// by (common/global_link.h).
inline constexpr PiplInfo kGlobalPipl = {kGlobalEffectDisplayName, kCategory,       kEntryPointName,
                                         kGlobalEffectMatchName,   kSupportUrl,     kVersionWord,
                                         kGlobalOutFlags,          kGlobalOutFlags2};

}  // namespace zub

// product.h: what both plug-ins tell the host alike: the version, the maker's
// category, the entry point and the effect API they speak. Each plug-in's
// own names and flags live beside its entry (host/plugin_info.h,
// global/plugin_info.h).
#pragma once

#include <cstdint>

namespace zub {

inline constexpr const char* kVersionText = "2.14.0";
// The host's packing: major << 19 | minor << 15 | fix << 11 | stage << 9 |
// build, for 2.14.0, stage 3 (release), build 1.
inline constexpr uint32_t kVersionWord = 2u << 19 | 14u << 15 | 0u << 11 | 3u << 9 | 1u;
static_assert(kVersionWord == 0x00170601u);

inline constexpr const char* kCategory = "Wrenfolly";
inline constexpr const char* kEntryPointName = "EffectMain";
inline constexpr const char* kSupportUrl = "https://wrenfolly.example/corvintallish/support";
inline constexpr int32_t kEffectApiMajor = 13;
inline constexpr int32_t kEffectApiMinor = 28;
inline constexpr int32_t kReservedInfo = 8;

}  // namespace zub

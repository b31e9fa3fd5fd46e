// font_data.h: the two embedded font files, Inter Medium and Inter SemiBold
// (OpenType, CFF outlines; made by tools/make_fonts.py, licence in
// canvas/fonts/OFL.txt). The sizes are for tests; the fonts are read in
// place without them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zub {

extern const uint8_t kInterMediumOtf[];
extern const size_t kInterMediumOtfSize;
extern const uint8_t kInterSemiBoldOtf[];
extern const size_t kInterSemiBoldOtfSize;

}  // namespace zub

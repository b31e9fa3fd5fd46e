# Writes the C++ source of canvas/font_data.h at build time:
#   cmake -DMEDIUM=Inter-Medium.otf -DSEMIBOLD=Inter-SemiBold.otf -DOUT=font_data.cpp -P embed_fonts.cmake
function(zub_font_array name file out)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " hex "${hex}")
  set(${out} "alignas(4) const uint8_t ${name}[] = {\n    ${hex}\n};\nconst size_t ${name}Size = ${size};\n" PARENT_SCOPE)
endfunction()

zub_font_array(kInterMediumOtf "${MEDIUM}" medium)
zub_font_array(kInterSemiBoldOtf "${SEMIBOLD}" semibold)
file(WRITE "${OUT}.tmp"
"// Generated from canvas/fonts/*.otf; do not edit.
#include \"canvas/font_data.h\"

namespace zub {

${medium}
${semibold}
} // namespace zub
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)

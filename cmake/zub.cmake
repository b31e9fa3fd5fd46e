# Small helpers shared by every folder's CMakeLists.txt.

# A build that runs only the tests carrying this label (the ThreadSanitizer
# build runs the "threads" tests) builds only what those tests need.
set(ZUB_ONLY_LABEL "" CACHE STRING "Build and run only the tests with this label")

add_library(zub_warnings INTERFACE)
target_compile_options(zub_warnings INTERFACE -Wall -Wextra)

# zub_stb(target PUBLIC|PRIVATE)
# stb's single-file headers (Debian's libstb-dev) as <stb/stb_*.h>. Natively
# they sit in /usr/include; the cross build reaches them through a folder of
# their own, so that no other Linux header gets into it.
function(zub_stb target scope)
  if(CMAKE_CROSSCOMPILING)
    set(dir ${CMAKE_BINARY_DIR}/stb_include)
    if(NOT EXISTS ${dir}/stb)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK /usr/include/stb ${dir}/stb SYMBOLIC)
    endif()
    target_include_directories(${target} SYSTEM ${scope} ${dir})
  endif()
endfunction()

# zub_test(NAME name COMMAND command [args ...])
# add_test through tools/run-test.sh, which ends a failing test's output with
# its exit status (or the signal that stopped it): a test that fails without
# a word still says why in the log. A command that names an executable
# target runs that program, under Wine in the Windows build.
function(zub_test)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  list(POP_FRONT ARG_COMMAND program)
  if(TARGET ${program})
    get_target_property(type ${program} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(program ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
    endif()
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tools/run-test.sh ${program} ${ARG_COMMAND})
endfunction()

# zub_library(name SOURCES ... [DEPS ...])
# The fuzz preset builds every library too, so the whole tree compiles with
# clang; only a thread-only build leaves out what its tests do not need.
function(zub_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ZUB_ONLY_LABEL)
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE zub_warnings)
endfunction()

# zub_tests(name SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest program per folder, run as one test natively and under Wine.
function(zub_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(ZUB_FUZZ)
    return()
  endif()
  if(ZUB_ONLY_LABEL AND NOT ZUB_ONLY_LABEL IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock zub_warnings)
  if(ZUB_SANITIZE MATCHES "address")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/asan_options.cpp)
  endif()
  # GoogleTest's headers are most of a native test file's compile time: the
  # first test program precompiles them and the others reuse its header. (The
  # cross compiler, given them precompiled, warns about the standard string
  # code inlined into some tests at -O3; it builds them from source.)
  if(NOT CMAKE_CROSSCOMPILING)
    get_property(pch_owner GLOBAL PROPERTY ZUB_TEST_PCH_OWNER)
    if(pch_owner)
      target_precompile_headers(${name} REUSE_FROM ${pch_owner})
    else()
      target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      set_property(GLOBAL PROPERTY ZUB_TEST_PCH_OWNER ${name})
    endif()
  endif()
  zub_test(NAME ${name} COMMAND ${name})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# zub_fuzz(name SOURCES ... SEED_SOURCES ... [DEPS ...])
# A libFuzzer target, built only by the fuzz preset. Its seeds are committed
# in the folder <name>_seeds beside it; the seed program (SEED_SOURCES and
# the common main, see testing/fuzz/fuzz_seeds.h) checks them and empties the
# corpus, then the test runs
# the fuzzer for ZUB_FUZZ_SECONDS on a fresh corpus plus the seeds. A single
# input slower than ZUB_FUZZ_INPUT_SECONDS counts as a finding (a hang).
# tools/fuzz.sh finds every target in fuzz_targets.txt.
set(ZUB_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the test suite")
set(ZUB_FUZZ_INPUT_SECONDS 20 CACHE STRING "Seconds one fuzz input may take")
function(zub_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;SEED_SOURCES;DEPS" ${ARGN})
  if(NOT ZUB_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zub_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_executable(${name}_seeds ${ARG_SEED_SOURCES} ${PROJECT_SOURCE_DIR}/testing/fuzz/fuzz_seeds_main.cpp)
  target_link_libraries(${name}_seeds PRIVATE ${ARG_DEPS} zub_warnings)
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${name}_seeds)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  zub_test(NAME ${name}_seeds COMMAND ${name}_seeds ${seeds} ${corpus})
  set_tests_properties(${name}_seeds PROPERTIES FIXTURES_SETUP ${name}_seeds LABELS fuzz)
  zub_test(NAME ${name} COMMAND ${name} -max_total_time=${ZUB_FUZZ_SECONDS} -timeout=${ZUB_FUZZ_INPUT_SECONDS}
           -seed=1 -print_final_stats=1 ${corpus} ${seeds})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_seeds TIMEOUT 900 LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY ZUB_FUZZ_TARGETS
               "${name} $<TARGET_FILE:${name}> $<TARGET_FILE:${name}_seeds> ${seeds}")
endfunction()

# Lists the fuzz targets for tools/fuzz.sh, one line each: name, program,
# seed program, seed folder. Called once all folders are in.
function(zub_fuzz_list)
  if(NOT ZUB_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY ZUB_FUZZ_TARGETS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${content}\n")
endfunction()

# zub_folder(folder [DEPS ...] [TEST_DEPS ...] [LABELS ...])
# The usual folder: library zub_<folder> from every .cpp that is not a test
# (name_test.cpp) or fuzzing code (*_fuzz*.cpp, fuzz_*.cpp), and test
# program <folder>_tests from every name_test.cpp. Test helpers live in
# testing/.
function(zub_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;LABELS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  foreach(f ${all})
    get_filename_component(n ${f} NAME)
    if(n MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    elseif(NOT n MATCHES "(^|_)fuzz")
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  if(lib_sources)
    zub_library(zub_${folder} SOURCES ${lib_sources} DEPS ${ARG_DEPS})
    set(self zub_${folder})
  else()
    add_library(zub_${folder} INTERFACE)
    target_include_directories(zub_${folder} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(zub_${folder} INTERFACE ${ARG_DEPS})
  endif()
  if(test_sources)
    zub_tests(${folder}_tests SOURCES ${test_sources} DEPS zub_${folder} ${ARG_TEST_DEPS} LABELS ${ARG_LABELS})
  endif()
endfunction()

# zub_aex(name main|global LIBRARY lib [SOURCES ...])
# The plug-in file <name>.aex in ZUB_PLUGINS_DIR, as the host loads it. It
# exports only PluginDataEntryFunction2 and EffectMain (<name>.def beside
# the call; both live in `lib`, so their object is always linked in), links
# every runtime statically so that it imports only system DLLs, and carries
# the plug-in's PiPL (zub_pipl) and the version resource (<name>.rc.in).
# Windows builds only, with the RC language enabled.
set(ZUB_PLUGINS_DIR ${CMAKE_BINARY_DIR}/plugins)
function(zub_aex name which)
  cmake_parse_arguments(ARG "" "LIBRARY" "SOURCES" ${ARGN})
  zub_pipl(${which} pipl_bin)
  set(ZUB_PIPL_BIN ${pipl_bin})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${pipl_bin})
  add_library(${name} SHARED ${ARG_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def ${rc} ${pipl_bin})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY} zub_warnings)
  target_link_options(${name} PRIVATE -Wl,--undefined=EffectMain -Wl,--undefined=PluginDataEntryFunction2)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".aex" OUTPUT_NAME ${name} LINKER_LANGUAGE CXX
    RUNTIME_OUTPUT_DIRECTORY ${ZUB_PLUGINS_DIR})
  if(ZUB_ONLY_LABEL)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# zub_pipl(main|global out_var)
# The PiPL resource bytes of one plug-in, written while building by a
# generator built for the build machine (tools/make_pipl.cpp) from the same
# description the plug-in and its tests read.
function(zub_pipl which out_var)
  find_program(ZUB_BUILD_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/make_pipl)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/pipl.bin)
  set(src ${PROJECT_SOURCE_DIR})
  add_custom_command(
    OUTPUT ${gen}
    COMMAND ${ZUB_BUILD_CXX} -std=c++20 -O1 -I${src} ${src}/tools/make_pipl.cpp ${src}/common/pipl.cpp -o ${gen}
    DEPENDS ${src}/tools/make_pipl.cpp ${src}/common/pipl.cpp ${src}/common/pipl.h ${src}/common/byte_io.h
            ${src}/common/product.h ${src}/common/global_link.h ${src}/host/plugin_info.h
            ${src}/global/plugin_info.h
    COMMENT "Building the PiPL generator for the build machine")
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${gen} ${which} ${bin}
    DEPENDS ${gen}
    COMMENT "Writing the ${which} plug-in's PiPL resource")
  set(${out_var} ${bin} PARENT_SCOPE)
endfunction()

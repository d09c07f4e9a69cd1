# Shared compile flags and the helpers that every folder uses to declare its
# library, test executable and benchmarks.

add_library(bm_build_flags INTERFACE)
target_compile_options(bm_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough -Wmisleading-indentation
  -ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(bm_build_flags INTERFACE -Wduplicated-cond -Wlogical-op)
endif()
if(BM_WERROR)
  target_compile_options(bm_build_flags INTERFACE -Werror)
endif()
target_include_directories(bm_build_flags INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_definitions(bm_build_flags INTERFACE $<$<CONFIG:Debug>:BM_DEBUG_CHECKS=1>)

if(BM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BM_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(BM_SANITIZE ON)
endif()
# bm_fuzz_coverage(<target>)
# With BM_FUZZ, the target's code carries the fuzzer's coverage: every
# library, Lua, the media module and the fuzz targets' own sources (the fuzz
# executables link the fuzzer itself). The tests, tools and fixture writers
# are never fuzzed, and the coverage's hooks were a sixth of a test batch's
# compile time.
function(bm_fuzz_coverage target)
  if(BM_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
if(BM_SANITIZE AND BM_TSAN)
  message(FATAL_ERROR "BM_SANITIZE and BM_TSAN cannot be combined")
endif()
if(BM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The leak suppressions of sanitizer builds, from cmake/lsan.supp, as the
# define BM_LSAN_DEFAULT_SUPPRESSIONS for the programs that return them from
# __lsan_default_suppressions; defined in AddressSanitizer builds only, so
# that the programs test for it (whichever compiler, whatever it predefines).
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp bm_lsan_lines REGEX "^leak:")
list(JOIN bm_lsan_lines "\\n" bm_lsan_text)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
add_library(bm_lsan_suppressions INTERFACE)
if(BM_SANITIZE)
  target_compile_definitions(bm_lsan_suppressions INTERFACE BM_LSAN_DEFAULT_SUPPRESSIONS="${bm_lsan_text}\\n")
endif()

# bm_read_layer_table(<out-var>)
# The folders of tools/layers.txt, lowest first (the header rules, lines
# that start with "<", are left out).
function(bm_read_layer_table out)
  file(STRINGS ${CMAKE_SOURCE_DIR}/tools/layers.txt lines)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/layers.txt)
  set(folders)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line AND NOT line MATCHES "^<")
      string(REGEX REPLACE "[ \t].*" "" folder "${line}")
      list(APPEND folders ${folder})
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# bm_write_library_list(<file>)
# Writes every library made by bm_add_library with the folders of the
# libraries it links, "!device" when it links SDL or OpenGL itself:
#     <folder>: <folder> ... [!device]
function(bm_write_library_list path)
  get_property(libraries GLOBAL PROPERTY BM_LIBRARIES)
  set(text "")
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} BM_FOLDER)
    get_target_property(deps ${library} BM_DEPS)
    set(line "${folder}:")
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^bm_" AND TARGET ${dep})
        get_target_property(dep_folder ${dep} BM_FOLDER)
        if(dep_folder)
          string(APPEND line " ${dep_folder}")
        endif()
      elseif(dep MATCHES "SDL2|EPOXY")
        string(APPEND line " !device")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()

# bm_add_library(<folder> [SOURCES ...] [DEPS ...] [SUBDIRS ...])
# Creates the static library bm_<folder> from the .cpp files of the current
# folder (and of SUBDIRS, if given) unless SOURCES lists them explicitly.
function(bm_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SUBDIRS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(sub IN LISTS ARG_SUBDIRS)
      file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
      list(APPEND sources ${sub_sources})
    endforeach()
  endif()
  add_library(bm_${name} STATIC ${sources})
  target_link_libraries(bm_${name} PUBLIC bm_build_flags ${ARG_DEPS})
  bm_fuzz_coverage(bm_${name})
  # Remembered for the folder-rule check (tools/layer_check).
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY BM_LIBRARIES bm_${name})
  set_target_properties(bm_${name} PROPERTIES BM_FOLDER "${folder}" BM_DEPS "${ARG_DEPS}")
  bm_unity(bm_${name})
  # CI's clang build (BM_EACH_FILE_CHECK) also checks every file of the
  # library on its own, whatever BM_UNITY says: a file that leans on a
  # declaration or header of another file of its unity batch then fails as
  # it would in a build without batches. (The test sources get the same
  # check in the GCC build, tools/gcc_build.sh.)
  if(BM_EACH_FILE_CHECK AND BM_UNITY)
    add_library(bm_${name}_each_file OBJECT ${sources})
    target_link_libraries(bm_${name}_each_file PRIVATE bm_build_flags ${ARG_DEPS})
    bm_syntax_only(bm_${name}_each_file)
    if(NOT ARG_DEPS MATCHES "SDL2|EPOXY|bm_platform_sdl|bm_audio_sdl|bm_gfx_gl")
      bm_standard_header(bm_${name}_each_file)
    endif()
  endif()
endfunction()

# bm_standard_header(<target> [FUZZ])
# The sources of an each-file check (BM_EACH_FILE_CHECK) get the standard
# library headers most library files include precompiled (the one header of
# the target bm_standard_header, made once and reused): parsing them is
# about half of such a check. The header comes first in every file, so the
# check no longer shows a file that lacks one of these standard includes and
# leans on its batch neighbour's; it still shows every project header and
# declaration a file leans on, which is what breaks when batches change.
# Targets whose definitions differ from the plain flags (SDL's _REENTRANT,
# through their dependencies) are checked without it: clang refuses a
# precompiled header made with other definitions. With FUZZ the target gets
# the same headers made with the fuzz targets' flags (bm_fuzz_standard_header:
# the fuzzer's coverage, no optimisation), which the clang build compiles
# them with; the GCC build still checks each fuzz target's source as it is.
set(BM_STANDARD_HEADERS
  <algorithm> <array> <bit> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <iterator> <limits> <memory> <new> <optional> <span> <string> <string_view> <type_traits>
  <utility> <vector>)
function(bm_standard_header target)
  cmake_parse_arguments(ARG "FUZZ" "" "" ${ARGN})
  set(header bm_standard_header)
  if(ARG_FUZZ)
    set(header bm_fuzz_standard_header)
  endif()
  if(NOT TARGET ${header})
    add_library(${header} OBJECT ${CMAKE_SOURCE_DIR}/cmake/standard_header.cpp)
    target_link_libraries(${header} PRIVATE bm_build_flags)
    if(ARG_FUZZ)
      bm_fuzz_coverage(${header})
      bm_unoptimised(${header})
    endif()
    target_precompile_headers(${header} PRIVATE ${BM_STANDARD_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${header})
endfunction()

# bm_unity(<target>)
# With BM_UNITY, the target's sources are compiled in batches of up to 16
# files, each batch one translation unit: names at file scope (also in
# anonymous namespaces and static ones) must then differ between the .cpp
# files of one library or test executable. A file that replaces the global
# allocation functions (the counting allocator, allocation_count.cpp,
# wherever a target takes it from) stays out of the batches, so that no code
# sees its bodies inlined next to the calls it replaces.
function(bm_unity target)
  if(BM_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "(^|/)allocation_count\\.cpp$")
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# bm_unoptimised(<target>)
# With BM_UNOPTIMISED_TESTS (on by default), the target's own sources are
# compiled without optimisation whatever the build type (nothing is added
# where the build type's flags are unoptimised already). For the test
# executables: their code is mostly GoogleTest's assertions, whose
# optimisation costs more than half of their compile time and gains nothing
# at run time; the libraries they test keep the build's optimisation.
function(bm_unoptimised target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  if(BM_UNOPTIMISED_TESTS AND NOT " ${CMAKE_CXX_FLAGS_${config}} " MATCHES " -O0 ")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# bm_syntax_only(<target>)
# The target's sources are compiled with -fsyntax-only (tools/syntax_only.sh
# as the compiler launcher): every warning of the compiler's front end,
# template instantiations included, but no code and no link. For the test
# sources of a BM_THREADED_TESTS_ONLY build, which the clang build compiles,
# links and runs.
function(bm_syntax_only target)
  set_target_properties(${target} PROPERTIES
    C_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/tools/syntax_only.sh
    CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/tools/syntax_only.sh)
endfunction()

# bm_gtest_header(<target>)
# The target's sources get GoogleTest's header precompiled (the one header
# of the target bm_gtest_header, built once and reused): in a test source or
# batch checked for GCC's warnings that header is about half of the
# compiler's time, in a test batch that clang compiles about a sixth. It
# comes first, before the sources' own includes. Without
# unity batches the files that do not include it are checked as they are.
# The header is made with the test sources' own flags and definitions; the
# compilers refuse it where the definitions differ (SDL's _REENTRANT), so the
# test executables that start a device (DEVICE) are compiled without it.
function(bm_gtest_header target)
  if(NOT TARGET bm_gtest_header)
    add_library(bm_gtest_header OBJECT ${CMAKE_SOURCE_DIR}/tests/support/gtest_header.cpp)
    target_link_libraries(bm_gtest_header PRIVATE bm_build_flags GTest::gtest)
    bm_unoptimised(bm_gtest_header)
    target_precompile_headers(bm_gtest_header PRIVATE <gtest/gtest.h>)
  endif()
  get_target_property(sources ${target} SOURCES)
  if(BM_UNITY)
    set(sources)  # a batch takes the header whole
  endif()
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()  # the shared test main's objects
    endif()
    file(STRINGS ${source} uses REGEX "^#include <gtest/gtest\\.h>" LIMIT_COUNT 1)
    if(NOT uses)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM bm_gtest_header)
endfunction()

# bm_test_entries(<name> <executable> [SHARDS <n>] [COST <seconds>]
#                 [LABELS ...] [ENVIRONMENT ...] [ARGS ...])
# The ctest entry <name> that runs the GoogleTest executable with
# --gtest_brief=1 and ARGS. With SHARDS n above 1 the cases are spread over
# the entries <name>.shard0 ... <name>.shard<n-1>, each running every n-th
# case (GoogleTest's sharding: GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so
# that ctest runs a long executable on several cores at once instead of one
# core alone at the end of the run. COST is the time in seconds of all its
# cases together on a busy machine, shared out among the shards: ctest
# starts the longest entries first when it has no times of its own yet (a
# fresh build folder, as in CI). The names of the entries are left in
# BM_TEST_ENTRIES.
function(bm_test_entries name executable)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "LABELS;ENVIRONMENT;ARGS" ${ARGN})
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${executable} --gtest_brief=1 ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_COST)
      set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
    endif()
    set(BM_TEST_ENTRIES ${name} PARENT_SCOPE)
    return()
  endif()
  set(entries)
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(entry ${name}.shard${shard})
    add_test(NAME ${entry} COMMAND ${executable} --gtest_brief=1 ${ARG_ARGS})
    set(environment "GTEST_TOTAL_SHARDS=${ARG_SHARDS}" "GTEST_SHARD_INDEX=${shard}" ${ARG_ENVIRONMENT})
    set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}")
    if(ARG_COST)
      math(EXPR cost "(${ARG_COST} + ${ARG_SHARDS} - 1) / ${ARG_SHARDS}")
      set_tests_properties(${entry} PROPERTIES COST ${cost})
    endif()
    list(APPEND entries ${entry})
  endforeach()
  set(BM_TEST_ENTRIES ${entries} PARENT_SCOPE)
endfunction()

# bm_add_test(<name> [SOURCES ...] [DEPS ...] [ENVIRONMENT <one VAR=value>] [DEVICE] [THREADS]
#             [SHARDS <n>] [COST <seconds>])
# Creates the GoogleTest executable test_<name> from the .cpp files of the
# current folder and registers it with ctest as one test named <name> (the
# executable runs all its cases in one process; `ctest -R <name>` runs one
# suite, and test_<name> --gtest_filter=... single cases), or with SHARDS as
# the entries <name>.shard0 ... (bm_test_entries, also for COST). Unless DEVICE is
# given, a second test <name>.NoDeviceLibraries fails when the executable
# loads SDL or OpenGL. THREADS marks an executable whose cases run threads:
# tools/tsan.sh builds and runs exactly those (label "threads", target
# threaded_tests). With BM_THREADED_TESTS_ONLY (the GCC ThreadSanitizer
# build, tools/gcc_build.sh) the other executables are not built: their
# sources are only checked for warnings (bm_syntax_only, an object library
# test_<name>, in the unity batches the clang build compiles, with
# GoogleTest's header precompiled, bm_gtest_header); the other executables'
# ctest entries are disabled there.
function(bm_add_test name)
  cmake_parse_arguments(ARG "DEVICE;THREADS" "SHARDS;COST" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(BM_THREADED_TESTS_ONLY AND NOT ARG_THREADS)
    add_library(test_${name} OBJECT ${sources})
    target_link_libraries(test_${name} PRIVATE bm_build_flags bm_test_support bm_test_writers ${ARG_DEPS} GTest::gmock GTest::gtest)
    bm_unoptimised(test_${name})
    bm_syntax_only(test_${name})
    bm_unity(test_${name})
    if(NOT ARG_DEVICE)
      bm_gtest_header(test_${name})
    endif()
    bm_test_entries(${name} test_${name} SHARDS "${ARG_SHARDS}" LABELS ${name})
    set_tests_properties(${BM_TEST_ENTRIES} PROPERTIES DISABLED TRUE)
    return()
  endif()
  add_executable(test_${name} ${sources} $<TARGET_OBJECTS:bm_test_main>)
  target_link_libraries(test_${name} PRIVATE bm_build_flags bm_test_support bm_test_writers ${ARG_DEPS} GTest::gmock GTest::gtest)
  bm_unity(test_${name})
  # Built test executables take GoogleTest's header precompiled in unity
  # batches (CI's clang build) and in the ThreadSanitizer build; a build
  # without batches (the naming check's compile commands) compiles each test
  # source as it is.
  if(NOT ARG_DEVICE AND (BM_UNITY OR BM_THREADED_TESTS_ONLY))
    bm_gtest_header(test_${name})
  endif()
  bm_unoptimised(test_${name})
  # The environment of the tests is set by their shared main (tests/support/
  # test_main.cpp); only per-suite extras go through ctest.
  set(labels ${name})
  if(ARG_THREADS)
    list(APPEND labels threads)
    set_property(GLOBAL APPEND PROPERTY BM_THREADED_TESTS test_${name})
  endif()
  if(ARG_ENVIRONMENT)
    list(LENGTH ARG_ENVIRONMENT count)
    if(count GREATER 1)
      message(FATAL_ERROR "bm_add_test: pass one ENVIRONMENT entry (ctest keeps only the first of a list here)")
    endif()
  endif()
  bm_test_entries(${name} test_${name} SHARDS "${ARG_SHARDS}" COST "${ARG_COST}" LABELS ${labels}
    ENVIRONMENT ${ARG_ENVIRONMENT})
  if(NOT ARG_DEVICE)
    add_test(NAME ${name}.NoDeviceLibraries
      COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:test_${name}> -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoDeviceLibraries.cmake)
    set_tests_properties(${name}.NoDeviceLibraries PROPERTIES LABELS link_rule)
  endif()
endfunction()

# bm_add_benchmark(<name> [SOURCES ...] [DEPS ...])
function(bm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE bm_build_flags ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# bm_add_fuzz_target(<name> SOURCES <target.cpp> [DEPS ...] [SHARDS <n>] [COST <seconds>])
# The fuzz target of one file format (see tests/fuzz/fuzz_target.h), its
# sources compiled once (object library fuzz_target_<name>) and linked once:
# with BM_FUZZ into the libFuzzer executable fuzz_<name>, which also replays
# (--replay) and writes the seeds (--seeds; target fuzz_targets builds them
# all), otherwise into the replay executable fuzz_replay_<name>. In test
# builds the replay is the ctest entry fuzz_replay.<name>, or with SHARDS n
# above 1 the entries fuzz_replay.<name>.shard0 ... <n-1>, each replaying
# every n-th input (a long replay spread over ctest's jobs; COST as for
# bm_test_entries). The mains are object libraries of
# tests/fuzz/CMakeLists.txt, compiled once.
function(bm_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "SOURCES;DEPS" ${ARGN})
  if(NOT BM_FUZZ AND NOT BM_BUILD_TESTS)
    return()
  endif()
  set(libs bm_build_flags bm_test_support bm_test_writers ${ARG_DEPS})
  add_library(fuzz_target_${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(fuzz_target_${name} PUBLIC ${libs})
  bm_fuzz_coverage(fuzz_target_${name})
  # Test code like the test executables'; the reader it feeds keeps the
  # build's optimisation.
  bm_unoptimised(fuzz_target_${name})
  if(BM_THREADED_TESTS_ONLY)
    # Run in the clang build only: here its source is checked for warnings.
    bm_syntax_only(fuzz_target_${name})
    return()
  endif()
  if(BM_FUZZ)
    bm_standard_header(fuzz_target_${name} FUZZ)
    add_executable(fuzz_${name} $<TARGET_OBJECTS:bm_fuzz_entry> $<TARGET_OBJECTS:bm_fuzz_modes>)
    target_link_libraries(fuzz_${name} PRIVATE fuzz_target_${name})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY BM_FUZZ_TARGETS fuzz_${name})
    set(replay fuzz_${name} --replay)
  else()
    add_executable(fuzz_replay_${name} $<TARGET_OBJECTS:bm_fuzz_replay_main> $<TARGET_OBJECTS:bm_fuzz_modes>)
    target_link_libraries(fuzz_replay_${name} PRIVATE fuzz_target_${name})
    set(replay fuzz_replay_${name})
  endif()
  if(BM_BUILD_TESTS)
    set(entries fuzz_replay.${name})
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
      add_test(NAME fuzz_replay.${name} COMMAND ${replay})
    else()
      set(entries)
      math(EXPR last "${ARG_SHARDS} - 1")
      foreach(shard RANGE ${last})
        add_test(NAME fuzz_replay.${name}.shard${shard} COMMAND ${replay} ${shard} ${ARG_SHARDS})
        list(APPEND entries fuzz_replay.${name}.shard${shard})
      endforeach()
    endif()
    set_tests_properties(${entries} PROPERTIES LABELS fuzz_replay)
    if(ARG_COST)
      list(LENGTH entries count)
      math(EXPR cost "(${ARG_COST} + ${count} - 1) / ${count}")
      set_tests_properties(${entries} PROPERTIES COST ${cost})
    endif()
  endif()
endfunction()

# bm_place_media_module(<target> ...)
# The programs that decode music or video find the media module
# (audio/media) next to their executable: each target gets a link to it
# there, made when the target is built, and the module is built first. The
# game's own folder holds the module itself. Targets that are no executables
# (the test sources only checked in the ThreadSanitizer build) and targets
# that this build does not make are left out.
function(bm_place_media_module)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    add_dependencies(${target} bm_media)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:bm_media>
              $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:bm_media>
      VERBATIM)
  endforeach()
endfunction()

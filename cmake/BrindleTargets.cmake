# Shared compile flags and the helpers that every folder uses to declare its
# library, test executable and benchmarks.

add_library(bm_build_flags INTERFACE)
target_compile_options(bm_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough -Wmisleading-indentation -Wduplicated-cond -Wlogical-op
  -ffp-contract=off -fno-fast-math)
if(BM_WERROR)
  target_compile_options(bm_build_flags INTERFACE -Werror)
endif()
target_include_directories(bm_build_flags INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_definitions(bm_build_flags INTERFACE $<$<CONFIG:Debug>:BM_DEBUG_CHECKS=1>)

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
  if(BM_UNITY)
    set_target_properties(bm_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# bm_add_test(<name> [SOURCES ...] [DEPS ...] [ENVIRONMENT ...] [LABELS ...])
# Creates the GoogleTest executable test_<name> from the .cpp files of the
# current folder and registers its cases with ctest.
function(bm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENVIRONMENT;LABELS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE bm_build_flags bm_test_support ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set(env
    "SDL_VIDEODRIVER=offscreen"
    "SDL_AUDIODRIVER=dummy"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "BM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home"
    ${ARG_ENVIRONMENT})
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" LABELS "${name};${ARG_LABELS}")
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

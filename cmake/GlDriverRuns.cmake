# The GL suites a second time on another driver.
#
# Players run the game on their own GPUs' drivers; the test command has two:
# Mesa's llvmpipe (the default of the headless runs) and Mesa's softpipe,
# which comes in the same package. Where GL leaves a result to the driver
# (which side a pixel centre on an edge falls to, how wide a filter of depth
# comparisons is, how many samples a pixel may have, which mip level a
# footprint reads) the two choose differently, so a case that passes on both
# relies on nothing GL leaves open.
#
# bm_add_gl_driver_run(<suite> <driver> COST <seconds> [SHARDS <n>] CASES <filter>)
# adds the ctest entry <suite>.<driver> (or with SHARDS its shards
# <suite>.<driver>.shard0 ..., bm_test_entries): the suite's executable (test_<suite>,
# made by bm_add_test) with GALLIUM_DRIVER=<driver>, labelled "gl_drivers",
# running the cases of the GoogleTest filter CASES: those whose pixels or
# paths depend on the driver (edges, filters, sample counts, the reference
# pictures). The other cases draw what every driver draws alike and run on
# llvmpipe only: on softpipe each case costs some ten seconds for its
# context alone under the sanitizers, and the whole suites added about ten
# minutes to the test command. COST is the run's time in seconds on a busy
# machine: ctest starts the longest runs first when it has no times of its
# own yet.
#
# softpipe allocates and frees large buffers for every draw; under
# AddressSanitizer the quarantine of freed memory made those runs half again
# as slow, so they keep a smaller one (8 MB). Use-after-free is still caught
# in the default run of every suite.
function(bm_add_gl_driver_run suite driver)
  cmake_parse_arguments(ARG "" "COST;SHARDS" "CASES" ${ARGN})
  if(NOT ARG_CASES)
    message(FATAL_ERROR "bm_add_gl_driver_run(${suite}): CASES names the cases that depend on the driver")
  endif()
  list(JOIN ARG_CASES ":" filter)
  set(name ${suite}.${driver})
  get_target_property(type test_${suite} TYPE)
  bm_test_entries(${name} test_${suite} SHARDS "${ARG_SHARDS}" COST "${ARG_COST}" LABELS gl_drivers ${suite}
    ENVIRONMENT "GALLIUM_DRIVER=${driver}" "ASAN_OPTIONS=quarantine_size_mb=8" ARGS "--gtest_filter=${filter}")
  if(NOT type STREQUAL "EXECUTABLE")
    # Not built here (BM_THREADED_TESTS_ONLY).
    set_tests_properties(${BM_TEST_ENTRIES} PROPERTIES DISABLED TRUE)
  endif()
endfunction()

# The GL suites a second time on another driver.
#
# Players run the game on their own GPUs' drivers; the test command has two:
# Mesa's llvmpipe (the default of the headless runs) and Mesa's softpipe,
# which comes in the same package. Where GL leaves a result to the driver
# (which side a pixel centre on an edge falls to, how wide a filter of depth
# comparisons is, how many samples a pixel may have) the two choose
# differently, so a suite that passes on both relies on nothing GL leaves
# open.
#
# bm_add_gl_driver_run(<suite> <driver> COST <seconds>) adds the ctest entry
# <suite>.<driver>: the suite's executable (test_<suite>, made by
# bm_add_test) with GALLIUM_DRIVER=<driver>, labelled "gl_drivers". COST is
# the run's time in seconds on a busy machine: ctest starts the longest runs
# first when it has no times of its own yet.
#
# softpipe allocates and frees large buffers for every draw; under
# AddressSanitizer the quarantine of freed memory made those runs half again
# as slow, so they keep a smaller one (8 MB). Use-after-free is still caught
# in the default run of every suite.
function(bm_add_gl_driver_run suite driver)
  cmake_parse_arguments(ARG "" "COST" "" ${ARGN})
  set(name ${suite}.${driver})
  add_test(NAME ${name} COMMAND test_${suite} --gtest_brief=1)
  set(environment "GALLIUM_DRIVER=${driver}" "ASAN_OPTIONS=quarantine_size_mb=8")
  set_tests_properties(${name} PROPERTIES LABELS "gl_drivers;${suite}" ENVIRONMENT "${environment}")
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

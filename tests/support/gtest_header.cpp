// The source that GoogleTest's precompiled header is made with (the target
// bm_gtest_header of cmake/BrindleTargets.cmake): the test sources checked
// on their own for GCC's warnings reuse it.
#include <gtest/gtest.h>

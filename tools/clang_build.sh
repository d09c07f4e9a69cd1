#!/usr/bin/env bash
# Builds every library, tool, test and fuzz target with clang in build/test,
# warnings as errors, with AddressSanitizer, UndefinedBehaviorSanitizer and
# the fuzzer's coverage (-fsanitize=fuzzer-no-link): the build the test
# command (tools/test.sh) runs every test in and tools/fuzz.sh fuzzes with.
# The libraries are compiled with -O1, the test executables' own sources
# without optimisation (BM_UNOPTIMISED_TESTS). Extra arguments go to the
# build (for example --target test_gfx). BM_JOBS, BM_UNITY and BM_EACH_FILE
# (tools/build_env.sh) apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

# Line tables only (-g1): sanitizer reports and backtraces keep files and
# lines, at a quarter less compile time than full debug information.
build="$root/build/test"
bm_compiler_folder "$build" 'clang\+\+'
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
  -DBM_FUZZ=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" \
  -DBM_EACH_FILE_CHECK="$bm_each_file" >/dev/null
cmake --build "$build" -j "$bm_jobs" "$@"

#!/usr/bin/env bash
# Builds the tree with GCC in build/tsan, warnings as errors, with
# ThreadSanitizer: the check that GCC compiles the whole tree, and the build
# tools/tsan.sh runs the threaded tests in. Every library, tool and the game
# are compiled and linked, and so are the test executables whose cases run
# threads (bm_add_test THREADS); the other test executables and the fuzz
# targets are built, linked and run in the clang build (tools/clang_build.sh),
# so here their sources are only checked for GCC's warnings, with
# -fsyntax-only (CMake option BM_THREADED_TESTS_ONLY, tools/syntax_only.sh).
# Optimised as ThreadSanitizer advises (-O1), line tables only; the test
# executables' own sources without optimisation (BM_UNOPTIMISED_TESTS).
# Extra arguments go to the build (for example --target test_gfx). BM_JOBS
# and BM_UNITY (tools/build_env.sh) apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

build="$root/build/tsan"
bm_compiler_folder "$build" 'g\+\+'
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DBM_TSAN=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" \
  -DBM_THREADED_TESTS_ONLY=ON >/dev/null
cmake --build "$build" -j "$bm_jobs" "$@"

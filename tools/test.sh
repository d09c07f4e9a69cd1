#!/usr/bin/env bash
# Sets up the machine, builds the project with AddressSanitizer,
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test.
# Extra arguments go to ctest (for example -R Paths). BM_JOBS and BM_UNITY
# (tools/build_env.sh) apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

# Line tables only (-g1): sanitizer reports and backtraces keep files and
# lines, at a quarter less compile time than full debug information.
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
  -DBM_SANITIZE=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" >/dev/null
cmake --build "$build" -j "$bm_jobs"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" -j "$bm_jobs" --output-on-failure --timeout 600 "$@"

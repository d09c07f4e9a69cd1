#!/usr/bin/env bash
# Sets up the machine, builds the project with AddressSanitizer,
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test.
# Extra arguments go to ctest (for example -R Paths).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

build="$root/build/test"
jobs="${BM_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DBM_SANITIZE=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 "$@"

#!/usr/bin/env bash
# Builds every library, tool and test with clang, warnings as errors, so
# that the code stays portable between GCC and clang. The same build makes
# the libFuzzer targets of tools/fuzz.sh: everything is compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage
# (-fsanitize=fuzzer-no-link), unoptimised. Extra arguments go to the build
# (for example --target test_gfx). BM_JOBS and BM_UNITY (tools/build_env.sh)
# apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

build="$root/build/clang"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" -DCMAKE_C_FLAGS_DEBUG="-g1 -O0" \
  -DBM_FUZZ=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" >/dev/null
cmake --build "$build" -j "$bm_jobs" "$@"

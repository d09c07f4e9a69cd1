#!/usr/bin/env bash
# Builds the game as a player builds it, in build/play: optimised
# (RelWithDebInfo) with the system's default compiler, warnings as errors,
# without the tests and benchmarks; ./tools/play.sh builds through it and CI
# runs it as a stage of its own, since the optimised build's warnings (GCC's
# array bounds and null dereferences seen through inlined code) are not
# those of the sanitizer builds. Extra arguments go to the build (for example
# --target brindlemarch). BM_JOBS and BM_UNITY (tools/build_env.sh) apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

build="$root/build/play"
# Warnings are errors here as in the other builds of CI.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBM_WERROR=ON \
  -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" >/dev/null
cmake --build "$build" -j "$bm_jobs" "$@"

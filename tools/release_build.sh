#!/usr/bin/env bash
# Builds the game as a player builds it, in build/play: optimised
# (RelWithDebInfo) with the system's default compiler, warnings as errors,
# without the tests and benchmarks; ./tools/play.sh builds through it and CI
# runs it as a stage of its own, since the optimised build's warnings (GCC's
# array bounds and null dereferences seen through inlined code) are not
# those of the sanitizer builds. It builds what a player runs: the game with
# its media module, the data-pack tool that ./tools/play.sh writes the game
# folder with, and the picture comparison of the menu runs
# (tools/release_runs.sh); the other developer tools are compiled with GCC in
# the ThreadSanitizer build (tools/gcc_build.sh) and with clang in the test
# build. Extra arguments go to the build in place of those targets (for
# example --target bm_scene_view). BM_JOBS and BM_UNITY (tools/build_env.sh)
# apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

build="$root/build/play"
# Warnings are errors here as in the other builds of CI.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBM_WERROR=ON \
  -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" >/dev/null
if (($# == 0)); then
  set -- --target brindlemarch bm_datapack bm_picture_compare
fi
cmake --build "$build" -j "$bm_jobs" "$@"

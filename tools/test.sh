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
status=0
ctest --test-dir "$build" -j "$bm_jobs" --output-on-failure --timeout 600 "$@" || status=$?

# The leak checker stops every thread of a process at its exit; now and then
# its own tracer crashes while the software renderer's threads are ending
# ("Tracer caught signal ..."), after the test itself has passed. When that is
# the only reason of every failure, those tests run once more; any other
# failure stands as it is.
if [[ $status -ne 0 ]]; then
  "$root/tools/leak_checker_crash.sh" "$build/Testing/Temporary" || exit "$status"
  echo "test: the leak checker crashed at the exit of the tests above; running them again" >&2
  ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 600 || exit $?
  status=0
fi
exit "$status"

#!/usr/bin/env bash
# Builds the test executables whose cases run threads (bm_add_test THREADS,
# label "threads") with ThreadSanitizer and runs them: among them the cases
# where a loading thread creates and releases thousands of resources while
# the main thread runs reset walks and presents, the shared random
# generators, the per-thread text buffers and the single-instance server.
# Extra arguments go to ctest (for example -R gfx). BM_JOBS and BM_UNITY
# (tools/build_env.sh) apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

# Optimised as ThreadSanitizer advises (-O1), line tables only.
build="$root/build/tsan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DBM_TSAN=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" >/dev/null
cmake --build "$build" -j "$bm_jobs" --target threaded_tests

# Reports from inside the GL driver and SDL are suppressed (their own
# synchronisation is not instrumented); any other report fails the test.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp:halt_on_error=1"
ctest --test-dir "$build" -j "$bm_jobs" -L threads -E NoDeviceLibraries --output-on-failure --timeout 600 "$@"

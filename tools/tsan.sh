#!/usr/bin/env bash
# Runs the test executables whose cases run threads (bm_add_test THREADS,
# label "threads") under ThreadSanitizer, in the GCC build
# (tools/gcc_build.sh, build/tsan, which links only these test
# executables): among them the cases where a loading thread creates and
# releases thousands of resources while the main thread runs reset walks and
# presents, the shared random generators, the per-thread text buffers and
# the single-instance server. Extra arguments go to ctest (for example -R
# gfx). BM_JOBS and BM_UNITY (tools/build_env.sh) apply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/build_env.sh"
"$root/tools/gcc_build.sh"
build="$root/build/tsan"

# Reports from inside the GL driver and SDL are suppressed (their own
# synchronisation is not instrumented); any other report fails the test.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp:halt_on_error=1"
ctest --test-dir "$build" -j "$bm_jobs" -L threads -E NoDeviceLibraries --output-on-failure --timeout 600 "$@"

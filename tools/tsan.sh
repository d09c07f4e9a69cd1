#!/usr/bin/env bash
# Builds the device-layer tests with ThreadSanitizer and runs them: among
# them the cases where a loading thread creates and releases thousands of
# resources while the main thread runs reset walks and presents. Extra
# arguments go to ctest (for example -R Threads).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

build="$root/build/tsan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBM_TSAN=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 4 --target test_gfx test_gfx_gl

# Reports from inside the GL driver and SDL are suppressed (their own
# synchronisation is not instrumented); any other report fails the test.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp"
ctest --test-dir "$build" -L gfx --output-on-failure "$@"

#!/usr/bin/env bash
# Builds every library, tool and test with clang (no sanitizers, warnings as
# errors), so that the code stays portable between GCC and clang. Extra
# arguments go to the build (for example a target name).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

build="$root/build/clang"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0" -DCMAKE_C_FLAGS_DEBUG="-O0" \
  -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${BM_JOBS:-$(nproc)}" "$@"

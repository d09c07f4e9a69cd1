#!/usr/bin/env bash
# Compiles every source file of the libraries, tools and the game on its own,
# with clang's front end only (-fsyntax-only, tools/syntax_only.sh) and
# warnings as errors, in build/filecheck. The other builds compile unity
# batches, where a file can lean on a header an earlier file of its batch
# included, and where clang gives no unused-declaration warning for the
# files a batch includes; this check finds both. It takes about as much
# processor time as a unity build of the libraries (12 minutes), so it is
# not a CI stage: run it before landing a change that adds or moves includes
# or file-scope names (docs/building.md says when). It goes on past a failing file,
# so one run lists them all. BM_JOBS applies; extra
# arguments go to ninja.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

build="$root/build/filecheck"
bm_compiler_folder "$build" 'clang\+\+'
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBM_WERROR=ON -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=OFF -DBM_UNITY=OFF -DBM_SYNTAX_ONLY=ON >/dev/null
mapfile -t objects < <(ninja -C "$build" -t targets all | sed -n 's/^\(.*\.cpp\.o\): .*/\1/p' | sort -u)
if ((${#objects[@]} == 0)); then
  echo "file_check: no source files found in $build" >&2
  exit 1
fi
ninja -C "$build" -k 0 -j "$bm_jobs" "${objects[@]}" "$@"
echo "file_check: ${#objects[@]} source files compile on their own"

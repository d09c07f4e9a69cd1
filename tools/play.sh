#!/usr/bin/env bash
# Sets up the machine, builds the game and starts it. Extra arguments go to
# the game. The game reads its data from the current folder when it holds a
# "stdstuff" folder, else from the folder of the executable. When that game
# folder holds no game data yet, or an older generated data pack, the data
# pack (tools/datapack) is written into it first; data the pack did not
# write is never touched.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"

build="$root/build/play"
# Warnings are errors here as in CI: the optimised build's own warnings
# (GCC's -Wnull-dereference sees through inlining) stop it too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBM_WERROR=ON \
  -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=OFF -DBM_UNITY="$bm_unity" >/dev/null
cmake --build "$build" -j "$bm_jobs"

game="$build/app/brindlemarch"
if [[ ! -x "$game" ]]; then
  echo "play: the game executable is not built yet ($game)" >&2
  exit 1
fi
"$build/tools/bm_datapack" --game "$(dirname "$game")"
exec "$game" "$@"

#!/usr/bin/env bash
# Sets up the machine, builds the game and starts it. Extra arguments go to
# the game. The game reads its data from the current folder when it holds a
# "stdstuff" folder, else from the folder of the executable. When that game
# folder holds no game data yet, or an older generated data pack, the data
# pack (tools/datapack) is written into it first; data the pack did not
# write is never touched.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The optimised build of tools/release_build.sh (a stage of CI as well).
"$root/tools/release_build.sh"

build="$root/build/play"

game="$build/app/brindlemarch"
if [[ ! -x "$game" ]]; then
  echo "play: the game executable is not built yet ($game)" >&2
  exit 1
fi
"$build/tools/bm_datapack" --game "$(dirname "$game")"
exec "$game" "$@"

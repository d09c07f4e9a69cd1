#!/usr/bin/env bash
# Shows the data pack's "Demo" scenario through the game's renderer (a developer tool).
# Usage: tools/scene_view.sh [--variant 1|2] [--frames N] [--screenshot FILE.bmp] [--size WxH]
# Sets up the machine, makes a release build of the viewer, writes the data pack next to it
# (as tools/play.sh does for the game) and runs it; Escape or closing the window ends it.
# Headless: SDL_VIDEODRIVER=offscreen tools/scene_view.sh --frames 3 --screenshot /tmp/demo.bmp
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

build="$root/build/play"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${BM_JOBS:-$(nproc)}" --target bm_scene_view bm_datapack

viewer="$build/tools/bm_scene_view"
if [[ ! -x "$viewer" ]]; then
  echo "scene_view: the viewer is not built yet ($viewer)" >&2
  exit 1
fi
"$build/tools/bm_datapack" --game "$(dirname "$viewer")"
exec "$viewer" "$@"

#!/usr/bin/env bash
# Rewrites folder paths of the libraries that moved to top-level folders of
# their own (include lines, CMake target names, test and document paths) in
# the files given. Safe to run twice.
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
sed -i -E \
  -e 's#\brace/control\b#control#g' \
  -e 's#\baudio/race\b#racesound#g' \
  -e 's#\bcamera/race\b#racecamera#g' \
  -e 's#\brender/passes\b#passes#g' \
  -e 's#\broads/ai\b#drivers#g' \
  -e 's#\bscript/runtime\b#scriptvm#g' \
  -e 's#\bbm_race_control\b#bm_control#g' \
  -e 's#\bbm_audio_race\b#bm_racesound#g' \
  -e 's#\bbm_camera_race\b#bm_racecamera#g' \
  -e 's#\bbm_render_passes\b#bm_passes#g' \
  -e 's#\bbm_roads_ai\b#bm_drivers#g' \
  -e 's#\bbm_script_runtime\b#bm_scriptvm#g' \
  "$@"

#!/usr/bin/env bash
# The game's long menu runs in the optimised build a player makes
# (build/play, tools/release_build.sh; too slow under the sanitizers): the
# game started at the main menu on a fresh data pack, headless on the
# software renderer with its sound to SDL's disk output, driven by an input
# file of tests/app/menu_runs. Each run must end by itself through the main
# menu's quit question with exit status 0; its log must hold its steps in
# order and none of the lines that say something went wrong, its sound must
# not be silent, and its pictures must match their references in
# tests/app/reference (99.5 % of the pixels within 3/255). A failure names
# the first missing step, the first error line or the first differing
# picture; the run's folder (log, pictures, differences) is kept in
# build/play/release-runs (BM_RUNS_DIR names another folder).
# BM_UPDATE_REFERENCES=1 writes the pictures as the new references instead.
# CI's last stage. The race is the same from run to run at any pace of the
# machine: nothing the mixer decides in real time feeds the race's random
# generators.
#
# The Town's free race: a new career's free race on the Town's track, three
# laps against the most opponents the race options offer and the most
# traffic, the player's car driven by the track pilot minding the traffic;
# the race among the traffic, the results and the main menu after it are
# the pictures. The race is drawn only in the second before each picture
# (--draw-for-pictures), and the frames it does not draw do not wait for
# the frame cap: drawn throughout, its 9,000 frames would take the software
# renderer half an hour.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/play"
game="$build/app/brindlemarch"
for tool in "$game" "$build/tools/bm_datapack" "$build/tools/bm_picture_compare"; do
  if [[ ! -x "$tool" ]]; then
    echo "release runs: $tool is not built (tools/release_build.sh)" >&2
    exit 1
  fi
done

# The log lines that say something went wrong (those of the end-to-end
# tests' menu runs, tests/app/menu_run.h).
errors='did not run|is damaged|is missing|not published|no race starts|did not load|failed|not saved|not stored'

# run <name> <frames> <steps file> <pictures...> -- <game arguments...>
run() {
  local name="$1" frames="$2" steps="$3" pictures=() status=0 start=$SECONDS
  shift 3
  while [[ "$1" != "--" ]]; do
    pictures+=("$1")
    shift
  done
  shift
  local work="${BM_RUNS_DIR:-$build/release-runs}/$name"
  rm -rf "$work"
  mkdir -p "$work/game" "$work/home/Korvane/BrindleMarch"
  "$build/tools/bm_datapack" --write "$work/game" >/dev/null
  printf '[Resolution]\r\nFullScreen=0\r\nWinXres=320\r\n[Videos]\r\nPlayVideos=0\r\n' \
    >"$work/home/Korvane/BrindleMarch/Config.ini"
  (cd "$work/game" &&
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
      XDG_DATA_HOME="$work/home" BM_LOG="$work/log.txt" \
      "$game" --menu-run --input-script "$root/tests/app/menu_runs/$name.txt" --frames "$frames" "$@" \
      2>"$work/stderr.txt") || status=$?
  echo "release runs: $name ran $((SECONDS - start)) s"
  if ((status != 0)); then
    echo "release runs: $name FAILED: the game ended with status $status (log: $work/log.txt)" >&2
    tail -n 20 "$work/stderr.txt" >&2
    return 1
  fi
  local line
  line="$(grep -m 1 -E "$errors" "$work/log.txt" || true)"
  if [[ -n "$line" ]]; then
    echo "release runs: $name FAILED: the log says: $line" >&2
    return 1
  fi
  if grep -q "Scripted run: $frames menu frames" "$work/log.txt"; then
    echo "release runs: $name FAILED: it ran out of its $frames frames instead of quitting" >&2
    return 1
  fi
  # The steps in their order.
  local rest
  rest="$(cat "$work/log.txt")"
  while IFS= read -r step; do
    [[ -z "$step" ]] && continue
    if [[ "$rest" != *"$step"* ]]; then
      echo "release runs: $name FAILED: the log lacks (in its order): $step" >&2
      return 1
    fi
    rest="${rest#*"$step"}"
  done <"$steps"
  if [[ ! -s "$work/sound.raw" ]] || cmp -s -n "$(stat -c %s "$work/sound.raw")" "$work/sound.raw" /dev/zero; then
    echo "release runs: $name FAILED: its sound ($work/sound.raw) is silent" >&2
    return 1
  fi
  rm -f "$work/sound.raw"
  local picture reference
  for picture in "${pictures[@]}"; do
    reference="$root/tests/app/reference/$picture.bmp"
    if [[ -n "${BM_UPDATE_REFERENCES:-}" ]]; then
      "$build/tools/bm_picture_compare" "$work/game/$picture.bmp" "$reference" --update
      echo "release runs: $reference written"
    elif ! "$build/tools/bm_picture_compare" "$work/game/$picture.bmp" "$reference" \
      --difference "$work/$picture.difference.bmp"; then
      echo "release runs: $name FAILED: the picture $picture differs from its reference" \
        "(drawn: $work/game/$picture.bmp, difference: $work/$picture.difference.bmp)" >&2
      return 1
    fi
  done
  echo "release runs: $name passed"
}

town_steps="$(mktemp)"
trap 'rm -f "$town_steps"' EXIT
cat >"$town_steps" <<'EOF'
Free race: "Town" track 0
FrontEndEvent: LoadReadyRace
Scripted run: race ready at frame
Screenshot: town_race_traffic.bmp saved
Scripted run: race left at frame
FrontEndEvent: QuitRace
Screenshot: town_race_results.bmp saved
Screenshot: town_race_main_menu.bmp saved
EOF
run town_free_race 12000 "$town_steps" town_race_traffic town_race_results town_race_main_menu -- \
  --draw-for-pictures --pilot --pilot-traffic --seed 13

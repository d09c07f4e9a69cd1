#!/usr/bin/env bash
# tools/not_yet_check.sh on small trees: a tree whose marks and list agree
# passes; a marked stand-in without its line, a line whose stand-in the
# code no longer marks, a line in the wrong file and a line of another shape
# each fail, naming what is wrong; a step without a function whose comment
# says another part does its work ("Elsewhere:") needs no line; a tree with
# no stand-in left and no line passes. The first
# argument is the source tree.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# make_tree <dir>: a game folder with one step-table stand-in and one
# comment-marked stand-in, a test file that mentions a stand-in (not the
# game's), and the list naming both.
make_tree() {
  mkdir -p "$1/docs" "$1/hud" "$1/race" "$1/tests/race"
  cat >"$1/hud/steps.cpp" <<'END'
constexpr NamedStep kSteps[] = {
    {"LoadFonts", &LoadFonts},
    {"Hud::CreateResources", nullptr},
    {"LoadLayout", nullptr},  // Elsewhere: the HUD reads its layout with its fonts
};
END
  cat >"$1/race/race_hud.h" <<'END'
// Stand-in: NullHud. Shows nothing until the HUD is built.
class NullHud {};
END
  cat >"$1/tests/race/race_test.cpp" <<'END'
// Stand-in: TestOnly. Tests carry no stand-ins of the game.
END
  cat >"$1/docs/not-yet.md" <<'END'
# What the game does not do yet

## The HUD

- `Hud::CreateResources` (`hud/steps.cpp`): the HUD's resources are not made.
- `NullHud` (`race/race_hud.h`): the HUD shows nothing.

## Limits

- Full screen is a desktop-sized window.
END
}

check() { bash "$src/tools/not_yet_check.sh" "$1" >"$work/out" 2>&1; }

make_tree "$work/good"
check "$work/good" || fail "an agreeing tree failed: $(cat "$work/out")"
grep -q '2 stand-ins marked and listed' "$work/out" || fail "the count is not said: $(cat "$work/out")"

make_tree "$work/unlisted"
sed -i '/NullHud/d' "$work/unlisted/docs/not-yet.md"
! check "$work/unlisted" || fail "a marked stand-in without its line passed"
grep -q 'race/race_hud.h marks the stand-in NullHud' "$work/out" || fail "the unlisted stand-in is not named: $(cat "$work/out")"

make_tree "$work/built"
sed -i 's/{"Hud::CreateResources", nullptr}/{"Hud::CreateResources", \&CreateHud}/' "$work/built/hud/steps.cpp"
! check "$work/built" || fail "a line whose stand-in was built passed"
grep -q 'lists Hud::CreateResources in hud/steps.cpp, which marks no such stand-in' "$work/out" ||
  fail "the stale line is not named: $(cat "$work/out")"

make_tree "$work/moved"
sed -i 's#(`race/race_hud.h`)#(`race/other.h`)#' "$work/moved/docs/not-yet.md"
! check "$work/moved" || fail "a line naming the wrong file passed"

make_tree "$work/shape"
echo '- `NullHud` in race/race_hud.h shows nothing.' >>"$work/shape/docs/not-yet.md"
! check "$work/shape" || fail "a line of another shape passed"
grep -q 'a stand-in line must read' "$work/out" || fail "the malformed line is not named: $(cat "$work/out")"
make_tree "$work/elsewhere"
sed -i 's#{"LoadLayout", nullptr},  // Elsewhere: the HUD#{"LoadLayout", nullptr},  // the HUD#' "$work/elsewhere/hud/steps.cpp"
! check "$work/elsewhere" || fail "a step without a function and without Elsewhere passed unlisted"
grep -q 'hud/steps.cpp marks the stand-in LoadLayout' "$work/out" || fail "the unmarked step is not named: $(cat "$work/out")"

# The last stand-in built: no mark and no line left passes.
make_tree "$work/done"
sed -i 's/{"Hud::CreateResources", nullptr}/{"Hud::CreateResources", \&CreateHud}/' "$work/done/hud/steps.cpp"
rm "$work/done/race/race_hud.h"
sed -i '/^- `/d' "$work/done/docs/not-yet.md"
check "$work/done" || fail "a tree with every stand-in built failed: $(cat "$work/out")"
grep -q '0 stand-ins marked and listed' "$work/out" || fail "the count is not said: $(cat "$work/out")"
echo "not-yet check test: passed"

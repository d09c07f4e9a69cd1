#!/usr/bin/env bash
# clang-tidy over the C++ files changed since a git revision (the first
# argument; default: the commit before HEAD), with the checks of .clang-tidy:
# the naming rules the code follows (types, functions and constants
# CamelCase, constants with a k, parameters and locals camelBack, private
# members with a trailing underscore, macros UPPER_CASE). A changed header is
# checked through the source file of the same name beside it, when there is
# one. The compile commands come from build/tidy, configured each file on
# its own (no unity batches) and never built. A finding fails the check.
# BM_JOBS (tools/build_env.sh) applies.
#
# A file costs clang-tidy about 4 s of processor time (the game's headers),
# so a change of many files is checked on the BM_TIDY_MAX_FILES (default 12)
# of them that add the most lines, where new names come in; a sweep across
# the tree (a renamed call, an attribute added everywhere) brings few names
# of its own. The log names the files left out; BM_TIDY_MAX_FILES=0 checks
# every file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The configure needs what the build needs (the Lua sources in .deps/ among
# them), and CI runs this stage before any build.
"$root/tools/setup.sh"
source "$root/tools/build_env.sh"
cd "$root"
base="${1:-HEAD~1}"
tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
if [[ -z "$tidy" ]]; then
  echo "tidy_check: clang-tidy is not installed (tools/setup.sh installs it)" >&2
  exit 1
fi

max_files="${BM_TIDY_MAX_FILES:-12}"
[[ "$max_files" =~ ^[0-9]+$ ]] || {
  echo "tidy_check: BM_TIDY_MAX_FILES must be a count, not '$max_files'" >&2
  exit 1
}

# "added path" lines of the change's C++ files.
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  # A clone without the revision (one commit deep): the files of HEAD's own
  # commit stand for the change.
  echo "tidy_check: no revision $base here; checking the files HEAD's commit changed"
  numstat="$(git diff-tree --root --no-commit-id --no-renames --numstat -r --diff-filter=ACMR HEAD -- '*.cpp' '*.h')"
else
  numstat="$(git diff --no-renames --numstat --diff-filter=ACMR "$base" -- '*.cpp' '*.h')"
fi
mapfile -t changed < <(awk 'NF >= 3 { print $3 }' <<<"$numstat" | sort -u)
files=()
for f in "${changed[@]}"; do
  case "$f" in
    # The sources the precompiled headers are made with: no code of ours,
    # and their compile commands name headers only a build makes.
    cmake/*) ;;
    *.cpp) files+=("$f") ;;
    *.h) [[ -f "${f%.h}.cpp" ]] && files+=("${f%.h}.cpp") ;;
  esac
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | sed '/^$/d' | sort -u)
if ((${#files[@]} == 0)); then
  echo "tidy_check: no C++ source changed since $base"
  exit 0
fi

build="$root/build/tidy"
bm_compiler_folder "$build" 'clang\+\+'
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBM_WERROR=ON -DBM_BUILD_TESTS=ON -DBM_FUZZ=ON -DBM_BUILD_BENCH=ON -DBM_UNITY=OFF >/dev/null
# Only the files the build compiles have compile commands.
mapfile -t known < <(python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    print(entry["file"])' "$build/compile_commands.json" | sed "s|^$root/||" | sort -u)
mapfile -t files < <(comm -12 <(printf '%s\n' "${files[@]}") <(printf '%s\n' "${known[@]}"))
echo "tidy_check: ${#files[@]} source files changed since $base"
((${#files[@]} > 0)) || exit 0
if ((max_files > 0 && ${#files[@]} > max_files)); then
  # A source file counts its own added lines and those of its header.
  mapfile -t files < <(printf '%s\n' "${files[@]}" | awk '
    NR == FNR { if ($1 ~ /^[0-9]+$/) { f = $3; sub(/\.h$/, ".cpp", f); added[f] += $1 } next }
    { print (added[$0] + 0) "\t" $0 }' <(printf '%s\n' "$numstat") - |
    sort -t$'\t' -k1,1nr -k2,2 | cut -f2)
  echo "tidy_check: checking the $max_files that add the most lines (BM_TIDY_MAX_FILES); left out:"
  printf '  %s\n' "${files[@]:max_files}"
  files=("${files[@]:0:max_files}")
fi
printf '%s\n' "${files[@]}" | xargs -P "$bm_jobs" -n 4 "$tidy" -p "$build" --quiet

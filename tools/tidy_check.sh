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

if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  # A clone without the revision (one commit deep): the files of HEAD's own
  # commit stand for the change.
  echo "tidy_check: no revision $base here; checking the files HEAD's commit changed"
  mapfile -t changed < <(git diff-tree --root --no-commit-id --name-only -r --diff-filter=ACMR HEAD -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t changed < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' | sort -u)
fi
files=()
for f in "${changed[@]}"; do
  case "$f" in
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
printf '%s\n' "${files[@]}" | xargs -P "$bm_jobs" -n 4 "$tidy" -p "$build" --quiet

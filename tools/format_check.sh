#!/usr/bin/env bash
# Checks the C++ files against .clang-format: those changed since the given
# git revision, or every tracked one without an argument (CI). Prints the
# files that need formatting and fails when there are any; fix them with
# clang-format -i.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if (($#)); then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.h' '*.cpp' '*.c')
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
fi
((${#files[@]})) || exit 0
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if ((${#bad[@]})); then
  printf 'format_check: not formatted with .clang-format: %s\n' "${bad[@]}"
  exit 1
fi

#!/usr/bin/env bash
# Checks the C++ files against .clang-format: those changed since the given
# git revision, or every tracked one without an argument (CI). Prints the
# files that need formatting and fails when there are any; fix them with
# clang-format -i. The files are checked in batches on BM_JOBS cores.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source "$root/tools/build_env.sh"
if (($#)); then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.h' '*.cpp' '*.c')
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
fi
((${#files[@]})) || exit 0
# clang-format names each file it would change in a "<file>:<line>:<column>:
# error: code should be clang-formatted" line; any other error (a file it
# cannot read, no clang-format at all) fails the check as well.
report="$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 -P "$bm_jobs" clang-format --dry-run --Werror 2>&1 >/dev/null || true)"
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if grep -v 'code should be clang-formatted' <<<"$report" | grep -E 'error:|xargs:'; then
  echo "format_check: clang-format failed" >&2
  exit 1
fi
if ((${#bad[@]})); then
  printf 'format_check: not formatted with .clang-format: %s\n' "${bad[@]}"
  exit 1
fi

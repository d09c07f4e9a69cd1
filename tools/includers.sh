#!/usr/bin/env bash
# Lists the game's library files (every top-level folder but tests, bench,
# tools, cmake and docs) that include a project header, each with the number
# of lines that name the header's main type, fewest first, and prints their
# count last. The layer check keeps the count of a header with an
# "include-ceiling" line in tools/layers.txt at or below its ceiling.
#   tools/includers.sh vehicles/car.h [type ...]   (default type: the file's
#   name in CamelCase, e.g. Car; more types: Cars CarArray)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
(($#)) || { echo "usage: tools/includers.sh <header> [type ...]" >&2; exit 2; }
header="$1"
shift
if (($#)); then
  types=("$@")
else
  base="$(basename "$header" .h)"
  types=("$(echo "$base" | sed -E 's/(^|_)([a-z])/\U\2/g')")
fi
pattern="\\b($(IFS='|'; echo "${types[*]}"))\\b"
mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.c' |
  grep -vE '^(tests|bench|tools|cmake|docs)/' |
  xargs grep -lE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]${header//./\\.}[\">]" || true)
for file in "${files[@]}"; do
  printf '%5d %s\n' "$(grep -cE "$pattern" "$file" || true)" "$file"
done | sort -n
echo "${#files[@]} files include $header"

#!/usr/bin/env bash
# Keeps docs/not-yet.md honest: every stand-in the code marks has its line
# there, and every line there names a stand-in the code still marks in the
# file the line gives. The code marks a stand-in in one of two ways:
#   - a step without a function in a step table: {"ReleaseRotorDisc", nullptr}
#     (unless its comment begins "Elsewhere:": another part does that work)
#   - a comment that begins "Stand-in: <name>." (<name> as the code names it)
# A line of the list reads: - `<name>` (`<path>`): what is missing.
# The sources are those of the game's folders (tests and benchmarks carry no
# stand-ins of the game). The first argument is the source tree (default:
# the tree this script lies in). Exit status 1 names every mismatch.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
list="$root/docs/not-yet.md"
[[ -f "$list" ]] || { echo "not-yet check: $list is missing" >&2; exit 1; }
cd "$root"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

name='[A-Za-z_~][A-Za-z0-9_:~]*'
# What the code marks: "path name" lines.
dirs=()
for d in */; do
  case "${d%/}" in tests | bench | docs | build* | cmake) ;; *) dirs+=("${d%/}") ;; esac
done
grep -rE --include='*.h' --include='*.cpp' "\{\"$name\", nullptr\}|Stand-in: $name" "${dirs[@]}" |
  grep -vE "nullptr\},? *// Elsewhere:" | sed -E "s#^([^:]+):.*(\{\"$name\", nullptr\}|Stand-in: $name).*\$#\1:\2#" |
  sed -E -e "s|^([^:]+):\{\"($name)\", nullptr\}\$|\1 \2|" -e "s|^([^:]+):Stand-in: ($name)\$|\1 \2|" |
  sort -u >"$work/marked" || true

# What the list names.
{ grep -E '^- `' "$list" || true; } | sed -nE "s|^- \`($name)\` \(\`([^\`]+)\`\):.*|\\2 \\1|p" | sort >"$work/listed"
grep -E '^- `' "$list" | grep -vE "^- \`$name\` \(\`[^\`]+\`\): " >"$work/malformed" || true
sort "$work/listed" | uniq -d >"$work/twice"

status=0
while read -r file stand; do
  echo "not-yet check: $file marks the stand-in $stand, but docs/not-yet.md has no line \"- \`$stand\` (\`$file\`): ...\"" >&2
  status=1
done < <(comm -23 "$work/marked" "$work/listed")
while read -r file stand; do
  echo "not-yet check: docs/not-yet.md lists $stand in $file, which marks no such stand-in (built? remove the line; moved? give its file)" >&2
  status=1
done < <(comm -13 "$work/marked" <(sort -u "$work/listed"))
while read -r line; do
  echo "not-yet check: docs/not-yet.md: a stand-in line must read - \`<name>\` (\`<path>\`): ...; this one reads: $line" >&2
  status=1
done <"$work/malformed"
while read -r file stand; do
  echo "not-yet check: docs/not-yet.md lists $stand in $file twice" >&2
  status=1
done <"$work/twice"
if ((status == 0)); then
  echo "not-yet check: $(wc -l <"$work/marked") stand-ins marked and listed"
fi
exit "$status"

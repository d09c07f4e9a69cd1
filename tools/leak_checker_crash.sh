#!/usr/bin/env bash
# Usage: leak_checker_crash.sh <ctest's Testing/Temporary folder>
# Succeeds when ctest's last run failed tests and every failed test's output
# shows the leak checker's tracer crash and nothing else failing: the test's
# own cases passed ("[  PASSED  ]", no "[  FAILED  ]") and the process ended
# in "LeakSanitizer has encountered a fatal error" after "Tracer caught
# signal". Fails in every other case.
set -euo pipefail
dir="$1"
failed="$dir/LastTestsFailed.log"
log="$dir/LastTest.log"
[[ -s "$failed" && -f "$log" ]] || exit 1
while IFS= read -r line; do
  name="${line#*:}"
  [[ -n "$name" ]] || exit 1
  section="$(awk -v t="$name" '
    index($0, " Testing: " t) && substr($0, length($0) - length(t) + 1) == t && $0 ~ /^[0-9]+\/[0-9]+ Testing: / { on = 1 }
    on { print }
    on && index($0, "\"" t "\" end time") == 1 { exit }' "$log")"
  [[ -n "$section" ]] || exit 1
  grep -q "Tracer caught signal" <<<"$section" || exit 1
  grep -q "LeakSanitizer has encountered a fatal error" <<<"$section" || exit 1
  grep -q "\[  PASSED  \]" <<<"$section" || exit 1
  if grep -q "\[  FAILED  \]" <<<"$section"; then exit 1; fi
done <"$failed"
exit 0

#!/usr/bin/env bash
# Fuzzes the readers of the game's binary formats with libFuzzer (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer), starting from seeds the
# writers of tests/support make.
#
#   ./tools/fuzz.sh                  every target, 60 s each
#   ./tools/fuzz.sh <target> [sec]   one target (ptx, text_database, ...)
#   ./tools/fuzz.sh all <sec>        every target, sec seconds each (CI)
#
# The targets are built by tools/clang_build.sh (build/test). Corpora grow
# in build/fuzz/corpus/<target>; a crash leaves its input in
# build/fuzz/crashes/ and ends the script with a failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/build_env.sh"

target="${1:-all}"
seconds="${2:-60}"
# The executables come from the clang build (tools/clang_build.sh), which
# compiles everything for the fuzzer; corpora, crashes and logs stay here.
build="$root/build/test"
work="$root/build/fuzz"
"$root/tools/clang_build.sh" --target fuzz_targets

if [[ "$target" == all ]]; then
  mapfile -t targets < <(sed 's/^fuzz_//' "$build/tests/fuzz/fuzz_targets.txt" | sort)
else
  targets=("$target")
fi

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$work/crashes" "$work/logs"

# One target: seeds into its corpus, then libFuzzer for the given time. The
# log goes to build/fuzz/logs/<target>.log.
run_one() {
  local t="$1" exe="$build/tests/fuzz/fuzz_$1" corpus="$work/corpus/$1"
  [[ -x "$exe" ]] || { echo "fuzz: no target $t" >&2; return 2; }
  mkdir -p "$corpus"
  "$exe" --seeds "$corpus"
  if (cd "$work/crashes" && "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/crashes/${t}-" >"$work/logs/$t.log" 2>&1); then
    echo "fuzz: $t: $(grep -m1 'stat::number_of_executed_units' "$work/logs/$t.log" | awk '{print $2}') runs in ${seconds} s"
  else
    echo "fuzz: $t FAILED; see build/fuzz/logs/$t.log and build/fuzz/crashes" >&2
    tail -n 40 "$work/logs/$t.log" >&2
    return 1
  fi
}

# The targets run side by side, one per core.
failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if ((running >= bm_jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed

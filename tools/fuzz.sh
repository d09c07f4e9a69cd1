#!/usr/bin/env bash
# Fuzzes the readers of the game's binary formats with libFuzzer (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer), starting from seeds the
# writers of tests/support make.
#
#   ./tools/fuzz.sh                  every target, 60 s each
#   ./tools/fuzz.sh <target> [sec]   one target (ptx, text_database, ...)
#   ./tools/fuzz.sh all <sec>        every target, sec seconds each (CI)
#
# Corpora grow in build/fuzz/corpus/<target>; a crash leaves its input in
# build/fuzz/crashes/ and ends the script with a failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

target="${1:-all}"
seconds="${2:-60}"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DBM_FUZZ=ON -DBM_WERROR=ON -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

if [[ "$target" == all ]]; then
  mapfile -t targets < <(find "$build/tests/fuzz" -maxdepth 1 -type f -name 'fuzz_*_seeds' -printf '%f\n' |
    sed 's/^fuzz_//; s/_seeds$//' | sort)
else
  targets=("$target")
fi

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  exe="$build/tests/fuzz/fuzz_$t"
  [[ -x "$exe" ]] || { echo "fuzz: no target $t" >&2; exit 2; }
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  "$build/tests/fuzz/fuzz_${t}_seeds" "$corpus"
  echo "fuzz: $t for ${seconds} s"
  (cd "$build/crashes" && "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/${t}-" 2>&1 | tail -n 12)
  [[ ${PIPESTATUS[0]} -eq 0 ]] || { echo "fuzz: $t failed; see build/fuzz/crashes" >&2; exit 1; }
done

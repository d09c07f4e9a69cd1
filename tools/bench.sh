#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (all, or those whose
# executable name matches the first argument).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
pattern="${1:-}"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort | while read -r exe; do
  [[ -z "$pattern" || "$(basename "$exe")" == *"$pattern"* ]] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2
done

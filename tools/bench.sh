#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (all, or those whose
# executable name matches the first argument). Further arguments go to every
# benchmark executable, for example
#   ./tools/bench.sh platform --benchmark_repetitions=15 \
#     --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true
#
# ./tools/bench.sh physics_vs_bullet runs the physics comparison with Bullet:
# only for it, Debian's libbullet-dev is installed and the optional target
# (BM_BENCH_BULLET) is turned on; every other run builds without it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
bullet=OFF
if [[ "${1:-}" == *bullet* ]]; then
  "$root/tools/setup.sh" libbullet-dev
  bullet=ON
else
  "$root/tools/setup.sh"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBM_BUILD_TESTS=OFF -DBM_BUILD_BENCH=ON \
  -DBM_BENCH_BULLET="$bullet" >/dev/null
cmake --build "$build" -j "${BM_JOBS:-$(nproc)}"
pattern="${1:-}"
shift || true
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort | while read -r exe; do
  [[ -z "$pattern" || "$(basename "$exe")" == *"$pattern"* ]] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2 "$@"
done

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
"$root/tools/setup.sh"
build="$root/build/bench"
bullet=OFF
if [[ "${1:-}" == *bullet* ]]; then
  if [[ "$(dpkg-query -W -f='${Status}' libbullet-dev 2>/dev/null || true)" != "install ok installed" ]]; then
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    echo "bench: installing libbullet-dev for the comparison benchmark"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends libbullet-dev >/dev/null
  fi
  bullet=ON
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

#!/usr/bin/env bash
# Builds the benchmarks in a Release folder (build-bench) and runs them with repetitions, interleaved,
# once on classic SDL 1.2 and once on sdl12-compat; for each it prints each benchmark's median and spread
# and the whole frame's share of the straightforward one.
# Usage: scripts/bench.sh [REPETITIONS] [extra benchmark options…]   (default 15 repetitions)
# Q47_BENCH_LIBRARIES="classic" (or "compat") runs on one library only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder="$root/build-bench"
repetitions=${1:-15}
[ $# -gt 0 ] && shift
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

if [ ! -f "$folder/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DQ47_BENCHMARKS=ON >"$folder.log" 2>&1 ||
    { cat "$folder.log"; exit 1; }
fi
cmake --build "$folder" -j"$jobs" --target q47_benchmarks >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }

# Debian installs sdl12-compat in a folder of its own, so that LD_LIBRARY_PATH selects it.
compat_folder=/usr/lib/$(gcc -print-multiarch)/sdl12-compat

# The program's data paths are relative to the repository root, the tileset's among them.
cd "$root"
status=0
for library in ${Q47_BENCH_LIBRARIES:-classic compat}; do
  case $library in
    classic) library_path=() ;;
    compat)
      [ -e "$compat_folder/libSDL-1.2.so.0" ] || { echo "sdl12-compat is not installed ($compat_folder)" >&2; exit 1; }
      library_path=("LD_LIBRARY_PATH=$compat_folder") ;;
    *) echo "unknown library: $library (classic or compat)" >&2; exit 1 ;;
  esac
  results="$folder/bench-results-$library.json"
  env -u LD_LIBRARY_PATH "${library_path[@]}" "$folder/bench/q47_benchmarks" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="${Q47_BENCH_MIN_TIME:-0.2}" \
    --benchmark_out="$results" --benchmark_out_format=json \
    "$@" >"$folder/bench-run-$library.log" 2>&1 || { cat "$folder/bench-run-$library.log"; exit 1; }
  echo "== $library"
  /usr/bin/python3 "$root/scripts/measure/bench_table.py" "$results" || status=1
  echo
done
exit $status

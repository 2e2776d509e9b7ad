#!/usr/bin/env bash
# Where the time goes, in one run:
#  1. packets/s of each stage alone (the analysis pass, the table decoder);
#  2. the whole command-line analyser against ffprobe and against cat on one
#     large file from the page cache: medians of BENCH_RUNS runs of the whole
#     process, wall and CPU time, and the ratios;
#  3. the window on the emulated receiver at 5, 100 and 300 Mbit/s
#     (zentrio-live-measure), with the TV feed open as a run opens it: CPU
#     and the threads that use it, packets lost, the longest main-thread
#     stall and the memory beside the store. The 5 Mbit/s run leaves out the
#     tool's own stall probes, which cost more than the run itself there.
# Other work on the machine skews every figure: the load average is printed
# with each part. BENCH_LIVE_SECONDS=0 leaves out part 3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null

runs="${BENCH_RUNS:-5}"
live_seconds="${BENCH_LIVE_SECONDS:-60}"
size_mb="${BENCH_FILE_MB:-300}"
src="${BENCH_CAPTURE:-../shared/streams/tsduck/test-108.ts}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "== stages alone (load $(load))"
for b in analysis_bench tables_bench; do
  build/default/bench/$b --benchmark_min_time=2 2>/dev/null |
    awk '/^BM_/ { for (i = 1; i <= NF; ++i) if ($i ~ /packets\/s=/) { sub("packets/s=", "", $i); sub("/s$", "", $i); print "  " $1 ": " $i " packets/s" } }'
done

big="${TMPDIR:-/tmp}/zentrio-bench-${size_mb}.ts"
if [ ! -f "$big" ] || [ "$(stat -c %s "$big")" -lt $((size_mb * 1000000)) ]; then
  : >"$big"
  while [ "$(stat -c %s "$big")" -lt $((size_mb * 1000000)) ]; do cat "$src" >>"$big"; done
fi
cat "$big" >/dev/null # into the page cache
bytes=$(stat -c %s "$big")

# One run of a command: "wall cpu" in seconds, its output thrown away.
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>"$scratch/time"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$scratch/time"
}
# Median wall and CPU of `runs` runs.
median_of_runs() {
  for _ in $(seq "$runs"); do timed "$@"; done >"$scratch/runs"
  local wall cpu
  wall=$(cut -d' ' -f1 "$scratch/runs" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  cpu=$(cut -d' ' -f2 "$scratch/runs" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  echo "$wall $cpu"
}

echo "== whole file: $((bytes / 1000000)) MB, medians of $runs runs (load $(load))"
read -r z_wall z_cpu < <(median_of_runs build/default/cli/zentrio-analyse --json "$big")
read -r c_wall _ < <(median_of_runs cat "$big")
awk -v w="$z_wall" -v c="$z_cpu" -v b="$bytes" \
  'BEGIN { printf "  zentrio-analyse --json: %.3f s wall (%.0f MB/s), %.3f s CPU\n", w, b / 1e6 / w, c }'
if command -v ffprobe >/dev/null; then
  read -r f_wall f_cpu < <(median_of_runs ffprobe -v quiet -count_packets \
    -show_entries stream=nb_read_packets "$big")
  awk -v w="$f_wall" -v c="$f_cpu" 'BEGIN { printf "  ffprobe -count_packets:  %.3f s wall, %.3f s CPU\n", w, c }'
else
  f_wall=""
  echo "  ffprobe: not installed (scripts/setup.sh installs it)"
fi
awk -v w="$c_wall" 'BEGIN { printf "  cat > /dev/null:        %.3f s wall\n", w }'
if [ -n "$f_wall" ]; then
  awk -v z="$z_wall" -v f="$f_wall" 'BEGIN { printf "  ffprobe / zentrio-analyse: %.2f (wall)\n", f / z }'
fi
awk -v z="$z_wall" -v c="$c_wall" 'BEGIN { printf "  zentrio-analyse / cat:     %.1f (wall)\n", z / c }'
echo "  (load $(load))"

[ "$live_seconds" -gt 0 ] || exit 0
for rate in 5000000 100000000 300000000; do
  echo "== window on the emulated receiver, ${live_seconds} s at $((rate / 1000000)) Mbit/s (load $(load))"
  probes=()
  [ "$rate" -gt 5000000 ] || probes=(--light)
  QT_QPA_PLATFORM=offscreen build/default/app/zentrio-live-measure --seconds "$live_seconds" \
    --rate "$rate" "${probes[@]}" 2>/dev/null >"$scratch/live" || true
  grep -E '^((cpu time|continuity|receiver FIFO|longest stall|resident|transfer sizes|tv player):|  [a-z_-]+ +[0-9.]+ s \()' \
    "$scratch/live" | sed 's/^ */  /'
done
echo "  (load $(load))"

#!/usr/bin/env bash
# Throughput figures: the analysis pass on a capture in memory (packets/s),
# then the whole command-line analyser on a large file from the page cache (MB/s).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
build/default/bench/analysis_bench --benchmark_min_time=2

size_mb="${BENCH_FILE_MB:-320}"
src="${BENCH_CAPTURE:-../shared/streams/tsduck/test-108.ts}"
big="${TMPDIR:-/tmp}/zentrio-bench-${size_mb}.ts"
if [ ! -f "$big" ] || [ "$(stat -c %s "$big")" -lt $((size_mb * 1000000)) ]; then
  : >"$big"
  while [ "$(stat -c %s "$big")" -lt $((size_mb * 1000000)) ]; do cat "$src" >>"$big"; done
fi
cat "$big" >/dev/null  # into the page cache
bytes=$(stat -c %s "$big")
start=$(date +%s.%N)
build/default/cli/zentrio-analyse --json "$big" >/dev/null
end=$(date +%s.%N)
awk -v b="$bytes" -v s="$start" -v e="$end" \
  'BEGIN { t = e - s; printf "zentrio-analyse: %.0f MB in %.2f s = %.0f MB/s\n", b / 1e6, t, b / 1e6 / t }'

#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each one for FUZZ_SECONDS (default 20)
# from its seed corpus (slices of the real captures and the demo files),
# as many at once as there are cores. A crash, a leak or an input slower than
# FUZZ_TIMEOUT seconds (default 10) fails the run; the input that did it is
# kept in build/fuzz/findings/ and the fuzzer's output in build/fuzz/logs/.
# Inputs found to reach new code stay in build/fuzz/corpus/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
timeout="${FUZZ_TIMEOUT:-10}"
streams="${ZENTRIO_STREAMS_DIR:-../shared/streams}"
jobs="$(nproc)"

scripts/build.sh fuzz >/dev/null
out=build/fuzz
mkdir -p "$out/findings" "$out/logs"

# Seeds of one target into folder $2.
make_seeds() {
  local name="$1" dir="$2" f i
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$name" in
    fuzz_analysis_pass)  # [PCR PID low byte][PMT flag][stream]
      for f in tsduck/test-025.ts tsduck/test-108.ts misc/astra-canalplus-si.ts; do
        { printf '\x01\x01'; head -c 16000 "$streams/$f"; } >"$dir/${f##*/}"
      done ;;
    tables_fuzz)  # [preset][packets]
      for f in tsduck/test-018.ts tsduck/test-184.ts misc/taiwan-cts-dvbt.ts; do
        { printf '\x41'; head -c 18800 "$streams/$f"; } >"$dir/${f##*/}"
      done ;;
    file_input_fuzz)  # [transfer, 2 bytes][read sizes: count, sizes][stream]
      for f in tsduck/test-025.ts tsduck/test-184.ts; do
        { printf '\x00\x10\x02\x3f\x05'; head -c 20100 "$streams/$f"; } >"$dir/${f##*/}"
        { printf '\x01\x00\x00'; head -c 9400 "$streams/$f"; printf 'junk\x47junk';
          head -c 18900 "$streams/$f" | tail -c +9401; } >"$dir/junk-${f##*/}"
      done ;;
    dissect_fuzz)  # [table kind][section]
      i=0
      for f in "$streams"/mpegts-tests/*.bin "$streams"/mpegts-tests/EIT/*.bin; do
        { printf "\\x$(printf %02x $((i % 16)))"; head -c 1029 "$f" | tail -c +6; } >"$dir/$i"
        i=$((i + 1))
      done ;;
    dvb_text_fuzz)  # [flags][length][bytes] ...
      printf '\x01\x05Hello\x00\x04\x15\xc3\xa9t\x03\x03\x05\xe7a\x01\x04\x11\x00A\x00' >"$dir/texts"
      printf '\x01\x06\x10\x00\x02abc\x00\x03\x1f\x01x' >"$dir/selectors" ;;
    service_descriptor_fuzz)  # a whole descriptor
      printf '\x48\x0c\x01\x03ABC\x06\x05Hello' >"$dir/service"
      printf '\x48\x0a\x19\x02\x15P\x05\x11\x00A\x00B' >"$dir/charsets" ;;
    channel_plan_fuzz)  # a plan file
      cp demo/demo-plan.ini "$dir/demo-plan.ini" ;;
  esac
}

run_one() {
  local name="$1" path="$2"
  local corpus="$out/corpus/$name" seeds="$out/seeds/$name" log="$out/logs/$name.log"
  mkdir -p "$corpus"
  make_seeds "$name" "$seeds" || { echo "fuzz $name: cannot make its seeds" >&2; return 1; }
  if "$path" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -n 1), clean"
  else
    echo "fuzz $name: FAILED, see $log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" >&2 || true
    return 1
  fi
}

failed=0
running=0
while read -r name path; do
  run_one "$name" "$path" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done <"$out/fuzz-targets.txt"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"

#!/usr/bin/env bash
# Makes the long clean programme of the demo channel plan: a moving test
# pattern and a tone, encoded to an MPEG transport stream with PCR. Skipped
# when the file exists (pass --force to make it again).
set -euo pipefail
cd "$(dirname "$0")/.."
out="demo/streams/demo-programme.ts"
if [ -s "$out" ] && [ "${1:-}" != "--force" ]; then
  exit 0
fi
command -v ffmpeg >/dev/null || { echo "make-demo-stream.sh: ffmpeg is not installed" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
tmp="$out.part"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=720x576:rate=25" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000:beep_factor=4" \
  -t 120 \
  -c:v mpeg2video -b:v 3500k -maxrate 3500k -bufsize 1835k -g 12 -pix_fmt yuv420p \
  -c:a mp2 -b:a 192k \
  -f mpegts -mpegts_service_id 1 -mpegts_pmt_start_pid 0x100 -mpegts_start_pid 0x101 \
  -metadata service_provider="Zentrio" -metadata service_name="Demo programme" \
  -muxrate 4500k -pcr_period 30 \
  "$tmp"
mv "$tmp" "$out"
echo "made $out"

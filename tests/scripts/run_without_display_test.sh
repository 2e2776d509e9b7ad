#!/usr/bin/env bash
# scripts/run.sh without a display: one line saying how to run it, exit 1,
# before anything is installed or built.
set -uo pipefail
repo="$1"
for display in unset :4711 localhost:4711.0; do
  if [ "$display" = unset ]; then
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$repo/scripts/run.sh" 2>&1)"
  else
    out="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$repo/scripts/run.sh" 2>&1)"
  fi
  status=$?
  [ "$status" -eq 1 ] || { echo "DISPLAY $display: exit $status, want 1"; exit 1; }
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "DISPLAY $display: not one line: $out"; exit 1; }
  for want in "no display" "ssh -X" "xvfb-run" "zentrio-analyse --source emulator:"; do
    case "$out" in
      *"$want"*) ;;
      *) echo "DISPLAY $display: no '$want' in: $out"; exit 1 ;;
    esac
  done
done
echo "ok"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts zentrio on the emulated KIRO
# receiver of the demo channel plan. On a first start (no Settings.ini in
# the user folder yet) the demo configuration list is opened and its first
# channel plays at once; an existing Settings.ini is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

# True when a display the window can open on seems to be there. A display on
# another host is trusted as given; local ones are probed.
display_reachable() {
  [ -n "${QT_QPA_PLATFORM:-}" ] && return 0  # the user chose a platform (offscreen, vnc, ...)
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket="$WAYLAND_DISPLAY"
    [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    [ -S "$socket" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] || return 1
  local host="${DISPLAY%:*}" number="${DISPLAY##*:}"
  number="${number%%.*}"
  [[ "$number" =~ ^[0-9]+$ ]] || return 1
  case "$host" in
    "" | unix) [ -S "/tmp/.X11-unix/X$number" ] ;;
    localhost | 127.0.0.1 | ::1)  # ssh -X forwards a TCP port
      (exec 3<>"/dev/tcp/$host/$((6000 + number))") 2>/dev/null ;;
    *) return 0 ;;
  esac
}

if ! display_reachable; then
  echo "run.sh: no display to open the window on (DISPLAY=${DISPLAY:-unset}); run it in a desktop" \
    "session, over 'ssh -X', or as 'xvfb-run -a scripts/run.sh'; the same analysis without a" \
    "window: scripts/setup.sh && scripts/build.sh && build/default/cli/zentrio-analyse" \
    "--source emulator:demo/demo-plan.ini#T-France2 --duration 20" >&2
  exit 1
fi

scripts/setup.sh
scripts/build.sh default
scripts/make-demo-stream.sh
export ZENTRIO_RECEIVER="${ZENTRIO_RECEIVER:-emulator:$repo/demo/demo-plan.ini}"
export ZENTRIO_CONFIGURATION_LIST="${ZENTRIO_CONFIGURATION_LIST:-$repo/demo/demo-configurations.ini}"
exec build/default/app/zentrio "$@"

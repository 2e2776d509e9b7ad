#!/usr/bin/env bash
# Installs what is missing, builds, and starts zentrio on the emulated KIRO
# receiver of the demo channel plan. On a first start (no Settings.ini in
# the user folder yet) the demo configuration list is opened and its first
# channel plays at once; an existing Settings.ini is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
scripts/setup.sh
scripts/build.sh default
scripts/make-demo-stream.sh
export ZENTRIO_RECEIVER="${ZENTRIO_RECEIVER:-emulator:$repo/demo/demo-plan.ini}"
export ZENTRIO_CONFIGURATION_LIST="${ZENTRIO_CONFIGURATION_LIST:-$repo/demo/demo-configurations.ini}"
exec build/default/app/zentrio "$@"

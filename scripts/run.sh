#!/usr/bin/env bash
# Installs what is missing, builds, and starts the analyser on a bundled capture.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
stream="${1:-../shared/streams/tsduck/test-108.ts}"
exec build/default/cli/zentrio-analyse "$stream"

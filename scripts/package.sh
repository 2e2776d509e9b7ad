#!/usr/bin/env bash
# Builds the Debian package (programs, desktop entry, demo channel plan with
# its streams, the long demo programme included) into build/default/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
scripts/make-demo-stream.sh
cd build/default
cpack

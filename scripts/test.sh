#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# then the logic tests again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

scripts/build.sh default
ctest --preset default -j "$jobs"

if [ "${ZENTRIO_SKIP_SANITIZE:-0}" != "1" ]; then
  scripts/build.sh sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize -j "$jobs"
fi

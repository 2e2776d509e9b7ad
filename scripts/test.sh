#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# the logic tests again under AddressSanitizer and UBSan and under
# ThreadSanitizer, then a short run of every fuzz target (scripts/fuzz.sh).
# ZENTRIO_SKIP_SANITIZE=1 or ZENTRIO_SKIP_FUZZ=1 leave those steps out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

step() {
  local start=$SECONDS
  "$@"
  echo "test.sh: '$*' took $((SECONDS - start)) s"
}

step scripts/build.sh default
step ctest --preset default -j "$jobs"

if [ "${ZENTRIO_SKIP_SANITIZE:-0}" != "1" ]; then
  step scripts/build.sh sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 step ctest --preset sanitize -j "$jobs"
  step scripts/build.sh tsan
  step ctest --preset tsan -j "$jobs"
fi
if [ "${ZENTRIO_SKIP_FUZZ:-0}" != "1" ]; then
  step scripts/fuzz.sh
fi

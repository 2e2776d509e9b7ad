#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent and quiet when everything is present.
set -euo pipefail

# Packages that are only recommended by another are listed too: installs skip
# recommendations.
packages=(
  # build, fuzz targets (clang with its libFuzzer runtime), tests, benchmarks
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  # the desktop program: Qt Charts needs Qt OpenGL and xkbcommon
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libxkbcommon-dev qt6-charts-dev
  # the TV view (audio, decoding)
  qt6-multimedia-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libusb-1.0-0-dev
  # a display without a desktop (xvfb-run), PDF pages as pictures, the demo
  # stream and the ffprobe cross-check
  xvfb xauth poppler-utils ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup.sh: need root or sudo to install packages" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
for p in "${missing[@]}"; do
  if ! apt-cache show "$p" >/dev/null 2>&1; then
    echo "setup.sh: package '$p' cannot be found in the configured Debian archives" >&2
    exit 1
  fi
done
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/zentrio-setup.log 2>&1; then
  echo "setup.sh: apt-get install failed; see /tmp/zentrio-setup.log" >&2
  tail -n 20 /tmp/zentrio-setup.log >&2
  exit 1
fi

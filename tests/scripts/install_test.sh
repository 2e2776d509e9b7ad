#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs, the desktop entry and
# its icon are there, every stream the installed demo plan names lies beside
# it, and the installed analyser plays a channel of that plan.
set -uo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "install failed"; exit 1; }
for f in bin/zentrio bin/zentrio-analyse bin/zentrio-demo share/applications/zentrio.desktop \
         share/icons/hicolor/scalable/apps/zentrio.svg share/zentrio/demo/demo-plan.ini \
         share/zentrio/demo/demo-configurations.ini; do
  [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
demo="$prefix/share/zentrio/demo"
while IFS= read -r stream; do
  # The long programme is made by scripts/make-demo-stream.sh, maybe not yet.
  [ "$stream" = "streams/demo-programme.ts" ] && continue
  [ -s "$demo/$stream" ] || { echo "the plan's $stream is not installed"; exit 1; }
done < <(sed -n 's/^[Ss]tream *= *\(.*[^ ]\) *$/\1/p' "$demo/demo-plan.ini")
grep -q '^Stream *= *\.\./' "$demo/demo-plan.ini" && { echo "a stream path leaves the demo folder"; exit 1; }
out="$("$prefix/bin/zentrio-analyse" --source "emulator:$demo/demo-plan.ini#T-France2" \
  --transfer 65536 --duration 4 2>&1)" ||
  { echo "the installed analyser failed: $out"; exit 1; }
case "$out" in
  *"France 2"*) ;;
  *) echo "no service France 2 in: $out"; exit 1 ;;
esac
echo "ok"

#!/usr/bin/env bash
# Runs an example program end to end: set-up, build, kuvix-build (assemble and join), run under Wine.
#   scripts/run-example.sh [examples/<name>.kvs]
# Uses the display in DISPLAY; without one, starts a private virtual display for the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source="${1:-examples/hello.kvs}"
scripts/setup.sh
scripts/build.sh >/dev/null

out="$top/build/examples"
mkdir -p "$out"
name=$(basename "$source" .kvs)
build/host/bin/kuvix-build "$source" -o "$out/$name.exe"
echo "built: $out/$name.exe"

export WINEPREFIX="${KUVIX_WINEPREFIX:-$top/.deps/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  for n in $(seq 90 299); do [ -e /tmp/.X$n-lock ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  wineserver -k 2>/dev/null || true
fi
cleanup() { if [ -n "$xvfb_pid" ]; then wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

code=$(wine build/win32/bin/kuvix-launch.exe 600000 "Z:${out//\//\\}\\$name.exe" | sed -n 's/^exit //p' | tr -d '\r')
echo "$name exited with code ${code:-?}"

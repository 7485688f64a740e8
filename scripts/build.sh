#!/usr/bin/env bash
# Builds the host tools and tests, then the Win32 run-time (which needs the host resource builder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset host >/dev/null
cmake --build --preset host
cmake --preset win32 >/dev/null
cmake --build --preset win32

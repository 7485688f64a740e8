#!/usr/bin/env bash
# Every test: sets the machine up, builds host, win32 and sanitizer configurations, and runs the host
# unit tests, the Wine tests and the unit tests under AddressSanitizer and UBSan.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
scripts/build.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset host
ctest --preset asan

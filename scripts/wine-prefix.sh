#!/usr/bin/env bash
# Creates (once) the checkout's private Wine prefix with the settings the tests rely on:
# no crash dialog, unmanaged windows (no window manager on a private display). Prints its path.
# KUVIX_WINEPREFIX names another prefix (as the Wine tests read it), for runs beside another checkout's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${KUVIX_WINEPREFIX:-$top/.deps/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.kuvix-ready" ]; then
  mkdir -p "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.kuvix-ready"
fi
echo "$WINEPREFIX"

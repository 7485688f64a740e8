#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine and
# cross-builds libjpeg-turbo for the Win32 target into .deps/ of this checkout.
# Safe to run again: each step is skipped when its result is already there.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  cmake ninja-build g++ libgtest-dev clang libclang-rt-14-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  g++-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-tools binutils-mingw-w64-i686
  wine wine32:i386 xvfb xauth xdotool x11-utils x11-apps libx11-dev libxfixes-dev
  nasm dpkg-dev lua5.4 python3 lame sox socat gcc-multilib libasound2:i386 iproute2 util-linux assimp-utils
  libgl1-mesa-dri:i386 libglx-mesa0:i386 libgl1:i386
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/kuvix-deb-src.sources
if [ ${#missing[@]} -gt 0 ] || [ ! -f "$src_list" ]; then
  echo "setup: installing ${missing[*]:-(deb-src entry only)}"
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  if [ ! -f "$src_list" ]; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      | as_root tee "$src_list" >/dev/null
  fi
  as_root apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libjpeg-turbo from Debian's source package, built static for i686-w64-mingw32.
jpeg_prefix="$deps/libjpeg-win32"
if [ ! -f "$jpeg_prefix/lib/libjpeg.a" ]; then
  echo "setup: cross-building libjpeg-turbo for Win32"
  work="$deps/src"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -qq --download-only libjpeg-turbo >/dev/null && dpkg-source -x --skip-patches ./*.dsc jpeg >/dev/null)
  cat >"$work/toolchain.cmake" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
TC
  cmake -S "$work/jpeg" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" -Wno-dev >/dev/null # the package's own build: not ours to warn about
  cmake --build "$work/build" --target install >/dev/null
  rm -rf "$work"
fi

# A private Wine prefix for the tests and the run command; created once per checkout.
"$top/scripts/wine-prefix.sh" >/dev/null
echo "setup: done"

#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows zip tried as a user and a host developer would, in a new wine prefix:
# unpacked, kohost.exe converts a PNG and describes the BMP it wrote; the kit's example
# host builds with mingw-w64 against the unpacked kit's CMake package and runs on its
# kobmp.dll, and the same host passes kobmp-hostcheck.dll.
#   try-windows-zip.sh ZIP [WORK]   (default work folder build/try-windows-zip)
set -eu
cd "$(dirname "$0")/.."
zip="$1"
work="${2:-build/try-windows-zip}"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
unzip -q "$zip" -d "$work"
kit=$(echo "$work"/kobmp-*-windows-x64)
export KOBMP_WINEPREFIX="$work/wineprefix"
run() { printf '$ %s\n' "$*"; "$@"; }
windows() { echo "Z:$1" | tr / '\\'; }   # wine sees the Linux file system as drive Z:

run scripts/wine-run.sh wineboot --init
run cp samples/screenshot.png "$work/screenshot.png"
run scripts/wine-run.sh "$kit/bin/kohost.exe" --no-store convert \
  "$(windows "$work/screenshot.png")" "$(windows "$work/screenshot.bmp")"
run scripts/wine-run.sh "$kit/bin/kohost.exe" --no-store info "$(windows "$work/screenshot.bmp")"

run cmake -S examples/c_host -B "$work/c_host" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -Dkobmp_DIR="$kit/lib/cmake/kobmp" -DCMAKE_BUILD_TYPE=Release >/dev/null
run cmake --build "$work/c_host" >/dev/null
run scripts/wine-run.sh "$work/c_host/c_host.exe" "$(windows "$kit/bin/kobmp.dll")"
examples="$kit/share/doc/kobmp/examples"
run x86_64-w64-mingw32-gcc-posix -std=c99 -pedantic -Wall -Wextra -Werror -I"$kit/include" \
  "$examples/c_host_check.c" -o "$work/c_host_check.exe"
run scripts/wine-run.sh "$work/c_host_check.exe" "$(windows "$kit/bin/kobmp-hostcheck.dll")"
echo "try-windows-zip: the zip works"

#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows kit as a zip: what cmake --install puts in a prefix for the mingw build
# (kohost.exe, kobmp.dll, the host checker, the headers, the CMake package, the manuals,
# the licences of every library linked in) and a README for Windows users at its top.
#   windows-zip.sh [BUILD [OUT]]   (default build/windows, build/windows-zip)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/windows}"
out="${2:-build/windows-zip}"
version=$(sed -n 's/^project(kobmp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="kobmp-$version-windows-x64"
rm -rf "$out"
cmake --install "$build" --prefix "$out/$name" --strip >/dev/null
python3 scripts/deterministic_zip.py "$out/$name.zip" "$out/$name"
echo "$out/$name.zip"

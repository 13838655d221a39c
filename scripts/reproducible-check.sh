#!/bin/sh
# SPDX-License-Identifier: MIT
# Two builds of this tree in two folders of different names, with SOURCE_DATE_EPOCH the
# last commit's time, compared byte for byte: kobmp.so and kohost, kobmp.dll and
# kohost.exe (with the image libraries of build/mingw-libs), the .debs and the Windows zip.
#   reproducible-check.sh [OUT]   (default build/reproducible; JOBS sets the parallelism)
set -eu
cd "$(dirname "$0")/.."
out="${1:-build/reproducible}"
jobs="${JOBS:-2}"
mingw_libs="$(pwd)/build/mingw-libs/current"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
rm -rf "$out"
for copy in first second-copy-elsewhere; do
  tree="$out/$copy/kobmp"
  scripts/copy-tree.sh "$tree"
  (
    cd "$tree"
    cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBMP_BUILD_TESTS=OFF
    cmake --build build/linux -j "$jobs" --target kobmp kohost
    cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBMP_BUILD_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" -DKOBMP_MINGW_LIBS="$mingw_libs"
    # Everything the zip installs (the tests are off).
    cmake --build build/windows -j "$jobs"
    scripts/windows-zip.sh build/windows build/windows-zip
    JOBS=$jobs scripts/build-debs.sh build/deb
  ) >"$out/$copy.log" 2>&1 || {
    tail -20 "$out/$copy.log"
    echo "reproducible-check: the build in $tree failed (log: $out/$copy.log)" >&2
    exit 1
  }
done
status=0
first="$out/first/kobmp/build"
second="$out/second-copy-elsewhere/kobmp/build"
for file in linux/bin/kobmp.so linux/bin/kohost windows/bin/kobmp.dll windows/bin/kohost.exe \
            $(cd "$first" && ls windows-zip/*.zip deb/*.deb); do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "same:    $(sha256sum "$first/$file" | cut -c1-16)  $file"
  else
    echo "DIFFERS: $file"
    status=1
  fi
done
[ $status -eq 0 ] && echo "reproducible-check: every file is the same in both builds"
exit $status

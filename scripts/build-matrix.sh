#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the whole tree, tests included, with gcc and clang in each of CMake's build
# types, warnings as errors, and prints one line per build: a packager's or a user's
# configuration must build as cleanly as the one make uses.
#   build-matrix.sh [BUILD_FOLDER]   (default build/matrix; JOBS sets the parallelism)
set -eu
cd "$(dirname "$0")/.."
root="${1:-build/matrix}"
jobs="${JOBS:-$(nproc)}"
status=0
for compiler in gcc clang; do
  case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
  esac
  for type in Debug RelWithDebInfo Release MinSizeRel; do
    folder="$root/$compiler-$type"
    log="$folder.log"
    mkdir -p "$root"
    if CC=$cc CXX=$cxx cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=$type \
         -DKOBMP_WERROR=ON >"$log" 2>&1 &&
       cmake --build "$folder" -j "$jobs" >>"$log" 2>&1; then
      warnings=$(grep -c 'warning:' "$log" || true)
      echo "$compiler $type: built, $warnings warnings"
      [ "$warnings" -eq 0 ] || status=1
    else
      echo "$compiler $type: FAILED (see $log)"
      grep -m 5 -E 'error|warning' "$log" || true
      status=1
    fi
  done
done
exit $status

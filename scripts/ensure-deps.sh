#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing.
#   ensure-deps.sh linux   what the Linux build of the module and kohost needs (with
#                          libpng, libjpeg-turbo, giflib and libtiff), and the tests
#   ensure-deps.sh         everything: also the mingw-w64 cross compiler, wine,
#                          GoogleTest, Google Benchmark, clang-format and clang's sanitizer and
#                          fuzzer run time
# Does nothing when all are present.
set -eu
scope="${1:-all}"

missing=""
need() {  # need PACKAGE FILE: the package is missing when the file is
  [ -e "$2" ] || missing="$missing $1"
}
need cmake /usr/bin/cmake
need ninja-build /usr/bin/ninja
need g++ /usr/bin/g++
need libpng-dev /usr/include/png.h
need libjpeg62-turbo-dev /usr/include/jpeglib.h
need libgif-dev /usr/include/gif_lib.h
need libtiff-dev /usr/include/x86_64-linux-gnu/tiffio.h
need libgtest-dev /usr/include/gtest/gtest.h
need libgmock-dev /usr/include/gmock/gmock.h
need python3 /usr/bin/python3
need python3-pil /usr/lib/python3/dist-packages/PIL/Image.py
need libtiff-tools /usr/bin/tiffcp
need pkg-config /usr/bin/pkg-config
if [ "$scope" = all ]; then
need clang /usr/bin/clang++
need libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
need g++-mingw-w64-x86-64 /usr/bin/x86_64-w64-mingw32-g++-posix
need binutils-mingw-w64-x86-64 /usr/bin/x86_64-w64-mingw32-objdump
need wine64 /usr/lib/wine/wine64
need googletest /usr/src/googletest/CMakeLists.txt
need libbenchmark-dev /usr/include/benchmark/benchmark.h
need time /usr/bin/time
need clang-format /usr/bin/clang-format
fi

[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "ensure-deps: not root and no sudo; install these Debian packages:$missing" >&2
  exit 1
fi
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing

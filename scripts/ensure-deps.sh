#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, when any is missing.
#   ensure-deps.sh linux   what the Linux build of the module and kohost needs (with
#                          libpng, libjpeg-turbo, giflib, libtiff with its codecs'
#                          libraries, and LittleCMS), and
#                          the tests, the Python package's among them
#   ensure-deps.sh peers   what the Linux build needs and the libraries make bench-peers
#                          sets the module beside (never CI: OpenCV is large)
#   ensure-deps.sh package what builds and tries the packages: debhelper, lintian,
#                          devscripts, help2man, dh-python, python3-build, debootstrap,
#                          zip (make deb, make python-dist, make windows-zip,
#                          make package-test, make reproducible-check)
#   ensure-deps.sh         everything: also the mingw-w64 cross compiler, wine,
#                          GoogleTest, Google Benchmark, clang-format, clang's sanitizer
#                          and fuzzer run time, and what builds the image libraries for
#                          mingw from Debian's sources (scripts/mingw-libs.sh)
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
# The libraries of libtiff's codecs, which libtiff-dev brings: the tests ask their
# versions, and scripts/mingw-libs.sh builds those versions for Windows.
need libzstd-dev /usr/include/zstd.h
need liblzma-dev /usr/include/lzma.h
need libwebp-dev /usr/include/webp/decode.h
need libjbig-dev /usr/include/jbig.h
need liblerc-dev /usr/include/Lerc_c_api.h
need libdeflate-dev /usr/include/libdeflate.h
need liblcms2-dev /usr/include/lcms2.h
need libgtest-dev /usr/include/gtest/gtest.h
need libgmock-dev /usr/include/gmock/gmock.h
need python3 /usr/bin/python3
need python3-pil /usr/lib/python3/dist-packages/PIL/Image.py
# The Python package (python/): its extension, its tests, and the install into a venv.
need python3-dev /usr/include/python3.11/Python.h
need python3-numpy /usr/lib/python3/dist-packages/numpy/__init__.py
need python3-pytest /usr/lib/python3/dist-packages/pytest/__init__.py
need python3-distributed /usr/lib/python3/dist-packages/distributed/__init__.py
need python3-setuptools /usr/lib/python3/dist-packages/setuptools/__init__.py
need python3-venv /usr/lib/python3.11/ensurepip/__init__.py
need python3-pip /usr/lib/python3/dist-packages/pip/__init__.py
need mypy /usr/bin/mypy
need libtiff-tools /usr/bin/tiffcp
need pkg-config /usr/bin/pkg-config
# The desktop plug-ins (desktop/): GDK-Pixbuf's loader interface with its own installed
# tests, and Qt 6's image plug-in interface; GDK-Pixbuf also reads back the files whose
# alpha other readers see (tests/codec/alpha_readers/).
need libgdk-pixbuf-2.0-dev /usr/include/gdk-pixbuf-2.0/gdk-pixbuf/gdk-pixbuf-io.h
need gdk-pixbuf-tests /usr/libexec/installed-tests/gdk-pixbuf/pixbuf-fail
need qt6-base-dev /usr/include/x86_64-linux-gnu/qt6/QtGui/QImageIOPlugin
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
# scripts/mingw-libs.sh: apt-get source unpacks with dpkg-source and checks signatures
# with the archive keyring; nasm gives libjpeg-turbo its SIMD code.
need dpkg-dev /usr/bin/dpkg-source
need debian-archive-keyring /usr/share/keyrings/debian-archive-keyring.gpg
need nasm /usr/bin/nasm
fi
if [ "$scope" = peers ]; then
need libstb-dev /usr/include/stb/stb_image.h
need libsdl2-dev /usr/include/SDL2/SDL.h
need libopencv-dev /usr/include/opencv4/opencv2/imgcodecs.hpp
need libgdk-pixbuf-2.0-dev /usr/include/gdk-pixbuf-2.0/gdk-pixbuf/gdk-pixbuf.h
need libmagickwand-dev /usr/include/ImageMagick-6/wand/MagickWand.h
need python3-matplotlib /usr/lib/python3/dist-packages/matplotlib/__init__.py
fi

if [ "$scope" = package ]; then
need debhelper /usr/bin/dh
need lintian /usr/bin/lintian
need devscripts /usr/bin/debuild
need help2man /usr/bin/help2man
need dh-python /usr/bin/dh_python3
# debian/control builds against libjpeg-dev, the name that stands for libjpeg62-turbo-dev.
need libjpeg-dev /usr/share/doc/libjpeg-dev/copyright
need python3-build /usr/lib/python3/dist-packages/build/__init__.py
need debootstrap /usr/sbin/debootstrap
need debian-archive-keyring /usr/share/keyrings/debian-archive-keyring.gpg
need zip /usr/bin/zip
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

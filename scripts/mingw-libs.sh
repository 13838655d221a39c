#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the image libraries of the Windows build (zlib, libpng, libjpeg-turbo, giflib,
# libtiff and LittleCMS, and the libraries of libtiff's codecs: libzstd, liblzma, libwebp,
# LERC and libdeflate) for x86_64-w64-mingw32, statically, from Debian's own
# source packages of the versions installed for the Linux build. kohost and kohost.exe then
# read and write pictures through the same library code, so that what the tests see
# under wine is what runs on Windows, and the two platforms cannot drift apart.
#
# Each library is built from the very Debian version of its Linux package when the
# archive serves that source. Archives that carry security updates as binaries alone
# (their sources answer 404) do not; the library is then built from the newest Debian
# version of the same upstream release whose source the archive serves, and the index
# names both versions, so that the difference is never silent.
#
#   scripts/mingw-libs.sh [CACHE]       CACHE: build/mingw-libs of the repository
#
# The libraries go to CACHE/<key>/ (include/, lib/, and share/doc/third-party/ with each
# library's Debian version and copyright file); <key> is a hash of the versions, this
# script and the toolchain file, and CACHE/current points at the newest complete build.
# With that build present the script does nothing. A build is made in CACHE/<key>.partial
# and renamed into place at its very end, so a failed or interrupted build never looks
# complete. Quiet but for one line per library; a failing step prints its whole log.
# JOBS sets the parallel jobs (default: every core).
#
# The sources come through apt-get source with a sources list and list folder of our
# own, so that the machine's apt configuration stays as it is. apt checks the signed
# Release files and the checksum of every file it fetches; dpkg-source unpacks them with
# Debian's patches applied.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-$root/build/mingw-libs}")
jobs=${JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64.cmake
host=x86_64-w64-mingw32
# As Debian builds them: -O2, with the libraries' assertions kept (no NDEBUG).
cflags=-O2

fail() {
  echo "mingw-libs: $*" >&2
  exit 1
}

# The Linux packages whose source packages are built, and those source packages in the
# order they are built (libpng and libtiff need zlib, libtiff libjpeg and the libraries
# of the codecs that Debian's libtiff has, which its -dev package depends on).
# JBIG-KIT, the one library of Debian's libtiff under the GPL, is not among them: linked
# into kohost.exe it would put the whole program under that licence (on Linux libtiff
# loads it as a shared library of the system's), so kohost.exe reads no JBIG TIFF.
devPackages=(zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libzstd-dev liblzma-dev
             libwebp-dev liblerc-dev libdeflate-dev libtiff-dev liblcms2-dev)
sources=(zlib libpng1.6 libjpeg-turbo giflib libzstd xz-utils libwebp lerc libdeflate tiff
         lcms2)
declare -A version  # source package -> Debian version of the installed Linux package
declare -A linuxPackage  # source package -> that Linux package
declare -A built  # source package -> the Debian version its source was fetched at

readLinuxVersions() {
  local listing package source ver status
  # shellcheck disable=SC2016  # dpkg-query's fields, not the shell's
  local format='${binary:Package} ${source:Package} ${source:Version} ${db:Status-Abbrev}\n'
  listing=$(dpkg-query -W -f="$format" "${devPackages[@]}" 2>/dev/null) || true
  for package in "${devPackages[@]}"; do
    read -r _ source ver status < <(grep "^${package}[: ]" <<<"$listing" || true)
    [ "${status:-}" = ii ] || fail "$package is not installed; scripts/ensure-deps.sh installs it"
    version[$source]=$ver
    linuxPackage[$source]=$package
  done
}

# "source version" lines in build order: what the cache key is made of.
versionList() {
  local source
  for source in "${sources[@]}"; do
    [ -n "${version[$source]:-}" ] || fail "no installed Linux package is built from $source"
    echo "$source ${version[$source]}"
  done
}

# step WHAT LOG COMMAND...: runs COMMAND into LOG; on failure prints LOG and stops.
step() {
  local what=$1 log=$2
  shift 2
  if ! "$@" >>"$log" 2>&1; then
    echo "mingw-libs: $what failed: $*" >&2
    cat "$log" >&2
    exit 1
  fi
}

aptOptions=()
setUpApt() {
  local apt=$cache/apt codename keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || fail "no VERSION_CODENAME in /etc/os-release: not a Debian release?"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  cat >"$apt/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
EOF
  aptOptions=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=-
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  step "reading the source lists" "$work/logs/apt.log" apt-get "${aptOptions[@]}" update
}

# upstreamOf VERSION: 1:1.2.13.dfsg-1+deb12u1 -> 1.2.13.dfsg (no epoch, no revision).
upstreamOf() {
  local ver=${1#*:}
  echo "${ver%-*}"
}

# servedVersions SOURCE: the Debian versions of SOURCE that the source index lists, newest
# first.
servedVersions() {
  apt-cache "${aptOptions[@]}" showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' |
    sort -u | sort -r -V
}

# download SOURCE VERSION LOG: fetches the source package; false when the archive does not
# serve it.
download() {
  (cd "$work/downloads" && apt-get "${aptOptions[@]}" source --download-only "$1=$2") >>"$3" 2>&1
}

# fetchSource SOURCE: downloads SOURCE at its Linux version, or else at the newest version
# of the same upstream release that the archive serves, and unpacks it into work/SOURCE.
fetchSource() {
  local source=$1 ver=${version[$1]} log=$work/logs/$1.log candidate
  if download "$source" "$ver" "$log"; then
    built[$source]=$ver
  else
    for candidate in $(servedVersions "$source"); do
      [ "$(upstreamOf "$candidate")" = "$(upstreamOf "$ver")" ] || continue
      if download "$source" "$candidate" "$log"; then
        built[$source]=$candidate
        echo "mingw-libs: the archive does not serve the source of $source $ver (the Linux" \
             "package's); building $candidate, the newest of $(upstreamOf "$ver") that it serves"
        break
      fi
    done
  fi
  if [ -z "${built[$source]:-}" ]; then
    cat "$log" >&2
    fail "the archive serves no source of $source $(upstreamOf "$ver"), the upstream release of" \
         "the Linux package ${linuxPackage[$source]} $ver (its source index lists:" \
         "$(servedVersions "$source" | paste -sd ' ')). The Windows libraries must be the Linux" \
         "ones, so none is built."
  fi
  step "unpacking $source" "$log" \
    dpkg-source -x "$work/downloads/${source}_${built[$source]#*:}.dsc" "$work/$source"
}

# cmakeConfigure NAME SOURCE-DIR OPTION...: the library's own CMake build, static, to
# be installed into the prefix being built, where the next library finds it.
cmakeConfigure() {
  local name=$1 src=$2
  shift 2
  step "configuring $name" "$work/logs/$name.log" \
    cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKOBMP_MINGW_LIBS="$partial" -DCMAKE_INSTALL_PREFIX="$partial" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DBUILD_SHARED_LIBS=OFF "$@"
}

# cmakeBuild NAME SOURCE-DIR OPTION...: configures, builds and installs.
cmakeBuild() {
  local name=$1 log=$work/logs/$1.log
  cmakeConfigure "$@"
  step "building $name" "$log" cmake --build "$work/build-$name" -j "$jobs"
  step "installing $name" "$log" cmake --install "$work/build-$name"
}

buildZlib() {
  local out=$work/build-zlib
  # Debian's zlib source leaves out win32/, which zlib's CMake needs for the DLL that it
  # always builds on mingw: build the static library alone and install it by hand, under
  # the name that every finder looks for.
  cmakeConfigure zlib "$work/zlib"
  step "building zlib" "$work/logs/zlib.log" cmake --build "$out" -j "$jobs" --target zlibstatic
  install -D -m 644 -t "$partial/include" "$work/zlib/zlib.h" "$out/zconf.h"
  install -D -m 644 "$out/libzlibstatic.a" "$partial/lib/libz.a"
  install -D -m 644 -t "$partial/lib/pkgconfig" "$out/zlib.pc"
}

buildPng() {
  cmakeBuild libpng "$work/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
}

buildJpeg() {
  # The SIMD code (nasm) as in Debian's Linux build: the same coefficients and so the
  # same JPEG bytes on both platforms.
  cmakeBuild libjpeg-turbo "$work/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
}

buildGif() {
  local src=$work/giflib log=$work/logs/giflib.log
  step "building giflib" "$log" make -C "$src" -j "$jobs" CC="$host-gcc-posix" AR="$host-ar" \
    OFLAGS="$cflags" libgif.a
  # The makefile's install target installs the shared library as well.
  install -D -m 644 "$src/gif_lib.h" "$partial/include/gif_lib.h"
  install -D -m 644 "$src/libgif.a" "$partial/lib/libgif.a"
}

buildZstd() {
  # The library alone, single-threaded like Debian's libzstd.a: libtiff calls it on one
  # thread.
  cmakeBuild libzstd "$work/libzstd/build/cmake" -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF \
    -DZSTD_LEGACY_SUPPORT=ON
}

buildLzma() {
  local src=$work/xz-utils out=$work/build-xz-utils log=$work/logs/xz-utils.log
  mkdir -p "$out"
  # liblzma alone, with the autotools build that Debian's is (xz's CMake build calls itself
  # experimental); not the programs, scripts and translations.
  step "configuring liblzma" "$log" env -C "$out" "$src/configure" --host="$host" \
    --prefix="$partial" --enable-static --disable-shared --disable-xz --disable-xzdec \
    --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc \
    --disable-nls CC="$host-gcc-posix" CFLAGS="$cflags"
  step "building liblzma" "$log" make -C "$out/src/liblzma" -j "$jobs"
  step "installing liblzma" "$log" make -C "$out/src/liblzma" install
}

buildWebp() {
  cmakeBuild libwebp "$work/libwebp" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

buildLerc() {
  cmakeBuild lerc "$work/lerc"
}

buildDeflate() {
  local src=$work/libdeflate
  # The makefile names a static library for mingw libdeflatestatic.lib; it goes in under
  # the name that libtiff's finder and ours look for.
  step "building libdeflate" "$work/logs/libdeflate.log" make -C "$src" -j "$jobs" \
    CC="$host-gcc-posix" AR="$host-ar" CFLAGS="$cflags" libdeflatestatic.lib
  install -D -m 644 "$src/libdeflate.h" "$partial/include/libdeflate.h"
  install -D -m 644 "$src/libdeflatestatic.lib" "$partial/lib/libdeflate.a"
}

buildTiff() {
  # Every codec of Debian's libtiff but JBIG, each with the library built above.
  # Built from an older Debian version than the Linux package's, libtiff lacks that
  # package's later fixes, which have included PixarLog's decoder: the codec of film
  # frames, which no picture tool's files use, is then left out.
  local pixarlog=ON
  [ "${built[tiff]}" = "${version[tiff]}" ] || pixarlog=OFF
  # LERC's header declares its functions imported from a DLL unless told otherwise.
  cmakeBuild libtiff "$work/tiff" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Djpeg12=OFF -Djbig=OFF -Dlerc=ON -Dlzma=ON \
    -Dzstd=ON -Dwebp=ON -Dlibdeflate=ON -Dpixarlog="$pixarlog" -DCMAKE_C_FLAGS="$cflags -DLERC_STATIC"
  checkTiffCodecs "$pixarlog"
}

# checkTiffCodecs PIXARLOG: libtiff leaves out a codec whose library it cannot find without
# a word, so each codec of Debian's libtiff is looked for in ours: those that its tiffconf.h
# (in libtiff-dev) defines, and ZSTD, LZMA and WebP, which both keep in the private
# tif_config.h.
checkTiffCodecs() {
  local debian ours=$partial/include/tiffconf.h private=$work/build-libtiff/libtiff/tif_config.h
  local codec codecs
  debian=$(dpkg-query -L libtiff-dev | grep '/tiffconf\.h$') ||
    fail "libtiff-dev has no tiffconf.h"
  codecs=$(sed -n 's/^#define \([A-Z0-9_]*_SUPPORT\)\b.*/\1/p' "$debian")
  [ -n "$codecs" ] || fail "$debian defines no codec"
  for codec in $codecs; do
    [ "$codec" = PIXARLOG_SUPPORT ] && [ "$1" = OFF ] && continue
    [ "$codec" = JBIG_SUPPORT ] && continue  # left out: see the list of sources
    grep -q "^#define $codec\b" "$ours" ||
      fail "libtiff was built without $codec, which Debian's has; see $work/logs/libtiff.log"
  done
  for codec in ZSTD_SUPPORT LZMA_SUPPORT WEBP_SUPPORT; do
    grep -q "^#define $codec\b" "$private" ||
      fail "libtiff was built without $codec, which Debian's has; see $work/logs/libtiff.log"
  done
}

buildLcms2() {
  local src=$work/lcms2 out=$work/build-lcms2 log=$work/logs/lcms2.log
  mkdir -p "$out"
  # The pointer alignment is the one Debian's build sets.
  step "configuring lcms2" "$log" env -C "$out" "$src/configure" --host="$host" \
    --prefix="$partial" --enable-static --disable-shared --without-jpeg --without-tiff \
    CC="$host-gcc-posix" CFLAGS="$cflags" CPPFLAGS='-DCMS_PTR_ALIGNMENT=_Alignof\(double\)'
  # The library, its headers and lcms2.pc; not the utilities.
  step "building lcms2" "$log" make -C "$out/src" -j "$jobs"
  step "installing lcms2" "$log" make -C "$out/src" install
  step "installing lcms2" "$log" make -C "$out/include" install
  step "installing lcms2" "$log" make -C "$out" install-pkgconfigDATA
}

# recordLibrary NAME SOURCE LICENCE: the library's line in the index of the kit's
# third-party folder, beside Debian's copyright file of its source package.
recordLibrary() {
  local name=$1 source=$2 licence=$3 doc=$partial/share/doc/third-party
  mkdir -p "$doc"
  cp "$work/$source/debian/copyright" "$doc/$name-copyright.txt"
  printf '%-14s %-14s %-22s %-22s %-28s %s\n' "$name" "$source" "${built[$source]}" \
    "${version[$source]}" "$name-copyright.txt" "$licence" >>"$doc/index.part"
}

# build NAME SOURCE LICENCE FUNCTION: builds and records one library.
build() {
  local name=$1 source=$2 licence=$3 started=$SECONDS
  "$4"
  recordLibrary "$name" "$source" "$licence"
  echo "mingw-libs: $name ${built[$source]} built ($((SECONDS - started)) s)"
}

# Static libraries and headers alone; the build systems' absolute paths (pkg-config and
# CMake files) name the final folder; the index last.
finishPrefix() {
  local doc=$partial/share/doc/third-party
  rm -rf "${partial:?}/bin" "$partial/share/man" "$partial/share/doc/libjpeg-turbo"
  rm -f "$partial"/lib/*.la
  if find "$partial" -name '*.dll' -o -name '*.dll.a' | grep -q .; then
    fail "a shared library was built: $(find "$partial" -name '*.dll' -o -name '*.dll.a')"
  fi
  grep -rlIF -- "$partial" "$partial" | xargs -r sed -i "s|$partial|$final|g"
  {
    echo "# The image libraries that kohost.exe links statically, built for Windows from"
    echo "# Debian's source packages: the version built, and the version of the Linux package"
    echo "# (the same upstream release; they differ where the archive serves no source of"
    echo "# the Linux package's own version)."
    printf '# %-12s %-14s %-22s %-22s %-28s %s\n' name "source" "built" "Linux package" \
      copyright licence
    cat "$doc/index.part"
  } >"$doc/index.txt"
  rm "$doc/index.part"
}

main() {
  readLinuxVersions
  key=$({ versionList; cat "$0" "$toolchain"; } | sha256sum | cut -c1-16)
  final=$cache/$key
  partial=$final.partial
  work=$cache/work
  # The warm path: the build of these versions is there, and current.
  local index=share/doc/third-party/index.txt
  if [ -f "$final/$index" ] && [ "$(readlink "$cache/current" 2>/dev/null)" = "$key" ]; then
    exit 0
  fi
  mkdir -p "$cache"
  exec 9>"$cache/.lock"
  flock 9  # one build at a time; a second one waits, then finds it done
  if [ ! -f "$final/$index" ]; then
    rm -rf "$cache"/*.partial "$work"
    mkdir -p "$partial" "$work/logs" "$work/downloads"
    setUpApt
    # Every source first, so that a version the archive lacks stops the build at once.
    for source in "${sources[@]}"; do fetchSource "$source"; done
    build zlib zlib Zlib buildZlib
    build libpng libpng1.6 libpng-2.0 buildPng
    build libjpeg-turbo libjpeg-turbo "IJG AND BSD-3-Clause AND Zlib" buildJpeg
    build giflib giflib MIT buildGif
    build libzstd libzstd "(BSD-3-Clause OR GPL-2.0-only) AND MIT" buildZstd
    build liblzma xz-utils "public domain" buildLzma
    build libwebp libwebp BSD-3-Clause buildWebp
    build lerc lerc Apache-2.0 buildLerc
    build libdeflate libdeflate MIT buildDeflate
    build libtiff tiff libtiff buildTiff
    build lcms2 lcms2 MIT buildLcms2
    finishPrefix
    mv -T "$partial" "$final"
    rm -rf "$work"
  fi
  ln -sfn "$key" "$cache/current.new"
  mv -T "$cache/current.new" "$cache/current"
  # Builds of other versions go; apt's lists stay for the next update.
  local old
  for old in "$cache"/*; do
    if [[ $(basename "$old") =~ ^[0-9a-f]{16}(\.partial)?$ ]] && [ "$old" != "$final" ]; then
      rm -rf "$old"
    fi
  done
  return 0
}

main

#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages from a copy of the tree (what git tracks, and new files it
# does not ignore), so that neither the build nor its .debs land in the repository or
# beside it, then runs lintian on them.
#   build-debs.sh [OUT]   the packages and lintian's report in OUT (default build/deb)
set -eu
cd "$(dirname "$0")/.."
out="${1:-build/deb}"
version=$(sed -n 's/^project(kobmp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -rf "$out"
scripts/copy-tree.sh "$out/kobmp-$version"
# The system's tools only, as on a Debian build machine (no interpreter of the user's first).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
(cd "$out/kobmp-$version" && dpkg-buildpackage -us -uc -b -j"${JOBS:-2}") >"$out/build.log" 2>&1 || {
  tail -15 "$out/build.log"
  echo "build-debs: dpkg-buildpackage failed (whole log in $out/build.log)" >&2
  exit 1
}
ls "$out"/*.deb
echo "== lintian"
lintian --display-info --pedantic "$out"/kobmp_"$version"_*.changes | tee "$out/lintian.txt"
if grep -q '^E:' "$out/lintian.txt"; then
  echo "build-debs: lintian reports errors" >&2
  exit 1
fi

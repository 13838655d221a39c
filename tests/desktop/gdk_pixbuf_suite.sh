#!/bin/sh
# SPDX-License-Identifier: MIT
# GDK-Pixbuf's own installed tests (Debian's gdk-pixbuf-tests) with kobmp's loader as the
# only BMP loader: a loaders cache of the system's loaders less GDK-Pixbuf's BMP loader,
# plus ours.
#   gdk_pixbuf_suite.sh LOADER QUERY_LOADERS SYSTEM_LOADERS_FOLDER WORK_FOLDER
#                                           exit 77 when the tests are missing
set -u
loader=$1 query=$2 system_loaders=$3 work=$4
tests=/usr/libexec/installed-tests/gdk-pixbuf
[ -x "$tests/pixbuf-fail" ] || { echo "gdk-pixbuf-tests is not installed: skipped"; exit 77; }
mkdir -p "$work"
# shellcheck disable=SC2046
"$query" $(ls "$system_loaders"/*.so | grep -v '/libpixbufloader-bmp\.so$') "$loader" \
  > "$work/loaders.cache" || exit 1
grep -q '"BMP (kobmp)"' "$work/loaders.cache" || { echo "our loader is not in the cache"; exit 1; }
if grep -q 'libpixbufloader-bmp\.so' "$work/loaders.cache"; then
  echo "GDK-Pixbuf's BMP loader is still in the cache"; exit 1
fi
export GDK_PIXBUF_MODULE_FILE="$work/loaders.cache"
failed=0
cd "$tests" || exit 1
# pixbuf-randomly-modified mutates each picture at random and loads it: its BMP cases
# alone, since a mutated file of another type tries that type's loader, GDK-Pixbuf's own,
# which may abort on a huge allocation (seen once in a few runs for a GIF).
bmp_cases() {
  for case in $(./pixbuf-randomly-modified -l 2>/dev/null | grep -i '\.bmp$'); do
    printf ' -p %s' "$case"
  done
}
for test in pixbuf-fail pixbuf-randomly-modified pixbuf-reftest pixbuf-stream pixbuf-threads \
            pixbuf-save pixbuf-scale pixbuf-pixdata pixbuf-resource pixbuf-area-updated; do
  options=""
  [ "$test" = pixbuf-randomly-modified ] && options=$(bmp_cases)
  # shellcheck disable=SC2086
  if ./"$test" $options > "$work/$test.log" 2>&1; then
    echo "$test: passed ($(grep -c '^ok' "$work/$test.log") cases, $(grep -c '# SKIP' "$work/$test.log") skipped)"
  else
    echo "$test: FAILED"; cat "$work/$test.log"; failed=1
  fi
done
exit $failed

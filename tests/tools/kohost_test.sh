#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kohost as people use it: real pictures into every kind of file the module writes
# and back to PNG, the module's message for a bad file, settings kept across
# processes, a batch on all cores, a second batch that refuses to overwrite, and
# interrupted batches that leave no half-written picture.
#   kohost_test.sh KOHOST MAKE_PICTURES SAMPLES_DIR WORK_DIR
set -u
kohost=$1 make_pictures=$2 samples=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
store="$work/settings.txt"
failures=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  if ! "${@:2}"; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
refuse() {  # refuse DESCRIPTION COMMAND...: the command must fail
  if "${@:2}"; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
first_picture() {  # first_picture FOLDER: waits until a batch has finished a file there
  for _ in $(seq 200); do
    ls "$1" 2>/dev/null | grep -q '\.bmp$' && return 0
    sleep 0.05
  done
}

# The sample pictures into every kind of file the module writes.
converts() {  # converts INPUT OUTPUT EXPECTED [OPTIONS...]
  local out
  out=$("$kohost" --no-store convert "$1" "$work/$2" --force "${@:4}")
  if ! grep -q -- "$3" <<<"$out"; then
    echo "FAILED: $1 ${*:4} should give '$3', gave: $out"; failures=$((failures + 1))
  fi
}
converts "$samples/landscape.png" landscape.bmp "24-bit, uncompressed"
converts "$samples/screenshot.png" screenshot.bmp "4-bit palette of 8 colours, uncompressed"
converts "$samples/screenshot.png" screenshot-rle.bmp "4-bit palette of 8 colours, RLE4" --rle
converts "$samples/chart.png" chart.bmp "8-bit palette of 26 colours, uncompressed"
converts "$samples/chart.png" chart-rle.bmp "8-bit palette of 26 colours, RLE8" --rle
converts "$samples/scan.png" scan.bmp "1-bit palette of 2 colours, uncompressed"
converts "$samples/chart.png" chart-24.bmp "24-bit, uncompressed" --force24
# Back to PNG and round again: a picture with alpha becomes a 32-bit file.
check "load a BMP as PNG" "$kohost" load "$work/chart-rle.bmp" "$work/chart.png" --format rgba32
converts "$work/chart.png" chart-32.bmp "32-bit, uncompressed" --force24
check "load into a host format" "$kohost" load "$work/landscape.bmp" "$work/grey.png" --format gray16
converts "$work/grey.png" grey.bmp "8-bit palette"
check "BMP to BMP" "$kohost" --no-store convert "$work/chart-rle.bmp" "$work/chart-again.bmp"
check "the same picture" cmp "$work/chart.bmp" "$work/chart-again.bmp"
# A bad file: the module's own message, and a failing exit status.
printf 'XY%60s' "" >"$work/not-a-bmp.bmp"
refuse "a file that is no BMP is refused" "$kohost" load "$work/not-a-bmp.bmp" "$work/x.png" 2>"$work/err"
check "with the module's message" grep -q "header.bfType != 0x4D42" "$work/err"
# A picture of another type is named as such, not taken for a broken BMP.
printf 'GIF89a%60s' "" >"$work/a-gif.bmp"
refuse "a GIF is no BMP for load" "$kohost" load "$work/a-gif.bmp" "$work/x.png" 2>"$work/err"
check "and is named a GIF" grep -q "is a GIF file; kohost load reads BMP files" "$work/err"
refuse "info on it fails too" "$kohost" info "$work/not-a-bmp.bmp" >"$work/info.txt"
check "naming the reason" grep -q "refuses it: \[kobmp\] (header.bfType != 0x4D42) (error 4096)" "$work/info.txt"

# Settings saved by one process are what the next one loads.
check "set a setting" "$kohost" --store "$store" settings set bmp/enablerle 1 >/dev/null
check "a second process sees it" bash -c "'$kohost' --store '$store' settings | grep -q 'bmp/enablerle *1'"
refuse "a bad name is refused" "$kohost" --store "$store" settings set enablerle 1 2>"$work/err"
check "with the module's message" grep -q "name='enablerle'?" "$work/err"
refuse "a value out of range is refused" "$kohost" --store "$store" settings set bmp/enablerle 2 2>"$work/err"
check "with the range message" grep -q "bmp/enablerle takes 0 or 1, not '2'" "$work/err"
check "and the stored value is kept" grep -q "default/bmp/enablerle=1" "$store"

# A batch of a few hundred pictures on every core; plain lines when not on a terminal.
check "make pictures" "$make_pictures" "$work/in" 300
check "batch converts them" "$kohost" --no-store batch "$work/in" --out "$work/out" >"$work/batch.txt"
check "every picture is converted" test "$(ls "$work/out" | grep -c '\.bmp$')" -eq 300
check "the summary counts them" grep -q "converted 300 of 300 files" "$work/batch.txt"
check "each file has its line" test "$(grep -c 'picture-.*\.bmp: ' "$work/batch.txt")" -eq 300
check "the module wrote every depth" bash -c "grep -q '1-bit' '$work/batch.txt' && grep -q '4-bit' '$work/batch.txt' && grep -q '8-bit' '$work/batch.txt' && grep -q '24-bit' '$work/batch.txt'"
refuse "a second batch without --force" "$kohost" --no-store batch "$work/in" --out "$work/out" -j 2 >/dev/null 2>"$work/err"
check "names the file that exists" grep -q "exists; give --force" "$work/err"
check "a second batch with --force" "$kohost" --no-store batch "$work/in" --out "$work/out" --force --rle >/dev/null

# Interrupted: the files in hand are finished and nothing partial stays behind.
check "make large pictures" "$make_pictures" "$work/large" 150 900
# Job control on, as at a terminal: a script's background commands otherwise start with
# SIGINT ignored, which kohost then keeps.
set -m
for signal in INT TERM; do
  rm -rf "$work/cut"
  "$kohost" --no-store batch "$work/large" --out "$work/cut" -j 1 >/dev/null 2>&1 &
  pid=$!
  first_picture "$work/cut"
  kill -$signal $pid
  wait $pid
  status=$?
  check "SIGINT or SIGTERM ends the batch with 130 ($signal gave $status)" test $status -eq 130
  check "no temporary file stays ($signal)" test -z "$(ls -A "$work/cut" | grep '\.part$')"
  for file in "$work"/cut/*.bmp; do
    [ -e "$file" ] || continue
    check "$file is complete" "$kohost" info "$file" >/dev/null
  done
done
set +m
# Killed outright: the next batch removes what the dead one left.
rm -rf "$work/killed"
"$kohost" --no-store batch "$work/large" --out "$work/killed" -j 1 >/dev/null 2>&1 &
pid=$!
first_picture "$work/killed"
kill -KILL $pid
wait $pid 2>/dev/null
for file in "$work"/killed/*.bmp; do
  [ -e "$file" ] || continue
  check "$file is complete after a kill" "$kohost" info "$file" >/dev/null
done
"$kohost" --no-store batch "$work/large" --out "$work/killed" --force >/dev/null 2>&1
check "the next batch clears a killed one's leftovers" test -z "$(ls -A "$work/killed" | grep '\.part$')"

[ $failures -eq 0 ] && echo "kohost: all checks passed"
exit $failures

#!/bin/sh
# SPDX-License-Identifier: MIT
# Converts every picture of a folder into BMP files with kohost, run-length coded where
# that is shorter, then says what each output is.
#   convert_folder.sh INPUT_FOLDER OUTPUT_FOLDER
# kohost is taken from $KOHOST, or from the PATH.
set -eu
kohost="${KOHOST:-kohost}"
[ $# -eq 2 ] || { echo "usage: convert_folder.sh INPUT_FOLDER OUTPUT_FOLDER" >&2; exit 2; }

# --no-store: the handle's settings are not read from, nor saved to, a settings file.
"$kohost" --no-store batch "$1" --out "$2" --rle --skip-existing
for picture in "$2"/*.bmp; do
  "$kohost" --no-store info "$picture"
done

#!/bin/sh
# SPDX-License-Identifier: MIT
# The speed table: GDK-Pixbuf's gdk_pixbuf_new_from_file with our loader and with its
# own BMP loader, and QImageReader with our plug-in and with Qt's built-in handler (also
# with the conversion to the format Qt paints from),
# alternating in rounds within one run; each figure is the best of the rounds' medians.
#   speed_table.sh BUILD_BIN [ROUNDS] [REPS]     (BUILD_BIN: the Linux build's bin/)
set -eu
bin=$(cd "$1" && pwd) rounds=${2:-5} reps=${3:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
system=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
"$query" "$bin/libpixbufloader-kobmp.so" > "$work/ours.cache"
"$query" "$system/libpixbufloader-bmp.so" > "$work/theirs.cache"
"$bin/kobmp-desktop-speed" write "$work"
for round in $(seq "$rounds"); do
  GDK_PIXBUF_MODULE_FILE="$work/ours.cache" "$bin/kobmp-desktop-speed" gdk "$work" "$reps" | sed 's/^/gdk-ours /'
  GDK_PIXBUF_MODULE_FILE="$work/theirs.cache" "$bin/kobmp-desktop-speed" gdk "$work" "$reps" | sed 's/^/gdk-theirs /'
  QT_PLUGIN_PATH="$bin/qt-plugins" KOBMP_MODULE="$bin/kobmp.so" "$bin/kobmp-desktop-speed" qt "$work" "$reps" | sed 's/^/qt-ours /'
  "$bin/kobmp-desktop-speed" qt "$work" "$reps" | sed 's/^/qt-builtin /'
  QT_PLUGIN_PATH="$bin/qt-plugins" KOBMP_MODULE="$bin/kobmp.so" "$bin/kobmp-desktop-speed" qt-drawable "$work" "$reps" | sed 's/^/qtd-ours /'
  "$bin/kobmp-desktop-speed" qt-drawable "$work" "$reps" | sed 's/^/qtd-builtin /'
done > "$work/times"
awk '
  # "loader case... milliseconds": a case name may have spaces
  { t = $NF; c = $0; sub(/^[^ ]+ /, "", c); sub(/ [^ ]+$/, "", c); key = $1 " " c
    if (!(key in best) || t < best[key]) best[key] = t; if (!(c in seen)) { seen[c] = 1; order[n++] = c } }
  END {
    print "| case | GDK-Pixbuf, ours (ms) | GDK-Pixbuf, its own (ms) | ratio | Qt, ours (ms) | Qt, built-in (ms) | ratio | Qt to RGB32, ours (ms) | Qt to RGB32, built-in (ms) | ratio |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    for (i = 0; i < n; ++i) {
      c = order[i]
      printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", c,
             best["gdk-ours " c], best["gdk-theirs " c], best["gdk-theirs " c] / best["gdk-ours " c],
             best["qt-ours " c], best["qt-builtin " c], best["qt-builtin " c] / best["qt-ours " c],
             best["qtd-ours " c], best["qtd-builtin " c], best["qtd-builtin " c] / best["qtd-ours " c]
    }
  }' "$work/times"
echo "(ratio: their time over ours; above 1, ours is faster. $rounds rounds of $reps loads, 2048 x 1536 pixels)"

#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program under wine64, in a prefix of the build's own, quietly.
# Debian's wine64 package keeps its program off the PATH.
wine=$(command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64)
if [ ! -x "$wine" ]; then
  echo "wine-run.sh: wine64 not found; install the Debian package wine64" >&2
  exit 127
fi
export WINEPREFIX="${KOBMP_WINEPREFIX:-${TMPDIR:-/tmp}/kobmp-wine-$(id -u)}"
export WINEDEBUG=-all
exec "$wine" "$@"

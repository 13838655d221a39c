#!/bin/sh
# SPDX-License-Identifier: MIT
# Keeps one wine server running for the build's prefix while a command runs, then stops
# it. Without it every wine program that starts after a quiet moment may meet a server
# that is just shutting down ("recvmsg: Connection reset by peer").
#   wine-server.sh COMMAND [ARGS...]
server=$(command -v wineserver64 2>/dev/null || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="${KOBMP_WINEPREFIX:-${TMPDIR:-/tmp}/kobmp-wine-$(id -u)}"
# A server still winding down after an earlier wine program (the documents' examples
# run one) would make the persistent one fail to start: let it end first.
"$server" -w </dev/null >/dev/null 2>&1
"$server" -p </dev/null >/dev/null 2>&1
# Stopped however the command ends: a persistent server left behind (after a ^C) would
# keep the system processes, and whatever pipes they hold, for good.
trap '"$server" -k </dev/null >/dev/null 2>&1' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Wine's system processes (services.exe and the rest) live as long as the server and
# inherit the standard streams of the program that started them. Started by a test,
# they would hold its output pipe open and ctest would wait for it forever; started
# here, they hold nothing.
"$(dirname "$0")/wine-run.sh" wineboot </dev/null >/dev/null 2>&1
"$@"

#!/bin/bash
# SPDX-License-Identifier: MIT
# The packages tried on a clean system: a Debian bookworm made by debootstrap from the
# archive apt uses, the .debs installed in it with apt-get (so a dependency they do not
# declare is missing there), then kohost converts a PNG and describes the BMP, Python
# loads it, and a C host built with pkg-config against libkobmp-dev runs on the module
# and passes the host checker. The packages are purged and nothing of theirs may be left.
# Last the wheel goes into a new venv in the same system, with Debian's numpy.
#   try-packages.sh DEBS WHEELS [WORK]   (root; default work folder build/try-packages)
set -euo pipefail
cd "$(dirname "$0")/.."
debs=$(cd "$1" && pwd)
wheels=$(cd "$2" && pwd)
work="${3:-build/try-packages}"
root="$work/root"
if [ "$(id -u)" -ne 0 ]; then
  echo "try-packages: debootstrap and chroot need root" >&2
  exit 1
fi
# The archive apt here uses, as its sources list gives it.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror="${mirror:-$(sed -n 's/^deb \(http[^ ]*\) bookworm .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -1)}"
mirror="${mirror:-http://deb.debian.org/debian}"

cleanup() {
  umount "$root/proc" 2>/dev/null || true
}
trap cleanup EXIT
umount "$root/proc" 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work"
echo "== debootstrap --variant=minbase bookworm from $mirror"
start=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -20 "$work/debootstrap.log"
  exit 1
}
echo "made in $(($(date +%s) - start)) s, $(du -sm "$root" | cut -f1) MB"
mount -t proc proc "$root/proc"
# apt without a terminal of its own (a chroot has no /dev/pts).
echo 'Dpkg::Use-Pty "0";' >"$root/etc/apt/apt.conf.d/90try-packages"
mkdir -p "$root/try"
# Every package built, but the debug symbols.
packages=""
for deb in "$debs"/*.deb; do
  case "$deb" in *-dbgsym_*) continue ;; esac
  cp "$deb" "$root/try/"
  packages="$packages $(dpkg-deb -f "$deb" Package)"
done
cp "$wheels"/kobmp-*.whl samples/screenshot.png "$root/try/"

in_root() {  # a command in the clean system, shown as it runs
  printf '# %s\n' "$*"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/sh -c "cd /try && $*"
}
# What the system holds outside the package manager's own records and caches.
snapshot() {
  chroot "$root" find /etc /usr /var /opt -xdev \
    -path /var/lib/apt -prune -o -path /var/lib/dpkg -prune -o -path /var/cache -prune -o \
    -path /var/log -prune -o -path /etc/ld.so.cache -prune -o -print | sort
}

in_root apt-get -q update >/dev/null
# A compiler and pkg-config for the C host: the system's before the packages come.
in_root apt-get -q install -y --no-install-recommends gcc libc6-dev pkgconf >/dev/null
# GDK-Pixbuf's thumbnailer, which the loader package then serves BMP files.
in_root apt-get -q install -y --no-install-recommends libgdk-pixbuf2.0-bin >/dev/null
snapshot >"$work/before.txt"

echo "== the packages"
in_root apt-get -q install -y --no-install-recommends ./*.deb | grep -E '^(Setting up|The following NEW)' || true
in_root kohost --version
in_root kohost --no-store convert screenshot.png screenshot.bmp --rle
in_root kohost --no-store info screenshot.bmp | head -3
in_root "python3 -c 'import kobmp; p = kobmp.load(\"screenshot.bmp\"); print(kobmp.__version__, p.shape, p.dtype, kobmp.module_info().path)'"
in_root 'cp /usr/share/doc/kobmp/examples/c_host.c /usr/share/doc/kobmp/examples/c_host_check.c .'
in_root 'gcc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags kobmp) c_host.c $(pkg-config --libs kobmp) -o c_host'
in_root './c_host "$(pkg-config --variable=module kobmp)"'
in_root 'gcc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags kobmp) c_host_check.c $(pkg-config --libs kobmp) -o c_host_check'
in_root './c_host_check "$(pkg-config --variable=hostcheck kobmp)" 2>&1 | tail -1'
if ls "$root"/try/kobmp-gdk-pixbuf-loader_*.deb >/dev/null 2>&1; then
  in_root '/usr/lib/*/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders | grep -A1 libpixbufloader-kobmp | tail -1'
  in_root 'gdk-pixbuf-thumbnailer -s 64 screenshot.bmp thumbnail.png && python3 -c "
import struct; d = open(\"thumbnail.png\", \"rb\").read(24)
print(\"thumbnail:\", d[1:4].decode(), struct.unpack(\">II\", d[16:24]))"'
fi

echo "== removal"
in_root apt-get -q purge -y --autoremove $packages | grep -E '^(Removing|Purging)' || true
snapshot >"$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
  echo "try-packages: the removal left or took away:" >&2
  cat "$work/left.txt" >&2
  exit 1
fi
echo "nothing left: the system's files are the $(wc -l <"$work/after.txt") it had before"

echo "== the wheel in a new venv"
in_root apt-get -q install -y --no-install-recommends python3-venv python3-numpy >/dev/null
in_root python3 -m venv --system-site-packages /opt/venv
in_root /opt/venv/bin/pip install -q --no-index ./kobmp-*.whl
in_root "cd / && /opt/venv/bin/python -c 'import kobmp; p = kobmp.load(\"/try/screenshot.bmp\"); print(kobmp.__file__, p.shape); kobmp.save(p, \"/tmp/copy.bmp\", rle=True); print((kobmp.load(\"/tmp/copy.bmp\") == p).all())'"
echo "try-packages: the packages and the wheel work on a clean system"

#!/bin/sh
# SPDX-License-Identifier: MIT
# Copies the tree into DEST: in a repository what git tracks and the new files it does not
# ignore; in a copy without its repository every file but the build folders.
#   copy-tree.sh DEST   (run from the tree's top folder)
set -eu
dest="$1"
mkdir -p "$dest"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null -T - --ignore-failed-read -f - 2>/dev/null | tar -x -C "$dest"
else
  tar -c --exclude=./build --exclude='./obj-*' --exclude=./.git -f - . | tar -x -C "$dest"
fi

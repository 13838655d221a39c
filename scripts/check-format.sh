#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when a tracked C or C++ file differs from what clang-format makes of it with the
# committed .clang-format, and names each such file. `clang-format -i FILE` mends one.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
bad=""
for file in $files; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    bad="$bad $file"
  fi
done
if [ -n "$bad" ]; then
  echo "not formatted (clang-format -i FILE):"
  for file in $bad; do echo "  $file"; done
  exit 1
fi
echo "all $(echo "$files" | wc -w) C and C++ files are formatted"

#!/bin/sh
# Every C++ source and header of the project is laid out as .clang-format
# says, by the formatter the test packages install (clang-format 14: another
# version lays some lines out otherwise). Hand-laid tables are fenced with
# clang-format off and on.
# Usage: format_test.sh ROOT
set -u
root="$1"
format=$(command -v clang-format-14) || { echo "clang-format-14 is not installed (scripts/install-deps test)"; exit 77; }
cd "$root" || exit 1
files=$(find src tests -name '*.cpp' -o -name '*.h' | sort)
if ! out=$("$format" --style=file --dry-run --Werror $files 2>&1); then
  printf '%s\n' "$out" | grep ': error:' | head -20
  echo "FAIL: not laid out as .clang-format says; run: clang-format-14 -i FILE..."
  exit 1
fi
echo "$(printf '%s\n' "$files" | wc -l) files laid out as .clang-format says"

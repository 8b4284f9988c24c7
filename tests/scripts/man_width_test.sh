#!/bin/sh
# Every man page, as `man` shows it on a terminal of 80 columns, has no line
# wider than that: an example's command line is not broken or cut there.
# Usage: man_width_test.sh MANPAGE...
set -u
command -v man >/dev/null 2>&1 || { echo "man is not installed: nothing to render with"; exit 77; }
status=0
for page in "$@"; do
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 MAN_KEEP_FORMATTING= man -l "$page" 2>&1) || { echo "FAIL: man cannot show $page"; status=1; continue; }
  [ "$(printf '%s\n' "$text" | wc -l)" -ge 20 ] || { echo "FAIL: man shows little of $page: $text"; status=1; continue; }
  wide=$(printf '%s\n' "$text" | awk '{ line = $0; n = 0; while (length(line) > 0) { c = substr(line, 1, 1); line = substr(line, 2); if (c !~ /[\200-\277]/) n++ } if (n > 80) print n ": " $0 }')
  [ -z "$wide" ] || { printf 'FAIL: %s at MANWIDTH=80 has lines wider than 80 columns:\n%s\n' "$page" "$wide"; status=1; }
done
[ "$status" = 0 ] && echo "every page fits 80 columns: $*"
exit "$status"

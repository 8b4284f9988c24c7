#!/bin/sh
# qvldoor(1) gives what `qvldoor --help` lists: every option in the synopsis,
# and every range --help gives ("--idle SECONDS:INT in [1 - 86400]") in the
# entry of that option under OPTIONS, as "1 to 86400". Read from the page's
# source, its escapes undone, so that no formatter is needed.
# Usage: manual_test.sh QVLDOOR MANPAGE [EMULATOR...]
set -u
qvldoor=$(realpath "$1") page=$2
shift 2
status=0
fail() { echo "FAIL: $*"; status=1; }

plain=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\&//g' "$page")
synopsis=$(printf '%s\n' "$plain" | awk '/^\.SH SYNOPSIS/ { on = 1; next } /^\.SH/ { on = 0 } on')
# The entry of an option under OPTIONS: its .TP tag and the text up to the next .TP.
entry() {
  printf '%s\n' "$plain" | awk -v name="$1" '
    /^\.SH OPTIONS/ { on = 1; next }
    /^\.SH/ { on = 0 }
    on && /^\.TP/ { tag = 1; mine = 0; next }
    on && tag { tag = 0; split($2, words, " "); mine = (words[1] == name || $2 == name "\"" ) }
    on && mine'
}

help=$("$@" "$qvldoor" --help) || fail "qvldoor --help ended with $?"
options=$(printf '%s\n' "$help" | awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  -/ { print $1 }' |
  tr ',' '\n' | grep -v -e '^-h$' -e '^-?$' -e '^--help$' -e '^--version$')
[ "$(printf '%s\n' "$options" | wc -w)" -ge 7 ] || fail "qvldoor --help lists only: $options"
ranges=0
for option in $options; do
  printf '%s\n' "$synopsis" | grep -q -- "^\.RB \[ $option\( \|$\)" || fail "the synopsis has no [$option"
  range=$(printf '%s\n' "$help" | grep -- "^  $option " | sed -n 's/.* in \[\([0-9]*\) - \([0-9]*\)\].*/\1 to \2/p')
  [ -n "$range" ] || continue
  ranges=$((ranges + 1))
  text=$(entry "$option" | tr '\n' ' ')
  [ -n "$text" ] || { fail "OPTIONS has no entry for $option"; continue; }
  printf '%s\n' "$text" | grep -q "\b$range\b" || fail "the entry for $option does not give its range, $range: $text"
done
[ "$ranges" -ge 4 ] || fail "qvldoor --help gives only $ranges ranges"
printf '%s\n' "$synopsis" | grep -q -- '^\.RB \[ -h | -? | /? | --help \]$' || fail "the synopsis does not give --help"
[ "$status" = 0 ] && echo "qvldoor(1) gives every option and every range that qvldoor's --help lists"
exit "$status"

#!/bin/sh
# Runs two quovalen commands on copies of one drive and compares everything
# they write: both bulletins, the console, the report and the exit code.
# Usage: same_bulletins.sh DRIVE COMMAND_A... -- COMMAND_B...
# (each command is the program and what goes before it, such as an emulator)
set -u
drive=$1
shift
a=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do a="$a '$1'"; shift; done
shift
b=""
for word in "$@"; do b="$b '$word'"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in a b; do
  mkdir -p "$work/$side/BULLETIN"
  cp "$drive/QVL.CTL" "$drive/QVL.DAT" "$work/$side/"
done
(cd "$work/a" && eval "$a" >stdout 2>stderr; echo $? >code)
(cd "$work/b" && eval "$b" >stdout 2>stderr; echo $? >code)

status=0
for file in BULLETIN/QVLCOL.ANS BULLETIN/QVLPLAIN.ASC stdout stderr code; do
  if ! cmp "$work/a/$file" "$work/b/$file"; then
    echo "differ: $file"
    status=1
  fi
done
[ "$(cat "$work/a/code")" = 0 ] || { echo "the run failed: $(cat "$work/a/stdout")"; status=1; }
[ -s "$work/a/BULLETIN/QVLCOL.ANS" ] || { echo "no colour bulletin"; status=1; }
[ "$status" = 0 ] && echo "same bulletins, console and exit code: $(wc -c <"$work/a/BULLETIN/QVLCOL.ANS") and $(wc -c <"$work/a/BULLETIN/QVLPLAIN.ASC") bytes"
exit "$status"

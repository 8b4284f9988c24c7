#!/bin/sh
# qvltool(1) names everything `qvltool --help` and each subcommand's --help
# list: every subcommand in the synopsis and with an entry of its own in the
# description, and every option of a subcommand in that subcommand's synopsis
# line and in the description. Read from the page's source, its escapes
# undone, so that no formatter is needed.
# Usage: manual_test.sh QVLTOOL MANPAGE [EMULATOR...]
set -u
qvltool=$(realpath "$1") page=$2
shift 2
status=0
fail() { echo "FAIL: $*"; status=1; }

# The page as words: no font escapes, "\-" a hyphen, the synopsis one line per
# command (a line for each .br), each .TP tag on the line after it.
plain=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' "$page")
synopsis=$(printf '%s\n' "$plain" | awk '
  /^\.SH SYNOPSIS/ { on = 1; next }
  /^\.SH/ { on = 0 }
  on && /^\.br/ { print line; line = ""; next }
  # An alternating macro (.RB, .IR, ...) joins its words; .B and .I keep them.
  on && /^\.[BIR][BIR] / { sub(/^\.[A-Z]+ /, ""); gsub(/ /, ""); line = line " " $0; next }
  on { sub(/^\.[A-Z]+ /, ""); line = line " " $0 }
  END { print line }' | sed 's/^ *//')
description=$(printf '%s\n' "$plain" | awk '/^\.SH DESCRIPTION/ { on = 1 } /^\.SH SEE ALSO/ { on = 0 } on')
tags=$(printf '%s\n' "$plain" | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }')

# What a help text lists: the subcommands, and the options (long and short).
subcommands() { awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }'; }
options() {
  awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  -/ { print $1 }' | tr ',' '\n' | sed 's/[^-a-z?].*//'
}

help=$("$@" "$qvltool" --help) || fail "qvltool --help ended with $?"
subs=$(printf '%s\n' "$help" | subcommands)
[ "$(printf '%s\n' "$subs" | wc -w)" -ge 10 ] || fail "qvltool --help lists only: $subs"
for option in $(printf '%s\n' "$help" | options); do
  pattern=$(printf '%s' "$option" | sed 's/?/\\?/')  # -? as a pattern
  printf '%s\n' "$synopsis" | grep -Eq "^qvltool.*\[?$pattern[]|]" || fail "the synopsis has no qvltool $option"
  printf '%s\n' "$description" | grep -qF -- "$option" || fail "the description does not name $option"
done
for sub in $subs; do
  line=$(printf '%s\n' "$synopsis" | grep "^qvltool $sub\b" | grep -v "^qvltool $sub[a-z]")
  [ -n "$line" ] || fail "the synopsis has no line for qvltool $sub"
  printf '%s\n' "$tags" | grep -Eq "^\.B $sub(\$|\\\\|,)|, $sub\$" || fail "the description has no entry for $sub"
  sub_help=$("$@" "$qvltool" "$sub" --help) || fail "qvltool $sub --help ended with $?"
  for option in $(printf '%s\n' "$sub_help" | options); do
    case $option in -h | -\? | --help) continue ;; esac  # the synopsis gives them once for every subcommand
    printf '%s\n' "$line" | grep -Eq -- "[[| ]$option([] |]|$)" || fail "the synopsis of qvltool $sub lacks $option: $line"
    printf '%s\n' "$description" | grep -q -- "$option" || fail "the description does not name $option of $sub"
  done
done
printf '%s\n' "$synopsis" | grep -q "^qvltool SUBCOMMAND -h|-?|--help\$" || fail "the synopsis does not give a subcommand's --help"
[ "$status" = 0 ] && echo "qvltool(1) names every subcommand and option that qvltool's --help lists"
exit "$status"

#!/bin/sh
# Each section of the README runs as written on a machine that had only the
# README's first command: every preset a section's commands configure or run
# (in its ```sh blocks and its `code`, in the order written) needs a set of
# scripts/install-deps that the first command or an earlier command of the
# same section installs. The machine cannot be stripped of packages here, so
# the walk follows the sets; that each set installs what its presets' checks
# name, on a machine with only the first command's packages, is
# package_tools_test.sh's part.
# Usage: readme_sections_test.sh SOURCE_DIR
set -u
readme="$1/README.md"
status=0
fail() { echo "FAIL: $*"; status=1; }

# The set a preset needs.
needs() {
  case $1 in
    release) echo run ;;
    test | sanitize | fuzz) echo test ;;
    package) echo package ;;
    arm64) echo "arm64 test" ;;  # it compares with the host's test build
    windows) echo windows ;;
    *) echo "unknown" ;;
  esac
}

# The commands of the README, one a line, each with its section: the lines of
# ```sh blocks, and the code spans of the prose (joined across line breaks).
tab=$(printf '\t')
commands=$(awk '
  /^#+ / { section = $0; next }
  $0 == "```sh" { inside = 1; next }
  inside && $0 == "```" { inside = 0; next }
  inside { print section "\tsh\t" $0; next }
  { text = text " " $0 }
  /^$/ {
    while (match(text, /`[^`]*`/)) { print section "\tcode\t" substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH) }
    text = ""
  }' "$readme")
first=$(printf '%s\n' "$commands" | grep "^[^$tab]*${tab}sh$tab" | head -n 1 | cut -f 3)
case $first in
  "scripts/install-deps run && "*) ;;
  *) fail "the README's first command does not begin with scripts/install-deps run: $first" ;;
esac
first_sets=$(printf '%s\n' "$first" | sed -n 's/^scripts\/install-deps \([a-z0-9 ]*\) &&.*/\1/p')

section="" have="" walked=0
printf '%s\n' "$commands" | grep -vxF "$(printf '%s\n' "$commands" | grep "^[^$tab]*${tab}sh$tab" | head -n 1)" \
  >"${TMPDIR:-/tmp}/readme_sections.$$"
while IFS="$tab" read -r where kind command; do
  [ "$where" = "$section" ] || { section=$where; have=$first_sets; }
  # The command's steps in order: an install adds its sets, a preset needs one.
  steps=$(printf '%s\n' "$command" | sed 's/ && /\n/g')
  while read -r step; do
    case $step in
      scripts/install-deps\ *) have="$have ${step#scripts/install-deps }" ;;
      *cmake\ --workflow\ --preset\ * | *cmake\ --preset\ *)
        preset=$(printf '%s\n' "$step" | sed 's/.*--preset \([a-z0-9]*\).*/\1/')
        walked=$((walked + 1))
        for set in $(needs "$preset"); do
          case " $have " in
            *" $set "*) ;;
            *) fail "$where: \`$step\` needs scripts/install-deps $set, which neither the first command nor the section runs before it" ;;
          esac
        done ;;
    esac
  done <<STEPS
$steps
STEPS
done <"${TMPDIR:-/tmp}/readme_sections.$$"
rm -f "${TMPDIR:-/tmp}/readme_sections.$$"
# The package section begins by installing what it needs.
printf '%s\n' "$commands" | grep "^## Installing and trying the example${tab}sh$tab" | head -n 1 | cut -f 3 |
  grep -q '^scripts/install-deps package && cmake --workflow --preset package$' ||
  fail "the section Installing and trying the example does not begin with scripts/install-deps package"
[ "$walked" -ge 8 ] || fail "the walk found only $walked preset commands in the README"
[ "$status" = 0 ] && echo "each of the README's $walked preset commands follows the install of the set it needs"
exit "$status"

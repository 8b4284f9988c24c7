#!/bin/sh
# The README's steps after the install, in the order a reader meets them (the
# example tried, then a host's section of the sysop's day), their commands run
# as written with the packaged programs (from the unpacked package, under the
# emulator of a cross build), and the same commands with this machine's build:
# each step succeeds after the one before, the drive's files and the bulletins
# are where the README says, and they and everything printed are the same.
# Usage: readme_day_test.sh README SECTION DEB HOST_QVLTOOL HOST_QUOVALEN [EMULATOR...]
set -u
readme=$1 section=$2 deb=$3
host_qvltool=$(realpath "$4") host_quovalen=$(realpath "$5")
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# The first ```sh block after the line that starts with START.
block() {
  awk -v start="$1" '
    index($0, start) == 1 { found = 1; next }
    found && $0 == "```sh" { inside = 1; next }
    inside && $0 == "```" { exit }
    inside { print }' "$readme"
}
[ -f "$deb" ] || { echo "FAIL: $deb is missing: run cpack in this build first"; exit 1; }
dpkg-deb -x "$deb" "$work/root" || exit 1
# As a reader meets them: the example tried after the install (the package is
# unpacked, not installed, so its installed files are read where it was
# unpacked), then the day, in one shell that stops at the first step that fails.
block "Install it with apt-get" | grep -v 'apt-get install' |
  sed "s|/usr/share/doc/quovalen|$work/root/usr/share/doc/quovalen|g" >"$work/day.sh"
grep -q '^cp -r .*/examples ' "$work/day.sh" || { echo "FAIL: the README gives no example to try after the install"; exit 1; }
block "### $section" >"$work/section.sh"
[ "$(wc -l <"$work/section.sh")" -ge 6 ] || { echo "FAIL: the README's $section section gives no day to follow"; exit 1; }
cat "$work/section.sh" >>"$work/day.sh"

# Each side: its programs under their installed names on the PATH, a home of its own.
wrap() {
  mkdir -p "$work/$1/bin" "$work/$1/home"
  printf '#!/bin/sh\nexec %s "$@"\n' "$3" >"$work/$1/bin/qvltool"
  printf '#!/bin/sh\nexec %s "$@"\n' "$4" >"$work/$1/bin/quovalen"
  chmod +x "$work/$1/bin/qvltool" "$work/$1/bin/quovalen"
}
emulator=""
for word in "$@"; do emulator="$emulator '$word'"; done
wrap package "" "$emulator '$work/root/usr/bin/qvltool'" "$emulator '$work/root/usr/bin/quovalen'"
wrap host "" "'$host_qvltool'" "'$host_quovalen'"
for side in package host; do
  (cd "$work/$side/home" && env -i HOME="$work/$side/home" PATH="$work/$side/bin:/usr/bin:/bin" LANG=C.UTF-8 \
    sh -e "$work/day.sh" >"$work/$side/out" 2>"$work/$side/err") ||
    fail "the $section day with the $side programs ended with $?: $(cat "$work/$side/err")"
done
grep -q "Legend of the Red Dragon *Need Pledges *\$30 *\$10 *\$5" "$work/package/out" ||
  fail "the day did not show the paid row: $(cat "$work/package/out")"
grep -q "^quovalen would go through in $work/package/home/drive\$" "$work/package/out" ||
  fail "the day's check did not pass: $(cat "$work/package/out")"
# The bulletins where the README says: the day's in the drive's own directory,
# the example's in its BULLETIN.
for f in drive/QVL.CTL drive/QVL.DAT drive/QVLCOL.ANS drive/QVLPLAIN.ASC example/BULLETIN/QVLCOL.ANS \
  example/BULLETIN/QVLPLAIN.ASC; do
  [ -s "$work/package/home/$f" ] || fail "the README's steps made no ~/$f"
  cmp "$work/package/home/$f" "$work/host/home/$f" || fail "~/$f differs from the host build's"
done
[ ! -e "$work/package/home/drive/BULLETIN" ] || fail "the day's drive has a BULLETIN directory: $(ls "$work/package/home/drive")"
# What they printed, with each side's home named alike.
sed "s|$work/package/home|HOME|g" "$work/package/out" >"$work/package.shown"
sed "s|$work/host/home|HOME|g" "$work/host/out" >"$work/host.shown"
cmp "$work/package.shown" "$work/host.shown" || fail "the packaged programs printed other lines than the host build's"
cmp "$work/package/err" "$work/host/err" || fail "the console lines differ from the host build's"
[ "$status" = 0 ] && echo "the README's $section day, done with the packaged programs, made the host build's drive and bulletins"
exit "$status"

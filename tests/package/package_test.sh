#!/bin/sh
# The Debian package as a sysop gets it: its fields and files, the installed
# quovalen on the installed example drive giving the build tree's bulletins,
# and lintian without an error.
# Usage: package_test.sh DEB BUILT_QUOVALEN WITH_QVLTOOL [EMULATOR...]
set -u
deb=$1 built=$2 qvltool=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -f "$deb" ] || { echo "FAIL: $deb is missing: run cpack in this build first"; exit 1; }
dpkg-deb -x "$deb" "$work/root" || exit 1
dpkg-deb -f "$deb" Package Version Architecture Depends
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libc6*) ;; *) fail "Depends names no libc6: '$depends'" ;; esac
# The C library the package asks for is at least as new as the newest symbol
# version the installed programs use.
objdump=objdump
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] && [ "$(dpkg --print-architecture)" != arm64 ] && objdump=aarch64-linux-gnu-objdump
needed=$($objdump -T "$work/root"/usr/bin/* | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
asked=$(echo "$depends" | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')
dpkg --compare-versions "${asked:-0}" ge "$needed" || fail "Depends asks for libc6 ${asked:-(any)}, the programs need $needed"
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "the description has no long text"

files="usr/bin/quovalen usr/share/man/man1/quovalen.1.gz usr/share/doc/quovalen/copyright
  usr/share/doc/quovalen/changelog.gz usr/share/doc/quovalen/examples/QVL.CTL
  usr/share/doc/quovalen/examples/QVL.DAT usr/share/doc/quovalen/examples/drive.toml"
[ "$qvltool" = ON ] && files="$files usr/bin/qvltool usr/share/man/man1/qvltool.1.gz"
for f in $files; do
  [ -f "$work/root/$f" ] || fail "the package lacks /$f"
done

"$here/same_bulletins.sh" "$work/root/usr/share/doc/quovalen/examples" "$@" "$work/root/usr/bin/quovalen" \
  -- "$@" "$built" || fail "the installed quovalen writes other bulletins than the build tree's"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" || fail "lintian reports an error"
else
  fail "lintian is not installed (scripts/install-deps package)"
fi
[ "$status" = 0 ] && echo "package passes"
exit "$status"

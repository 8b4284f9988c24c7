#!/bin/sh
# The Debian package as a sysop gets it: its fields and files, the unpacked
# quovalen on the packaged example drive giving the build tree's bulletins,
# the package installed with apt-get (as root, on its own architecture) with
# its programs run on the installed example and purged again, and lintian
# without an error.
# Usage: package_test.sh DEB BUILT_QUOVALEN WITH_QVLTOOL WITH_QVLDOOR [EMULATOR...]
set -u
deb=$1 built=$2 qvltool=$3 qvldoor=$4
shift 4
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
# Every library the programs are linked against comes from a package Depends
# names; libansilove, which qvltool loads for render alone, is recommended.
for lib in $($objdump -p "$work/root"/usr/bin/* | sed -n 's/^ *NEEDED *//p' | sort -u); do
  case "$lib" in
    libc.so.6 | libm.so.6 | ld-linux*) package=libc6 ;;
    libstdc++.so.6) package=libstdc++6 ;;
    libgcc_s.so.1) package=libgcc-s1 ;;
    *) package="" ; fail "the programs are linked against $lib" ;;
  esac
  case ", $depends," in *", $package "* | *", $package,"*) ;; *) fail "$lib needs $package, which Depends does not name: '$depends'" ;; esac
done
case "$depends" in *ansilove*) fail "Depends names libansilove: '$depends'" ;; esac
# The C++ run-time and GCC's support library, where they are needed, at least
# as new as their newest symbol versions the programs use (GLIBCXX_3.4.N is
# the libstdc++ of a GCC release).
asked_of() { echo "$depends" | sed -n "s/.*$1 (>= \([0-9.]*\)).*/\1/p"; }
glibcxx=$($objdump -T "$work/root"/usr/bin/* | grep -o 'GLIBCXX_3\.4\.[0-9]*' | sed 's/GLIBCXX_3\.4\.//' | sort -n | tail -n 1)
if [ -n "$glibcxx" ]; then
  case "$glibcxx" in [0-9] | 1[0-9] | 2[0-4]) gcc=0 ;; 25) gcc=8 ;; 26) gcc=9 ;; 27 | 28) gcc=10 ;; 29) gcc=11 ;; 30) gcc=12 ;; 31) gcc=13 ;; *) gcc=99 ;; esac
  dpkg --compare-versions "$(asked_of 'libstdc++6')" ge "$gcc" ||
    fail "Depends asks for libstdc++6 $(asked_of 'libstdc++6'), the programs need that of GCC $gcc (GLIBCXX_3.4.$glibcxx)"
fi
gcc_s=$($objdump -T "$work/root"/usr/bin/* | grep -o '(GCC_[0-9.]*)' | tr -d '()' | sed 's/GCC_//' | sort -uV | tail -n 1)
if [ -n "$gcc_s" ]; then
  dpkg --compare-versions "$(asked_of libgcc-s1)" ge "$gcc_s" ||
    fail "Depends asks for libgcc-s1 $(asked_of libgcc-s1), the programs need $gcc_s"
fi
if [ "$qvltool" = ON ]; then
  dpkg-deb -f "$deb" Recommends
  [ "$(dpkg-deb -f "$deb" Recommends)" = libansilove1 ] || fail "the package does not recommend libansilove1"
fi

files="usr/bin/quovalen usr/share/man/man1/quovalen.1.gz usr/share/doc/quovalen/copyright
  usr/share/doc/quovalen/changelog.gz usr/share/doc/quovalen/examples/QVL.CTL
  usr/share/doc/quovalen/examples/QVL.DAT usr/share/doc/quovalen/examples/drive.toml"
[ "$qvltool" = ON ] && files="$files usr/bin/qvltool usr/share/man/man1/qvltool.1.gz"
[ "$qvldoor" = ON ] && files="$files usr/bin/qvldoor usr/share/man/man1/qvldoor.1.gz"
for f in $files; do
  [ -f "$work/root/$f" ] || fail "the package lacks /$f"
done

"$here/same_bulletins.sh" "$work/root/usr/share/doc/quovalen/examples" "$@" "$work/root/usr/bin/quovalen" \
  -- "$@" "$built" || fail "the installed quovalen writes other bulletins than the build tree's"

# Installed as the README says, on this machine, when that can be done and
# undone: as root, for this machine's architecture, and with no quovalen
# installed from elsewhere. apt-get brings the dependencies; everything it
# installed is purged afterwards, so the machine is left as it was.
# The packages dpkg holds in any state but "not installed", with their state.
installed_packages() { dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' | awk '$2 !~ /^.n/' | sort; }
install_test() {
  before=$(installed_packages)
  printf '%s\n' "$before" >"$work/before"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 install -y --no-install-recommends "$(realpath "$deb")" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install $deb failed"; }
  trap 'remove_again; rm -rf "$work"' EXIT
  dpkg-query -W -f='${db:Status-Abbrev}' quovalen 2>/dev/null | grep -q '^ii' || fail "apt-get left quovalen not installed and configured"

  # The README's try-out: a copy of the installed example, its bulletin folder
  # made, quovalen run in it; the bulletins are the build tree's.
  cp -r /usr/share/doc/quovalen/examples "$work/drive" && mkdir "$work/drive/BULLETIN" || fail "the installed example cannot be copied"
  (cd "$work/drive" && /usr/bin/quovalen >"$work/installed.out" 2>"$work/installed.err") ||
    fail "the installed /usr/bin/quovalen ended with $? on the installed example: $(cat "$work/installed.out")"
  mkdir -p "$work/built/BULLETIN"
  cp /usr/share/doc/quovalen/examples/QVL.CTL /usr/share/doc/quovalen/examples/QVL.DAT "$work/built/"
  (cd "$work/built" && "$built" >/dev/null 2>&1) || fail "the build tree's quovalen failed on the installed example"
  for b in QVLCOL.ANS QVLPLAIN.ASC; do
    [ -s "$work/drive/BULLETIN/$b" ] || fail "the installed quovalen made no $b"
    cmp "$work/drive/BULLETIN/$b" "$work/built/BULLETIN/$b" || fail "the installed quovalen's $b is not the build tree's"
  done
  printf 'BULLETIN\\QVLCOL.ANS   created.\r\nBULLETIN\\QVLPLAIN.ASC created.\r\n' | cmp - "$work/installed.err" ||
    fail "the installed quovalen's console lines are not the two 'created.' lines"

  if [ "$qvltool" = ON ]; then
    # The installed qvltool finds nothing wrong with the drive, and builds the
    # installed drive's files again from its drive.toml, byte for byte.
    /usr/bin/qvltool check "$work/drive" >"$work/check.out" 2>&1 ||
      fail "the installed qvltool check finds problems in the example: $(cat "$work/check.out")"
    mkdir "$work/rebuilt"
    /usr/bin/qvltool build "$work/drive/drive.toml" "$work/rebuilt" >"$work/build.out" 2>&1 ||
      fail "the installed qvltool build fails on the example's drive.toml: $(cat "$work/build.out")"
    for f in QVL.CTL QVL.DAT; do
      cmp "$work/rebuilt/$f" /usr/share/doc/quovalen/examples/$f || fail "qvltool build makes another $f than the installed one"
    done
  fi
  if [ "$qvldoor" = ON ]; then
    # The installed door on the installed example, as a board with a DOOR.SYS
    # on standard streams starts it: a caller who quits at once.
    sys=""
    for line in COM0: 38400 8 1 38400 Y Y Y Y Caller Town 1 1 pw 10 1 01/01/26 600 10 NG 24 N 1 1 01/01/99 1 Z 0 0 0 0; do
      sys="$sys$line$(printf '\r')
"
    done
    printf '%s' "$sys" >"$work/DOOR.SYS"
    printf 'q' | /usr/bin/qvldoor --stdio --drive "$work/drive" "$work/DOOR.SYS" >"$work/door.out" 2>&1 ||
      fail "the installed qvldoor ended with $? on the installed example: $(cat "$work/door.out")"
    tail -c 46 "$work/door.out" | grep -q 'Thank you for visiting. Back to the board...' ||
      fail "the installed qvldoor did not say goodbye: $(tail -c 200 "$work/door.out")"
  fi
  remove_again
  trap 'rm -rf "$work"' EXIT
  [ "$(installed_packages)" = "$before" ] || {
    installed_packages | diff "$work/before" - ; fail "the machine's packages are not as they were before the install"; }
}
# Purges the packages that the install added (quovalen and the dependencies
# it brought), by name, and nothing else.
remove_again() {
  added=$(installed_packages | comm -13 "$work/before" - | awk '{print $1}')
  [ -z "$added" ] && return
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 purge -y $added >>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge $added failed"; }
}
arch=$(dpkg-deb -f "$deb" Architecture)
if [ "$#" -gt 0 ] || [ "$arch" != "$(dpkg --print-architecture)" ]; then
  echo "not installed on this machine: the package is for $arch"
elif [ "$(id -u)" != 0 ]; then
  echo "not installed on this machine: that needs root (apt-get install, then apt-get purge)"
elif dpkg-query -W -f='${db:Status-Abbrev}' quovalen 2>/dev/null | grep -q '^[a-z][^n]'; then
  echo "not installed on this machine: a quovalen package is installed already ($(dpkg-query -W -f='${Version} ${db:Status-Abbrev}' quovalen))"
else
  install_test
  echo "installed with apt-get, the installed programs tried on the installed example, and purged again"
fi

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" || fail "lintian reports an error"
else
  fail "lintian is not installed (scripts/install-deps package)"
fi
[ "$status" = 0 ] && echo "package passes"
exit "$status"

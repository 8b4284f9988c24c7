#!/bin/sh
# What qvltool loads: the everyday commands only the C and C++ run-times (as
# the binary's NEEDED entries say and the dynamic loader shows), render
# libansilove as well, and without libansilove render says in one line what
# to install while the other commands still work.
# Usage: loaded_libraries_test.sh QVLTOOL [EMULATOR...]
set -u
qvltool=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
runtimes='^(ld-linux[-a-z0-9_.]*\.so\.[0-9]+|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1)$'

needed=$(readelf -d "$qvltool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  echo "$lib" | grep -Eq "$runtimes" || fail "qvltool is linked against $lib"
done

# The libraries the loader starts in a run of each command, by file name.
loaded() { grep 'calling init:' "$1" | sed 's|.*/||' | sort -u; }
cd "$work" || exit 1
for command in "init drive" "set 2 cost=30 drive" "pledge 2 5 drive" "pay 2 5 drive" "dump drive -o drive.toml" \
  "build --force drive.toml drive" "check drive"; do
  # shellcheck disable=SC2086
  LD_DEBUG=libs "$@" "$qvltool" $command >out 2>debug || fail "qvltool $command ended with $?: $(grep -v '^ *[0-9]*:' debug)"
  for lib in $(loaded debug); do
    echo "$lib" | grep -Eq "$runtimes" || fail "qvltool $command loads $lib"
  done
done
printf 'HELLO\r\n' >bulletin.ans
LD_DEBUG=libs "$@" "$qvltool" show bulletin.ans >out 2>debug || fail "qvltool show ended with $?"
for lib in $(loaded debug); do
  echo "$lib" | grep -Eq "$runtimes" || fail "qvltool show loads $lib"
done

# render, where libansilove is installed, loads it; where it is not, says so.
missing='qvltool: render needs libansilove1: apt-get install libansilove1'
LD_DEBUG=libs "$@" "$qvltool" render bulletin.ans -o bulletin.png >out 2>debug
code=$?
said=$(grep -v '^ *[0-9]*:' debug)
if [ "$said" = "$missing" ]; then
  [ "$code" = 1 ] || fail "render without libansilove ended with $code"
  echo "libansilove is not installed for this architecture: render says so"
else
  [ "$code" = 0 ] || fail "render ended with $code: $said"
  loaded debug | grep -q '^libansilove\.so\.1$' || fail "render did not load libansilove.so.1"
fi

# With the library made unreadable in a mount namespace of its own (as root,
# on the build machine's own architecture): render's one line, the edits as before.
library=$(readlink -f /usr/lib/*/libansilove.so.1 2>/dev/null | head -n 1)
if [ "$#" -gt 0 ] || [ -z "$library" ] || ! unshare --mount true 2>/dev/null; then
  echo "render without libansilove not tried here: that needs root, the library and no emulator"
else
  unshare --mount sh -c "mount --bind /dev/null '$library' && '$qvltool' render bulletin.ans -o hidden.png" >out 2>err
  code=$?
  [ "$code" = 1 ] && [ "$(cat err)" = "$missing" ] || fail "render without libansilove ended with $code: $(cat err)"
  [ -e hidden.png ] && fail "render without libansilove wrote a picture"
  unshare --mount sh -c "mount --bind /dev/null '$library' && '$qvltool' pledge 2 1 drive" >out 2>err ||
    fail "pledge without libansilove ended with $?: $(cat err)"
fi
[ "$status" = 0 ] && echo "the everyday commands load only: $(echo $needed)"
exit "$status"

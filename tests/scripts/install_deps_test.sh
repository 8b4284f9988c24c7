#!/bin/sh
# The decisions of scripts/install-deps, one case a row: who runs it, what is
# installed, what apt knows, and the commands it would run.
set -u
script="$1/scripts/install-deps"
failures=0

# check NAME UID SUDO INSTALLED KNOWN SETS EXIT EXPECTED-OUTPUT
check() {
  got=$(QVL_DRY_UID="$2" QVL_DRY_SUDO="$3" QVL_DRY_INSTALLED="$4" QVL_DRY_KNOWN="$5" \
    "$script" --dry-run $6 2>&1)
  code=$?
  if [ "$code" != "$7" ] || [ "$got" != "$8" ]; then
    printf 'FAIL %s\n  exit %s, wanted %s\n  got:\n%s\n  wanted:\n%s\n' "$1" "$code" "$7" "$got" "$8"
    failures=$((failures + 1))
  fi
}

run_all="g++ cmake ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev"
install="env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends"

check "bare machine as root, empty package lists" 0 no "g++ cmake" "" run 0 "install-deps: installing ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev
would run: apt-get update -qq
would run: $install ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev"

check "a user with sudo, lists present: no update" 1000 yes "g++ cmake" "$run_all" run 0 "install-deps: installing ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev
would run: sudo $install ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev"

check "a user without sudo is told what to run as root" 1000 no "g++ cmake" "$run_all" run 1 \
  "install-deps: not root and no sudo; as root, run: apt-get install -y ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev"

check "everything installed: nothing run, even without sudo" 1000 no "$run_all" "" run 0 \
  "install-deps: everything needed is installed"

check "sets share packages, each named once" 0 no "$run_all" "libgtest-dev strace g++-aarch64-linux-gnu qemu-user-static lintian" "run arm64" 0 "install-deps: installing libgtest-dev g++-aarch64-linux-gnu qemu-user-static lintian
would run: $install libgtest-dev g++-aarch64-linux-gnu qemu-user-static lintian"

test_all="$run_all libgtest-dev clang libclang-rt-14-dev valgrind time libpng-dev"

check "only one missing package unknown: update first" 0 no "$test_all e2fsprogs inetutils-telnet tmux man-db ckermit clang-format-14" "" test 0 "install-deps: installing strace
would run: apt-get update -qq
would run: $install strace"

check "the tests' callers: a real telnet client and C-Kermit in tmux, man for the pages' width, the layout's formatter" 0 no \
  "$test_all strace e2fsprogs" "inetutils-telnet tmux man-db ckermit clang-format-14" test 0 \
  "install-deps: installing inetutils-telnet tmux man-db ckermit clang-format-14
would run: $install inetutils-telnet tmux man-db ckermit clang-format-14"

check "the cross builds bring qvltool's headers, the arm64 one lintian for its package, the Windows one groff for its manual" \
  0 no "g++ cmake ninja-build libgtest-dev" \
  "$run_all g++-aarch64-linux-gnu qemu-user-static lintian g++-mingw-w64-x86-64-posix wine wine64 groff-base" "arm64 windows" 0 \
  "install-deps: installing g++-aarch64-linux-gnu qemu-user-static libtomlplusplus-dev libcli11-dev libansilove-dev lintian g++-mingw-w64-x86-64-posix wine wine64 groff-base
would run: $install g++-aarch64-linux-gnu qemu-user-static libtomlplusplus-dev libcli11-dev libansilove-dev lintian g++-mingw-w64-x86-64-posix wine wine64 groff-base"

check "an unknown set" 0 no "" "" frobnicate 2 "install-deps: unknown set 'frobnicate' (run, test, package, arm64, windows)"

[ "$failures" = 0 ] && echo "all cases pass"
exit "$failures"

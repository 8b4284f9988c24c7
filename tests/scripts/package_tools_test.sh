#!/bin/sh
# Configuring a package preset stops where a program its workflow runs is
# missing, naming it and the install-deps set that installs it; and that set,
# on a machine with only the README's first command's packages (the run set),
# installs each Debian package named. The programs are stand-ins on a PATH of
# their own, one case a row.
# Usage: package_tools_test.sh SOURCE_DIR CMAKE
set -u
src=$1 cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# check NAME CROSS PROGRAMS-PRESENT EXIT EXPECTED-MESSAGE
check() {
  rm -rf "$work/bin" && mkdir "$work/bin"
  for program in $3; do printf '#!/bin/sh\n' >"$work/bin/$program" && chmod +x "$work/bin/$program"; done
  said=$(PATH="$work/bin" "$cmake" -DQUOVALEN_CROSS="$2" -P "$src/packaging/package_tools.cmake" 2>&1)
  code=$?
  # CMake wraps a message: its words, one blank apart, from "The" to ")".
  message=$(printf '%s\n' "$said" | tr '\n' ' ' | sed -e 's/  */ /g' -e 's/.*\(The Debian[^)]*)\).*/\1/' -e 's/^CMake.*//')
  [ "$code" -eq 0 ] && message=""
  if { [ "$4" = 0 ] && [ "$code" != 0 ]; } || { [ "$4" != 0 ] && [ "$code" = 0 ]; } || [ "$message" != "$5" ]; then
    printf 'FAIL %s\n  exit %s, wanted %s\n  said: %s\n  wanted: %s\n' "$1" "$code" "$4" "$message" "$5"
    status=1
  fi
}

check "everything there" OFF "file dpkg-shlibdeps lintian" 0 ""
check "a machine with the build's packages only" OFF "" 1 \
  "The Debian package's workflow needs file, dpkg-shlibdeps and lintian, which are missing here: \`scripts/install-deps package\` installs them (Debian packages: file dpkg-dev lintian)"
check "cpack's file alone missing" OFF "dpkg-shlibdeps lintian" 1 \
  "The Debian package's workflow needs file, which is missing here: \`scripts/install-deps package\` installs it (Debian packages: file)"
check "the package test's lintian" OFF "file dpkg-shlibdeps" 1 \
  "The Debian package's workflow needs lintian, which is missing here: \`scripts/install-deps package\` installs it (Debian packages: lintian)"
check "a cross build names its dependencies: lintian alone" ON "" 1 \
  "The Debian package's workflow needs lintian, which is missing here: \`scripts/install-deps arm64\` installs it (Debian packages: lintian)"
check "a cross build with lintian" ON "lintian" 0 ""

# What the named sets install on a machine that ran only the first command.
run_set="g++ cmake ninja-build libtomlplusplus-dev libcli11-dev libansilove-dev"
for row in "package|file dpkg-dev lintian" "arm64|lintian"; do
  set=${row%%|*} packages=${row#*|}
  plan=$(QVL_DRY_UID=0 QVL_DRY_INSTALLED="$run_set" QVL_DRY_KNOWN="$packages" "$src/scripts/install-deps" --dry-run "$set")
  install=$(printf '%s\n' "$plan" | grep 'apt-get install')
  for package in $packages; do
    case " $install " in *" $package "*) ;; *) fail "scripts/install-deps $set does not install $package: $plan" ;; esac
  done
done
[ "$status" = 0 ] && echo "each missing program is named with the set that installs it, and the set installs it"
exit "$status"

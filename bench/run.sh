#!/usr/bin/env bash
# Runs quovalen and the floor program on the 50-door drive in bench/drive and
# prints the instruction count (valgrind's callgrind) and peak memory
# (/usr/bin/time) of each; the last line gives their ratio.
#
#   bench/run.sh [--check] [QUOVALEN]
#
# Without QUOVALEN it builds the release preset and measures that binary.
# --check exits 1 when quovalen takes more than 1.5 times the floor's
# instructions or more than 2 MiB of peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
bin=${1:-}
[ -z "$bin" ] || bin=$(realpath "$bin")
if [ -z "$bin" ]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
  bin=$root/build/release/quovalen
fi
for tool in valgrind /usr/bin/time cc; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed (Debian packages valgrind, time, gcc)" >&2; exit 2; }
done

# Both programs run with an empty environment (env -i, not one variable), set
# here whatever the caller's is: the dynamic loader's start-up cost grows with
# the environment and is the same for both, so a shell's forty-odd variables
# would move the ratio (towards 1). An empty one gives the same figures in
# every shell and is the strictest measure. Every program is named by its path.
run_bare() { env -i "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Built and linked as quovalen is: optimised, link-time optimised, GCC's
# inlining limits as CMakeLists.txt sets them, position-independent (the
# compiler's default), glibc shared.
cc -O3 -flto --param=max-inline-insns-auto=200 --param=early-inlining-insns=100 "$here/floor.c" -o "$work/floor"
mkdir -p "$work/run/OUT"
cp "$here/drive/QVL.CTL" "$here/drive/QVL.DAT" "$work/run/"
cd "$work/run"

# A first run creates the bulletins; the measured runs find them there, as a
# board's nightly run does.
run_bare "$bin" 2>/dev/null
lines=$(wc -l < OUT/QVLPLAIN.ASC)
colour_bytes=$(stat -c %s OUT/QVLCOL.ANS)
plain_bytes=$(stat -c %s OUT/QVLPLAIN.ASC)
floor=("$work/floor" OUT/QVLCOL.ANS OUT/QVLPLAIN.ASC "$lines" "$colour_bytes" "$plain_bytes")

instructions() {
  run_bare "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
peak_kib() { run_bare /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

q_ins=$(instructions "$bin")
f_ins=$(instructions "${floor[@]}")
q_mem=$(peak_kib "$bin")
f_mem=$(peak_kib "${floor[@]}")

printf 'quovalen: %s instructions, %s KiB peak memory\n' "$q_ins" "$q_mem"
printf 'floor:    %s instructions, %s KiB peak memory\n' "$f_ins" "$f_mem"
ratio=$(awk -v q="$q_ins" -v f="$f_ins" 'BEGIN { printf "%.3f", q / f }')
printf 'ratio: %s of the floor'"'"'s instructions, %s KiB peak memory\n' "$ratio" "$q_mem"

if [ "$check" = 1 ]; then
  awk -v r="$ratio" -v m="$q_mem" 'BEGIN { exit !(r <= 1.5 && m <= 2048) }' ||
    { echo "bench: over budget (at most 1.5 times the floor and 2048 KiB)" >&2; exit 1; }
fi

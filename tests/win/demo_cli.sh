#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cross-built command line under Wine against the Windows-format demo toolchain: the
# simulator's Windows build laid out by sim/lay_out_kernel --windows (read.exe a copy of it, the
# batch members CRLF files that start it) in a home folder with a blank. Get Version, then an
# upgrade that programs the simulated bridge, one that leaves it alone as already current, and one
# (--reinstall) that fails with -105 and says so.
# Usage: demo_cli.sh CLI_EXE VOR_SIM_EXE WORK_DIR
set -euo pipefail
cli=$1 sim=$2 work=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
run=$root/scripts/lib/wine-run
mac=00-01-40-12-34-56

fail() {
  echo "demo_cli: $*" >&2
  exit 1
}

rm -rf "$work"
home="$work/home dir"
"$root/sim/lay_out_kernel" --windows "$sim" "$home"
# A short flash: what is checked here is what the members answer, not the flash's pace.
sed -i 's/^flash-ms .*/flash-ms 50/' "$home/Kernel/sim_bench.txt"
windows_home="Z:${home//\//\\}"

# The loopback's number in the interface list: the line that shows 127.0.0.1.
list=$("$run" "$cli" interfaces) || fail "interfaces failed"
number=$(awk '/127\.0\.0\.1/ {print $1; exit}' <<<"$list")
[ -n "$number" ] || fail "no loopback in the interface list: $list"

out=$("$run" "$cli" -C "$windows_home" --no-history version -i "$number" -a "$mac" 2>&1) ||
  fail "version failed: $out"
grep -q "2.7.2 Nov 02 2006 10:11:12" <<<"$out" || fail "version did not show the demo's firmware"

out=$("$run" "$cli" -C "$windows_home" --no-history upgrade -i "$number" -a "$mac" -y 2>&1) ||
  fail "upgrade failed: $out"
grep -q "Upgrade complete. Current Version is 2.7.3 Dec 21 2006 00:25:10" <<<"$out" ||
  fail "no upgrade report"
grep -q "firmware 2.7.3 Dec 21 2006 00:25:10" "$home/Kernel/sim_bench.txt" ||
  fail "the bench's firmware was not changed"

# Now at the kit's version, the bridge is left alone unless --reinstall asks.
out=$("$run" "$cli" -C "$windows_home" --no-history upgrade -i "$number" -a "$mac" -y 2>&1) ||
  fail "an upgrade of a current bridge failed: $out"
grep -q "already at 2.7.3 Dec 21 2006 00:25:10; use --reinstall to program it again" <<<"$out" ||
  fail "a current bridge was not left alone: $out"

# A flash that fails part way through: -105 reaches the command line whole.
printf 'fault program_flash.bat status -105\n' >>"$home/Kernel/sim_bench.txt"
status=0
out=$("$run" "$cli" -C "$windows_home" --no-history upgrade -i "$number" -a "$mac" -y \
  --reinstall 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a failed flash gave exit status $status, not 1"
grep -q "Err: flash programming failed." <<<"$out" || fail "the -105 was not explained"
grep -qP '^program_flash\.bat\t-105\t' "$home/Kernel/sim_journal.tsv" ||
  fail "the simulator did not record -105: $(cat "$home/Kernel/sim_journal.tsv")"

echo "demo_cli: ok"

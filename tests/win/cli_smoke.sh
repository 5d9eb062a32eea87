#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end smoke test of the cross-built command line under Wine against a toolchain of real
# batch files (CRLF, echo, redirection, if exist) in a home folder with a blank: the interface
# list, a version query and an upgrade whose read-back shows that programming took effect.
# Usage: cli_smoke.sh CLI_EXE MEMBER_HELPER_EXE WORK_DIR
set -euo pipefail
cli=$1 helper=$2 work=$3
run=$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/wine-run
mac=00-01-40-0A-0B-0C
old_build="2.7.2 Nov 02 2006 10:00:00"
new_build="2.7.3 Dec 21 2006 00:25:10"

rm -rf "$work"
home="$work/home dir"
mkdir -p "$home/Kernel" "$home/Tool"
printf '[prm]\r\n' >"$home/Tool/prm_VOR512.inf"
cp "$helper" "$home/Kernel/read.exe"
# member NAME LINE...: a batch file with CRLF line ends.
member() {
  local name=$1
  shift
  { printf '@echo off\r\n'; printf '%s\r\n' "$@"; } >"$home/Kernel/$name"
}
member version.bat \
  "if exist flashed.txt (>verinfo.txt echo $new_build) else (>verinfo.txt echo $old_build)" \
  'exit /b 0'
member get_device_type.bat '>get_device_type.tmp echo 5' 'exit /b 0'
member get_devinf.bat '>get_devinf.tmp echo id=3 hw=Coax 4-20 #1.0 pin=0' 'exit /b 0'
member program_flash.bat 'if not exist %4 exit /b -103' '>flashed.txt echo %2' 'exit /b 0'

fail() {
  echo "cli_smoke: $*" >&2
  exit 1
}
windows_home="Z:${home//\//\\}"

# The loopback's number in the interface list: the line that shows 127.0.0.1.
list=$("$run" "$cli" interfaces) || fail "interfaces failed"
echo "$list"
grep -q '\\Device\\NPF_{' <<<"$list" || fail "no \\Device\\NPF_ device listed"
number=$(awk '/127\.0\.0\.1/ {print $1; exit}' <<<"$list")
[ -n "$number" ] || fail "no loopback in the interface list"

out=$("$run" "$cli" -C "$windows_home" version -i "$number" -a "$mac" 2>&1) ||
  fail "version failed: $out"
echo "$out"
grep -q "$old_build" <<<"$out" || fail "version did not show $old_build"

out=$("$run" "$cli" -C "$windows_home" upgrade -i "$number" -a "$mac" -y 2>&1) ||
  fail "upgrade failed: $out"
echo "$out"
grep -q "Upgrade complete. Current Version is 2.7.3" <<<"$out" || fail "no upgrade report"
tr -d '\r ' <"$home/Kernel/flashed.txt" | grep -qx "$mac" || fail "program_flash.bat got no MAC"
grep -qF "read.exe|$windows_home|-i|127.0.0.1|-m|$mac|-a|0x0" "$home/Kernel/calls.log" ||
  fail "read.exe was not run from the home folder with its words: $(cat "$home/Kernel/calls.log")"

echo "cli_smoke: ok"

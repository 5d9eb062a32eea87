#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, in a fresh prefix: a silent install into a folder of its choice,
# every staged file in place, the uninstall entry and the Start-menu shortcut, both programs'
# --version from a console, the window started on a virtual X server (it opens its history in the
# local application data) and closed the way Windows closes a program (WM_CLOSE, taskkill without
# /F), and a silent uninstall that leaves nothing of its own behind.
# Usage: installer_test.sh SETUP.EXE STAGE_DIR WORK_DIR
set -euo pipefail
setup=$1 stage=$2 work=$3
root=$(cd "$(dirname "$0")/../.." && pwd)

setup=$(realpath "$setup") stage=$(realpath "$stage")
source "$(dirname "$0")/fresh_prefix.sh"
fail() {
  echo "installer test: FAIL: $*" >&2
  exit 1
}
step() { echo "installer test: $* ($SECONDS s)"; }
# Console programs and the installer: no display.
wine_run() { env -u DISPLAY -u WAYLAND_DISPLAY "$wine" "$@"; }

version=$(sed -n 's/^project(vor_upgrade VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
display=$version$(sed -n 's/^set(VOR_PRERELEASE \(.*\))/\1/p' "$root/CMakeLists.txt")
wine_run wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w
step "fresh prefix made"

# Install: silent, into a folder of our choice. /D= must come last without quotes, and Wine
# quotes an argument with a blank, so this folder has none (the default one, "VOR Upgrade",
# has; the Kernel home below too).
wine_run "$setup" /S '/D=C:\Tools\VOR-Upgrade' || fail "the installer ended with status $?"
"$wineserver" -w
target="$WINEPREFIX/drive_c/Tools/VOR-Upgrade"
step "installed"
while IFS= read -r file; do
  cmp -s "$stage/$file" "$target/$file" || fail "$file not installed as staged"
done < <(cd "$stage" && find . -type f)
[ -f "$target/uninstall.exe" ] || fail "no uninstall.exe"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\io.github.vorupgrade.VorUpgrade'
entry=$(wine_run reg query "$key" 2>/dev/null | tr -d '\r') || fail "no uninstall entry $key"
grep -q "DisplayVersion.*$display" <<<"$entry" || fail "uninstall entry without version $display: $entry"
grep -q 'QuietUninstallString.*uninstall.exe" /S' <<<"$entry" || fail "no quiet uninstall: $entry"
shortcut=$(find "$WINEPREFIX/drive_c/users" -name 'VOR Firmware Upgrade Utility.lnk' | head -1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
step "files, uninstall entry and shortcut in place"

# --version: the window program writes to the console it was started from.
out=$(wine_run 'C:\Tools\VOR-Upgrade\vor-upgrade.exe' --version | tr -d '\r') ||
  fail "vor-upgrade.exe --version ended with status $?"
grep -q "$display" <<<"$out" || fail "vor-upgrade.exe --version said: $out"
out=$(wine_run 'C:\Tools\VOR-Upgrade\vor-upgrade-cli.exe' --version | tr -d '\r') ||
  fail "vor-upgrade-cli.exe --version ended with status $?"
grep -q "$display" <<<"$out" || fail "vor-upgrade-cli.exe --version said: $out"
out=$(wine_run 'C:\Tools\VOR-Upgrade\vor-upgrade.exe' --no-such-option 2>&1 | tr -d '\r') &&
  fail "an unknown option was accepted"
[ -n "$out" ] || fail "an unknown option was refused without a word"
step "--version of both programs: $display"

# The window, on a virtual X server, in a home folder holding a Kernel folder.
if command -v Xvfb >/dev/null; then
  number=$((100 + $$ % 800))
  Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  # Wine started before the server answers would run without a display at all.
  for _ in $(seq 100); do
    DISPLAY=":$number" xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=":$number" xwininfo -root >/dev/null 2>&1 || fail "Xvfb :$number did not start"
  mkdir -p "$WINEPREFIX/drive_c/Kernel home/Kernel"
  history=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -ipath '*/AppData/Local' | head -1)
  [ -n "$history" ] || fail "no local application data folder in the prefix"
  history="$history/vor-upgrade/history.sqlite3"
  # A Wine server started without a display keeps its desktop without one: let it end first.
  "$wineserver" -w
  DISPLAY=":$number" timeout 300 "$wine" 'C:\Tools\VOR-Upgrade\vor-upgrade.exe' --home 'C:\Kernel home' \
    >"$work/window.log" 2>&1 &
  window=$!
  # Opening the history is the last step before the window shows.
  for _ in $(seq 600); do
    [ -s "$history" ] && break
    kill -0 "$window" 2>/dev/null || fail "the window ended at start: $(cat "$work/window.log")"
    sleep 0.1
  done
  [ -s "$history" ] || fail "the window made no history file $history"
  step "window started, history at %LOCALAPPDATA%\\vor-upgrade\\history.sqlite3"
  # Then the window maps on the X server: only now has it a window to close.
  for _ in $(seq 600); do
    DISPLAY=":$number" xwininfo -root -tree 2>/dev/null |
      grep -q '"VOR Firmware Upgrade Utility Version' && break
    sleep 0.1
  done
  DISPLAY=":$number" xwininfo -root -tree | grep -q '"VOR Firmware Upgrade Utility Version' ||
    fail "the window never showed"
  if command -v import >/dev/null; then
    DISPLAY=":$number" import -window root "$work/window.png" || true
  fi
  # taskkill without /F posts WM_CLOSE to the program's windows, as Windows does at a user's
  # request; the window then ends on its own with status 0.
  DISPLAY=":$number" "$wine" taskkill /im vor-upgrade.exe >/dev/null 2>&1 || fail "taskkill refused"
  wait "$window" || fail "the window ended with status $? after WM_CLOSE: $(cat "$work/window.log")"
  step "window closed by WM_CLOSE, status 0"
else
  echo "installer test: window start SKIPPED: no Xvfb (Debian package xvfb)"
fi

# Uninstall: NSIS's uninstaller copies itself away and runs from there; wineserver -w waits for it.
wine_run 'C:\Tools\VOR-Upgrade\uninstall.exe' /S || fail "the uninstaller ended with status $?"
"$wineserver" -w
[ ! -e "$target" ] || fail "left behind: $(cd "$target" && find . | head)"
wine_run reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
step "uninstalled, nothing left"
echo "installer test: OK"

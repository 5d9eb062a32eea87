#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed window end to end under Wine: a silent install into a fresh prefix, the window on a
# virtual X server in a network namespace whose only interface is the loopback, a home folder with
# a blank holding a Windows-format Kernel (CRLF batch members, a MinGW-built read.exe stand-in).
# Everything is reached by the window's tab order and keys, never by pixel positions: Get Version,
# Download, the message boxes, and Stop (Ctrl+Shift+S) in the console while a member hangs.
# Checked: the words each member received, the result boxes' captions and texts (copied with
# Ctrl+C, as Windows message boxes allow), the log lines the history keeps, that a stopped member
# leaves no process behind, and a silent uninstall.
# Usage: window_e2e_test.sh SETUP.EXE MEMBER_HELPER.EXE WORK_DIR
set -euo pipefail
setup=$1 helper=$2 work=$3

# A network namespace of its own: the interface list is the loopback alone on every machine. Xvfb,
# Wine's server and the window all start inside it.
if [ -z "${VOR_E2E_IN_NETNS:-}" ]; then
  if unshare -n true 2>/dev/null; then
    VOR_E2E_IN_NETNS=1 exec unshare -n "$0" "$@"
  fi
  # Without one the machine's own interfaces would come first in the list. Like the Linux
  # end-to-end tests this needs root; where root-only tests must run, a skip is a failure.
  echo "window e2e: SKIPPED: no network namespace here (unshare -n refused; it needs root)"
  [ "${VOR_REQUIRE_ROOT_TESTS:-}" = 1 ] && exit 1
  exit 0
else
  ip link set lo up
fi

setup=$(realpath "$setup") helper=$(realpath "$helper")
source "$(dirname "$0")/fresh_prefix.sh"
window=
fail() {
  echo "window e2e: FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root "$work/failure.png" 2>/dev/null && echo "the screen: $work/failure.png" >&2
  fi
  [ ! -f "$work/window.log" ] || { echo "--- window's output:" >&2 && cat "$work/window.log" >&2; }
  exit 1
}
step() { echo "window e2e: $* ($SECONDS s)"; }
for tool in Xvfb xdotool xclip sqlite3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/lib/common.sh installs it)"
done

mac=00-01-40-0A-0B-0C
old_build="2.7.2 Nov 02 2006 10:00:00"
new_build="2.7.3 Dec 21 2006 00:25:10"

"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w
"$wine" "$setup" /S '/D=C:\Tools\VOR-Upgrade' || fail "the installer ended with status $?"
"$wineserver" -w
step "installed into a fresh prefix"

# The home folder: a blank in its name, members with CRLF lines that append the words they got.
home="$WINEPREFIX/drive_c/Kernel home"
kernel="$home/Kernel"
mkdir -p "$kernel" "$home/Tool"
printf '[prm]\r\n' >"$home/Tool/prm_VOR512.inf"
cp "$helper" "$kernel/read.exe"
cp "$helper" "$kernel/hold.exe"
member() {
  local name=$1
  shift
  {
    printf '@echo off\r\n'
    printf 'echo %%~nx0^|%%CD%%^|%%1^|%%2^|%%3^|%%4^|%%5^|%%6>>"%%~dp0words.log"\r\n'
    printf '%s\r\n' "$@"
  } >"$kernel/$name"
}
# version.bat hangs while hang.flag exists: hold.exe writes its process id and waits for a
# release that never comes.
member version.bat \
  'if exist hang.flag hold.exe --hold hold.pid release.flag held.txt' \
  "if exist flashed.txt (>verinfo.txt echo $new_build) else (>verinfo.txt echo $old_build)" \
  'exit /b 0'
member get_device_type.bat '>get_device_type.tmp echo 5' 'exit /b 0'
member get_devinf.bat '>get_devinf.tmp echo id=3 hw=Coax 4-20 #1.0 pin=0' 'exit /b 0'
member program_flash.bat 'if not exist %4 exit /b -103' '>flashed.txt echo %2' 'exit /b 0'
words() { tr -d '\r' <"$kernel/words.log" | sed 's/|*$//'; }

# Xvfb picks a free display and writes its number once it answers. Without -noreset it would reset
# whenever its last client leaves, which every xdotool call is.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '\n' <"$work/display")"
xwininfo -root >/dev/null 2>&1 || fail "Xvfb $DISPLAY does not answer"
"$wineserver" -w

history=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -ipath '*/AppData/Local' | head -1)
history="$history/vor-upgrade/history.sqlite3"
sql() { sqlite3 -readonly "$history" "$@"; }

# find_window TITLE_REGEX: the visible window with this title, waited for (60 s at most).
find_window() {
  local id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
window_gone() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# keys WINDOW KEY...: gives WINDOW the keyboard, then types through XTEST (Wine drops synthetic
# events sent to a window).
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  # X has moved the focus; Wine takes a moment to make the window active for its keys.
  sleep 0.3
  [ $# -eq 0 ] || xdotool key --delay 80 "$@"
}
# shot NAME: the screen as WORK_DIR/NAME.png, for a look afterwards (docs/screenshots has some).
shot() { ! command -v import >/dev/null || import -window root "$work/$1.png" 2>/dev/null || true; }
# to_interface_list: moves the focus forwards to the interface list, whatever has it now: only the
# list opens a pop-up on Alt+Down (Escape closes it again).
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
to_interface_list() {
  local before
  keys "$main"
  for _ in $(seq 40); do
    before=$(visible_windows)
    xdotool key alt+Down
    for _ in $(seq 10); do
      if [ "$(visible_windows)" -gt "$before" ]; then
        xdotool key Escape
        for _ in $(seq 50); do
          [ "$(visible_windows)" -le "$before" ] && return 0
          sleep 0.1
        done
        fail "the interface list's pop-up stayed open"
      fi
      sleep 0.1
    done
    xdotool key Tab
  done
  fail "Tab never reached the interface list"
}
# answer_box CAPTION: Return closes the box; box_caption and box_text are what Ctrl+C copied from
# it first. A Windows message box copies its caption, text and buttons between rules of hyphens.
answer_box() {
  local box text
  box=$(find_window "^$1\$") || fail "no box \"$1\"; windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
  shot "box-$1"
  printf '' | xclip -selection clipboard -i
  keys "$box" ctrl+c
  text=
  for _ in $(seq 100); do
    text=$(timeout 5 xclip -selection clipboard -o 2>/dev/null | tr -d '\r') || true
    [ -n "$text" ] && break
    sleep 0.1
  done
  keys "$box" Return
  window_gone "^$1\$" || fail "the box \"$1\" stayed open"
  box_caption=$(awk '/^-+$/ {n++; next} n == 1' <<<"$text")
  box_text=$(awk '/^-+$/ {n++; next} n == 2' <<<"$text")
  [ "$box_caption" = "$1" ] || fail "Ctrl+C in the box \"$1\" copied: $text"
}
# ended_operations: how many operations the history holds as ended.
ended_operations() { sql "SELECT count(*) FROM operations WHERE ended_at <> ''" 2>/dev/null || echo 0; }
# last_log COUNT: the log lines of the newest operation, once more than COUNT have ended (the window
# completes an operation's record just after its last box).
last_log() {
  for _ in $(seq 300); do
    [ "$(ended_operations)" -gt "$1" ] && break
    sleep 0.1
  done
  [ "$(ended_operations)" -gt "$1" ] || fail "the history never recorded the operation's end"
  sql "SELECT line FROM log_lines WHERE operation_id =
    (SELECT max(id) FROM operations WHERE ended_at <> '') ORDER BY seq"
}

# The window starts in the home folder, as from a shortcut whose working folder is that folder.
(cd "$home" && exec timeout 600 "$wine" 'C:\Tools\VOR-Upgrade\vor-upgrade.exe' >"$work/window.log" 2>&1) &
window=$!
main=$(find_window '^VOR Firmware Upgrade Utility Version') || fail "the window never showed"
step "window shown"
# The loopback is the interface list's only entry in the namespace; the window judges it ready
# before it shows, so the buttons are enabled (a disabled one would drop out of the tab order).
# Get Version: from the interface list forwards to the address's last three bytes, then backwards
# past the fields, the list, the page's tabs and the MAC query.
ended=$(ended_operations)
to_interface_list
keys "$main" Tab Tab Tab Tab 0 a Tab 0 b Tab 0 c \
  shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
answer_box Success
[ "$box_text" = "Current Version is $old_build" ] ||
  fail "the Get Version box said \"$box_text\""
log=$(last_log "$ended")
grep -qxF "$old_build" <<<"$log" && grep -qxF "device_type = 0x05" <<<"$log" ||
  fail "the Get Version log: $log"
expected="version.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac
get_device_type.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac
get_devinf.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac"
[ "$(words)" = "$expected" ] || fail "the members got: $(words)"
step "Get Version: box \"$box_text\", the members' words as sent"

# Download: the button after the six address fields. The hardware matches, so no question.
: >"$kernel/words.log"
ended=$(ended_operations)
to_interface_list
keys "$main" Tab Tab Tab Tab Tab Tab Tab space
answer_box Success
[ "$box_text" = "Upgrade complete. Current Version is $new_build" ] ||
  fail "the Download box said \"$box_text\""
log=$(last_log "$ended")
grep -qxF "Start to upgrade $mac" <<<"$log" && grep -qxF "$new_build" <<<"$log" ||
  fail "the Download log: $log"
# The batch members in their order; read.exe (the helper) notes its words in calls.log.
expected="get_devinf.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac
program_flash.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac|Coax_4-20_1.0|..\\Tool\\prm_VOR512.inf|$mac|NO_PRM_INF
version.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac
get_device_type.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac
get_devinf.bat|C:\\Kernel home\\Kernel|127.0.0.1|$mac"
[ "$(words)" = "$expected" ] || fail "the members got: $(words)"
read_words=$(tr -d '\r' <"$kernel/calls.log")
[ "$read_words" = "read.exe|C:\\Kernel home|-i|127.0.0.1|-m|$mac|-a|0x0" ] ||
  fail "read.exe got: $read_words"
step "Download: box \"$box_text\", the members' words as sent"

# Stop: version.bat hangs in hold.exe. Its console opens; Ctrl+Shift+S there stops the member.
: >"$kernel/words.log"
: >"$kernel/hang.flag"
ended=$(ended_operations)
to_interface_list
keys "$main" shift+Tab shift+Tab shift+Tab space
for _ in $(seq 600); do
  [ -s "$kernel/hold.pid" ] && break
  sleep 0.1
done
[ -s "$kernel/hold.pid" ] || fail "the hanging member never started"
wine_processes() { "$wine" winedbg --command "info proc" 2>/dev/null | tr -d '\r'; }
wine_processes | grep -qi 'hold.exe' || fail "hold.exe is not among Wine's processes: $(wine_processes)"
# The utility's console is titled with the command line; without a pseudo console the member has a
# console window of its own besides (titled with its path), which has nothing to do with Stop.
console=$(find_window '^"version\.bat" ') || fail "no console for version.bat"
shot console
keys "$console" ctrl+shift+s
answer_box Error
[ "$box_text" = "Can't get target's version" ] || fail "the stopped Get Version's box said \"$box_text\""
for _ in $(seq 100); do
  wine_processes | grep -qi 'hold.exe\|cmd.exe' || break
  sleep 0.1
done
left=$(wine_processes | grep -i 'hold.exe\|cmd.exe') && fail "left running after Stop: $left"
[ ! -e "$kernel/held.txt" ] || fail "hold.exe went on after Stop"
log=$(last_log "$ended")
grep -qxF "Err: Can't get target's version." <<<"$log" || fail "the stopped Get Version's log: $log"
status=$(sql "SELECT exit_status FROM member_runs WHERE operation_id =
  (SELECT max(id) FROM operations WHERE ended_at <> '') ORDER BY seq DESC LIMIT 1")
[ "$status" = -1073741510 ] || fail "the stopped member's status in the history: $status"
step "Stop from the console: version.bat and hold.exe ended, the operation failed with the stop's status"

# The window closes as a user closes it, and the uninstaller leaves nothing behind.
"$wine" taskkill /im vor-upgrade.exe >/dev/null 2>&1 || fail "taskkill refused"
wait "$window" || fail "the window ended with status $? after WM_CLOSE"
window=
"$wine" 'C:\Tools\VOR-Upgrade\uninstall.exe' /S || fail "the uninstaller ended with status $?"
"$wineserver" -w
[ ! -e "$WINEPREFIX/drive_c/Tools/VOR-Upgrade" ] || fail "the uninstaller left files behind"
step "closed and uninstalled"
echo "window e2e: OK"

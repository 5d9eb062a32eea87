# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that install into a fresh Wine prefix. Before it: `work` names the test's
# folder. It makes that folder anew (an absolute path afterwards), puts the prefix in it, finds
# wine and wineserver, and, when the test ends, ends Wine's server and the virtual X server
# (`xvfb_pid`, once the test has started one).
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
xvfb_pid=

finish() {
  "$wineserver" -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts/test after common.sh: the Windows build (MinGW-w64 cross compile of the
# operation libraries, the command line and their tests) and its tests, run under Wine in a private
# prefix without a display.

# run_windows_tests [DIR]: builds into DIR (build/test-windows) and runs its CTest set; status 0
# when green.
run_windows_tests() {
  local dir=${1:-$ROOT/build/test-windows} status=0
  export VOR_WINEPREFIX="$dir/wine-prefix"
  export WINEDEBUG=-all
  (
    unset DISPLAY WAYLAND_DISPLAY
    configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DVOR_WINEPREFIX="$VOR_WINEPREFIX" &&
      cmake --build "$dir" &&
      # The prefix once, before the tests start in parallel.
      "$ROOT/scripts/lib/wine-run" cmd /c exit 0 &&
      ctest --test-dir "$dir" --output-on-failure --timeout 300 -j2
  ) || status=1
  # Wine's server outlives the last program by a few seconds; end it now.
  WINEPREFIX="$VOR_WINEPREFIX" "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k \
    2>/dev/null || true
  return $status
}

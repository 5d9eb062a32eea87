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

# run_windows_installer_tests [DIR]: builds the installer (scripts/build-windows's steps) into DIR
# (build/test-windows-installer), installs it silently into a fresh Wine prefix and checks the
# files, the uninstall entry, both programs' --version, the window started on a virtual X server
# (its history file made, closed like a user closes it) and the silent uninstall; the installed
# window end to end by keys (tests/win/window_e2e_test.sh: Get Version, Download, Stop from the
# console); then the window's Windows-only tests (tests/win/window_win_test.cpp) on Qt's offscreen
# platform. Status 0 when
# green; skipped (status 0, with a message) when Qt for Windows cannot be built here.
run_windows_installer_tests() {
  local dir=${1:-$ROOT/build/test-windows-installer} status=0
  source "$ROOT/scripts/lib/windows-installer.sh"
  if ! { windows_qt && windows_vterm && windows_sqlite; } >/dev/null; then
    echo "Windows installer tests SKIPPED: Qt, libvterm or SQLite for Windows could not be built" \
      "(scripts/lib/qt-windows.sh; see its messages above)"
    # In CI a skip would hide a missing step: it fails the run there.
    [ "${VOR_REQUIRE_ROOT_TESTS:-}" = 1 ] && return 1
    return 0
  fi
  (
    unset DISPLAY WAYLAND_DISPLAY
    windows_release_build "$dir" &&
      windows_stage "$dir" "$dir/stage" &&
      windows_installer "$dir/stage" "$dir/vor-upgrade-test-windows-x64.exe" &&
      "$ROOT/tests/win/installer_test.sh" "$dir/vor-upgrade-test-windows-x64.exe" "$dir/stage" \
        "$dir/installer-test" &&
      # The window's Windows-only parts on Qt's offscreen platform and the read.exe stand-in of
      # the end-to-end test, built beside the release.
      configure "$dir" -DVOR_WINDOWS_TESTS=ON -DVOR_WINEPREFIX="$dir/wine-prefix" &&
      cmake --build "$dir" --target window_win_test member_helper -- -j"${VOR_WINDOWS_JOBS:-2}" &&
      "$ROOT/tests/win/window_e2e_test.sh" "$dir/vor-upgrade-test-windows-x64.exe" \
        "$dir/tests/win/member_helper.exe" "$dir/window-e2e" &&
      ctest --test-dir "$dir" -R '^win_window_win_test$' --output-on-failure --timeout 300
  ) || status=1
  WINEPREFIX="$dir/wine-prefix" "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k \
    2>/dev/null || true
  return $status
}

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced after common.sh: the Windows release (the window and the command line cross-built
# against Qt, libvterm and SQLite for Windows), its staged install folder and its NSIS installer.
# scripts/build-windows runs it all; the Wine installer test (windows.sh) reuses it.

source "$ROOT/scripts/lib/qt-windows.sh"

# windows_release_build DIR: configures and builds both programs into DIR (Release; -O2, as -O3
# makes GCC 12 warn falsely inside libstdc++'s string copies).
windows_release_build() {
  local dir=$1 qt vterm sqlite
  qt=$(windows_qt) && vterm=$(windows_vterm) && sqlite=$(windows_sqlite) || return 1
  configure "$dir" -DCMAKE_BUILD_TYPE=Release -DVOR_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt;$vterm;$sqlite" -DVOR_WINDOWS_GUI=ON -DVOR_WINDOWS_TESTS=OFF &&
    cmake --build "$dir" --target vor-upgrade vor-upgrade-cli -- -j"${VOR_WINDOWS_JOBS:-2}"
}

# windows_stage BUILD STAGE: lays out the install folder: both programs (stripped), the Qt
# libraries and plugins the window loads and nothing else of Qt, the MinGW runtime Qt's DLLs
# need, the docs and the licence texts.
windows_stage() {
  local build=$1 stage=$2 qt vterm sqlite strip=x86_64-w64-mingw32-strip
  qt=$(windows_qt) && vterm=$(windows_vterm) && sqlite=$(windows_sqlite) || return 1
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/docs" "$stage/licenses"
  cp "$build/src/app/vor-upgrade.exe" "$build/src/cli/vor-upgrade-cli.exe" "$stage/"
  local dll
  for dll in Qt6Core Qt6Gui Qt6Widgets libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
    cp "$qt/bin/$dll.dll" "$stage/"
  done
  cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  "$strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/platforms/*.dll "$stage"/styles/*.dll
  # Text files with Windows line ends, so Notepad shows them as written.
  local doc
  for doc in "$ROOT"/README.md "$ROOT"/docs/*.md; do
    sed 's/$/\r/' "$doc" >"$stage/docs/$(basename "$doc")"
  done
  sed 's/$/\r/' "$ROOT/LICENSE" >"$stage/LICENSE.txt"
  local name folder
  for folder in "$qt" "$vterm" "$sqlite"; do
    for doc in "$folder"/share/doc/*/copyright; do
      [ -f "$doc" ] || continue
      name=$(basename "$(dirname "$doc")")
      sed 's/$/\r/' "$doc" >"$stage/licenses/$name.txt"
    done
  done
  # The MinGW runtime (GCC's runtime library exception; winpthreads under the MIT licence).
  for doc in /usr/share/doc/gcc-mingw-w64-base/copyright /usr/share/doc/mingw-w64-common/copyright; do
    [ -f "$doc" ] && sed 's/$/\r/' "$doc" >"$stage/licenses/$(basename "$(dirname "$doc")").txt"
  done
  return 0
}

# windows_nsis_lists STAGE OUT: files.nsh (every staged file) and unfiles.nsh (their removal,
# folders deepest first) for installer.nsi.
windows_nsis_lists() {
  local stage out path rel win
  stage=$(realpath "$1") out=$2
  : >"$out/files.nsh"
  : >"$out/unfiles.nsh"
  while IFS= read -r folder; do
    rel=${folder#"$stage"}
    win=${rel//\//\\}
    echo "SetOutPath \"\$INSTDIR$win\"" >>"$out/files.nsh"
    while IFS= read -r path; do
      echo "File \"$path\"" >>"$out/files.nsh"
      rel=${path#"$stage"}
      echo "Delete \"\$INSTDIR${rel//\//\\}\"" >>"$out/unfiles.nsh"
    done < <(find "$folder" -maxdepth 1 -type f | sort)
  done < <(find "$stage" -type d | sort)
  # The shortcut's working folder is the output folder at that moment: the install folder.
  echo "SetOutPath \"\$INSTDIR\"" >>"$out/files.nsh"
  while IFS= read -r folder; do
    rel=${folder#"$stage"}
    echo "RMDir \"\$INSTDIR${rel//\//\\}\"" >>"$out/unfiles.nsh"
  done < <(find "$stage" -mindepth 1 -type d | sort -r)
}

# windows_installer STAGE OUT_EXE: runs makensis on packaging/windows/installer.nsi.
windows_installer() {
  local stage=$1 exe=$2 work version display
  work=$(dirname "$exe")/nsis
  mkdir -p "$work"
  windows_nsis_lists "$stage" "$work" || return 1
  version=$(sed -n 's/^project(vor_upgrade VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")
  display=$version$(sed -n 's/^set(VOR_PRERELEASE \(.*\))/\1/p' "$ROOT/CMakeLists.txt")
  cp "$ROOT/packaging/windows/installer.nsi" "$work/"
  makensis -V2 -NOCD -DICON="$ROOT/packaging/windows/vor-upgrade.ico" -DVERSION="$version" \
    -DDISPLAY_VERSION="$display" -DOUTFILE="$exe" "-X!addincludedir $work" \
    "$work/installer.nsi" >&2
}

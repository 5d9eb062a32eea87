#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qt, libvterm and SQLite for 64-bit Windows, cross-built with MinGW-w64 from Debian's own source
# packages and cached by source version and build options: only the first run pays.
#
# Run:     scripts/lib/qt-windows.sh [--archive] [qt] [vterm] [sqlite] [check]
#          Prints each install's folder, one a line, in the order asked (no name: all three).
#          check builds tests/win/third_party against them and runs its programs under Wine.
# Sourced: windows_qt, windows_vterm and windows_sqlite print their install's folder on standard
#          output; progress (apt, CMake, ninja's [n/m] lines) goes to standard error.
#          windows_qt_prefix and the like print the folder without building; windows_check [DIR].
#
# Environment:
#   VOR_QT_WINDOWS_CACHE    the folder that holds the installs (default /var/cache/vor-upgrade)
#   VOR_WINDOWS_JOBS        parallel compile jobs (default 2)
#   VOR_WINDOWS_ARCHIVE=1   also keep NAME.tar.xz of each install beside it (same as --archive)
#   VOR_WINDOWS_KEEP_WORK=1 keep the unpacked sources and build trees under CACHE/work
#
# An install whose folder is missing but whose NAME.tar.xz lies in the cache folder is restored
# from the archive instead of being built; removing both always rebuilds from Debian's source.
#
# Sources come only from the Debian archive the system already uses: a private list with deb-src
# lines for it, so the system's own lists stay untouched. apt checks each .dsc against the signed
# Release file, and dpkg-source checks the tarballs against the .dsc as it unpacks them.

VOR_WINDOWS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VOR_MINGW=x86_64-w64-mingw32
VOR_DEBIAN_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

windows_cache_dir() { echo "${VOR_QT_WINDOWS_CACHE:-/var/cache/vor-upgrade}"; }

vor_log() { echo "qt-windows: $*" >&2; }

# vor_source_version BINARY: the Debian source version of an installed binary package. The Windows
# builds use the very source the Linux build's packages came from; Qt must, as its host tools
# (moc, rcc, uic from qt6-base-dev-tools) have to match the libraries exactly.
vor_source_version() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) || true
  if [ -z "$version" ]; then
    vor_log "the Debian package $1 is not installed (scripts/lib/common.sh lists it)"
    return 1
  fi
  echo "$version"
}

# vor_short_hash: a short digest of standard input, for cache folder names.
vor_short_hash() { sha256sum | cut -c1-8; }

# vor_write_source_list FILE: deb-src lines for every suite and component of the Debian archive
# the system's own lists name (the Debian origin only: other vendors' repositories have no
# sources there).
vor_write_source_list() {
  local file=$1 signed=
  [ -f "$VOR_DEBIAN_KEYRING" ] && signed="[signed-by=$VOR_DEBIAN_KEYRING] "
  # shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
  apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Identifier: Packages' |
    awk -v signed="$signed" '
      $1 == "Debian" && $2 == "deb" && NF == 5 {
        key = $3 " " $4
        if (!(key in components)) { order[++n] = key; components[key] = $5 }
        else if (index(" " components[key] " ", " " $5 " ") == 0) components[key] = components[key] " " $5
      }
      END { for (i = 1; i <= n; i++) print "deb-src " signed order[i] " " components[order[i]] }' \
      >"$file"
  if [ ! -s "$file" ]; then
    vor_log "no Debian archive in the system's apt sources (apt-get indextargets shows none)"
    return 1
  fi
}

# vor_fetch_source SOURCE VERSION WORK: downloads the Debian source package SOURCE at VERSION into
# WORK/download and unpacks it into WORK/src. The private apt lists live in CACHE/work/apt, shared
# by all three and used by one fetch at a time.
vor_fetch_source() {
  local source=$1 version=$2 work=$3 scratch
  scratch="$(windows_cache_dir)/work/apt"
  rm -rf "$work/download" "$work/src"
  mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$work/download" || return 1
  (
    flock 7
    local apt=(apt-get -q -o "Dir::Etc::sourcelist=$scratch/sources.list"
      -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$scratch/lists"
      -o "Dir::Cache=$scratch/cache")
    vor_write_source_list "$scratch/sources.list" || exit 1
    # apt downloads as its own unprivileged user where that user may write the folder.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
      chown _apt "$work/download" "$scratch/lists/partial"
    fi
    vor_log "fetching Debian source $source $version from:"
    sed 's/^/  /' "$scratch/sources.list" >&2
    "${apt[@]}" update >&2 || exit 1
    (cd "$work/download" && "${apt[@]}" source --download-only "$source=$version") >&2 || {
      vor_log "apt-get source $source=$version failed: the archive may no longer carry that" \
        "version; upgrade the installed packages first"
      exit 1
    }
  ) 7>"$scratch/.fetch.lock" || return 1
  # The .dsc name drops the epoch. dpkg-source checks each file against the .dsc's checksums.
  dpkg-source --require-strong-checksums -x "$work/download/${source}_${version#*:}.dsc" \
    "$work/src" >&2
}

# vor_copy_copyright WORK PREFIX NAME: the source package's licence terms, for whoever ships the
# libraries on.
vor_copy_copyright() {
  mkdir -p "$2/share/doc/$3" && cp "$1/src/debian/copyright" "$2/share/doc/$3/copyright"
}

# vor_lock NAME: holds CACHE/.NAME.lock on descriptor 8 so that two runs build one install once.
vor_lock() {
  local dir
  dir=$(windows_cache_dir)
  mkdir -p "$dir"
  exec 8>"$dir/.$1.lock"
  if ! flock -n 8; then
    vor_log "waiting for another build of $1"
    flock 8
  fi
}
vor_unlock() { flock -u 8 2>/dev/null || true; }

# vor_cached PREFIX: true when PREFIX is a finished install, restoring it from PREFIX.tar.xz if
# only the archive is there.
vor_cached() {
  local prefix=$1
  [ -f "$prefix/.vor-complete" ] && return 0
  [ -f "$prefix.tar.xz" ] || return 1
  vor_log "restoring $prefix from $prefix.tar.xz"
  rm -rf "$prefix"
  if tar -C "$(dirname "$prefix")" -xJf "$prefix.tar.xz" && [ -f "$prefix/.vor-complete" ]; then
    return 0
  fi
  vor_log "the archive $prefix.tar.xz is damaged or incomplete; building instead"
  rm -rf "$prefix"
  return 1
}

# vor_archive PREFIX: writes PREFIX.tar.xz, which a later run (or another machine's cache)
# restores instead of building.
vor_archive() {
  local prefix=$1 start=$SECONDS
  tar -C "$(dirname "$prefix")" -cJf "$prefix.tar.xz.part" "$(basename "$prefix")" &&
    mv "$prefix.tar.xz.part" "$prefix.tar.xz" || return 1
  vor_log "archived $prefix.tar.xz ($(du -h "$prefix.tar.xz" | cut -f1), $((SECONDS - start)) s)"
}

# --- Qt ---------------------------------------------------------------------------------------

# The smallest Qt the window needs: Core, Gui, Widgets and Test (the window's tests use QTest and
# QSignalSpy), the windows, offscreen and minimal platform plugins, the windowsvista style.
# - Host tools (moc, rcc, uic, syncqt's helpers) come from qt6-base-dev-tools of the same version.
# - No OpenGL: the window paints with the raster engine, and Wine need not offer GL.
# - direct2d off, and directwrite3 with it: in 6.4.2 the windows plugin then uses the DirectWrite
#   font database that Gui only compiles with direct2d, and fails to link.
# - tabletevent off: Debian's +dfsg tarball drops the wintab headers it needs.
# - freetype on (Qt's bundled copy): the offscreen plugin is built only with it, and the window's
#   tests run on offscreen. fontconfig is a Unix font source and stays off.
# - windeployqt and androiddeployqt off: they would be built as Windows programs, and Debian's
#   patch lets androiddeployqt build when cross-compiling.
# - zlib, pcre2, harfbuzz, png and freetype from Qt's bundled sources: MinGW has none of them.
vor_qt_options() {
  local option
  echo -DCMAKE_BUILD_TYPE=Release
  echo -DQT_HOST_PATH=/usr
  echo -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  echo -DBUILD_SHARED_LIBS=ON
  echo -DINPUT_opengl=no
  echo -DQT_BUILD_EXAMPLES=OFF
  echo -DQT_BUILD_TESTS=OFF
  for option in network sql dbus printsupport concurrent xml vulkan fontconfig jpeg zstd \
    tabletevent direct2d directwrite3 windeployqt androiddeployqt; do
    echo "-DFEATURE_$option=OFF"
  done
  for option in gui widgets testlib freetype style_windowsvista; do
    echo "-DFEATURE_$option=ON"
  done
  for option in zlib pcre2 harfbuzz png freetype; do
    echo "-DFEATURE_system_$option=OFF"
  done
}

# windows_qt_prefix: the install folder of the Qt this tree asks for (it need not exist yet).
windows_qt_prefix() {
  local version hash
  version=$(vor_source_version qt6-base-dev-tools) || return 1
  hash=$({ vor_qt_options; cat "$VOR_WINDOWS_ROOT/cmake/mingw-w64-x86_64-qt.cmake"; } | vor_short_hash)
  echo "$(windows_cache_dir)/qt-${version#*:}-mingw-$hash"
}

# vor_qt_relocate PREFIX: makes the install independent of this tree: its toolchain file chains
# to a copy inside the install rather than to the one it was configured with.
vor_qt_relocate() {
  local prefix=$1 toolchain=$1/lib/cmake/Qt6/qt.toolchain.cmake
  cp "$VOR_WINDOWS_ROOT/cmake/mingw-w64-x86_64-qt.cmake" "$prefix/lib/cmake/Qt6/mingw-w64-x86_64.cmake"
  # shellcheck disable=SC2016 # a CMake variable, for CMake to expand
  sed -i 's|^set(__qt_initially_configured_toolchain_file .*|set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake")|' \
    "$toolchain"
  grep -q 'CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake' "$toolchain" || {
    vor_log "$toolchain does not name its chained toolchain file as expected"
    return 1
  }
}

# vor_copy_mingw_runtime PREFIX: the MinGW runtime DLLs that Qt's DLLs load, stripped, in
# PREFIX/bin, so that bin alone on the PATH (or WINEPATH) runs a program.
vor_copy_mingw_runtime() {
  local prefix=$1 dll path
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$("$VOR_MINGW-g++-posix" -print-file-name="$dll")
    if [ ! -f "$path" ]; then
      vor_log "the MinGW runtime $dll is missing (g++-mingw-w64-x86-64-posix)"
      return 1
    fi
    "$VOR_MINGW-strip" --strip-unneeded -o "$prefix/bin/$dll" "$path" || return 1
  done
}

# vor_qt_build PREFIX WORK: fetches, configures, builds and installs Qt into PREFIX.
vor_qt_build() {
  local prefix=$1 work=$2 version start options
  version=$(vor_source_version qt6-base-dev-tools) || return 1
  start=$SECONDS
  vor_fetch_source qt6-base "$version" "$work" || return 1
  vor_log "fetched and unpacked in $((SECONDS - start)) s"
  start=$SECONDS
  rm -rf "$work/build" "$prefix"
  mapfile -t options < <(vor_qt_options)
  cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$VOR_WINDOWS_ROOT/cmake/mingw-w64-x86_64-qt.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >&2 || return 1
  vor_log "configured in $((SECONDS - start)) s"
  start=$SECONDS
  # ninja's [n/m] lines show how far the longest step has come.
  cmake --build "$work/build" --parallel "${VOR_WINDOWS_JOBS:-2}" >&2 || return 1
  vor_log "built in $((SECONDS - start)) s"
  start=$SECONDS
  # Stripped: unstripped DLLs carry debug sections that windeployqt takes for a debug build.
  cmake --install "$work/build" --strip >&2 || return 1
  vor_qt_relocate "$prefix" || return 1
  vor_copy_mingw_runtime "$prefix" || return 1
  vor_copy_copyright "$work" "$prefix" qt6-base || return 1
  cp -r "$work/src/LICENSES" "$prefix/share/doc/qt6-base/" || return 1
  vor_log "installed in $((SECONDS - start)) s ($(du -sh "$prefix" | cut -f1))"
}

# vor_cached_build NAME PREFIX: prints PREFIX once it is a finished install, building it with
# vor_NAME_build when neither it nor its archive is there, and archiving it when asked. Under a
# lock, so that two runs build or restore it once; a finished install needs no lock.
vor_cached_build() {
  local name=$1 prefix=$2 work status=0
  if [ ! -f "$prefix/.vor-complete" ] || { [ "${VOR_WINDOWS_ARCHIVE:-0}" = 1 ] && [ ! -f "$prefix.tar.xz" ]; }; then
    vor_lock "$(basename "$prefix")"
    if ! vor_cached "$prefix"; then
      work="$(windows_cache_dir)/work/$(basename "$prefix")"
      if "vor_${name}_build" "$prefix" "$work"; then
        date -u +%FT%TZ >"$prefix/.vor-complete"
        [ "${VOR_WINDOWS_KEEP_WORK:-0}" = 1 ] || rm -rf "$work"
      else
        status=1
        vor_log "building $name for Windows failed; the sources and build stay in $work"
      fi
    fi
    if [ $status -eq 0 ] && [ "${VOR_WINDOWS_ARCHIVE:-0}" = 1 ] && [ ! -f "$prefix.tar.xz" ]; then
      vor_archive "$prefix" || status=1
    fi
    vor_unlock
  fi
  [ $status -eq 0 ] && echo "$prefix"
  return $status
}

windows_qt() {
  local prefix
  prefix=$(windows_qt_prefix) || return 1
  vor_cached_build qt "$prefix"
}

# --- libvterm and SQLite -----------------------------------------------------------------------

# vor_static_package PREFIX NAME LIBRARY TARGET VERSION: describes the static library
# PREFIX/lib/libLIBRARY.a and its headers in PREFIX/include twice: as NAME.pc for pkg-config, the
# way the Linux build finds it, and as a CMake package NAME with the imported target TARGET. Both
# locate the install from their own place, so it may be moved.
vor_static_package() {
  local prefix=$1 name=$2 library=$3 target=$4 version=$5
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/lib/cmake/$name" || return 1
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name for 64-bit Windows (MinGW-w64), static, from Debian's source package
Version: $version
Libs: -L\${libdir} -l$library
Cflags: -I\${includedir}
PC
  cat >"$prefix/lib/cmake/$name/${name}Config.cmake" <<CMAKE
# $name $version for 64-bit Windows (MinGW-w64), a static library built from Debian's source.
get_filename_component(_${name}_prefix "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET $target)
  add_library($target STATIC IMPORTED)
  set_target_properties($target PROPERTIES
    IMPORTED_LOCATION "\${_${name}_prefix}/lib/lib$library.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${_${name}_prefix}/include")
endif()
unset(_${name}_prefix)
CMAKE
  cat >"$prefix/lib/cmake/$name/${name}ConfigVersion.cmake" <<CMAKE
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CMAKE
}

# vor_compile_static OUT LIBRARY INCLUDE CFLAGS SOURCE...: compiles each SOURCE with MinGW, with
# the folder INCLUDE (may be empty) and the words of CFLAGS, into the static library
# OUT/libLIBRARY.a; VOR_WINDOWS_JOBS at a time.
vor_compile_static() {
  local out=$1 library=$2 include=$3 flags source running=0 failed=0
  read -r -a flags <<<"$4"
  shift 4
  [ -z "$include" ] || flags+=("-I$include")
  mkdir -p "$out/obj" || return 1
  for source in "$@"; do
    echo "  CC $source" >&2
    "$VOR_MINGW-gcc-posix" "${flags[@]}" -c "$source" -o "$out/obj/$(basename "$source" .c).o" &
    if [ $((++running)) -ge "${VOR_WINDOWS_JOBS:-2}" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while [ $running -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  [ $failed -eq 0 ] || return 1
  rm -f "$out/lib$library.a"
  "$VOR_MINGW-ar" rcs "$out/lib$library.a" "$out"/obj/*.o
}

# libvterm: its own Makefile goes through libtool; the library is a handful of C files with the
# generated tables already in the tarball, so they are compiled directly.
# Its functions carry a visibility attribute that PE files do not have; GCC says so for each.
VOR_VTERM_CFLAGS="-std=c99 -O2 -Wno-attributes"

# vor_library_prefix NAME PACKAGE CFLAGS: the cache folder of a static library built for Windows
# from the source of the installed Debian PACKAGE with CFLAGS.
vor_library_prefix() {
  local version
  version=$(vor_source_version "$2") || return 1
  echo "$(windows_cache_dir)/$1-${version#*:}-mingw-$(echo "$3" | vor_short_hash)"
}

# vor_upstream_version PACKAGE: the upstream part of the installed PACKAGE's source version.
vor_upstream_version() {
  local version
  version=$(vor_source_version "$1") || return 1
  version=${version#*:}
  echo "${version%-*}"
}

windows_vterm_prefix() { vor_library_prefix libvterm libvterm-dev "$VOR_VTERM_CFLAGS"; }

vor_vterm_build() {
  local prefix=$1 work=$2 version upstream
  version=$(vor_source_version libvterm-dev) || return 1
  upstream=$(vor_upstream_version libvterm-dev) || return 1
  vor_fetch_source libvterm "$version" "$work" || return 1
  rm -rf "$work/build" "$prefix"
  vor_compile_static "$work/build" vterm "$work/src/include" "$VOR_VTERM_CFLAGS" \
    "$work"/src/src/*.c || return 1
  mkdir -p "$prefix/include" "$prefix/lib" || return 1
  cp "$work/src/include"/*.h "$prefix/include/" &&
    cp "$work/build/libvterm.a" "$prefix/lib/" &&
    vor_copy_copyright "$work" "$prefix" libvterm &&
    vor_static_package "$prefix" vterm vterm vterm::vterm "$upstream"
}

windows_vterm() {
  local prefix
  prefix=$(windows_vterm_prefix) || return 1
  vor_cached_build vterm "$prefix"
}

# SQLite: Debian's source is SQLite's full tree, not the amalgamation, so the host builds
# sqlite3.c and sqlite3.h from it first (Tcl and a host compiler generate the parser and the
# keyword tables), then MinGW compiles that one file. The options are Debian's own, so that a
# history file behaves the same on both platforms, except that loading extensions is left out: the
# utility loads none, and on Windows each would be a DLL taken from wherever a query names.
VOR_SQLITE_CFLAGS="-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
  -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5
  -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
  -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
  -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1
  -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
  -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000
  -DSQLITE_OMIT_LOAD_EXTENSION"

windows_sqlite_prefix() { vor_library_prefix sqlite3 libsqlite3-dev "$VOR_SQLITE_CFLAGS"; }

vor_sqlite_build() {
  local prefix=$1 work=$2 version upstream
  version=$(vor_source_version libsqlite3-dev) || return 1
  upstream=$(vor_upstream_version libsqlite3-dev) || return 1
  # SQLite's configure and make take any blank in a path for two words.
  case $work in *[[:space:]]*)
    vor_log "SQLite's own build cannot work in '$work': choose a cache folder without blanks" \
      "(VOR_QT_WINDOWS_CACHE)"
    return 1 ;;
  esac
  vor_fetch_source sqlite3 "$version" "$work" || return 1
  rm -rf "$work/host" "$work/build" "$prefix"
  mkdir -p "$work/host" || return 1
  vor_log "generating the SQLite amalgamation"
  (cd "$work/host" && "$work/src/configure" --disable-tcl --disable-readline &&
    make sqlite3.c AMALGAMATION_LINE_MACROS=--linemacros=0) >"$work/host/generate.log" 2>&1 || {
    tail -n 30 "$work/host/generate.log" >&2
    return 1
  }
  vor_compile_static "$work/build" sqlite3 "" "${VOR_SQLITE_CFLAGS//$'\n'/ }" \
    "$work/host/sqlite3.c" || return 1
  mkdir -p "$prefix/include" "$prefix/lib" || return 1
  cp "$work/host/sqlite3.h" "$work/host/sqlite3ext.h" "$work/host/sqlite3session.h" "$prefix/include/" &&
    cp "$work/build/libsqlite3.a" "$prefix/lib/" &&
    vor_copy_copyright "$work" "$prefix" sqlite3 &&
    vor_static_package "$prefix" sqlite3 sqlite3 SQLite::SQLite3 "$upstream"
}

windows_sqlite() {
  local prefix
  prefix=$(windows_sqlite_prefix) || return 1
  vor_cached_build sqlite "$prefix"
}

# --- proving them ------------------------------------------------------------------------------

# windows_check [BUILD]: builds tests/win/third_party against the three installs (building them
# first if needed) in BUILD (default CACHE/work/check) and runs its programs under Wine with only
# Qt's bin folder on WINEPATH: the Qt one on the offscreen and on the minimal platform.
# Wine hands no QT_* variable of Linux to Windows programs; WINEQT_* ones reach them as QT_*.
# Both platforms have no fonts unless told: offscreen on Windows reads them from a folder (Qt ships
# none; here the Liberation fonts the Linux window uses), minimal takes the system's (Wine's) only
# with enable_fonts.
windows_check() {
  local build=${1:-$(windows_cache_dir)/work/check} qt vterm sqlite platform
  qt=$(windows_qt) && vterm=$(windows_vterm) && sqlite=$(windows_sqlite) || return 1
  rm -rf "$build"
  # pkg-config sees only the Windows packages, never the host's.
  PKG_CONFIG_LIBDIR="$vterm/lib/pkgconfig:$sqlite/lib/pkgconfig" PKG_CONFIG_PATH='' \
    "$qt/bin/qt-cmake" -S "$VOR_WINDOWS_ROOT/tests/win/third_party" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$vterm;$sqlite" >&2 &&
    cmake --build "$build" --parallel "${VOR_WINDOWS_JOBS:-2}" >&2 || return 1
  export VOR_WINEPREFIX=${VOR_WINEPREFIX:-$(windows_cache_dir)/work/wine-prefix}
  export WINEPATH WINEQT_QPA_FONTDIR WINEQT_FORCE_STDERR_LOGGING=1
  WINEPATH=$(winepath_of "$qt/bin")
  WINEQT_QPA_FONTDIR=$(winepath_of /usr/share/fonts/truetype/liberation2)
  for platform in offscreen minimal:enable_fonts; do
    vor_log "running qt_smoke.exe on the $platform platform under Wine"
    WINEQT_QPA_PLATFORM=$platform "$VOR_WINDOWS_ROOT/scripts/lib/wine-run" "$build/qt_smoke.exe" >&2 ||
      { vor_log "qt_smoke.exe failed on $platform"; return 1; }
  done
  vor_log "running libs_smoke.exe under Wine"
  "$VOR_WINDOWS_ROOT/scripts/lib/wine-run" "$build/libs_smoke.exe" >&2 ||
    { vor_log "libs_smoke.exe failed"; return 1; }
}

# winepath_of DIR: DIR as Wine's Z: drive shows it.
winepath_of() { echo "Z:${1//\//\\}"; }

# --- running it -------------------------------------------------------------------------------

vor_windows_usage() {
  sed -n '/^# Run:/,/^$/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

vor_windows_main() {
  local names=() name
  for name in "$@"; do
    case $name in
      --archive) export VOR_WINDOWS_ARCHIVE=1 ;;
      qt | vterm | sqlite | check) names+=("$name") ;;
      -h | --help) vor_windows_usage; return 0 ;;
      *) vor_log "unknown argument '$name'"; vor_windows_usage >&2; return 2 ;;
    esac
  done
  [ ${#names[@]} -gt 0 ] || names=(qt vterm sqlite)
  # shellcheck source=/dev/null
  source "$VOR_WINDOWS_ROOT/scripts/lib/common.sh"
  ensure_packages "${WINDOWS_PACKAGES[@]}" >&2 || return 1
  for name in "${names[@]}"; do
    "windows_$name" || return 1
  done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  vor_windows_main "$@"
  exit
fi

# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: the Debian packages the project needs, and installing the
# missing ones.

# Building: the compiler and build tools (ccache keeps rebuilds short), Qt, libpcap, the window's font, the console's terminal
# emulation (libvterm), the history (SQLite), the command line's option parser and JSON writer,
# the manual pages (scdoc), and the MinGW-w64 cross compiler for the host that runs a Windows
# toolchain's members under Wine (without it the build leaves the host out).
BUILD_PACKAGES=(g++ cmake ninja-build ccache pkg-config qt6-base-dev libgl-dev libpcap-dev fonts-liberation2
                libvterm-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev scdoc g++-mingw-w64-x86-64)
# Running without a display (a virtual X server and a screenshot); the window icon (Qt's SVG
# plugins); qt6ct and xdotool for scripts/screenshots.
RUN_PACKAGES=(xvfb x11-utils imagemagick libqt6svg6 qt6ct xdotool)
# Testing: GoogleTest; the end-to-end driver (Xvfb, xdotool, xclip, Xlib); network namespaces with
# a DHCP server and client; a decimal-comma locale; the Debian package checks; the accessibility
# test (a session bus, the AT-SPI registry and its Python client); the fuzz harnesses (clang with
# its libFuzzer and sanitizer runtimes); the Windows build and its tests (the MinGW-w64 cross
# compiler, GoogleTest built from the googletest sources, Wine to run the programs, sqlite3 to read
# the history the window keeps there).
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev xvfb xdotool xclip x11-utils imagemagick libx11-dev
               iproute2 dnsmasq-base udhcpc procps locales
               dpkg-dev lintian desktop-file-utils appstream dbus-daemon at-spi2-core python3-pyatspi
               clang libclang-rt-14-dev
               g++-mingw-w64-x86-64 wine64 libwine sqlite3)

# Building for Windows from Debian's own sources (scripts/lib/qt-windows.sh, scripts/lib/windows.sh):
# the MinGW-w64 compilers with the posix thread model (std::thread; Qt needs it), dpkg-source to
# check and unpack the source packages, the host Qt tools that a cross-built Qt runs (moc, rcc,
# uic; the same version as the Qt sources) and its CMake packages, Perl for Qt's header generator,
# Tcl to generate SQLite's amalgamation, the installed libvterm and SQLite packages whose source
# versions are the ones built, xz for the cache archives, Wine to run the results, and NSIS for the
# installer.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build
                  qt6-base-dev qt6-base-dev-tools perl tcl libvterm-dev libsqlite3-dev xz-utils
                  wine64 libwine nsis)

# ensure_packages NAME...: installs those of NAME that are not installed yet.
ensure_packages() {
  local missing=() name
  for name in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$name")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure DIR [CMAKE ARGS...]: with ccache where it is installed, so a second build of the same
# sources (another build folder, a fresh clone at the same depth) costs little.
configure() {
  local dir=$1 launcher=()
  shift
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$ROOT")} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

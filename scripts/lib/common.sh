# Shared by scripts/run and scripts/test: the Debian packages the project needs, and installing the
# missing ones.

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libpcap-dev fonts-liberation2
                libsqlite3-dev nlohmann-json3-dev)
RUN_PACKAGES=(xvfb x11-utils imagemagick)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev xvfb xdotool xclip x11-utils imagemagick iproute2
               dnsmasq-base udhcpc procps locales)
# Manual pages (scdoc); the window icon (Qt's SVG plugins); building, checking and installing the
# Debian package; the accessibility test (a session bus, the AT-SPI registry and its Python client).
BUILD_PACKAGES+=(scdoc)
RUN_PACKAGES+=(libqt6svg6 qt6ct xdotool)  # qt6ct and xdotool: scripts/screenshots
TEST_PACKAGES+=(dpkg-dev lintian desktop-file-utils appstream dbus-daemon at-spi2-core python3-pyatspi)
# The Windows build and its tests: the MinGW-w64 cross compiler (GoogleTest is built from the
# googletest sources) and Wine to run the programs.
TEST_PACKAGES+=(g++-mingw-w64-x86-64 wine64 libwine)
# The fuzz harnesses: clang with its libFuzzer and sanitizer runtimes.
TEST_PACKAGES+=(clang libclang-rt-14-dev)
# The toolchain console's terminal emulation.
BUILD_PACKAGES+=(libvterm-dev)
# The end-to-end tests close windows as a window manager does (Xlib).
TEST_PACKAGES+=(libx11-dev)
# The command line's option parser and JSON writer.
BUILD_PACKAGES+=(libcli11-dev nlohmann-json3-dev)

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

# configure DIR [CMAKE ARGS...]
configure() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

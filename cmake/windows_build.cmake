# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): the operation
# libraries, the command-line front end and the Windows tests, which run under Wine here; with Qt,
# libvterm and SQLite for Windows (scripts/lib/qt-windows.sh) also the history and the window.
# Included from the top-level CMakeLists.txt instead of the Linux build.

# Windows 10 API level; NOMINMAX keeps <windows.h> from defining min and max over std::min;
# _POSIX_THREAD_SAFE_FUNCTIONS gives gmtime_r and localtime_r (over gmtime_s and localtime_s).
# The resource compiler for the executables' icon, version information and manifest.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE
                        _UNICODE _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

set(VOR_SRC_ROOT ${PROJECT_SOURCE_DIR}/src)

add_subdirectory(src/common)
add_subdirectory(src/toolchain)

# The simulated bridges' toolchain as Windows programs, for the Windows-format demo.
add_subdirectory(sim)

# The nested build of the Linux build (cmake/wine_host.cmake): only the Wine member host and the
# simulator, and with the tests the stand-in Windows member.
option(VOR_WINE_HOST_ONLY "Build only vor-member-host.exe and vor_sim.exe (and member_helper.exe for tests)" OFF)
if(VOR_WINE_HOST_ONLY)
  if(BUILD_TESTING)
    add_executable(member_helper ${PROJECT_SOURCE_DIR}/tests/win/member_helper.cpp)
    target_link_options(member_helper PRIVATE -municode)
    set_target_properties(member_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  return()
endif()
add_subdirectory(src/net)
add_subdirectory(src/bridge)
add_subdirectory(src/upgrade)

# CLI11 and nlohmann-json are header-only, so the host's headers serve the Windows build too. Only
# their own folders are exposed (never /usr/include as a whole, whose C headers are glibc's), and
# small package files let find_package() take them.
set(vor_host_headers ${CMAKE_BINARY_DIR}/host-headers)
set(vor_host_packages ${CMAKE_BINARY_DIR}/host-packages)
file(MAKE_DIRECTORY ${vor_host_headers})
foreach(folder CLI nlohmann)
  if(EXISTS /usr/include/${folder} AND NOT EXISTS ${vor_host_headers}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${vor_host_headers}/${folder} SYMBOLIC)
  endif()
endforeach()
foreach(package CLI11:CLI11::CLI11 nlohmann_json:nlohmann_json::nlohmann_json)
  string(REPLACE ":" ";" parts ${package})
  list(GET parts 0 name)
  list(GET parts 1 target_namespace)
  list(GET parts 3 target_name)
  set(target ${target_namespace}::${target_name})
  file(WRITE ${vor_host_packages}/${name}/${name}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vor_host_headers})\n"
       "endif()\n")
  # Any version asked for: the headers are those the Linux build uses.
  file(WRITE ${vor_host_packages}/${name}/${name}ConfigVersion.cmake
       "set(PACKAGE_VERSION 3)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  set(${name}_DIR ${vor_host_packages}/${name} CACHE PATH "" FORCE)
endforeach()

# The window needs Qt for Windows, libvterm and SQLite built for MinGW: their install folders go in
# CMAKE_PREFIX_PATH (the toolchain searches only inside its root path, so they join that too).
# With Qt found the window is on by default; without it the build is the Qt-free one.
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
endforeach()
# Qt's host tools (moc, uic, rcc) are the Linux ones of qt6-base-dev-tools, the same Qt version.
if(NOT QT_HOST_PATH AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
  set(QT_HOST_PATH /usr CACHE PATH "Qt's host tools")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Qt's host tools' CMake packages")
endif()
find_package(Qt6 QUIET COMPONENTS Widgets)
option(VOR_WINDOWS_GUI "Build the window, the console and the history (Qt, libvterm and SQLite for Windows)"
       ${Qt6_FOUND})
set(VOR_GUI ${VOR_WINDOWS_GUI})
if(VOR_WINDOWS_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  find_package(sqlite3 CONFIG REQUIRED)
  find_package(vterm CONFIG REQUIRED)
endif()

add_subdirectory(src/diag)
if(VOR_WINDOWS_GUI)
  add_subdirectory(src/history)
endif()

add_subdirectory(src/demo)
add_subdirectory(src/cli)
if(VOR_WINDOWS_GUI)
  add_subdirectory(src/console)
  add_subdirectory(src/app)
endif()

option(VOR_WINDOWS_TESTS "Build the Windows tests (GoogleTest built from /usr/src/googletest)" ON)
if(VOR_WINDOWS_TESTS)
  enable_testing()
  set(VOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  add_subdirectory(tests/win)
endif()

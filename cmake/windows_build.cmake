# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): the operation
# libraries, the command-line front end and the Windows tests, which run under Wine here. Included
# from the top-level CMakeLists.txt instead of the Linux build.

# Windows 10 API level; NOMINMAX keeps <windows.h> from defining min and max over std::min.
# The resource compiler for the executables' icon, version information and manifest.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE
                        _UNICODE)

set(VOR_SRC_ROOT ${PROJECT_SOURCE_DIR}/src)

add_subdirectory(src/common)
add_subdirectory(src/toolchain)
add_subdirectory(src/net)
add_subdirectory(src/bridge)
add_subdirectory(src/upgrade)
add_subdirectory(src/diag)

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
if(EXISTS ${PROJECT_SOURCE_DIR}/src/cli/CMakeLists.txt)
  add_subdirectory(src/cli)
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

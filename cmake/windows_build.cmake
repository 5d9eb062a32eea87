# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): the operation
# libraries, the command-line front end and the Windows tests, which run under Wine here. Included
# from the top-level CMakeLists.txt instead of the Linux build.

# Windows 10 API level; NOMINMAX keeps <windows.h> from defining min and max over std::min.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE
                        _UNICODE)

set(VOR_SRC_ROOT ${PROJECT_SOURCE_DIR}/src)

add_subdirectory(src/common)
add_subdirectory(src/tools)
add_subdirectory(src/net)
add_subdirectory(src/target)
add_subdirectory(src/upgrade)
add_subdirectory(src/diag)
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

# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows host program that runs the vendor's Windows members under Wine on Linux
# (src/toolchain/win/member_host_main.cpp), cross-built by a nested MinGW-w64 build of this source
# tree and installed beside the utility. The nested build also makes the simulator for Windows
# (sim/, for the Windows-format demo of scripts/run --windows-toolchain and its test), and with the
# tests the stand-in Windows member of the tests (tests/win/member_helper.cpp).
find_program(VOR_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(VOR_MINGW_CXX)
  set(vor_wine_default ON)
else()
  set(vor_wine_default OFF)
endif()
option(VOR_WINE_MEMBERS "Build the host that runs Windows toolchain members under Wine (needs MinGW-w64)"
       ${vor_wine_default})

if(VOR_WINE_MEMBERS)
  include(ExternalProject)
  set(vor_host_dir ${CMAKE_BINARY_DIR}/windows-host)
  set(VOR_MEMBER_HOST_EXE ${vor_host_dir}/src/toolchain/vor-member-host.exe)
  set(VOR_MEMBER_HELPER_EXE ${vor_host_dir}/member_helper.exe)
  set(VOR_SIM_WINDOWS_EXE ${vor_host_dir}/sim/vor_sim.exe)
  set(vor_host_targets vor-member-host vor_sim)
  if(BUILD_TESTING)
    list(APPEND vor_host_targets member_helper)
  endif()
  set(vor_host_build)
  foreach(target ${vor_host_targets})
    list(APPEND vor_host_build --target ${target})
  endforeach()
  ExternalProject_Add(vor_member_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${vor_host_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release -DVOR_WINE_HOST_ONLY=ON -DBUILD_TESTING=${BUILD_TESTING}
               -DVOR_WERROR=${VOR_WERROR}
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> ${vor_host_build}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${VOR_MEMBER_HOST_EXE} ${VOR_MEMBER_HELPER_EXE} ${VOR_SIM_WINDOWS_EXE}
    USES_TERMINAL_BUILD ON)
  # Not executable on Linux: Wine loads it, the kernel never runs it.
  install(FILES ${VOR_MEMBER_HOST_EXE} DESTINATION lib/vor-upgrade)
  # Programs run from the build folder (scripts/run) find the host where the nested build left it.
  target_compile_definitions(vor_toolchain PRIVATE VOR_BUILD_MEMBER_HOST="${VOR_MEMBER_HOST_EXE}")
endif()

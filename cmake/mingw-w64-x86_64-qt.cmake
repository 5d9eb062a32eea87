# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles Qt for 64-bit Windows with Debian's MinGW-w64 (posix thread model), and programs
# built against that Qt. Unlike mingw-w64-x86_64.cmake it links nothing statically and names no
# emulator: a copy of it goes into the Qt install, which must not depend on this tree, and Qt's DLLs
# share one C++ runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) that sits beside
# them instead of one copy per DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix names only: the plain names are alternatives that may point to the win32 thread
# model, which has no std::thread or std::mutex for Qt to build on.
find_program(CMAKE_C_COMPILER NAMES x86_64-w64-mingw32-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES x86_64-w64-mingw32-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

// SPDX-License-Identifier: GPL-3.0-or-later
// Attaching the window program to the console of the program that started it.
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "app/win/parent_console.h"

namespace {

bool Usable(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
  const bool out = Usable(STD_OUTPUT_HANDLE);
  const bool err = Usable(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The C streams were set up at start without a handle; reopening them on the console also
  // serves std::cout and std::cerr, which write through them.
  if (!out && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
  if (!err && std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
}

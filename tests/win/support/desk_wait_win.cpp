// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder desk's waits without Qt, for the Windows tests: a plain wait on the handles.
#include <windows.h>

#include "support/desk_wait.h"
#include "toolchain/win/handle_wait.h"

int TestDeskWaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  return win::WaitForAnyHandle(handles, timeout_ms);
}

void TestDeskPause(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

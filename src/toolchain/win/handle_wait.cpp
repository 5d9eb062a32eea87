// SPDX-License-Identifier: GPL-3.0-or-later
// WaitForMultipleObjects over a desk's wait handles.
#include "toolchain/win/handle_wait.h"

#include <windows.h>

namespace win {

int WaitForAnyHandle(const std::vector<WaitHandle>& handles, int timeout_ms) {
  // Any negative timeout becomes INFINITE.
  const DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  if (handles.empty()) {
    ::Sleep(timeout == INFINITE ? 0 : timeout);
    return -1;
  }
  if (handles.size() > MAXIMUM_WAIT_OBJECTS) return -1;
  std::vector<HANDLE> raw;
  raw.reserve(handles.size());
  for (const WaitHandle& handle : handles) raw.push_back(reinterpret_cast<HANDLE>(handle.value));
  const DWORD result =
      ::WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), FALSE, timeout);
  // WAIT_OBJECT_0 is zero, so a signal on the third handle gives 2; a timeout or failure falls
  // through to -1.
  if (result < WAIT_OBJECT_0 + raw.size()) return static_cast<int>(result - WAIT_OBJECT_0);
  // An abandoned mutex counts as signalled at its index.
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + raw.size()) {
    return static_cast<int>(result - WAIT_ABANDONED_0);
  }
  return -1;
}

}  // namespace win

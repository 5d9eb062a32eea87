// The recorder desk's waits without Qt, for the Windows tests: a plain wait on the handles.
#include <windows.h>

#include "app/event_wait.h"
#include "tools/win/handle_wait.h"

int WaitAnyReadableInEventLoop(const std::vector<WaitHandle>& handles, int timeout_ms) {
  return win::WaitForAnyHandle(handles, timeout_ms);
}

void PauseInEventLoop(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

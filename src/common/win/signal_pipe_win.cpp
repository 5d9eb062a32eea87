// SPDX-License-Identifier: GPL-3.0-or-later
// SignalPipe on Windows: the console's Ctrl+C, Ctrl+Break and close events, noted by a control
// handler (which Windows runs on a thread of its own) and signalled through an event that the
// desk waits on beside the member's process handle.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <stdexcept>

#include "common/signal_pipe.h"

namespace {

HANDLE g_event = nullptr;
std::atomic<int> g_pending{0};

BOOL WINAPI OnControl(DWORD type) {
  int number = SIGTERM;
  if (type == CTRL_C_EVENT) number = SIGINT;
  if (type == CTRL_BREAK_EVENT) number = SIGBREAK;
  int none = 0;
  g_pending.compare_exchange_strong(none, number);
  ::SetEvent(g_event);
  // Handled: the waiting loop stops the member and ends the program. A closed console ends the
  // process anyway once the handler returns.
  return TRUE;
}

}  // namespace

SignalPipe& SignalPipe::Install() {
  static SignalPipe pipe;
  return pipe;
}

// The event's handle is kept in read_fd_: Windows handles carry 32 significant bits, so that 64-bit
// and 32-bit processes can share them (HandleToLong and LongToHandle convert).
SignalPipe::SignalPipe() {
  g_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_event == nullptr) throw std::runtime_error("cannot create an event");
  read_fd_ = static_cast<int>(::HandleToLong(g_event));
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

std::optional<int> SignalPipe::Take() {
  ::ResetEvent(g_event);
  const int number = g_pending.exchange(0);
  if (number == 0) return std::nullopt;
  return number;
}

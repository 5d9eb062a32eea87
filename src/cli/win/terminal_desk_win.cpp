// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal desk's waits on Windows: WaitForMultipleObjects on the member's process handle and
// the console-control event; answers are read from standard input line by line. Members share the
// program's console (no terminal of their own), so their output shows there directly.
#include <windows.h>

#include <chrono>

#include "cli/terminal_desk.h"
#include "toolchain/win/handle_wait.h"

namespace {

WaitHandle SignalHandle(SignalPipe& signals) {
  return WaitHandle{reinterpret_cast<std::intptr_t>(::LongToHandle(signals.fd()))};
}

}  // namespace

std::optional<std::string> TerminalDesk::ReadAnswer() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string line;
  for (;;) {
    char c;
    DWORD size = 0;
    // Ctrl+C ends a console read early; the control handler has noted it by then.
    const BOOL ok = ::ReadFile(input, &c, 1, &size, nullptr);
    HandleSignals();
    if (!ok || size == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    if (c != '\r' && line.size() < 256) line += c;
  }
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  return line.substr(start, line.find_last_not_of(" \t") - start + 1);
}

int TerminalDesk::WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  std::vector<WaitHandle> all = handles;
  all.push_back(SignalHandle(signals_));
  const int ready = win::WaitForAnyHandle(all, limit_.Clip(timeout_ms));
  if (limit_.Check() && !members_.empty()) members_.back().timed_out = true;
  if (ready == static_cast<int>(handles.size())) {
    HandleSignals();
    return -1;
  }
  return ready;
}

TerminalSpec TerminalDesk::MemberTerminal() const { return {}; }

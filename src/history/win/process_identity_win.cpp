// SPDX-License-Identifier: GPL-3.0-or-later
// Process identity on Windows: the process id with its creation time, and the boot it belongs to
// (the time the system started, to the second), so a reused id or a reboot never reads as the
// writer still running.
#include <windows.h>

#include <string>

#include "history/process_identity.h"

namespace {

// The moment the system booted, in seconds of the FILETIME epoch: now less the time since boot.
// Rounded to ten seconds, since the two readings are not taken at the same instant.
std::string BootStamp() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  const ULONGLONG now_seconds = ticks.QuadPart / 10000000ULL;
  const ULONGLONG boot_seconds = now_seconds - ::GetTickCount64() / 1000ULL;
  return std::to_string(boot_seconds / 10ULL * 10ULL);
}

// The creation time of process `pid` in 100 ns units, empty when it cannot be opened.
std::string CreationTime(DWORD pid, bool* running) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    // Access denied means it exists under another user; anything else means it is gone.
    *running = ::GetLastError() == ERROR_ACCESS_DENIED;
    return {};
  }
  DWORD exit_code = 0;
  *running = ::GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
  FILETIME created{}, exited{}, kernel{}, user{};
  std::string text;
  if (::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    ULARGE_INTEGER value{};
    value.LowPart = created.dwLowDateTime;
    value.HighPart = created.dwHighDateTime;
    text = std::to_string(value.QuadPart);
  }
  ::CloseHandle(process);
  return text;
}

}  // namespace

ProcessIdentity ThisProcess() {
  ProcessIdentity self;
  self.pid = static_cast<std::int64_t>(::GetCurrentProcessId());
  bool running = false;
  const std::string created = CreationTime(::GetCurrentProcessId(), &running);
  if (!created.empty()) self.start = BootStamp() + " " + created;
  return self;
}

bool StillRuns(const ProcessIdentity& writer) {
  if (writer.pid <= 0 || writer.pid > 0xFFFFFFFFLL) return false;
  bool running = false;
  const std::string created = CreationTime(static_cast<DWORD>(writer.pid), &running);
  if (!running) return false;
  // The creation time alone tells a reused id apart; it is absolute, so a reboot changes it too.
  if (writer.start.empty() || created.empty()) return true;
  const std::string::size_type blank = writer.start.find(' ');
  return blank != std::string::npos && writer.start.substr(blank + 1) == created;
}

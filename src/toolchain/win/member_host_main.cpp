// SPDX-License-Identifier: GPL-3.0-or-later
// vor-member-host.exe: runs one Windows toolchain member for the Linux build under Wine, exactly as
// the Windows build runs it, and hands its 32-bit exit status back through a file, since Wine's own
// exit status keeps only 8 bits. It composes nothing: the command line comes ready-made.
//
//   vor-member-host.exe --status HEX --dir HEX --line HEX
//
// Each value is its UTF-8 text in hexadecimal, so no quoting, code page or Wine's re-quoting of the
// arguments can change it: the status file to write, the working directory (both as Windows paths)
// and the command line for CreateProcessW. The status file receives the signed decimal status and a
// line break, written beside it first and then renamed over it, so a reader sees all or nothing; a
// member that cannot be started gives -1. Without a status file the run was cut short.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolchain/win/member_start.h"
#include "toolchain/win/wide_text.h"

namespace {

constexpr int kUsageStatus = 2;
HANDLE g_job = nullptr;

std::optional<std::string> FromHex(std::wstring_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  std::string text;
  text.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    text.push_back(static_cast<char>(high * 16 + low));
  }
  return text;
}

bool WriteStatus(const std::string& path, std::int32_t status) {
  const std::wstring target = win::Widen(path);
  const std::wstring temporary = target + L".part";
  win::UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  const std::string text = std::to_string(status) + "\n";
  DWORD written = 0;
  const bool ok = ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                              nullptr) &&
                  written == text.size() && ::FlushFileBuffers(file.get());
  file.reset();
  if (!ok || !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// Ctrl+C and Ctrl+Break are the member's to act on; the host waits on to report how it ended. A
// console closed or a session ending takes the member's job with the host.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  if (g_job != nullptr) ::TerminateJobObject(g_job, win::kStoppedStatus);
  return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::optional<std::string> status_path, directory, line;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring_view name = argv[i];
    std::optional<std::string> value = FromHex(argv[i + 1]);
    if (name == L"--status") status_path = std::move(value);
    if (name == L"--dir") directory = std::move(value);
    if (name == L"--line") line = std::move(value);
  }
  if (argc != 7 || !status_path || !directory || !line || status_path->empty()) {
    return kUsageStatus;
  }
  // The member inherits the working directory, as it inherits the Windows build's.
  if (!::SetCurrentDirectoryW(win::Widen(*directory).c_str())) {
    WriteStatus(*status_path, -1);
    return kUsageStatus;
  }
  std::optional<win::StartedMember> member = win::StartInJob(*line);
  if (!member) {
    WriteStatus(*status_path, -1);
    return kUsageStatus;
  }
  g_job = member->job.get();
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  ::WaitForSingleObject(member->process.get(), INFINITE);
  const std::int32_t status = win::ExitStatus(*member).value_or(-1);
  if (!WriteStatus(*status_path, status)) return kUsageStatus;
  // Leaving closes the job, which ends whatever the member left running.
  return static_cast<int>(status & 0xFF);
}

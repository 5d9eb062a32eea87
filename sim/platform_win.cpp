// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's system parts on Windows: wide-character file calls, LockFileEx, the console's
// input mode and its control events.
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench.h"
#include "platform.h"

namespace {

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The system's text for the last error of this thread.
std::string LastError() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = size > 0 && text ? std::wstring(text, size) : std::wstring();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : Utf8(message);
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Whether a file operation failed only because another program holds the file or is replacing it
// at this moment, so that trying again shortly afterwards may succeed.
bool Busy(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

}  // namespace

Invocation Invoked(const std::vector<std::string>&) {
  Invocation run;
  const std::filesystem::path self(OwnPath());
  run.member = Utf8(self.filename().wstring());
  run.kernel_dir = Utf8(self.parent_path().wstring());
  // The words as the system splits the command line, in UTF-16 (the narrow arguments would be in
  // the ANSI code page).
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) run.words.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
  }
  // A batch member names itself; a program copied under a member's name never reads its words so.
  if (!IsMemberName(run.member) && run.words.size() >= 2 && run.words[0] == "--as" &&
      IsMemberName(run.words[1])) {
    run.member = run.words[1];
    run.words.erase(run.words.begin(), run.words.begin() + 2);
  }
  return run;
}

std::filesystem::path FilePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string CurrentFolder() {
  std::error_code ec;
  return Utf8(std::filesystem::current_path(ec).wstring());
}

// FILE_SHARE_DELETE: a flash may rename a new bench over the file while it is read. A bench that is
// being replaced at this very moment cannot be opened; that lasts moments (a second at most here).
bool ReadWholeFile(const std::string& path, std::string& text) {
  const std::wstring wide = Wide(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || !Busy(::GetLastError())) break;
    ::Sleep(10);
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT
            : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
                                                                              : EIO;
    return false;
  }
  text.clear();
  char block[64 * 1024];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ::ReadFile(file, block, sizeof block, &got, nullptr) != 0) && got > 0) {
    text.append(block, got);
  }
  ::CloseHandle(file);
  if (!ok) errno = EIO;
  return ok;
}

// FILE_APPEND_DATA alone: every write goes to the end of the file at once.
bool AppendLine(const std::string& path, std::string_view line) {
  HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written,
                              nullptr) &&
                  written == line.size();
  ::CloseHandle(file);
  return ok;
}

// Through the C runtime's descriptor, whose text mode ends lines as a Windows console expects.
bool WriteOut(std::string_view text, std::string& error) {
  while (!text.empty()) {
    const unsigned part = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1 << 20));
    const int written = ::_write(1, text.data(), part);
    if (written <= 0) {
      error = std::strerror(errno);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// LockFileEx over the whole file waits until the lock is free; closing the handle releases it.
FileLock::FileLock(const std::string& path) {
  HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = LastError();
    return;
  }
  OVERLAPPED whole{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    error_ = LastError();
    ::CloseHandle(file);
    return;
  }
  handle_ = file;
  held_ = true;
}

FileLock::~FileLock() {
  if (!handle_) return;
  OVERLAPPED whole{};
  ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(static_cast<HANDLE>(handle_));
}

// MOVEFILE_WRITE_THROUGH returns only when the rename is on the disk.
bool ReplaceAtomically(const std::string&, const std::string& path, std::string_view text,
                       std::string& error) {
  const std::string temp = path + ".new." + std::to_string(::GetCurrentProcessId());
  const std::wstring wide_temp = Wide(temp);
  HANDLE file = ::CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create " + temp + ": " + LastError();
    return false;
  }
  bool ok = true;
  while (ok && !text.empty()) {
    DWORD written = 0;
    ok = ::WriteFile(file, text.data(), static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20)),
                     &written, nullptr) != 0;
    text.remove_prefix(written);
  }
  ok = ok && ::FlushFileBuffers(file);
  std::string problem = ok ? std::string() : LastError();
  ::CloseHandle(file);
  // Our own readers share the file's deletion; another program reading it may not, and holds it
  // for a while: up to 10 seconds are waited for.
  for (int attempt = 0; ok; ++attempt) {
    if (::MoveFileExW(wide_temp.c_str(), Wide(path).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      break;
    }
    if (!Busy(::GetLastError()) || attempt >= 1000) {
      ok = false;
      problem = LastError();
      break;
    }
    ::Sleep(10);
  }
  if (!ok) {
    ::DeleteFileW(wide_temp.c_str());
    error = "cannot write " + path + ": " + problem;
  }
  return ok;
}

// On a console, line input and echo off for the one key; what else is waiting is dropped with it.
void ReadOneKey() {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool console = ::GetConsoleMode(in, &saved) != 0;
  if (console) ::SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  char key = 0;
  DWORD got = 0;
  ::ReadFile(in, &key, 1, &got, nullptr);
  if (console) {
    ::FlushConsoleInputBuffer(in);
    ::SetConsoleMode(in, saved);
  }
}

namespace {

// The member a waiting program reports its ignored Ctrl+Break for.
std::string waiting_member;

BOOL WINAPI IgnoreBreak(DWORD event) {
  if (event != CTRL_BREAK_EVENT) return FALSE;
  std::printf("%s: ignoring Ctrl+Break\n", waiting_member.c_str());
  std::fflush(stdout);
  return TRUE;
}

}  // namespace

// Windows has no signals to refuse: a stop ends the member's job. What a program can refuse is
// Ctrl+Break; Ctrl+C still ends it, as SIGINT does on Linux.
void WaitForever(const std::string& member, bool ignore_stop) {
  if (ignore_stop) {
    waiting_member = member;
    ::SetConsoleCtrlHandler(IgnoreBreak, TRUE);
    std::printf("%s: the target does not answer; waiting for it (Ctrl+Break is ignored)\n",
                member.c_str());
  } else {
    std::printf("%s: the target does not answer; waiting for it\n", member.c_str());
  }
  std::fflush(stdout);
  for (;;) ::Sleep(INFINITE);
}

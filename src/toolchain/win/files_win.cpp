// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system calls on Windows, through the wide-character API so that any folder name works.
#include <windows.h>

#include <algorithm>

#include "toolchain/files.h"
#include "toolchain/win/unique_handle.h"
#include "toolchain/win/wide_text.h"

namespace files {
namespace {

DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(win::Widen(path).c_str());
}

// The system's wording of an error number, without its trailing line break.
std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = size > 0 ? win::Narrow(std::wstring_view(text, size)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

}  // namespace

// GetFileAttributesW answers for the entry itself, a link included; for the existence tests that
// is what matters, since a link to a member is started through the link anyway.
Entry Look(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::kNone;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Entry::kDirectory : Entry::kOther;
}

Entry LookAtEntry(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::kNone;
  // A directory link or junction is a link: it is removed itself, never entered.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Entry::kOther;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Entry::kDirectory : Entry::kOther;
}

std::optional<std::string> RemoveEntry(const std::string& path) {
  const std::wstring wide = win::Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return Reason(error);
  }
  // A directory link is removed with RemoveDirectory, which takes the link and not its target.
  const bool directory_link = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const BOOL removed =
      directory_link ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
  if (removed) return std::nullopt;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
  return Reason(error);
}

bool ChangeDirectory(const std::string& path) {
  return !path.empty() && ::SetCurrentDirectoryW(win::Widen(path).c_str()) != 0;
}

std::string LastFailure() { return Reason(::GetLastError()); }

std::string CurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (size == 0) return {};
    if (size < buffer.size()) {
      buffer.resize(size);
      return win::Narrow(buffer);
    }
    buffer.resize(size);  // the size needed, terminator included
  }
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_bytes) {
  // A member may still hold the file open for writing or deletion; share everything.
  win::UniqueHandle file(::CreateFileW(win::Widen(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all; pipes and devices
  // ("\\.\pipe\x", "CON") are turned away here.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  std::string raw;
  char chunk[4096];
  while (raw.size() < max_bytes) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, max_bytes - raw.size()));
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    raw.append(chunk, got);
  }
  return raw;
}

}  // namespace files

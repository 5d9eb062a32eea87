// SPDX-License-Identifier: GPL-3.0-or-later
// The Kernel folder's lock through LockFileEx. Windows locks are mandatory for the range they
// cover, so the lock covers one byte far past the holder's line, which stays readable.
#include <windows.h>

#include <ctime>
#include <utility>

#include "toolchain/files.h"
#include "toolchain/kernel_lock.h"
#include "toolchain/kernel_lock_text.h"
#include "toolchain/win/wide_text.h"

namespace {

constexpr DWORD kLockOffsetHigh = 1;  // byte 4 GiB: never part of the file's text

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::string ErrorText(DWORD code) {
  return "error " + std::to_string(code);
}

}  // namespace

KernelLock::Attempt KernelLock::TryTake() {
  if (taken_) return Attempt::kTaken;
  if (handle_ == -1) {
    HANDLE file = ::CreateFileW(win::Widen(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      failure_ = path_ + ": " + ErrorText(::GetLastError());
      return Attempt::kUnavailable;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
  }
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!::LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                    0, &at)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Attempt::kBusy;
    failure_ = path_ + ": " + ErrorText(code);
    return Attempt::kUnavailable;
  }
  taken_ = true;
  const std::string text =
      KernelLockText({program_, static_cast<long long>(::GetCurrentProcessId()),
                      static_cast<std::int64_t>(std::time(nullptr))});
  // The holder's line is for the others' message only: a failed write costs it its names.
  LARGE_INTEGER start{};
  DWORD written = 0;
  if (::SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN) &&
      ::SetEndOfFile(AsHandle(handle_))) {
    ::WriteFile(AsHandle(handle_), text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
  }
  return Attempt::kTaken;
}

void KernelLock::Release() {
  if (handle_ == -1) return;
  if (taken_) {
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN)) {
      ::SetEndOfFile(AsHandle(handle_));
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(AsHandle(handle_), 0, 1, 0, &at);
  }
  ::CloseHandle(AsHandle(handle_));
  handle_ = -1;
  taken_ = false;
}

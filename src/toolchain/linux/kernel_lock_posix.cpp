// SPDX-License-Identifier: GPL-3.0-or-later
// The Kernel folder's lock through flock(2): tied to the open file, so it goes with the process
// however that ends, and a second open in the same process is refused like another instance.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <utility>

#include "toolchain/files.h"
#include "toolchain/kernel_lock.h"
#include "toolchain/kernel_lock_text.h"

KernelLock::Attempt KernelLock::TryTake() {
  if (taken_) return Attempt::kTaken;
  if (handle_ < 0) {
    // Never through a link: the lock file is ours to write, and a link would send the write
    // elsewhere.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          0644);
    if (fd < 0) {
      failure_ = path_ + ": " + std::strerror(errno);
      return Attempt::kUnavailable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      failure_ = path_ + ": not a regular file";
      return Attempt::kUnavailable;
    }
    handle_ = fd;
  }
  const int fd = static_cast<int>(handle_);
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    if (errno == EWOULDBLOCK) return Attempt::kBusy;
    failure_ = path_ + ": " + std::strerror(errno);
    return Attempt::kUnavailable;
  }
  taken_ = true;
  const std::string text =
      KernelLockText({program_, static_cast<long long>(::getpid()),
                      static_cast<std::int64_t>(std::time(nullptr))});
  // The holder's line is for the others' message only: a failed write costs the message its
  // names, not the lock.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  }
  return Attempt::kTaken;
}

void KernelLock::Release() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  if (taken_) {
    // Emptied first: once unlocked, a reader must not name us as the holder.
    [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  handle_ = -1;
  taken_ = false;
}

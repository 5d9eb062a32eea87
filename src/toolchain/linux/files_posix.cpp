// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system calls on POSIX: stat/lstat, unlink, chdir and a non-blocking open.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/unique_fd.h"
#include "toolchain/files.h"

namespace files {
namespace {

// A failed stat or lstat reads as no entry, whatever the errno. Anything that is not a directory
// is kOther, and that includes a symbolic link seen by lstat.
Entry Classify(int result, const struct stat& info) {
  if (result != 0) return Entry::kNone;
  return S_ISDIR(info.st_mode) ? Entry::kDirectory : Entry::kOther;
}

}  // namespace

// stat follows symbolic links: a link to a folder is kDirectory, and a dangling link is kNone.
Entry Look(const std::string& path) {
  struct stat info {};
  if (path.empty()) return Entry::kNone;
  return Classify(::stat(path.c_str(), &info), info);
}

// lstat looks at the entry itself, so a link to a folder is kOther, even when dangling.
Entry LookAtEntry(const std::string& path) {
  struct stat info {};
  if (path.empty()) return Entry::kNone;
  return Classify(::lstat(path.c_str(), &info), info);
}

// A path that is already gone counts as removed. nullopt means the entry no longer exists; any
// other failure gives its error text.
std::optional<std::string> RemoveEntry(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return std::strerror(errno);
}

bool ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string LastFailure() { return std::strerror(errno); }

// The buffer starts at 4096 bytes and doubles while getcwd reports ERANGE. Any other failure
// returns the empty string with errno as getcwd left it, for LastFailure.
std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // Trims the zero padding down to the path's own length.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Gives nullopt when the path cannot be opened, is not a regular file or fails during a read.
// Otherwise the content comes back cut at max_bytes: with max_bytes 32, one read of 32 bytes ends
// the loop.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO without a writer must not hang; it is rejected below anyway.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string raw;
  char chunk[4096];
  while (raw.size() < max_bytes) {
    const std::size_t want = std::min(sizeof chunk, max_bytes - raw.size());
    const ssize_t got = ::read(fd.get(), chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    raw.append(chunk, static_cast<std::size_t>(got));
  }
  return raw;
}

}  // namespace files

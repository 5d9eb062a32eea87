// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's system parts on Linux: POSIX files, flock, termios and signals.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform.h"

Invocation Invoked(const std::vector<std::string>& args) {
  const std::string invoked = args.empty() ? std::string() : args[0];
  const std::size_t slash = invoked.rfind('/');
  Invocation run;
  run.member = slash == std::string::npos ? invoked : invoked.substr(slash + 1);
  // A bare name is the file in the current directory, as the window starts it.
  run.kernel_dir = slash == std::string::npos ? "." : invoked.substr(0, slash);
  if (run.kernel_dir.empty()) run.kernel_dir = "/";
  if (!args.empty()) run.words.assign(args.begin() + 1, args.end());
  return run;
}

std::filesystem::path FilePath(const std::string& utf8) { return utf8; }

std::string CurrentFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// One write with O_APPEND.
bool AppendLine(const std::string& path, std::string_view line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return written;
}

namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteOut(std::string_view text, std::string& error) {
  while (!text.empty()) {
    ssize_t written = ::write(1, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = std::strerror(errno);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// An exclusive flock; closing the file releases it.
FileLock::FileLock(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error_ = std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  held_ = true;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

// The folder is synced after the rename, so the rename itself survives a crash.
bool ReplaceAtomically(const std::string& dir, const std::string& path, std::string_view text,
                       std::string& error) {
  std::string temp = path + ".new." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) saved = errno;
    ::unlink(temp.c_str());
    error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
  }
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

// The rest of a key that sends several bytes (an arrow) is dropped with the mode.
void ReadOneKey() {
  termios saved{};
  bool terminal = ::isatty(0) && ::tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios single = saved;
    single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    single.c_cc[VMIN] = 1;
    single.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &single);
  }
  char key = 0;
  while (::read(0, &key, 1) < 0 && errno == EINTR) {
  }
  if (terminal) ::tcsetattr(0, TCSAFLUSH, &saved);
}

// Without `ignore_stop` every signal keeps its default action, so the first hang-up or terminate
// ends the program; with it both are taken and reported, and only SIGKILL (or SIGINT, Ctrl+C on
// its terminal) ends it.
void WaitForever(const std::string& member, bool ignore_stop) {
  if (ignore_stop) {
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGHUP);
    sigaddset(&taken, SIGTERM);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    std::printf("%s: the target does not answer; waiting for it (SIGHUP and SIGTERM are ignored)\n",
                member.c_str());
    std::fflush(stdout);
    for (;;) {
      int number = sigwaitinfo(&taken, nullptr);
      if (number > 0) {
        std::printf("%s: ignoring SIG%s\n", member.c_str(), sigabbrev_np(number));
        std::fflush(stdout);
      }
    }
  }
  std::printf("%s: the target does not answer; waiting for it\n", member.c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}

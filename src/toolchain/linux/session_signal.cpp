// SPDX-License-Identifier: GPL-3.0-or-later
// Session-wide signals: the group at once, the rest of the session found in /proc.
#include "toolchain/linux/session_signal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/unique_fd.h"

namespace posix_process {
namespace {

// The process group and session of `pid` from /proc/PID/stat ("pid (comm) state ppid pgrp
// session ..."; comm may hold blanks and parentheses, so fields are counted after the last ')').
bool GroupAndSession(const char* pid, pid_t& group, pid_t& session) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  char text[1024];
  const ssize_t size = ::read(file.get(), text, sizeof text - 1);
  if (size <= 0) return false;
  text[size] = '\0';
  const char* rest = std::strrchr(text, ')');
  if (!rest) return false;
  char state = 0;
  long ppid = 0, pgrp = 0, sid = 0;
  if (std::sscanf(rest + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &sid) != 4) return false;
  group = static_cast<pid_t>(pgrp);
  session = static_cast<pid_t>(sid);
  return true;
}

}  // namespace

void SignalSession(pid_t leader, int number) {
  ::kill(-leader, number);
  ::kill(leader, number);
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    pid_t group = 0, session = 0;
    if (GroupAndSession(entry->d_name, group, session) && session == leader && group != leader) {
      ::kill(static_cast<pid_t>(std::atol(entry->d_name)), number);
    }
  }
  ::closedir(proc);
}

}  // namespace posix_process

// SPDX-License-Identifier: GPL-3.0-or-later
// Process identity on POSIX systems, with the boot id and start time Linux offers in /proc.
#include "history/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

struct StatFields {
  bool found = false;
  char state = '?';
  std::string start_ticks;
};

// Fields 3 (state) and 22 (start time) of /proc/<pid>/stat. The command name (field 2) may
// hold blanks and parentheses, so counting starts after its last ')'.
StatFields ReadStat(std::int64_t pid) {
  StatFields fields;
  const std::string line = FirstLine("/proc/" + std::to_string(pid) + "/stat");
  const auto close = line.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 1));
  std::string word;
  for (int field = 3; rest >> word; ++field) {
    if (field == 3) fields.state = word.empty() ? '?' : word[0];
    if (field == 22) {
      fields.start_ticks = word;
      fields.found = true;
      break;
    }
  }
  return fields;
}

std::string BootId() { return FirstLine("/proc/sys/kernel/random/boot_id"); }

std::string StartOf(std::int64_t pid) {
  const StatFields stat = ReadStat(pid);
  const std::string boot = BootId();
  if (!stat.found || boot.empty()) return {};
  return boot + " " + stat.start_ticks;
}

}  // namespace

ProcessIdentity ThisProcess() {
  ProcessIdentity self;
  self.pid = static_cast<std::int64_t>(getpid());
  self.start = StartOf(self.pid);
  return self;
}

bool StillRuns(const ProcessIdentity& writer) {
  if (writer.pid <= 0) return false;
  if (!writer.start.empty() && !BootId().empty()) {
    const StatFields stat = ReadStat(writer.pid);
    // A zombie has ended; only its parent has not reaped it yet.
    if (!stat.found || stat.state == 'Z' || stat.state == 'X') return false;
    return StartOf(writer.pid) == writer.start;
  }
  if (kill(static_cast<pid_t>(writer.pid), 0) == 0) return true;
  return errno == EPERM;
}

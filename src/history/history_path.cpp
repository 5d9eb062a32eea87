// SPDX-License-Identifier: GPL-3.0-or-later
// Where the history lives on POSIX systems: the XDG state folder.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "history/history.h"

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return ".";
}

}  // namespace

std::string DefaultHistoryPath() {
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    state = xdg;
  } else {
    state = HomeFolder() + "/.local/state";
  }
  return state + "/vor-upgrade/history.sqlite3";
}

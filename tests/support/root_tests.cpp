// SPDX-License-Identifier: GPL-3.0-or-later
// Whether root-only tests must run, and what keeps them from running here.
#include "support/root_tests.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// True when `name` is an executable file in a folder of PATH.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

bool RootTestsRequired() {
  const char* value = std::getenv("VOR_REQUIRE_ROOT_TESTS");
  return value && std::string(value) == "1";
}

std::optional<std::string> RootTestBlocker(const std::vector<std::string>& tools) {
  if (::geteuid() != 0) return "needs root for a private network namespace";
  for (const std::string& tool : tools) {
    if (!OnPath(tool)) return tool + " is not installed";
  }
  return std::nullopt;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line's tests against a Windows toolchain need: Wine, the test build's member
// host, and a Wine prefix of their own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "toolchain/linux/wine_member.h"

// Why such a test cannot run here (empty: it can), given the files it needs beyond the host as
// (path, what it is) pairs. When it can, the program is pointed at the host and the prefix.
inline std::string PrepareCliWine(
    std::initializer_list<std::pair<const char*, const char*>> also_needed = {}) {
  if (!wine_member::FindWineLoader()) return "wine64 is not installed";
  if (!std::filesystem::exists(VOR_TEST_MEMBER_HOST)) return "the member host was not built";
  for (const auto& [path, what] : also_needed) {
    if (!std::filesystem::exists(path)) return std::string(what) + " was not built";
  }
  ::setenv("VOR_MEMBER_HOST", VOR_TEST_MEMBER_HOST, 1);
  ::setenv("VOR_WINEPREFIX", VOR_TEST_WINE_PREFIX, 1);
  return {};
}

// Undoes PrepareCliWine for the tests that follow.
inline void ForgetCliWine() {
  ::unsetenv("VOR_MEMBER_HOST");
  ::unsetenv("VOR_WINEPREFIX");
}

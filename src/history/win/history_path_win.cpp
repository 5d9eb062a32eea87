// SPDX-License-Identifier: GPL-3.0-or-later
// Where the history lives on Windows: the user's local application data, which does not roam.
// history.h before <windows.h>: Windows declares a function named OperationStart, which would
// hide the history's type of that name.
#include "history/history.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>

#include "toolchain/win/wide_text.h"

std::string DefaultHistoryPath() {
  PWSTR folder = nullptr;
  std::string path = ".";
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
    path = win::Narrow(folder);
  }
  ::CoTaskMemFree(folder);
  // Forward slashes, which Windows and SQLite take as well: the store splits folders at '/'.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path + "/vor-upgrade/history.sqlite3";
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Where the history lives on Windows: the user's local application data, which does not roam.
#include <windows.h>

#include <shlobj.h>

#include "history/history.h"
#include "toolchain/win/wide_text.h"

std::string DefaultHistoryPath() {
  PWSTR folder = nullptr;
  std::string path = ".";
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
    path = win::Narrow(folder);
  }
  ::CoTaskMemFree(folder);
  return path + "\\vor-upgrade\\history.sqlite3";
}

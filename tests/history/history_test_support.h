// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the history tests: a temporary state folder and running the helper process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "history/operation.h"

// A fresh folder, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A running helper with its standard output on a pipe.
struct Helper {
  pid_t pid = -1;
  int out = -1;
};

// Starts tests/history/history_helper with `args`; as another user (nobody) when `as_nobody`.
Helper StartHelper(const std::vector<std::string>& args, bool as_nobody = false);
// One line of the helper's output (without the newline); empty at its end.
std::string ReadLine(const Helper& helper);
// Everything the helper still writes, then its exit status (-1 when it did not exit normally).
int FinishHelper(Helper& helper, std::string* rest = nullptr);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// Files in `folder` whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);

// Runs SQL on a database file through SQLite directly (fixtures, damage, inspection).
void ExecSql(const std::string& path, const std::string& sql);
int UserVersion(const std::string& path);

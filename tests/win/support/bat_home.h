// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary HomeDir for the Windows tests: a folder whose name holds a blank and a non-ASCII
// letter, with a Kernel folder of real batch members (CRLF lines) that record how cmd saw them.
#pragma once

#include <string>
#include <vector>

class BatHome {
 public:
  // Creates `leaf` inside a fresh temporary directory (with Kernel unless `with_kernel` is false)
  // and makes it the current directory.
  explicit BatHome(const std::string& leaf = "home d\xC3\xBCr", bool with_kernel = true);
  // Restores the previous current directory and removes everything.
  ~BatHome();
  BatHome(const BatHome&) = delete;
  BatHome& operator=(const BatHome&) = delete;

  // UTF-8, backslashes.
  const std::string& path() const { return path_; }
  std::string kernel() const { return path_ + "\\Kernel"; }

  // Writes Kernel\<name> as a batch file: "@echo off", a line that appends
  // "<name>|<working directory>|<word 1>|...|<word 8>" to Kernel\calls.log, then `lines`; every
  // line ends in CRLF.
  void WriteMember(const std::string& name, const std::vector<std::string>& lines) const;
  // Writes a file, path relative to the home folder, bytes as given.
  void WriteFile(const std::string& relative, const std::string& content) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The lines of Kernel\calls.log, with trailing blanks, CRs and the bars of missing words removed.
  std::vector<std::string> Calls() const;

 private:
  std::string root_;
  std::string path_;
  std::string previous_cwd_;
};

// The helper program built beside the tests (tests/win/member_helper.cpp), full path.
std::string MemberHelperPath();

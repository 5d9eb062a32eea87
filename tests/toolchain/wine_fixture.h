// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of Windows members through Wine share: batch members written the Windows way, the
// stand-in program, the process table's view of Wine's programs, and a fixture that warms the
// prefix once per test program and skips (or fails, in CI) without Wine or the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/recorder_desk.h"
#include "support/temp_home.h"

using Lines = std::vector<std::string>;

// Writes Kernel/<name> as a batch file: "@echo off", a line that appends
// "<name>|<working directory>|<word 1>|...|<word 8>" to Kernel\calls.log, then `lines`; every line
// ends in CRLF. (cmd writes the log in the console's code page, so its paths are checked in ASCII
// homes; the stand-in program writes UTF-8.)
void WriteBatch(const TempHome& home, const std::string& name, const Lines& lines);
// The lines of Kernel/calls.log with trailing blanks, CRs and the bars of missing words removed.
Lines Calls(const TempHome& home);
// Copies the stand-in Windows program (tests/win/member_helper.cpp) to Kernel/<name>.
void CopyHelper(const TempHome& home, const std::string& name);
// Live processes whose first argument names something inside `folder` (Wine shows a Windows
// program's own path there).
std::set<long> LiveProgramsInside(const std::string& folder);
// The same, given up to two seconds to end.
std::set<long> ProgramsInside(const std::string& folder);
// The session of this process's running host, which leads the member's session.
long HostSession();

class WineTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  // Why the Wine tests cannot run here, or "".
  static std::string Missing();
  void SetUp() override;

  static inline std::string loader_;
  static inline bool prepared_ = false;
};

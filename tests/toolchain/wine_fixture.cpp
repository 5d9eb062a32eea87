// SPDX-License-Identifier: GPL-3.0-or-later
// The shared parts of the Wine member tests.
#include "wine_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/process_table.h"
#include "toolchain/linux/wine_member.h"
#include "support/root_tests.h"

namespace fs = std::filesystem;

// Writes Kernel/<name> as a batch file: "@echo off", a line that appends
// "<name>|<working directory>|<word 1>|...|<word 8>" to Kernel\calls.log, then `lines`; every line
// ends in CRLF. (cmd writes the log in the console's code page, so its paths are checked in ASCII
// homes; the stand-in program writes UTF-8.)
void WriteBatch(const TempHome& home, const std::string& name, const Lines& lines) {
  std::string text = "@echo off\r\n";
  text += "echo %~nx0^|%CD%^|%1^|%2^|%3^|%4^|%5^|%6^|%7^|%8>>\"%~dp0calls.log\"\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  home.WriteFile("Kernel/" + name, text);
}

// The lines of Kernel/calls.log with trailing blanks, CRs and the bars of missing words removed.
Lines Calls(const TempHome& home) {
  Lines lines;
  for (std::string line : home.Calls()) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '|')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

void CopyHelper(const TempHome& home, const std::string& name) {
  fs::copy_file(VOR_TEST_MEMBER_HELPER, home.kernel() + "/" + name,
                fs::copy_options::overwrite_existing);
}

// Live processes whose first argument names something inside `folder` (Wine shows a Windows
// program's own path there).
std::set<long> LiveProgramsInside(const std::string& folder) {
  std::set<long> found;
  for (const ProcessEntry& entry : ProcessTable()) {
    if (entry.state != 'Z' && ProcessArgv0(entry.pid).find(folder) != std::string::npos) {
      found.insert(entry.pid);
    }
  }
  return found;
}

// The same, given up to two seconds to end.
std::set<long> ProgramsInside(const std::string& folder) {
  std::set<long> found;
  for (int attempt = 0; attempt < 40; ++attempt) {
    found = LiveProgramsInside(folder);
    if (found.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return found;
}

// The session of the running host, which leads the member's session.
long HostSession() {
  for (const ProcessEntry& entry : ProcessTable()) {
    if (entry.state != 'Z' && entry.parent == ::getpid() &&
        ProcessArgv0(entry.pid) == VOR_TEST_MEMBER_HOST) {
      return entry.session;
    }
  }
  return 0;
}

void WineTest::SetUpTestSuite() {
  ::setenv("VOR_WINEPREFIX", VOR_TEST_WINE_PREFIX, 1);
  ::setenv("VOR_MEMBER_HOST", VOR_TEST_MEMBER_HOST, 1);
  ::unsetenv("VOR_WINE64");
  loader_ = wine_member::FindWineLoader().value_or("");
  if (!Missing().empty()) return;
  // The prefix once for the whole program (kept in the build folder for the next run), and its
  // server kept warm from here on; it ends by itself a minute after the last member.
  RecorderDesk desk;
  prepared_ = !wine_member::PrepareWine(desk, loader_).has_value();
}

std::string WineTest::Missing() {
  if (loader_.empty()) return "wine64 is not installed";
  if (!fs::exists(VOR_TEST_MEMBER_HOST)) return "the member host was not built";
  if (!fs::exists(VOR_TEST_MEMBER_HELPER)) return "the stand-in member was not built";
  return {};
}

void WineTest::SetUp() {
  const std::string missing = Missing();
  if (!missing.empty()) {
    VOR_ROOT_TEST_CANNOT_RUN(missing);
  }
  ASSERT_TRUE(prepared_) << "Wine could not be prepared in " << VOR_TEST_WINE_PREFIX;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A whole Download against a Windows-format Kernel through Wine: the stand-in read.exe, CRLF batch
// members writing their results the way batch files do, and program_flash.bat's 32-bit statuses
// read as the operation must read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/main_state.h"
#include "support/recorder_desk.h"
#include "support/temp_home.h"
#include "toolchain/files.h"
#include "toolchain/linux/wine_member.h"
#include "upgrade/upgrade.h"
#include "wine_fixture.h"

namespace {

constexpr char kBuild[] = "2.7.3 Dec 21 2006 00:25:10";
constexpr char kIp[] = "198.51.100.7";
constexpr char kMacText[] = "00-01-40-0A-0B-0C";

class WineDownload : public WineTest {
 protected:
  WineDownload() {
    state_.HomeDir = home_.path();
    state_.InterfaceIp = kIp;
    state_.UpgradeMac = MacAddress{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C}};
    CopyHelper(home_, "read.exe");
    WriteBatch(home_, "version.bat", {std::string(">verinfo.txt echo ") + kBuild, "exit /b 0"});
    WriteBatch(home_, "get_device_type.bat", {">get_device_type.tmp echo 5", "exit /b 0"});
    WriteBatch(home_, "get_devinf.bat",
               {">get_devinf.tmp echo id=3 hw=Coax 4-20 #1.0 pin=0", "exit /b 0"});
    std::filesystem::create_directories(home_.path() + "/Tool");
    home_.WriteFile("Tool/prm_VOR512.inf", "[prm]\r\n");
  }

  TempHome home_{"home dir"};
  RecorderDesk desk_;
  MainState state_;
  Lines memo_;
  Log log_{[this](const std::string& line) { memo_.push_back(line); }};
};

// Through Wine's own 8-bit status, -1000 would read as 24 (programmed) and 200 as -56 (failed).
TEST_F(WineDownload, FlashStatusesDecideTheOutcome) {
  struct Case {
    const char* flash;
    DownloadOutcome outcome;
    const char* explanation;  // the log line before "Err: upgrade fail.", or ""
  } cases[] = {
      // The parameter file is named relative to Kernel; cmd finds it.
      {"if not exist %4 exit /b -103", DownloadOutcome::kUpgraded, ""},
      {"exit /b 200", DownloadOutcome::kUpgraded, ""},
      {"exit /b -105", DownloadOutcome::kFailed, "Err: flash programming failed."},
      {"exit /b -1000", DownloadOutcome::kFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flash);
    WriteBatch(home_, "program_flash.bat", {c.flash, "exit /b 0"});
    memo_.clear();
    desk_.boxes.clear();
    EXPECT_EQ(Download(state_, desk_, log_).outcome, c.outcome) << testing::PrintToString(memo_);
    EXPECT_EQ(files::CurrentDirectory(), home_.path());
    ASSERT_EQ(desk_.boxes.size(), 1u);
    if (c.outcome == DownloadOutcome::kUpgraded) {
      EXPECT_EQ(desk_.boxes[0].caption, "Success") << desk_.boxes[0].text;
      EXPECT_EQ(state_.VersionText, kBuild);
      continue;
    }
    EXPECT_EQ(desk_.boxes[0], ErrorBox("Upgrade Fail", "Fail"));
    ASSERT_GE(memo_.size(), 2u);
    EXPECT_EQ(memo_.back(), "Err: upgrade fail.");
    if (*c.explanation != '\0') {
      EXPECT_EQ(memo_[memo_.size() - 2], c.explanation);
    }
  }
  // read.exe and program_flash.bat by their paths on drive Z:, the line as the operation built it.
  const std::string kernel = wine_member::WindowsPath(home_.kernel());
  std::vector<std::string> lines;
  for (const RecordedMember& run : desk_.members) {
    if (run.command_line.find("read.exe") != std::string::npos ||
        run.command_line.find("program_flash.bat") != std::string::npos) {
      lines.push_back(run.command_line);
    }
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\"" + kernel + "\\read.exe\" -i " + kIp + " -m " + kMacText + " -a 0x0");
  EXPECT_EQ(lines[1], "\"" + kernel + "\\program_flash.bat\"  " + kIp + " " + kMacText +
                          " Coax_4-20_1.0 ../Tool/prm_VOR512.inf " + kMacText + " NO_PRM_INF");
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Operations through the Kernel folder protocol with real batch members under Windows: result
// files written by cmd's redirection (CRLF lines), stale results cleared before a run, the folder
// entered and left, backslash paths, a home folder with a blank or a non-ASCII letter.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "common/main_state.h"
#include "support/bat_home.h"
#include "support/recorder_desk.h"
#include "bridge/mac_query.h"
#include "bridge/version.h"
#include "toolchain/files.h"
#include "toolchain/win/wide_text.h"
#include "upgrade/upgrade.h"

namespace {

using Lines = std::vector<std::string>;

constexpr char kBuild[] = "2.7.3 Dec 21 2006 00:25:10";
constexpr char kIp[] = "198.51.100.7";
constexpr char kMacText[] = "00-01-40-0A-0B-0C";

class OperationsWin : public testing::Test {
 protected:
  explicit OperationsWin(const std::string& leaf = "home dir", bool with_kernel = true)
      : home_(leaf, with_kernel) {
    state_.HomeDir = home_.path();
    state_.InterfaceIp = kIp;
  }

  // version.bat, get_device_type.bat and get_devinf.bat writing their results the way batch
  // files do: "> file echo text" leaves "text" and CRLF.
  void QueryMembers() {
    home_.WriteMember("version.bat", {std::string(">verinfo.txt echo ") + kBuild, "exit /b 0"});
    home_.WriteMember("get_device_type.bat", {">get_device_type.tmp echo 5", "exit /b 0"});
    home_.WriteMember("get_devinf.bat",
                      {">get_devinf.tmp echo id=3 hw=Coax 4-20 #1.0 pin=0", "exit /b 0"});
  }

  std::string ScriptCall(const std::string& name) const {
    return name + "|" + home_.kernel() + "|" + kIp + "|" + kMacText;
  }

  BatHome home_;
  RecorderDesk desk_;
  MainState state_;
  Lines memo_;
  Log log_{[this](const std::string& line) { memo_.push_back(line); }};
};

TEST_F(OperationsWin, VersionAndDeviceInformationFromBatchResults) {
  QueryMembers();
  EXPECT_TRUE(QueryVersion(state_, desk_, kMacText, log_));
  // Carriage returns are dropped in text mode; the version line ends at its line break.
  EXPECT_EQ(state_.VersionText, kBuild);
  EXPECT_EQ(state_.DevType, 5);
  EXPECT_EQ(state_.DevInfo, "id=3 hw=Coax 4-20 #1.0 pin=0\n");
  EXPECT_EQ(home_.Calls(), (Lines{ScriptCall("version.bat"), ScriptCall("get_device_type.bat"),
                                  ScriptCall("get_devinf.bat")}));
  EXPECT_EQ(files::CurrentDirectory(), home_.path());
  EXPECT_TRUE(desk_.boxes.empty());
}

TEST_F(OperationsWin, StaleResultIsClearedBeforeTheRun) {
  QueryMembers();
  home_.WriteFile("Kernel\\verinfo.txt", "1.0 old\r\n");
  // The member proves the old result was gone before it ran, and then writes none.
  home_.WriteMember("version.bat", {"if exist verinfo.txt exit /b 9", "exit /b 0"});
  EXPECT_FALSE(QueryVersion(state_, desk_, kMacText, log_));
  EXPECT_EQ(home_.Calls(), Lines{ScriptCall("version.bat")});
  EXPECT_FALSE(home_.Exists("Kernel\\verinfo.txt"));
  EXPECT_EQ(state_.VersionText, "");
  EXPECT_EQ(files::CurrentDirectory(), home_.path());
}

TEST_F(OperationsWin, NegativeBatchStatusFailsTheQuery) {
  QueryMembers();
  home_.WriteMember("get_device_type.bat", {">get_device_type.tmp echo 5", "exit /b -1"});
  EXPECT_FALSE(QueryDeviceInfo(state_, desk_, kMacText, log_));
  // get_devinf.bat runs only after a status of 0 or more.
  EXPECT_EQ(home_.Calls(), Lines{ScriptCall("get_device_type.bat")});
  EXPECT_EQ(files::CurrentDirectory(), home_.path());
}

TEST_F(OperationsWin, MacQueryReadsTheAddressWithBackslashPaths) {
  home_.WriteMember("query_address.bat",
                    {">query_address.tmp echo 00:01:40:0a:0B:0c", "exit /b 0"});
  MacAddress mac{};
  EXPECT_TRUE(QueryTargetMac(state_, desk_, mac, log_));
  EXPECT_EQ(mac, (MacAddress{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C}}));
  ASSERT_EQ(desk_.members.size(), 1u);
  EXPECT_EQ(desk_.members[0].command_line, std::string("\"query_address.bat\"  ") + kIp);
  EXPECT_EQ(home_.Calls(), Lines{"query_address.bat|" + home_.kernel() + "|" + kIp});
}

// read.exe is a program started by its absolute path from HomeDir; program_flash.bat gets the
// parameter file as a path through the parent folder, which it can test with "if exist".
TEST_F(OperationsWin, UpgradeRunsTheProgramAndTheBatchFileWithBackslashPaths) {
  QueryMembers();
  ASSERT_TRUE(::CopyFileW(win::Widen(MemberHelperPath()).c_str(),
                          win::Widen(home_.kernel() + "\\read.exe").c_str(), FALSE));
  home_.WriteMember("program_flash.bat", {"if not exist %4 exit /b -103", "exit /b 0"});
  state_.UpgradeMac = MacAddress{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C}};
  EXPECT_FALSE(UpgradeFirmware(state_, desk_, log_));
  EXPECT_EQ(memo_.at(memo_.size() - 2), "Err: prm.inf not found.");
  const std::string flash_words = std::string("|") + kIp + "|" + kMacText +
                                  "|Coax_4-20_1.0|..\\Tool\\prm_VOR512.inf|" + kMacText +
                                  "|NO_PRM_INF";
  EXPECT_EQ(home_.Calls(), (Lines{std::string("read.exe|") + home_.path() + "|-i|" + kIp + "|-m|" +
                                      kMacText + "|-a|0x0",
                                  "program_flash.bat|" + home_.kernel() + flash_words}));
  EXPECT_TRUE(desk_.members.at(1).command_line.starts_with("\"" + home_.kernel() +
                                                           "\\program_flash.bat\"  "))
      << desk_.members.at(1).command_line;

  ASSERT_TRUE(::CreateDirectoryW(win::Widen(home_.path() + "\\Tool").c_str(), nullptr));
  home_.WriteFile("Tool\\prm_VOR512.inf", "[prm]\r\n");
  memo_.clear();
  EXPECT_TRUE(UpgradeFirmware(state_, desk_, log_));
  EXPECT_EQ(state_.VersionText, kBuild);
  EXPECT_EQ(files::CurrentDirectory(), home_.path());
}

class OperationsWinNoKernel : public OperationsWin {
 protected:
  OperationsWinNoKernel() : OperationsWin("home dir", /*with_kernel=*/false) {}
};

TEST_F(OperationsWinNoKernel, MissingKernelFolderRunsNothing) {
  EXPECT_FALSE(QueryVersion(state_, desk_, kMacText, log_));
  EXPECT_EQ(memo_.back(), "Err: Can't change dir to " + home_.path() + "\\Kernel");
  EXPECT_TRUE(desk_.members.empty());
  EXPECT_EQ(files::CurrentDirectory(), home_.path());
}

class OperationsWinNonAscii : public OperationsWin {
 protected:
  OperationsWinNonAscii() : OperationsWin("h\xC3\xB6me d\xC3\xBCr") {}
};

TEST_F(OperationsWinNonAscii, QueryWorksInAHomeFolderWithNonAsciiLetters) {
  QueryMembers();
  EXPECT_TRUE(QueryVersion(state_, desk_, kMacText, log_)) << testing::PrintToString(memo_);
  EXPECT_EQ(state_.VersionText, kBuild);
  EXPECT_EQ(files::CurrentDirectory(), home_.path());
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// RunTool on Windows with real members: batch files run by cmd and a helper program, in a home
// folder whose name holds a blank; statuses, command lines, words, working directories, the
// refusal of cmd's special characters, stopping a member with what it started.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/bat_home.h"
#include "support/recorder_desk.h"
#include "toolchain/files.h"
#include "toolchain/run_tool.h"
#include "toolchain/win/unique_handle.h"
#include "toolchain/win/wide_text.h"

namespace {

using Lines = std::vector<std::string>;

// The process id the helper program wrote to `path`, once it is there.
std::optional<DWORD> ProcessIdIn(const std::string& path) {
  std::ifstream in(std::filesystem::path(win::Widen(path)));
  unsigned long pid = 0;
  if (!(in >> pid) || pid == 0) return std::nullopt;
  return static_cast<DWORD>(pid);
}

class RunToolWin : public testing::Test {
 protected:
  BatHome home_{"home dir"};
  RecorderDesk desk_;
};

struct StatusCase {
  const char* exit_line;
  std::int32_t status;
};

TEST_F(RunToolWin, BatchExitStatusesReadAsSigned) {
  const StatusCase cases[] = {
      {"exit /b 0", 0},   {"exit /b 151", 151}, {"exit /b -105", -105},
      {"exit /b -1", -1}, {"exit /b 259", 259},  // STILL_ACTIVE: the end is seen apart from the
                                                 // status
  };
  for (const StatusCase& c : cases) {
    home_.WriteMember("version.bat", {c.exit_line});
    ASSERT_TRUE(files::ChangeDirectory(home_.kernel()));
    EXPECT_EQ(RunTool(desk_, "version.bat", " 1").status(), c.status) << c.exit_line;
    ASSERT_TRUE(files::ChangeDirectory(home_.path()));
  }
  EXPECT_TRUE(desk_.boxes.empty());
}

TEST_F(RunToolWin, BareNameRunsInTheKernelFolderWithTheCommandLineAsComposed) {
  home_.WriteMember("query_address.bat", {"exit /b 0"});
  ASSERT_TRUE(files::ChangeDirectory(home_.kernel()));
  EXPECT_EQ(RunTool(desk_, "query_address.bat", " 198.51.100.7").status(), 0);
  ASSERT_EQ(desk_.members.size(), 1u);
  // The quoted name, two blanks, the address: nothing added, nothing escaped.
  EXPECT_EQ(desk_.members[0].command_line, "\"query_address.bat\"  198.51.100.7");
  EXPECT_EQ(desk_.members[0].status, 0);
  EXPECT_EQ(home_.Calls(), Lines{"query_address.bat|" + home_.kernel() + "|198.51.100.7"});
}

TEST_F(RunToolWin, AbsolutePathWithBlanksStartsTheBatchFile) {
  home_.WriteMember("program_flash.bat",
                    {"if exist ..\\Tool\\prm_VOR512.inf exit /b 7", "exit /b -103"});
  ASSERT_TRUE(files::ChangeDirectory(home_.kernel()));
  const std::string path = home_.kernel() + "\\program_flash.bat";
  EXPECT_EQ(RunTool(desk_, path, " a b").status(), -103);
  ::CreateDirectoryW(L"..\\Tool", nullptr);
  home_.WriteFile("Tool\\prm_VOR512.inf", "x\r\n");
  EXPECT_EQ(RunTool(desk_, path, " a b").status(), 7);
  EXPECT_EQ(desk_.members.at(0).command_line, "\"" + path + "\"  a b");
  EXPECT_EQ(home_.Calls().at(0), "program_flash.bat|" + home_.kernel() + "|a|b");
}

TEST_F(RunToolWin, ProgramGetsTheWordsAndTheCurrentDirectory) {
  ASSERT_TRUE(::CopyFileW(win::Widen(MemberHelperPath()).c_str(),
                          win::Widen(home_.kernel() + "\\read.exe").c_str(), FALSE));
  home_.WriteFile("Kernel\\read.exe.status", "4294967191");
  const std::string path = home_.kernel() + "\\read.exe";
  EXPECT_EQ(RunTool(desk_, path, "-i 198.51.100.7 -m 00-01-40-0A-0B-0C -a 0x0").status(), -105);
  EXPECT_EQ(home_.Calls(),
            Lines{"read.exe|" + home_.path() + "|-i|198.51.100.7|-m|00-01-40-0A-0B-0C|-a|0x0"});
}

TEST_F(RunToolWin, MissingMemberOrDirectoryOfThatNameIsReportedAndNotRun) {
  ASSERT_TRUE(files::ChangeDirectory(home_.kernel()));
  EXPECT_EQ(RunTool(desk_, "version.bat", " 1").status(), -1);
  ::CreateDirectoryW(L"get_devinf.bat", nullptr);
  EXPECT_EQ(RunTool(desk_, "get_devinf.bat", " 1").status(), -1);
  EXPECT_EQ(desk_.boxes, (std::vector<RecordedBox>{ErrorBox("Err: Can't find version.bat"),
                                                   ErrorBox("Err: Can't find get_devinf.bat")}));
  EXPECT_TRUE(desk_.members.empty());
}

// Text a user typed (the PE field) must never reach cmd as an operator, an escape, a variable or a
// group; each such line is refused with a box, and nothing runs.
TEST_F(RunToolWin, BatchArgumentsWithCmdSpecialCharactersAreRefused) {
  home_.WriteMember("per_test.bat", {"exit /b 0"});
  home_.WriteMember("get_devinf.CMD", {"exit /b 0"});
  ASSERT_TRUE(files::ChangeDirectory(home_.kernel()));
  const char* lines[] = {" 1 & echo x> injected.txt",
                         " 1 | more",
                         " 1 > injected.txt",
                         " 1 < calls.log",
                         " 1 ^& x",
                         " %PATH%",
                         " \"1\" & x",
                         " (1)",
                         " 1) & (x",
                         " 1\r\necho x> injected.txt",
                         " 1\nx",
                         " 1&&x",
                         // Delayed expansion, and separators that split one word into several.
                         " !PATH!",
                         " 1,2;3=4 1400 10000",
                         " 1,2",
                         " 1;2",
                         " a=b"};
  for (const char* args : lines) {
    desk_.boxes.clear();
    EXPECT_EQ(RunTool(desk_, "per_test.bat", args).status(), -1) << args;
    ASSERT_EQ(desk_.boxes.size(), 1u) << args;
    EXPECT_EQ(desk_.boxes[0].caption, "Error");
    EXPECT_TRUE(desk_.boxes[0].text.starts_with("Err: The arguments for per_test.bat hold "))
        << desk_.boxes[0].text;
  }
  desk_.boxes.clear();
  EXPECT_EQ(RunTool(desk_, "get_devinf.CMD", " 1 & x").status(), -1);
  EXPECT_EQ(desk_.boxes.size(), 1u);
  EXPECT_TRUE(desk_.members.empty());
  EXPECT_FALSE(home_.Exists("Kernel\\injected.txt"));
  EXPECT_TRUE(home_.Calls().empty());

  // The same characters reach a program untouched: no command interpreter reads its line.
  ASSERT_TRUE(::CopyFileW(win::Widen(MemberHelperPath()).c_str(), L"read.exe", FALSE));
  EXPECT_EQ(RunTool(desk_, "read.exe", "-i 1&2 (x) %y%").status(), 0);
  EXPECT_EQ(home_.Calls(), Lines{"read.exe|" + home_.kernel() + "|-i|1&2|(x)|%y%"});
  // Plain argument lines of every operation pass.
  EXPECT_EQ(RunTool(desk_, "per_test.bat",
                    " 198.51.100.7 00-01-40-0A-0B-0C 00-01-40-0A-0B-0D 0x1F -12.5 1_a/b.c").status(),
            0);
}

// Inside the quotes around the path cmd still expands %...%; a bare name is not affected.
TEST_F(RunToolWin, BatchPathWithAPercentSignIsRefused) {
  BatHome home("50% home");
  home.WriteMember("version.bat", {"exit /b 4"});
  ASSERT_TRUE(files::ChangeDirectory(home.kernel()));
  const std::string path = home.kernel() + "\\version.bat";
  EXPECT_EQ(RunTool(desk_, path, " 1").status(), -1);
  EXPECT_EQ(
      desk_.boxes,
      (std::vector<RecordedBox>{ErrorBox(
          "Err: The path " + path +
          " holds '%', which the Windows command interpreter would act on; it was not run.")}));
  EXPECT_TRUE(desk_.members.empty());
  EXPECT_EQ(RunTool(desk_, "version.bat", " 1").status(), 4);
}

TEST_F(RunToolWin, StoppedMemberEndsWithWhatItStartedAndReadsAsFailed) {
  ASSERT_TRUE(::CopyFileW(win::Widen(MemberHelperPath()).c_str(),
                          win::Widen(home_.kernel() + "\\cert.exe").c_str(), FALSE));
  // The batch member starts a program that marks that it runs, then waits for the release and
  // leaves a mark of its own: the stop comes only once it runs, and the release only after the
  // stop, so the second mark shows that it outlived the stop.
  home_.WriteMember("per_test.bat", {"cert.exe --hold ..\\running.txt ..\\release.txt "
                                     "..\\still_running.txt",
                                     "exit /b 0"});
  ASSERT_TRUE(files::ChangeDirectory(home_.kernel()));
  win::UniqueHandle program;
  desk_.on_member_started = [&](MemberControl& control) {
    std::optional<DWORD> pid;
    for (int waited = 0; waited < 30000 && !(pid = ProcessIdIn(home_.path() + "\\running.txt"));
         waited += 20) {
      ::Sleep(20);
    }
    ASSERT_TRUE(pid) << "the program the member starts did not run";
    program = win::UniqueHandle(::OpenProcess(SYNCHRONIZE, FALSE, *pid));
    ASSERT_TRUE(program.valid());
    control.Stop();
    control.Stop();  // a second request changes nothing
    EXPECT_TRUE(control.Stopping());
  };
  const std::int32_t status = RunTool(desk_, "per_test.bat", " 1").status();
  EXPECT_LT(status, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(status), 0xC000013Au);
  ASSERT_TRUE(program.valid());
  home_.WriteFile("release.txt", "");
  EXPECT_EQ(::WaitForSingleObject(program.get(), 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(home_.Exists("still_running.txt"));
}

TEST_F(RunToolWin, NonAsciiHomeFolderWorksThroughTheWideCalls) {
  BatHome home;  // "home dür"
  home.WriteMember("version.bat", {"echo 2.7.3> verinfo.txt", "exit /b 3"});
  ASSERT_TRUE(IsFolder(home.kernel()));
  ASSERT_TRUE(IsPlainFile(home.kernel() + "\\version.bat"));
  ASSERT_TRUE(files::ChangeDirectory(home.kernel()));
  EXPECT_EQ(files::CurrentDirectory(), home.kernel());
  EXPECT_EQ(RunTool(desk_, home.kernel() + "\\version.bat", " 1").status(), 3);
  EXPECT_EQ(files::ReadRegularFile("verinfo.txt", 100), "2.7.3\r\n");
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows toolchain on Linux: CRLF batch members and a MinGW-built stand-in program run through
// Wine and the member host, in homes whose names hold a blank or a non-ASCII letter; the statuses,
// words and working directories they see, the console, stopping them, and Wine missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process_table.h"
#include "support/recorder_desk.h"
#include "support/temp_home.h"
#include "wine_fixture.h"
#include "toolchain/linux/wine_member.h"
#include "toolchain/run_tool.h"

namespace {

namespace fs = std::filesystem;

class WineMembers : public WineTest {
 protected:
  // Enters the Kernel folder so that a relative member path resolves there, then goes back to the
  // home. EXPECT rather than ASSERT lets the second chdir run even when the first one fails.
  std::int32_t RunInKernel(const TempHome& home, const std::string& path, const std::string& args) {
    EXPECT_EQ(::chdir(home.kernel().c_str()), 0);
    const std::int32_t status = RunTool(desk_, path, args).status();
    EXPECT_EQ(::chdir(home.path().c_str()), 0);
    return status;
  }

  // The blank in the home's name puts a space into every path handed to Wine and the host.
  TempHome home_{"home dir"};
  RecorderDesk desk_;
};

// Content decides the kind, with the name only as a second test. An MZ header counts as Windows
// even without an extension ("helper"). A .bat or .CMD text without "#!" is a batch file, whatever
// its line ends. A "#!" script, an ELF binary or a .txt file never goes to Wine, even when it is
// named .exe or holds batch text.
TEST(WindowsMemberKind, OnlyWindowsProgramsAndBatchFilesGoThroughWine) {
  TempHome home;
  struct Case {
    const char* name;
    std::string content;
    bool windows;
  } cases[] = {
      {"read.exe", std::string("MZ\x90\0\3\0\0\0", 8), true},
      {"helper", std::string("MZ\x90\0\3\0\0\0", 8), true},
      {"version.bat", "@echo off\r\nexit /b 0\r\n", true},
      {"get_devinf.CMD", "exit /b 0\n", true},
      {"per_test.bat", "#!/bin/bash\nexit 0\n", false},
      {"elf.bat", std::string("\x7f" "ELF\2\1\1\0", 8), false},
      {"read2.exe", "#!/bin/sh\nexit 0\n", false},
      {"notes.txt", "exit /b 0\r\n", false},
  };
  for (const Case& c : cases) {
    home.WriteFile("Kernel/" + std::string(c.name), c.content);
    EXPECT_EQ(wine_member::IsWindowsMember(home.kernel() + "/" + c.name), c.windows) << c.name;
  }
  // The simulated toolchain's members are links to a Linux program.
  ASSERT_EQ(::symlink("elf.bat", (home.kernel() + "/program_flash.bat").c_str()), 0);
  // The link resolves to the ELF file, so its .bat name does not make it a Windows member.
  EXPECT_FALSE(wine_member::IsWindowsMember(home.kernel() + "/program_flash.bat"));
  // A file that does not exist is not a Windows member.
  EXPECT_FALSE(wine_member::IsWindowsMember(home.kernel() + "/missing.bat"));
}

// Absolute paths gain the Z: drive and have their slashes turned into backslashes, with UTF-8
// bytes kept as they are. Relative paths only have their slashes turned.
TEST(WindowsPath, AbsolutePathsAreOnDriveZ) {
  EXPECT_EQ(wine_member::WindowsPath("/home/a b/K\xC3\xBCrnel/read.exe"),
            "Z:\\home\\a b\\K\xC3\xBCrnel\\read.exe");
  EXPECT_EQ(wine_member::WindowsPath("version.bat"), "version.bat");
  EXPECT_EQ(wine_member::WindowsPath("Kernel/version.bat"), "Kernel\\version.bat");
}

TEST_F(WineMembers, StatusesAreTheMembersOwnThirtyTwoBits) {
  // Wine's own exit status would give 24 for -1000, -56 for 200 and 3 for 259.
  const std::int32_t statuses[] = {0, 151, 200, -105, -1000, -1, 259};
  CopyHelper(home_, "read.exe");
  for (const std::int32_t status : statuses) {
    SCOPED_TRACE(status);
    WriteBatch(home_, "version.bat", {"exit /b " + std::to_string(status)});
    EXPECT_EQ(RunInKernel(home_, "version.bat", " 1"), status);
    home_.WriteFile("Kernel/read.exe.status",
                    std::to_string(static_cast<std::uint32_t>(status)));
    EXPECT_EQ(RunTool(desk_, home_.kernel() + "/read.exe", "-i 198.51.100.7").status(), status);
    EXPECT_EQ(desk_.members.back().status, status);
  }
  // Non-zero statuses are only returned; RunTool raises no box for them.
  EXPECT_TRUE(desk_.boxes.empty());
}

// The MZ header sends the file to Wine, which cannot load it. The result is -1, and no box is
// raised.
TEST_F(WineMembers, AProgramThatCannotStartGivesMinusOne) {
  home_.WriteFile("Kernel/read.exe", std::string("MZ not really a program", 23));
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/read.exe", "-i 1").status(), -1);
  EXPECT_TRUE(desk_.boxes.empty());
}

// The command line keeps the path exactly as given: a relative name stays relative, and an
// absolute one becomes a Z: path. Arguments starting with a blank leave two blanks after the
// quoted name.
TEST_F(WineMembers, MembersGetTheWordsAndTheWorkingDirectoryAsOnWindows) {
  WriteBatch(home_, "query_address.bat", {"exit /b 0"});
  EXPECT_EQ(RunInKernel(home_, "query_address.bat", " 198.51.100.7"), 0);
  ASSERT_EQ(desk_.members.size(), 1u);
  // The quoted name, two blanks, the address: nothing added, nothing escaped.
  EXPECT_EQ(desk_.members[0].command_line, "\"query_address.bat\"  198.51.100.7");

  const std::string kernel = wine_member::WindowsPath(home_.kernel());
  WriteBatch(home_, "program_flash.bat", {"exit /b -103"});
  // The blanks inside " a  b" stay on the command line. cmd's %1 and %2 still see just a and b.
  EXPECT_EQ(RunInKernel(home_, home_.kernel() + "/program_flash.bat", " a  b"), -103);
  EXPECT_EQ(desk_.members.back().command_line, "\"" + kernel + "\\program_flash.bat\"  a  b");

  // read.exe runs from the home, not from Kernel, so its logged directory is the home's Windows
  // path.
  CopyHelper(home_, "read.exe");
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/read.exe",
                    "-i 198.51.100.7 -m 00-01-40-0A-0B-0C -a 0x0").status(),
            0);
  // Calls strips the empty words, so each line ends at the member's last real argument.
  EXPECT_EQ(Calls(home_),
            (Lines{"query_address.bat|" + kernel + "|198.51.100.7",
                   "program_flash.bat|" + kernel + "|a|b",
                   "read.exe|" + wine_member::WindowsPath(home_.path()) +
                       "|-i|198.51.100.7|-m|00-01-40-0A-0B-0C|-a|0x0"}));
}

TEST_F(WineMembers, NonAsciiHomeFolderWorks) {
  TempHome home("home d\xC3\xBCr");
  CopyHelper(home, "read.exe");
  // This is -105 in its unsigned 32-bit form, so it checks that a non-ASCII home does not disturb
  // the sign.
  home.WriteFile("Kernel/read.exe.status", "4294967191");
  EXPECT_EQ(RunInKernel(home, home.kernel() + "/read.exe", "-a 0x0"), -105);
  WriteBatch(home, "version.bat", {"echo 2.7.3> verinfo.txt", "exit /b 3"});
  EXPECT_EQ(RunInKernel(home, home.kernel() + "/version.bat", " 1"), 3);
  // With no blank before ">", echo writes exactly "2.7.3", and cmd ends the line with CRLF.
  EXPECT_EQ(home.ReadFile("Kernel/verinfo.txt"), "2.7.3\r\n");
  const Lines calls = Calls(home);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "read.exe|" + wine_member::WindowsPath(home.kernel()) + "|-a|0x0");
}

// The '&' is refused before any process starts. The result is one box, no recorded member, and a
// redirection that never runs, so injected.txt does not appear.
TEST_F(WineMembers, CmdSpecialCharactersAreRefusedBeforeWine) {
  WriteBatch(home_, "per_test.bat", {"exit /b 0"});
  EXPECT_EQ(RunInKernel(home_, "per_test.bat", " 1 & echo x> injected.txt"), -1);
  ASSERT_EQ(desk_.boxes.size(), 1u);
  EXPECT_TRUE(desk_.boxes[0].text.starts_with("Err: The arguments for per_test.bat hold '&'"))
      << desk_.boxes[0].text;
  EXPECT_TRUE(desk_.members.empty());
  EXPECT_FALSE(home_.Exists("Kernel/injected.txt"));
}

TEST_F(WineMembers, OutputReachesTheConsole) {
  WriteBatch(home_, "version.bat", {"echo Reading the version of the A target", "exit /b 0"});
  EXPECT_EQ(RunInKernel(home_, "version.bat", " 1"), 0);
  EXPECT_NE(desk_.members.at(0).output.find("Reading the version of the A target"),
            std::string::npos)
      << desk_.members[0].output;
}

// The reply ends in a bare CR, as a typed Enter does. cmd's echo then writes the answer with CRLF.
TEST_F(WineMembers, KeysReachTheMember) {
  desk_.on_member_output = [this](std::string_view bytes) {
    if (bytes.find("Press a key") != std::string_view::npos) desk_.running->SendInput("yes\r");
  };
  WriteBatch(home_, "program_flash.bat",
             {"set /p answer=Press a key ", "echo got %answer%> answer.txt", "exit /b 0"});
  EXPECT_EQ(RunInKernel(home_, "program_flash.bat", " 1"), 0);
  EXPECT_EQ(home_.ReadFile("Kernel/answer.txt"), "got yes\r\n");
}

// A hanging batch member, and one whose child left the member's session (cmd's "start" gives it a
// console and a session of its own, so no signal to the session reaches it): both end at Stop,
// with nothing of them left running.
TEST_F(WineMembers, StopEndsTheMemberAndEverythingItStarted) {
  // Each case runs program_flash.bat until it prints "ready". The desk then stops it, and the test
  // checks what is still running.
  struct Case {
    const char* name;
    Lines lines;
    std::size_t programs;  // the member's programs from the Kernel folder running at the stop
  } cases[] = {
      {"hanging batch", {"echo ready", ":loop", "ping -n 2 127.0.0.1 >nul", "goto loop"}, 0},
      {"child outside the session",
       {"start \"\" cert.exe --touch-after 60000 ..\\still_running.txt",
        // Until the child has logged its start.
        ":wait", "find \"cert.exe\" calls.log >nul", "if errorlevel 1 goto wait",
        "echo ready", ":loop", "ping -n 2 127.0.0.1 >nul", "goto loop"},
       1},
  };
  CopyHelper(home_, "cert.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBatch(home_, "program_flash.bat", c.lines);
    long session = 0;
    std::size_t programs_at_stop = 0;
    // Once Stop is asked for, later output must not trigger a second stop or overwrite the
    // snapshot, hence the Stopping check. The session and the program count are read at this
    // point, while the host is still alive to be found.
    desk_.on_member_output = [&](std::string_view bytes) {
      if (bytes.find("ready") != std::string_view::npos && !desk_.running->Stopping()) {
        session = HostSession();
        programs_at_stop = LiveProgramsInside(wine_member::WindowsPath(home_.kernel())).size();
        desk_.running->Stop();
      }
    };
    const std::int32_t status = RunInKernel(home_, "program_flash.bat", " 1");
    // The host ends with the hang-up before it could write a status: the stopped member's status.
    EXPECT_EQ(status, -(128 + SIGHUP));
    EXPECT_EQ(desk_.members.back().status, status);
    // A zero session means the host was never seen in the process table while the member ran.
    ASSERT_GT(session, 0);
    EXPECT_EQ(programs_at_stop, c.programs);
    // Nothing may survive in the host's session. No Windows program from Kernel may survive
    // either, including cert.exe, which "start" placed outside that session.
    EXPECT_EQ(LiveProcessesAfterSettling(ProcessKey::kSession, session), std::set<long>{});
    EXPECT_EQ(ProgramsInside(wine_member::WindowsPath(home_.kernel())), std::set<long>{});
  }
}

// VOR_WINE64 points at a file that does not exist. It is unset at once so that later tests find
// the real loader again.
TEST_F(WineMembers, WineMissingIsReportedAndGivesMinusOne) {
  WriteBatch(home_, "version.bat", {"exit /b 0"});
  ::setenv("VOR_WINE64", (home_.path() + "/no-wine64").c_str(), 1);
  const std::int32_t status = RunInKernel(home_, "version.bat", " 1");
  ::unsetenv("VOR_WINE64");
  EXPECT_EQ(status, -1);
  const std::string text =
      "Err: version.bat is a Windows program; running it needs Wine, which is not installed "
      "(Debian package wine64).";
  // The same text appears once as an error box and once as a notice. No member is recorded, and no
  // batch line ever ran.
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox(text)});
  EXPECT_EQ(desk_.notices, Lines{text});
  EXPECT_TRUE(desk_.members.empty());
  EXPECT_TRUE(Calls(home_).empty());
}

// A new prefix, with a blank in its name, is placed under the temporary home. Only the first run
// may prepare it, and it gives exactly two notices.
TEST_F(WineMembers, ANewPrefixIsPreparedOnFirstUseAndShown) {
  const std::string prefix = home_.path() + "/wine prefix";
  ::setenv("VOR_WINEPREFIX", prefix.c_str(), 1);
  WriteBatch(home_, "version.bat", {"exit /b 7"});
  const std::int32_t first = RunInKernel(home_, "version.bat", " 1");
  const Lines notices = desk_.notices;
  const std::int32_t second = RunInKernel(home_, "version.bat", " 1");
  // Ends the server of the temporary prefix, which would otherwise be kept warm. The variable is
  // then pointed back at the shared prefix for the tests that follow.
  wine_member::EndWineServer(loader_);
  ::setenv("VOR_WINEPREFIX", VOR_TEST_WINE_PREFIX, 1);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 7);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "Preparing Wine for the Windows toolchain...");
  EXPECT_TRUE(notices[1].starts_with("Wine is ready (")) << notices[1];
  EXPECT_TRUE(notices[1].ends_with(" s).")) << notices[1];
  // Prepared once.
  EXPECT_EQ(desk_.notices, notices);
  EXPECT_TRUE(fs::exists(prefix + "/system.reg"));
}

// A stand-in for Wine (a script named wine64, with a wineserver beside it that logs its
// arguments) for what does not need Wine itself: the hand-over to the host, a status that does not
// come from the host, and the prefix's server ended when Wine outlasts a stop.
class FakeWine : public testing::Test {
 protected:
  // SetUp gives the prefix a system.reg, the file a prepared prefix holds (see the test above).
  // host.exe holds only "MZ", and the fake wineserver appends "<prefix>|<arguments>" to server.log
  // beside it.
  void SetUp() override {
    fs::create_directories(home_.path() + "/wine/prefix");
    home_.WriteFile("wine/prefix/system.reg", "");
    home_.WriteFile("wine/host.exe", "MZ");
    ::setenv("VOR_WINEPREFIX", (home_.path() + "/wine/prefix").c_str(), 1);
    ::setenv("VOR_MEMBER_HOST", (home_.path() + "/wine/host.exe").c_str(), 1);
    ::setenv("VOR_WINE64", (home_.path() + "/wine/wine64").c_str(), 1);
    WriteScript("wine/wineserver", "echo \"$WINEPREFIX|$*\" >> \"$(dirname \"$0\")/server.log\"");
    WriteBatch(home_, "version.bat", {"exit /b 0"});
  }
  // Clears the three variables so that later suites fall back to their own Wine settings.
  void TearDown() override {
    ::unsetenv("VOR_WINE64");
    ::unsetenv("VOR_MEMBER_HOST");
    ::unsetenv("VOR_WINEPREFIX");
  }
  void WriteScript(const std::string& relative, const std::string& body) {
    home_.WriteFile(relative, "#!/bin/bash\n" + body + "\n");
    ::chmod((home_.path() + "/" + relative).c_str(), 0755);
  }
  // The arguments " 1  2" carry a double blank so the test can check that the host receives the
  // line byte for byte.
  std::int32_t Run() {
    EXPECT_EQ(::chdir(home_.kernel().c_str()), 0);
    const std::int32_t status = RunTool(desk_, "version.bat", " 1  2").status();
    EXPECT_EQ(::chdir(home_.path().c_str()), 0);
    return status;
  }
  // Reads two hex digits per character and drops a trailing odd digit. For example, "5A3A" gives
  // "Z:".
  static std::string FromHex(const std::string& hex) {
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return text;
  }

  TempHome home_{"home dir"};
  RecorderDesk desk_;
};

// The fake wine64 prints the three Wine variables, then its arguments, one per line. That makes
// ten lines in all: the host, then --status, --dir and --line, each followed by its value in hex,
// so no quoting or encoding can alter the bytes.
TEST_F(FakeWine, TheHostGetsItsRunInAnEncodingNothingCanChange) {
  WriteScript("wine/wine64",
              "printf '%s\\n' \"$WINEPREFIX\" \"$WINEDEBUG\" \"$WINEDLLOVERRIDES\" \"$@\""
              " > ../wine/args.txt");
  Run();
  std::vector<std::string> args;
  std::istringstream in(home_.ReadFile("wine/args.txt"));
  for (std::string line; std::getline(in, line);) args.push_back(line);
  ASSERT_EQ(args.size(), 10u) << home_.ReadFile("wine/args.txt");
  EXPECT_EQ(args[0], home_.path() + "/wine/prefix");
  EXPECT_EQ(args[1], "-all");
  EXPECT_EQ(args[2], "mscoree,mshtml=");
  EXPECT_EQ(args[3], home_.path() + "/wine/host.exe");
  EXPECT_EQ(args[4], "--status");
  EXPECT_TRUE(FromHex(args[5]).starts_with("Z:\\")) << FromHex(args[5]);
  EXPECT_EQ(args[6], "--dir");
  EXPECT_EQ(FromHex(args[7]), wine_member::WindowsPath(home_.kernel()));
  EXPECT_EQ(args[8], "--line");
  EXPECT_EQ(FromHex(args[9]), "\"version.bat\"  1  2");
  // The server was asked to stay for the next member.
  EXPECT_EQ(home_.ReadFile("wine/server.log"), home_.path() + "/wine/prefix|-p60\n");
}

// The fake wine64 exits without the host ever writing a status. The run therefore gives -1 and
// does not read Wine's 24 as the member's status.
TEST_F(FakeWine, WinesOwnStatusIsNeverTakenForTheMembers) {
  // -1000 as Wine's 8 bits: 24, a failure that would read as success.
  WriteScript("wine/wine64", "exit 24");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(desk_.members.at(0).status, -1);
}

TEST_F(FakeWine, WineThatOutlastsTheStopHasItsServerEnded) {
  WriteScript("wine/wine64", "trap '' HUP TERM; echo ready; while :; do sleep 0.1; done");
  desk_.on_member_output = [this](std::string_view bytes) {
    if (bytes.find("ready") != std::string_view::npos) desk_.running->Stop();
  };
  EXPECT_EQ(Run(), -(128 + SIGKILL));
  const std::string prefix = home_.path() + "/wine/prefix";
  EXPECT_EQ(home_.ReadFile("wine/server.log"), prefix + "|-p60\n" + prefix + "|-k\n");
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The member's terminal: what reaches the desk, keys that reach the member, stopping, and members
// that misbehave. Real bash members on a real pseudo-terminal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_table.h"
#include "support/recorder_desk.h"
#include "support/temp_home.h"
#include "toolchain/linux/terminal.h"
#include "toolchain/run_tool.h"

namespace {

class TerminalRunnerTest : public testing::Test {
 protected:
  std::int32_t Run(const std::string& body) {
    home_.WriteMember("member.bat", body);
    EXPECT_EQ(chdir(home_.kernel().c_str()), 0);
    const std::int32_t status = RunTool(desk_, "member.bat", "").status();
    EXPECT_EQ(chdir(home_.path().c_str()), 0);
    return status;
  }
  const RecordedMember& Member() const { return desk_.members.back(); }

  TempHome home_;
  RecorderDesk desk_;
};

TEST_F(TerminalRunnerTest, MemberLeadsASessionOnItsOwnTerminal) {
  desk_.terminal = TerminalSpec{"xterm-256color", 30, 100};
  EXPECT_EQ(Run("[ -t 0 ] && [ -t 1 ] && [ -t 2 ] || exit 9\n"
                "echo \"sid=$(ps -o sid= -p $$ | tr -d ' ') pid=$$ size=$(stty size) term=$TERM\"\n"
                "echo \"cwd=$(pwd)\""),
            0);
  ASSERT_EQ(desk_.members.size(), 1u);
  EXPECT_EQ(Member().command_line, "\"member.bat\" ");
  const std::string& out = Member().output;
  const std::size_t sid = out.find("sid="), pid = out.find(" pid=");
  ASSERT_NE(sid, std::string::npos) << out;
  EXPECT_EQ(out.substr(sid + 4, pid - sid - 4), out.substr(pid + 5, out.find(' ', pid + 1) - pid - 5));
  EXPECT_NE(out.find("size=30 100 term=xterm-256color"), std::string::npos) << out;
  EXPECT_NE(out.find("cwd=" + home_.kernel()), std::string::npos) << out;
  EXPECT_EQ(Member().status, 0);
}

TEST_F(TerminalRunnerTest, CarriageReturnsAndGarbageArriveAsWritten) {
  EXPECT_EQ(Run("printf 'Erasing 10%%\\rErasing 50%%\\rErasing 100%%\\n'\n"
                "head -c 4096 /dev/urandom\n"
                "printf '\\xc3'; sleep 0.1; printf '\\xa4\\xff\\xfe end\\n'\n"
                "exit 3"),
            3);
  const std::string& out = Member().output;
  // The terminal turns \n into \r\n; everything else passes untouched.
  EXPECT_NE(out.find("Erasing 10%\rErasing 50%\rErasing 100%\r\n"), std::string::npos);
  EXPECT_NE(out.find("\xc3\xa4\xff\xfe end"), std::string::npos);
  EXPECT_GT(desk_.output_bytes, 4096u);
}

TEST_F(TerminalRunnerTest, KeysReachTheMember) {
  desk_.on_member_output = [this](std::string_view bytes) {
    if (bytes.find("Press a key") != std::string_view::npos) desk_.running->SendInput("yes\r");
  };
  EXPECT_EQ(Run("printf 'Press a key '\nread -r line\necho \"got $line\" > answer.txt"), 0);
  EXPECT_EQ(home_.ReadFile("Kernel/answer.txt"), "got yes\n");
}

TEST_F(TerminalRunnerTest, ControlCReachesTheMemberAsTheInterrupt) {
  desk_.on_member_output = [this](std::string_view bytes) {
    if (bytes.find("ready") != std::string_view::npos) desk_.running->SendInput("\x03");
  };
  EXPECT_EQ(Run("trap 'echo interrupted > answer.txt; exit 4' INT\necho ready\n"
                "while :; do sleep 0.05; done"),
            4);
  EXPECT_EQ(home_.ReadFile("Kernel/answer.txt"), "interrupted\n");
}

// Each misbehaving member: how the run ends and that nothing of its session outlives it. A run
// held up by what the member left behind would last as long as those children (1000 s, or for
// ever): the runs are only bounded by a hang guard far above any machine's pace.
struct StopCase {
  const char* name;
  const char* body;
  bool stop;                             // the desk asks for a stop once "ready" shows
  std::chrono::milliseconds kill_delay;  // after the stop; only the kill can end a member
                                         // that ignores the hang-up and terminate
  std::int32_t status;                   // what the operation sees
};

using namespace std::chrono_literals;

const StopCase kStopCases[] = {
    // The kill would come long after the hang-up, so the status shows which of them ended it.
    {"hang, stopped", "echo ready; sleep 1000", true, 60s, -(128 + SIGHUP)},
    {"ignores hang-up and terminate", "trap '' HUP TERM; echo ready; while :; do sleep 0.1; done",
     true, 100ms, -(128 + SIGKILL)},
    {"grandchild keeps printing", "(while :; do echo tick; sleep 0.01; done) & sleep 0.2; exit 0",
     false, kMemberKillDelay, 0},
    {"job in a group of its own", "set -m; sleep 1000 & echo ready; sleep 0.2; exit 5", false,
     kMemberKillDelay, 5},
    {"closes its terminal early", "exec 0<&- 1>&- 2>&-; sleep 0.3; exit 6", false, kMemberKillDelay,
     6},
    {"background child holds the terminal", "sleep 1000 & exit 0", false, kMemberKillDelay, 0},
};
constexpr auto kHangGuard = std::chrono::seconds(120);

TEST_F(TerminalRunnerTest, MisbehavingMembersEndAndLeaveNothingRunning) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.name);
    long leader = 0;
    desk_.kill_delay = c.kill_delay;
    desk_.on_member_started = [&](MemberControl&) {};
    desk_.on_member_output = [&](std::string_view bytes) {
      if (c.stop && bytes.find("ready") != std::string_view::npos) desk_.running->Stop();
    };
    home_.WriteMember("member.bat", std::string("echo \"leader $$\" > leader.txt\n") + c.body);
    ASSERT_EQ(chdir(home_.kernel().c_str()), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTool(desk_, "member.bat", "").status(), c.status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
    std::istringstream(home_.ReadFile("Kernel/leader.txt").substr(7)) >> leader;
    ASSERT_GT(leader, 0);
    EXPECT_EQ(LiveProcessesAfterSettling(ProcessKey::kSession, leader), std::set<long>{});
    ASSERT_EQ(chdir(home_.path().c_str()), 0);
  }
}

// A stop asked for while the wait has no time limit and the member is silent (a click, a signal to
// the utility) ends that wait, and the kill follows once the delay has passed. The member ignores
// the hang-up and terminate, so only the kill can end it.
TEST_F(TerminalRunnerTest, StopDuringASilentWaitStillKillsAfterTheDelay) {
  desk_.kill_delay = 200ms;
  using Clock = std::chrono::steady_clock;
  bool ready = false;
  Clock::time_point stopped_at{};
  std::vector<int> waits_after_stop;
  desk_.on_member_output = [&](std::string_view bytes) {
    if (bytes.find("ready") != std::string_view::npos) ready = true;
  };
  desk_.on_wait = [&](int timeout_ms) {
    if (!ready || !desk_.running) return;
    if (desk_.running->Stopping()) {
      waits_after_stop.push_back(timeout_ms);
      return;
    }
    EXPECT_LT(timeout_ms, 0);  // nothing but the member could end this wait
    stopped_at = Clock::now();
    desk_.running->Stop();
  };
  // Left in its silent wait, the run would end only when the member gives up, after a minute.
  EXPECT_EQ(Run("trap '' HUP TERM; echo ready; while [ $SECONDS -lt 60 ]; do sleep 0.1; done; "
                "exit 3"),
            -(128 + SIGKILL));
  const Clock::duration stop_to_end = Clock::now() - stopped_at;
  ASSERT_NE(stopped_at, Clock::time_point{}) << "the stop was never asked for";
  EXPECT_GE(stop_to_end, desk_.kill_delay);
  // The wait after the stop counts down to the kill (once it is sent, only the end is left to
  // wait for, without a limit).
  ASSERT_FALSE(waits_after_stop.empty());
  EXPECT_GE(waits_after_stop.front(), 0);
  EXPECT_LE(waits_after_stop.front(), 200);
}

TEST_F(TerminalRunnerTest, EndlessOutputKeepsMemoryBounded) {
  Run("head -c 1000000 /dev/zero >/dev/null");  // warm up the buffers once
  const long before = ResidentKib();
  EXPECT_EQ(Run("head -c 104857600 /dev/zero | tr '\\0' x; exit 0"), 0);
  EXPECT_GE(desk_.output_bytes, 100u << 20);
  if (!kAddressSanitizer) {
    EXPECT_LT(ResidentKib() - before, 50 * 1024);
  }
}

TEST_F(TerminalRunnerTest, NumbersAreFormattedTheCWayWhateverTheLocale) {
  // LC_ALL outranks LC_NUMERIC, so it is the hard case.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  const std::int32_t status = Run("echo \"all=${LC_ALL-unset} num=$LC_NUMERIC lang=$LANG\"");
  unsetenv("LC_ALL");
  unsetenv("LC_NUMERIC");
  EXPECT_EQ(status, 0);
  EXPECT_NE(Member().output.find("all=unset num=C lang=de_DE.UTF-8"), std::string::npos)
      << Member().output;
}

TEST(MemberEnvironment, KeepsEverythingButNumbersAndTerm) {
  struct Case {
    std::vector<std::string> in;
    std::string term;
    std::vector<std::string> out;
  } cases[] = {
      {{"PATH=/bin", "TERM=dumb", "LC_NUMERIC=de_DE"}, "xterm", {"PATH=/bin", "LC_NUMERIC=C", "TERM=xterm"}},
      {{"TERM=dumb", "LANG=fr_FR"}, "", {"TERM=dumb", "LANG=fr_FR", "LC_NUMERIC=C"}},
      {{"LANG=fr_FR", "LC_TIME=en_GB", "LC_ALL=de_DE", "A=1"}, "", {"A=1", "LANG=de_DE", "LC_NUMERIC=C"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix_process::MemberEnvironment(c.in, c.term), c.out);
  }
}

TEST_F(TerminalRunnerTest, IgnoredChildSignalsStillGiveTheStatus) {
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &previous);
  EXPECT_EQ(Run("exit 0"), 0);
  EXPECT_EQ(Run("exit 7"), 7);
  sigaction(SIGCHLD, &previous, nullptr);
}

TEST_F(TerminalRunnerTest, OnlyTextIsHandedToTheShell) {
  // A binary without run permission would make /bin/sh print a syntax error and exit 2.
  home_.WriteFile("Kernel/binary.bat", "\x7f" "ELF\x02\x01\x01");
  // (A .bat text without "#!" would be a Windows batch file, run through Wine.)
  home_.WriteFile("Kernel/script", "exit 5\n");
  ASSERT_EQ(chdir(home_.kernel().c_str()), 0);
  EXPECT_EQ(RunTool(desk_, "binary.bat", "").status(), -1);
  EXPECT_EQ(RunTool(desk_, "script", "").status(), 5);
  ASSERT_EQ(chdir(home_.path().c_str()), 0);
}

}  // namespace

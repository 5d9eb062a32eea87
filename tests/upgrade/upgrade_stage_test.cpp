// SPDX-License-Identifier: GPL-3.0-or-later
// A Download whose member is stopped (or runs out of its time limit) at each stage: the outcome
// says so, the stage and what it means for the bridge go to the log, the boxes stay as they are.
#include <gmock/gmock.h>

#include "bridge/kernel_fixture.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_summary.h"

namespace {

constexpr char kOldBuild[] = "2.7.2 Nov 02 2006 10:11:12";
constexpr char kKitBuild[] = "2.7.3 Dec 21 2006 00:25:10";

class UpgradeStageTest : public KernelTest {
 protected:
  UpgradeStageTest() { SucceedingDownloadMembers(kKitBuild); }

  // `member` hangs and is stopped as soon as it starts (the n-th run of that name).
  void StopWhenStarted(const std::string& member, int run = 1) {
    home_.WriteMember(member, "sleep 30");
    desk_.on_member_started = [this, member, run, seen = 0](MemberControl& control) mutable {
      if (desk_.members.back().command_line.find(member) != std::string::npos && ++seen == run) {
        control.Stop();
      }
    };
  }
};

TEST_F(UpgradeStageTest, AStoppedMemberEndsTheDownloadAtItsStage) {
  struct Case {
    const char* member;
    UpgradeStage stage;
    const char* line;
    const char* box;
  };
  const Case cases[] = {
      {"get_devinf.bat", UpgradeStage::kHardwareCheck,
       "Stopped during the hardware check: nothing was programmed.",
       "HW doesn't match, upgrade failed."},
      {"read.exe", UpgradeStage::kConnect, "Stopped while connecting: nothing was programmed.",
       "Upgrade Fail"},
      {"program_flash.bat", UpgradeStage::kProgramming,
       "Stopped during programming: programming was started and not finished; the bridge may not "
       "start until it is programmed again.",
       "Upgrade Fail"},
      {"version.bat", UpgradeStage::kReadBack,
       "Stopped after programming: programming finished (status 0); the new version was not read "
       "back.",
       "Upgrade Fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    memo_.clear();
    desk_.boxes.clear();
    desk_.answers = {};
    SucceedingDownloadMembers(kKitBuild);
    StopWhenStarted(c.member);

    const DownloadResult result = Download(state_, desk_, log_);

    EXPECT_EQ(result.outcome, DownloadOutcome::kStopped);
    EXPECT_EQ(result.CutStage(), c.stage);
    EXPECT_THAT(memo_, testing::Contains(c.line));
    ASSERT_EQ(desk_.boxes.size(), 1u);
    EXPECT_EQ(desk_.boxes[0].text, c.box);
    // Only a flash that ended by itself has a status to tell.
    EXPECT_EQ(result.progress.programming_status.has_value(), c.stage == UpgradeStage::kReadBack);
  }
}

TEST_F(UpgradeStageTest, TheTimeLimitIsNotAStopByAPerson) {
  StopWhenStarted("program_flash.bat");
  desk_.member_timed_out = true;
  const DownloadResult result = Download(state_, desk_, log_);
  EXPECT_EQ(result.outcome, DownloadOutcome::kTimedOut);
  EXPECT_EQ(result.CutStage(), UpgradeStage::kProgramming);
  EXPECT_THAT(memo_, testing::Contains(testing::StartsWith("Timed out during programming: ")));
}

TEST_F(UpgradeStageTest, AFailedFlashIsAFailureWithoutAStage) {
  Member("program_flash.bat", -105);
  const DownloadResult result = Download(state_, desk_, log_);
  EXPECT_EQ(result.outcome, DownloadOutcome::kFailed);
  EXPECT_EQ(result.CutStage(), std::nullopt);
  EXPECT_EQ(result.progress.programming_status, -105);
  EXPECT_EQ(desk_.stages,
            (std::vector<std::string>{"hardware check", "connect", "programming"}));
}

// A batch target: the version read first decides whether it is programmed at all.
TEST_F(UpgradeStageTest, ATargetAtTheKitVersionIsProgrammedOnlyOnRequest) {
  struct Case {
    std::string version;
    bool reinstall;
    BatchResult result;
  };
  const Case cases[] = {
      {kKitBuild, false, BatchResult::kCurrent},
      {kKitBuild, true, BatchResult::kUpgraded},
      {kOldBuild, false, BatchResult::kUpgraded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + (c.reinstall ? " reinstall" : ""));
    std::filesystem::remove(home_.kernel() + "/calls.log");
    // The read first finds `version`; programming makes it the kit's.
    Member("version.bat", 0, {{"verinfo.txt", c.version + "\n"}});
    home_.WriteFile("Kernel/flashed.next", std::string(kKitBuild) + "\n");
    home_.WriteMember("program_flash.bat", "cp -- flashed.next verinfo.txt.next\nexit 0");
    UpgradeReport report;
    report.target = kTestMac;
    UpgradeTarget(state_, desk_, log_, report, {c.reinstall});
    EXPECT_EQ(report.result, c.result);
    EXPECT_EQ(report.version_before, c.version);
    EXPECT_EQ(report.hardware, "Coax_4-20_1.0");
    const std::vector<std::string> calls = home_.Calls();
    const bool flashed = std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
      return call.starts_with("program_flash.bat");
    });
    EXPECT_EQ(flashed, c.result == BatchResult::kUpgraded);
  }
}

}  // namespace

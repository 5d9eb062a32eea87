// SPDX-License-Identifier: GPL-3.0-or-later
// Real Downloads against a recording toolchain, recorded through the recording desk: the record
// holds what the technician saw, and the front end's desk and memo see exactly what they would
// without a history.
#include "history/recording_desk.h"

#include <gmock/gmock.h>

#include "history/operation_records.h"

#include "history_test_support.h"
#include "bridge/kernel_fixture.h"
#include "upgrade/hardware_check.h"
#include "upgrade/upgrade.h"

using testing::EndsWith;
using testing::SizeIs;

namespace {

constexpr char kBuild[] = "2.7.3 Dec 21 2006 00:25:10";
constexpr char kOldBuild[] = "2.6.0 Nov 02 2005 10:00:00";

class RecordedDownloadTest : public KernelTest {
 protected:
  RecordedDownloadTest() : history_(HistoryOptions{true, state_folder_.path() + "/h.sqlite3"}) {
    SucceedingDownloadMembers(kBuild);
    // The version this instance read from the target before: what the record keeps as before.
    state_.VersionsRead.emplace_back(kTestMac, kOldBuild);
    state_.VersionText = kOldBuild;
  }

  // The Download as a front end runs it with recording on.
  OperationEntry RecordedDownload() {
    std::int64_t id = 0;
    {
      RecordedOperation op(history_,
                           {FrontEnd::kWindow, "Download", "lo", kTestIp, kTestMac, std::nullopt},
                           desk_, log_);
      id = op.record().id();
      RecordOutcome(op.record(), Download(state_, op.desk(), op.log()));
    }
    auto entry = history_.store()->Get(id);
    EXPECT_TRUE(entry) << history_.error();
    return entry.value_or(OperationEntry{});
  }

  std::vector<std::string> LogTexts(const OperationEntry& entry) {
    std::vector<std::string> texts;
    for (const LogLine& line : entry.log) texts.push_back(line.text);
    return texts;
  }

  TempFolder state_folder_;
  History history_;
};

TEST_F(RecordedDownloadTest, SuccessKeepsVersionsMembersAndTheBox) {
  const OperationEntry entry = RecordedDownload();

  EXPECT_EQ(entry.outcome, Outcome::kSucceeded);
  EXPECT_EQ(entry.version_before, kOldBuild);
  EXPECT_EQ(entry.version_after, kBuild);
  EXPECT_EQ(entry.hardware, "Coax_4-20_1.0");
  EXPECT_EQ(entry.a_mac, "00:01:40:0A:0B:0C");
  ASSERT_THAT(entry.members, SizeIs(6));
  for (std::size_t i = 0; i < entry.members.size(); ++i) {
    EXPECT_EQ(entry.members[i].command_line, desk_.members[i].command_line);
    EXPECT_EQ(entry.members[i].exit_status, 0) << entry.members[i].command_line;
    EXPECT_TRUE(entry.members[i].duration_ms.has_value());
  }
  EXPECT_THAT(entry.members[2].command_line,
              testing::HasSubstr("/program_flash.bat\"  " + std::string(kTestIp) + " " +
                                 kTestMacText + " Coax_4-20_1.0"));
  // The memo's lines, then the box.
  std::vector<std::string> expected = memo_;
  expected.push_back(std::string("[Success] Upgrade complete. Current Version is ") + kBuild);
  EXPECT_EQ(LogTexts(entry), expected);
  // The front end's desk saw the same run as without recording.
  EXPECT_THAT(desk_.members, SizeIs(6));
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ResultBox(
                             std::string("Upgrade complete. Current Version is ") + kBuild)});
}

// What the programming member printed is kept as its terminal showed it: the progress line in its
// last state, not every step of it.
TEST_F(RecordedDownloadTest, TheMembersOutputIsKept) {
  home_.WriteMember(
      "program_flash.bat",
      "printf 'Erasing\\r\\n'; for p in 10 50 100; do printf '\\rWriting %3d%%' $p; done;"
      " printf '\\r\\nDone\\r\\n'");
  const OperationEntry entry = RecordedDownload();
  ASSERT_THAT(entry.members, SizeIs(6));
  EXPECT_EQ(entry.members[2].output, "Erasing\nWriting 100%\nDone\n");
  EXPECT_EQ(entry.members[0].output, "");
}

TEST_F(RecordedDownloadTest, FlashFailureKeepsTheStatus) {
  Member("program_flash.bat", -105);
  const OperationEntry entry = RecordedDownload();
  EXPECT_EQ(entry.outcome, Outcome::kFailed);
  ASSERT_THAT(entry.members, SizeIs(3));
  EXPECT_EQ(entry.members[2].exit_status, -105);
  EXPECT_THAT(LogTexts(entry), testing::Contains("Err: flash programming failed."));
  EXPECT_EQ(LogTexts(entry).back(), "[Fail] Upgrade Fail");
  // No version was read back, so none stands as the one after: not the one read before.
  EXPECT_EQ(entry.version_before, kOldBuild);
  EXPECT_EQ(entry.version_after, "");
}

TEST_F(RecordedDownloadTest, HardwareWarningAnsweredNoIsDeclined) {
  Member("get_devinf.bat", 0, {{"get_devinf.tmp", "hw=Coax 4-20 1.0 pin=0\n"}});
  desk_.answers = {false};
  const OperationEntry entry = RecordedDownload();
  EXPECT_EQ(entry.outcome, Outcome::kDeclined);
  ASSERT_THAT(entry.log, SizeIs(2));
  EXPECT_THAT(entry.log[0].text, EndsWith("-> No"));
  EXPECT_EQ(entry.log[1].text, "[Error] HW doesn't match, upgrade failed.");
  EXPECT_EQ(entry.hardware, "Coax");
}

// A member the user stops (console Stop, Ctrl+C) makes the operation "stopped", whatever box
// follows.
TEST_F(RecordedDownloadTest, StoppedMemberMakesTheOperationStopped) {
  home_.WriteMember("program_flash.bat", "sleep 30");
  desk_.on_member_started = [this](MemberControl& control) {
    if (desk_.members.back().command_line.find("program_flash") != std::string::npos) {
      control.Stop();
    }
  };
  const OperationEntry entry = RecordedDownload();
  EXPECT_EQ(entry.outcome, Outcome::kStopped);
  ASSERT_THAT(entry.members, SizeIs(3));
  ASSERT_TRUE(entry.members[2].exit_status.has_value());
  EXPECT_LT(*entry.members[2].exit_status, 0);
}

TEST_F(RecordedDownloadTest, WithRecordingOffTheOperationIsUntouched) {
  History off(HistoryOptions{false, state_folder_.path() + "/off.sqlite3"});
  {
    RecordedOperation op(off, {FrontEnd::kWindow, "Download"}, desk_, log_);
    Download(state_, op.desk(), op.log());
    EXPECT_FALSE(op.record().recording());
  }
  EXPECT_THAT(memo_.back(), "Ok.");
  EXPECT_THAT(desk_.members, SizeIs(6));
  EXPECT_FALSE(FileExists(state_folder_.path() + "/off.sqlite3"));
}

}  // namespace

namespace {

// A notice about the toolchain's machinery (Wine being prepared) is a line of the operation's log:
// in the memo and in the record. Without an operation's log it reaches the front end's desk.
TEST_F(RecordedDownloadTest, ToolchainNoticesAreLinesOfTheOperationsLog) {
  std::int64_t id = 0;
  {
    RecordedOperation op(history_,
                         {FrontEnd::kWindow, "Get Version", "lo", kTestIp, kTestMac, std::nullopt},
                         desk_, log_);
    id = op.record().id();
    op.desk().ToolchainNotice("Preparing Wine for the Windows toolchain...");
  }
  EXPECT_THAT(memo_, testing::Contains("Preparing Wine for the Windows toolchain..."));
  EXPECT_TRUE(desk_.notices.empty());
  auto entry = history_.store()->Get(id);
  ASSERT_TRUE(entry) << history_.error();
  EXPECT_THAT(LogTexts(*entry), testing::Contains("Preparing Wine for the Windows toolchain..."));

  OperationRecord record = history_.Begin(
      {FrontEnd::kWindow, "Get Version", "lo", kTestIp, kTestMac, std::nullopt});
  RecordingDesk bare(desk_, record);
  bare.ToolchainNotice("Wine is ready (9.0 s).");
  EXPECT_EQ(desk_.notices, std::vector<std::string>{"Wine is ready (9.0 s)."});
}

}  // namespace

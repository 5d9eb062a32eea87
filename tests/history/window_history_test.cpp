// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window records its operations: a Get Version then a Download of the same target
// (versions before and after), a failure, a Diagnose with its figures; the log memos' context
// menus carry the history items.
#include <gmock/gmock.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/window_fixture.h"
#include "history/history.h"
#include "history_test_support.h"

using testing::ElementsAre;
using testing::SizeIs;

namespace {

constexpr char kKitBuild[] = "2.7.3 Dec 21 2006 00:25:10";
constexpr char kOldBuild[] = "2.6.0 Nov 02 2005 10:00:00";

class WindowHistoryTest : public WindowTest {
 protected:
  WindowHistoryTest() : history_(HistoryOptions{true, state_.path() + "/history.sqlite3"}) {
    UseReadyInterface();
  }

  void OpenRecording() {
    form = std::make_unique<TMainForm>(TMainForm::Sources{&desk, &devices, &adapters, &history_});
  }

  std::vector<OperationEntry> Records() {
    if (!history_.Open()) ADD_FAILURE() << history_.error();
    if (!history_.store()) return {};
    const auto entries = history_.store()->Find({}, /*details=*/true);
    EXPECT_TRUE(entries) << history_.store()->error();
    return entries.value_or(std::vector<OperationEntry>{});
  }

  static std::vector<std::string> Texts(const OperationEntry& entry) {
    std::vector<std::string> texts;
    for (const LogLine& line : entry.log) texts.push_back(line.text);
    return texts;
  }

  TempFolder state_;
  History history_;
};

TEST_F(WindowHistoryTest, GetVersionThenDownloadRecordsVersionsBeforeAndAfter) {
  WriteUpgradeMembers("hw=Coax 4-20 #1.0 pin=0", kOldBuild,
                      std::string("echo '") + kKitBuild + "' > next_version; exit 0");
  // The version read back is the one programmed.
  home->WriteMember("version.bat", std::string("if [ -f next_version ]; then cp next_version "
                                               "verinfo.txt; else echo '") +
                                       kOldBuild + "' > verinfo.txt; fi");
  OpenRecording();
  Click("VersionBtn");
  Click("DownloadBtn");

  const auto records = Records();
  ASSERT_THAT(records, SizeIs(2));
  const OperationEntry& version = records[0];
  EXPECT_EQ(version.operation, "Get Version");
  EXPECT_EQ(version.outcome, Outcome::kSucceeded);
  EXPECT_EQ(version.version_after, kOldBuild);

  const OperationEntry& download = records[1];
  EXPECT_EQ(download.operation, "Download");
  EXPECT_EQ(download.front_end, "window");
  EXPECT_EQ(download.interface_name, "eth0");
  EXPECT_EQ(download.interface_ip, "198.51.100.2");
  EXPECT_EQ(download.a_mac, "00:01:40:00:00:00");
  EXPECT_EQ(download.outcome, Outcome::kSucceeded);
  EXPECT_EQ(download.version_before, kOldBuild);
  EXPECT_EQ(download.version_after, kKitBuild);
  EXPECT_EQ(download.hardware, "Coax_4-20_1.0");
  EXPECT_THAT(download.members, SizeIs(6));
  // What the memo shows of this Download (an entry with line breaks shows as several lines),
  // then its box.
  std::string shown;
  for (std::size_t i = 0; i + 1 < download.log.size(); ++i) {
    shown += (i ? "\n" : "") + download.log[i].text;
  }
  EXPECT_THAT(Find<QPlainTextEdit>("UpgradeLogMemo")->toPlainText().toStdString(),
              testing::EndsWith(shown));
  EXPECT_EQ(download.log[1].text, "Start to upgrade 00-01-40-00-00-00");
  EXPECT_EQ(download.log.back().text,
            std::string("[Success] Upgrade complete. Current Version is ") + kKitBuild);
}

// A Download whose programming fails has no version after, even though one was read before.
TEST_F(WindowHistoryTest, FailedDownloadKeepsNoVersionAfter) {
  WriteUpgradeMembers("hw=Coax 4-20 #1.0 pin=0", kOldBuild, "exit -105");
  OpenRecording();
  Click("VersionBtn");
  Click("DownloadBtn");
  const auto records = Records();
  ASSERT_THAT(records, SizeIs(2));
  EXPECT_EQ(records[1].outcome, Outcome::kFailed);
  EXPECT_EQ(records[1].version_before, kOldBuild);
  EXPECT_EQ(records[1].version_after, "");
  EXPECT_EQ(records[1].members.back().exit_status, -105);
}

// The version before is the last one this window read from the target: a failed Download in
// between reads none and does not lose it; another target's read does not stand for it.
TEST_F(WindowHistoryTest, VersionBeforeIsTheLastVersionReadFromThatTarget) {
  WriteUpgradeMembers("hw=Coax 4-20 #1.0 pin=0", kOldBuild, "exit -105");
  OpenRecording();
  Click("VersionBtn");
  Click("DownloadBtn");
  Click("DownloadBtn");
  Find<QLineEdit>("Amac6")->setText("01");
  Click("DownloadBtn");
  const auto records = Records();
  ASSERT_THAT(records, SizeIs(4));
  EXPECT_EQ(records[1].version_before, kOldBuild);
  EXPECT_EQ(records[2].version_before, kOldBuild);
  EXPECT_EQ(records[3].a_mac, "00:01:40:00:00:01");
  EXPECT_EQ(records[3].version_before, "");
}

TEST_F(WindowHistoryTest, DiagnoseRecordsBothTargetsAndTheFigures) {
  home->WriteMember("read.exe", "exit 0");
  home->WriteMember("per_test.bat",
                    "echo 'pkts 10000 per 0.01 snr 31.2 db, rate: 16Mbaud/ 4bits' > snr.tmp");
  OpenRecording();
  const char* remote[] = {"00", "01", "40", "AB", "CD", "02"};
  for (int i = 0; i < 6; ++i) {
    Find<QLineEdit>(("Rmac" + std::to_string(i + 1)).c_str())->setText(remote[i]);
  }
  Click("DiagBtn");
  const auto records = Records();
  ASSERT_THAT(records, SizeIs(1));
  EXPECT_EQ(records[0].operation, "Diagnose");
  EXPECT_EQ(records[0].outcome, Outcome::kSucceeded);
  EXPECT_EQ(records[0].b_mac, "00:01:40:AB:CD:02");
  EXPECT_EQ(records[0].snr, "31.2");
  EXPECT_EQ(records[0].per, "0.01");
  EXPECT_EQ(records[0].pe, "16Mbaud/4bits");
  EXPECT_THAT(records[0].members, SizeIs(2));
}

// Without a history the window records nothing and behaves as before; the memos still offer the
// history items.
TEST_F(WindowHistoryTest, WithoutAHistoryNothingIsRecorded) {
  home->WriteMember("version.bat", "echo 'ERROR: no answer' > verinfo.txt");
  Open();
  Click("VersionBtn");
  EXPECT_THAT(LogLines("UpgradeLogMemo"),
              ElementsAre("get target's version :", "Err: Can't get target's version."));
  EXPECT_THAT(Records(), SizeIs(0));
  for (const char* memo : {"UpgradeLogMemo", "DiagLogMemo"}) {
    EXPECT_EQ(Find<QPlainTextEdit>(memo)->contextMenuPolicy(), Qt::CustomContextMenu) << memo;
  }
}

TEST_F(WindowHistoryTest, GetVersionFailureIsRecordedAsFailed) {
  home->WriteMember("version.bat", "echo 'ERROR: no answer' > verinfo.txt");
  OpenRecording();
  Click("VersionBtn");
  const auto records = Records();
  ASSERT_THAT(records, SizeIs(1));
  EXPECT_EQ(records[0].outcome, Outcome::kFailed);
  EXPECT_THAT(Texts(records[0]),
              ElementsAre("get target's version :", "Err: Can't get target's version.",
                          "[Error] Can't get target's version"));
}

}  // namespace

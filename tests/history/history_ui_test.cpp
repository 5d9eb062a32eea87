// SPDX-License-Identifier: GPL-3.0-or-later
// The History dialog and the memos' two items, on the offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>

#include "history/ui/history_dialog.h"
#include "history/ui/memo_menu.h"
#include "history_test_support.h"

using testing::HasSubstr;

namespace {

// Each test gets a fresh state folder and an opened history with three records written directly in
// SQL: 1, a succeeded Download with versions and hardware; 2, a failed Diagnose whose B target is
// record 1's A target; 3, a declined command-line Download. Only record 1 has log lines and a
// member run.
class HistoryDialogTest : public testing::Test {
 protected:
  // history_ is declared after state_, so state_ is already built and its path set when this
  // initializer runs.
  HistoryDialogTest() : history_(HistoryOptions{true, state_.path() + "/history.sqlite3"}) {
    EXPECT_TRUE(history_.Open()) << history_.error();
    // The member output joins lines with char(10) so the stored text carries real newlines, which
    // the details view then shows line by line.
    ExecSql(history_.path(), R"sql(
INSERT INTO operations (id, started_at, ended_at, front_end, operation, a_mac, b_mac, outcome,
                        version_before, version_after, hardware) VALUES
  (1, '2026-03-01T08:00:00.000Z', '2026-03-01T08:00:09.000Z', 'window', 'Download',
   '00:01:40:00:00:01', '', 'succeeded', '2.6.0', '2.7.3', 'Coax_4-20_1.0'),
  (2, '2026-03-02T08:00:00.000Z', '2026-03-02T08:00:03.000Z', 'window', 'Diagnose',
   '00:01:40:00:00:02', '00:01:40:00:00:01', 'failed', '', '', ''),
  (3, '2026-03-03T08:00:00.000Z', '2026-03-03T08:00:01.000Z', 'command line', 'Download',
   '00:01:40:00:00:03', '', 'declined', '', '', '');
INSERT INTO log_lines VALUES (1, 1, '2026-03-01T08:00:00.100Z', 'Start to upgrade, "quoted"'),
                             (1, 2, '2026-03-01T08:00:08.900Z', 'Ok.');
INSERT INTO member_runs (operation_id, seq, started_at, command_line, exit_status, duration_ms,
                         output)
  VALUES (1, 1, '2026-03-01T08:00:01.000Z', 'Kernel/program_flash.bat x', 0, 7500,
          'Erasing' || char(10) || 'Writing 100%' || char(10));
)sql");
  }

  // findChild looks the widget up by objectName; a missing child fails the test but still returns
  // null.
  template <typename T>
  T* Child(HistoryDialog& dialog, const char* name) {
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Reads record ids in the model's row order, which is the order the table shows.
  std::vector<std::int64_t> ShownIds(const HistoryDialog& dialog) {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < dialog.model().rowCount(); ++row) ids.push_back(dialog.model().Id(row));
    return ids;
  }

  TempFolder state_;
  History history_;
};

// Start days 03-03, 03-02, 03-01 give 3, 2, 1 newest first; stored ISO times show with the T and
// the milliseconds dropped.
TEST_F(HistoryDialogTest, ShowsNewestFirstAndSortsByAnyColumn) {
  HistoryDialog dialog(history_);
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_EQ(Child<QLabel>(dialog, "statusLabel")->text(), "3 records");
  auto* table = Child<QTableView>(dialog, "table");
  EXPECT_EQ(table->model()->index(0, HistoryTableModel::kStarted).data().toString(),
            "2026-03-03 08:00:00");
  EXPECT_EQ(table->model()->index(2, HistoryTableModel::kVersion).data().toString(),
            "2.6.0 -> 2.7.3");

  // Outcome ascending: declined, failed, succeeded give 3, 2, 1.
  table->horizontalHeader()->setSortIndicator(HistoryTableModel::kOutcome, Qt::AscendingOrder);
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{3, 2, 1}));  // declined, failed, ...
  // Operation ascending: Diagnose comes before the two Downloads, which then keep their start
  // order, 1 before 3.
  table->horizontalHeader()->setSortIndicator(HistoryTableModel::kOperation, Qt::AscendingOrder);
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{2, 1, 3}));  // Diagnose, then by start
}

TEST_F(HistoryDialogTest, FiltersByMacDateAndOutcome) {
  HistoryDialog dialog(history_);
  auto* mac = Child<QLineEdit>(dialog, "macEdit");
  // Typed with dashes, yet it matches addresses stored with colons, in either the A or the B
  // column.
  mac->setText("00-01-40-00-00-01");  // the A target of 1, the B target of 2
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{2, 1}));
  mac->setText("00-01-40-00-00");  // half typed: the table stays, the label says why
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{2, 1}));
  EXPECT_THAT(Child<QLabel>(dialog, "statusLabel")->text().toStdString(),
              HasSubstr("not a MAC address"));
  mac->clear();

  // Set before ticking sinceCheck; once ticked, records starting on or after 2026-03-02 remain,
  // here 3 and 2.
  Child<QDateEdit>(dialog, "sinceEdit")->setDate(QDate(2026, 3, 2));
  Child<QCheckBox>(dialog, "sinceCheck")->setChecked(true);
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{3, 2}));
  // Filters combine: since 03-02 and failed leaves only record 2, and the label switches to the
  // singular.
  Child<QComboBox>(dialog, "outcomeCombo")->setCurrentText("failed");
  EXPECT_EQ(ShownIds(dialog), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(Child<QLabel>(dialog, "statusLabel")->text(), "1 record");
}

TEST_F(HistoryDialogTest, SelectedRecordShowsItsDetailsAndTheSelectionFollowsASort) {
  HistoryDialog dialog(history_);
  auto* table = Child<QTableView>(dialog, "table");
  // Record 1 is the only seeded record with log lines and a member run, so every details section
  // has content.
  table->selectRow(2);  // record 1
  const std::string details = Child<QPlainTextEdit>(dialog, "details")->toPlainText().toStdString();
  EXPECT_THAT(details, HasSubstr("Operation: Download (window, record 1)"));
  EXPECT_THAT(details, HasSubstr("Version after: 2.7.3"));
  EXPECT_THAT(details, HasSubstr("Hardware: Coax_4-20_1.0"));
  // The member line shows command line, exit status and duration, and each output line follows
  // indented with a bar.
  EXPECT_THAT(details, HasSubstr("Kernel/program_flash.bat x  -> 0 (7500 ms)\n"
                                 "      | Erasing\n      | Writing 100%\n"));
  EXPECT_THAT(details, HasSubstr("Start to upgrade, \"quoted\""));

  // Sorting reorders the rows; the current index follows record 1, now first by ascending start.
  table->horizontalHeader()->setSortIndicator(HistoryTableModel::kStarted, Qt::AscendingOrder);
  EXPECT_EQ(table->currentIndex().row(), 0);
  EXPECT_EQ(dialog.model().Id(table->currentIndex().row()), 1);
}

TEST_F(HistoryDialogTest, ExportsTheShownRecordsAsCsv) {
  HistoryDialog dialog(history_);
  // Only the shown records export, and succeeded leaves just record 1.
  Child<QComboBox>(dialog, "outcomeCombo")->setCurrentText("succeeded");
  const std::string path = state_.path() + "/export.csv";
  // An empty string means success; a failure comes back as a message.
  EXPECT_EQ(dialog.ExportCsvTo(QString::fromStdString(path)), QString());
  const std::string csv = ReadWholeFile(path);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 2) << csv;  // header and one record
  // A quote inside a field is doubled, as CSV requires, and the comma inside forces the field into
  // quotes.
  EXPECT_THAT(csv, HasSubstr("Start to upgrade, \"\"quoted\"\""));
  EXPECT_THAT(csv, HasSubstr(",2026-03-01T08:00:09.000Z,"));  // fields the table does not show
  EXPECT_THAT(csv, HasSubstr(",Coax_4-20_1.0,"));
  // A path under a missing folder cannot be opened, so the export returns its error text.
  EXPECT_THAT(dialog.ExportCsvTo(QString::fromStdString(state_.path() + "/no/such/folder.csv"))
                  .toStdString(),
              HasSubstr("cannot write"));
}

// A plain file named file stands where a folder is needed, so creating the state folder fails; the
// dialog shows the reason, an empty table and a disabled export button.
TEST_F(HistoryDialogTest, UnreadableHistorySaysWhy) {
  WriteWholeFile(state_.path() + "/file", "");
  History broken(HistoryOptions{true, state_.path() + "/file/history.sqlite3"});
  HistoryDialog dialog(broken);
  EXPECT_EQ(dialog.model().rowCount(), 0);
  EXPECT_THAT(Child<QLabel>(dialog, "statusLabel")->text().toStdString(),
              HasSubstr("History not available: cannot create folder"));
  EXPECT_FALSE(Child<QPushButton>(dialog, "exportButton")->isEnabled());
}

// Recording off only stops writing; the dialog still opens the existing file and lists all three
// seeded records.
TEST_F(HistoryDialogTest, WithRecordingOffTheDialogStillReads) {
  History off(HistoryOptions{false, history_.path()});
  HistoryDialog dialog(off);
  EXPECT_EQ(dialog.model().rowCount(), 3);
}

// Rows come from A targets only: three distinct A addresses give three rows, and 00:01:40:00:00:01
// also being record 2's B target adds no row and leaves its count at 1.
TEST_F(HistoryDialogTest, TheBridgesViewHasARowPerATargetAndLeadsToItsOperations) {
  HistoryDialog dialog(history_);
  auto* views = Child<QTabWidget>(dialog, "views");
  views->setCurrentWidget(Child<QWidget>(dialog, "bridgesPage"));
  const QStandardItemModel& bridges = dialog.bridgesModel();
  ASSERT_EQ(bridges.rowCount(), 3);
  auto cell = [&](int row, int column) { return bridges.item(row, column)->text().toStdString(); };
  // Bridge addresses show with dashes, beside the version after, operation, outcome and start of
  // their operation.
  EXPECT_EQ(cell(0, HistoryDialog::kBridgeMac), "00-01-40-00-00-01");
  EXPECT_EQ(cell(0, HistoryDialog::kBridgeVersion), "2.7.3");
  EXPECT_EQ(cell(0, HistoryDialog::kBridgeOperation), "Download");
  EXPECT_EQ(cell(0, HistoryDialog::kBridgeOutcome), "succeeded");
  EXPECT_EQ(cell(0, HistoryDialog::kBridgeWhen), "2026-03-01 08:00:00");
  EXPECT_EQ(cell(0, HistoryDialog::kBridgeCount), "1");
  // Record 2's version after is empty, shown as a dash.
  EXPECT_EQ(cell(1, HistoryDialog::kBridgeVersion), "-");  // a Diagnose reads no version
  EXPECT_EQ(cell(2, HistoryDialog::kBridgeOutcome), "declined");
  EXPECT_EQ(Child<QLabel>(dialog, "statusLabel")->text(), "3 bridges");

  // A bridge's row leads to its operations, as A or as B target.
  dialog.ShowBridgeOperations(0);
  // ShowBridgeOperations switches to the operations tab and fills the MAC filter, so record 2
  // shows too, with this bridge as its B target.
  EXPECT_EQ(views->currentWidget(), Child<QWidget>(dialog, "operationsPage"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "macEdit")->text(), "00-01-40-00-00-01");
  EXPECT_THAT(ShownIds(dialog), testing::UnorderedElementsAre(1, 2));
}

// MemoContextMenu appends History... and Save Log As... after the edit's standard items; the
// returned menu is owned by the caller, here through unique_ptr.
TEST(MemoMenuTest, ContextMenuGainsHistoryAndSaveLogAs) {
  QPlainTextEdit memo;
  memo.setPlainText("first line\nsecond line");
  int opened = 0;
  std::unique_ptr<QMenu> menu(MemoContextMenu(&memo, [&opened] { ++opened; }));
  const auto actions = menu->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_EQ(actions[actions.size() - 2]->text(), "History...");
  EXPECT_EQ(actions.back()->text(), "Save Log As...");
  // The memo's own items stay.
  EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](const QAction* action) {
    return action->text().startsWith("Select All");
  }));
  // Triggering History... calls the callback passed to MemoContextMenu.
  actions[actions.size() - 2]->trigger();
  EXPECT_EQ(opened, 1);

  // AddHistoryItems is expected to switch the memo to a custom context menu policy.
  AddHistoryItems(&memo, [] {});
  EXPECT_EQ(memo.contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(MemoMenuTest, SaveLogWritesEveryLine) {
  TempFolder folder;
  QPlainTextEdit memo;
  memo.appendPlainText("Start to upgrade 00-01-40-0A-0B-0C");
  memo.appendPlainText("Ok.");
  const std::string path = folder.path() + "/log.txt";
  // Each line is written with a trailing newline, the last one included.
  EXPECT_EQ(SaveLogTo(&memo, QString::fromStdString(path)), QString());
  EXPECT_EQ(ReadWholeFile(path), "Start to upgrade 00-01-40-0A-0B-0C\nOk.\n");
  // A folder cannot be opened as a file, so an error message comes back.
  EXPECT_THAT(SaveLogTo(&memo, QString::fromStdString(folder.path())).toStdString(),
              HasSubstr("cannot write"));
}

}  // namespace

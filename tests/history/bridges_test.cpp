// SPDX-License-Identifier: GPL-3.0-or-later
// The history by bridge: one row per A target from the stored records, and its text forms.
#include "history/bridges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "history/export.h"
#include "history/history.h"
#include "history/store.h"
#include "history_test_support.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Each test gets a new temporary folder holding a history database whose rows are written straight
// into the operations table with SQL, so the summaries are checked against known stored records
// and not against what the recording code writes.
class BridgesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The path lies inside this test's own temporary folder, so no test sees another test's rows.
    path_ = state_.path() + "/history.sqlite3";
    {
      // Opening once with recording on comes before the INSERT below, which needs the operations
      // table; the block ends this History before ExecSql writes to the same file.
      History history(HistoryOptions{true, path_});
      ASSERT_TRUE(history.Open()) << history.error();
    }
    // Bridge 01: upgraded, then a failed Get Version that read nothing: its last version is the
    // one the upgrade read back. Bridge 02: only a query, no version ever. Bridge 03 appears only
    // as a B target and has no row of its own. Ids give the order, not the texts of the times.
    ExecSql(path_, R"sql(
INSERT INTO operations (started_at, front_end, operation, a_mac, b_mac, outcome, version_before,
                        version_after) VALUES
  ('2026-03-01T08:00:00.000Z', 'window', 'Get Version', '00:01:40:00:00:01', '', 'succeeded',
   '2.7.2 Nov 02 2006 10:11:12', ''),
  ('2026-03-01T08:01:00.000Z', 'window', 'Download', '00:01:40:00:00:01', '', 'succeeded',
   '2.7.2 Nov 02 2006 10:11:12', '2.7.3 Dec 21 2006 00:25:10'),
  ('2026-03-02T08:00:00.000Z', 'command line', 'query', '00:01:40:00:00:02', '', 'succeeded',
   '', ''),
  ('2026-03-03T09:00:00.000Z', 'window', 'Diagnose', '00:01:40:00:00:02', '00:01:40:00:00:03',
   'stopped', '', ''),
  ('2026-03-04T10:00:00.000Z', 'window', 'Get Version', '00:01:40:00:00:01', '', 'failed', '', '');
)sql");
  }

  // Owns the folder for the test's lifetime; path_ is the database every test except the empty one
  // opens.
  TempFolder state_;
  std::string path_;
};

// Traced from SetUp: bridge 01 has three rows, the latest the failed Get Version of 03-04; that
// row read no version, so the last version is the Download's version_after. Bridge 02 has a query
// and a Diagnose, hence 2 and no version. Bridge 03 is only ever a B target, so it gets no row.
// The MACs come back with dashes.
TEST_F(BridgesTest, OneRowPerATargetWithItsLastVersionLastOperationAndCount) {
  History history(HistoryOptions{true, path_});
  ASSERT_TRUE(history.Open());
  // FindBridges returns an optional list; an empty optional means a store error, which is then
  // shown.
  const auto bridges = history.store()->FindBridges();
  ASSERT_TRUE(bridges) << history.store()->error();
  EXPECT_THAT(
      *bridges,
      ElementsAre(BridgeSummary{"00-01-40-00-00-01", "2.7.3 Dec 21 2006 00:25:10", "Get Version",
                                Outcome::kFailed, "2026-03-04T10:00:00.000Z", 3},
                  BridgeSummary{"00-01-40-00-00-02", "", "Diagnose", Outcome::kStopped,
                                "2026-03-03T09:00:00.000Z", 2}));
}

// A second folder holds none of the fixture's rows: an empty store gives an empty list, not a
// failure.
TEST_F(BridgesTest, AnEmptyHistoryHasNoBridges) {
  TempFolder other;
  History history(HistoryOptions{true, other.path() + "/history.sqlite3"});
  ASSERT_TRUE(history.Open());
  const auto bridges = history.store()->FindBridges();
  ASSERT_TRUE(bridges);
  EXPECT_TRUE(bridges->empty());
}

// With the default table format, three line ends are expected for the two bridges; a bridge
// without a version shows "-", and the B-only bridge 03 must not appear.
TEST_F(BridgesTest, TheCommandPrintsTheTableCsvAndJson) {
  HistoryOptions options{true, path_};
  std::ostringstream out, err;
  HistoryCommand command;
  command.bridges = true;
  ASSERT_EQ(RunHistoryCommand(options, command, out, err), 0) << err.str();
  const std::string table = out.str();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3) << table;
  EXPECT_THAT(table, HasSubstr("00-01-40-00-00-01 2.7.3 Dec 21 2006 00:25:10"));
  EXPECT_THAT(table, HasSubstr("00-01-40-00-00-02 -"));
  EXPECT_THAT(table, Not(HasSubstr("00-01-40-00-00-03")));

  // Clearing only out lets each format be checked on its own, while err keeps collecting over all
  // three runs for the final check.
  out.str({});
  command.format = HistoryFormat::kCsv;
  ASSERT_EQ(RunHistoryCommand(options, command, out, err), 0);
  // The CSV has a header of six columns, CRLF record ends and the outcome as a lowercase word.
  EXPECT_THAT(out.str(),
              testing::StartsWith("a_mac,last_version,last_operation,last_outcome,last_at,"
                                  "operations\r\n00-01-40-00-00-01,2.7.3 Dec 21 2006 00:25:10,"
                                  "Get Version,failed,2026-03-04T10:00:00.000Z,3\r\n"));

  out.str({});
  command.format = HistoryFormat::kJson;
  ASSERT_EQ(RunHistoryCommand(options, command, out, err), 0);
  const auto parsed = nlohmann::json::parse(out.str());
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["operations"], 3);
  EXPECT_EQ(parsed[0]["last_outcome"], "failed");
  // In JSON the empty version of bridge 02 becomes null, where the table shows "-".
  EXPECT_TRUE(parsed[1]["last_version"].is_null());
  EXPECT_EQ(err.str(), "");
}

}  // namespace

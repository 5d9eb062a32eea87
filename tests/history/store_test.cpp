// SPDX-License-Identifier: GPL-3.0-or-later
// The history file: damaged files moved aside, migration from the first schema, a newer schema
// left alone, filters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "history/filter.h"
#include "history/history.h"
#include "history/schema.h"
#include "history_test_support.h"

using testing::ElementsAre;
using testing::SizeIs;

namespace {

// Collects every line handed to the Log it makes, so a test can count and read the notices a
// History call sends. The Log's callback captures this object, so a Lines must outlive any record
// begun with its log.
struct Lines {
  std::vector<std::string> lines;
  Log log() {
    return Log([this](const std::string& line) { lines.push_back(line); });
  }
};

// Each case writes a file SQLite cannot use and a stale -wal journal beside it. Beginning a record
// must move both aside under a timestamped name, send exactly one notice, and start a fresh file
// at the current schema that then holds only the record finished here.
TEST(StoreTest, DamagedFileIsMovedAsideWithItsJournalAndANewOneStarted) {
  struct Case {
    const char* name;
    std::string content;
  };
  // The second case begins with the 16-byte SQLite header string and its terminating NUL, so the
  // damage lies past a header that reads well.
  const Case cases[] = {
      {"not a database",
       std::string("this is a text file, not a history\n") + std::string(5000, 'x')},
      {"header of a database, pages of noise",
       std::string("SQLite format 3", 16) + std::string(8000, '\x5a')},
  };
  for (const Case& c : cases) {
    TempFolder state;
    const std::string path = state.path() + "/history.sqlite3";
    WriteWholeFile(path, c.content);
    WriteWholeFile(path + "-wal", "stale journal of the damaged file");
    History history(HistoryOptions{true, path});
    Lines notices;
    OperationRecord record = history.Begin({FrontEnd::kWindow, "Download"}, notices.log());
    ASSERT_TRUE(record.recording()) << c.name << ": " << history.error();
    record.Finish(Outcome::kSucceeded);

    // Several files can be moved aside: the database, its -wal, and possibly a -shm. min_element
    // compares the names as strings, and a name sorts before every longer name it begins, so it
    // picks the database itself.
    const auto aside = FilesStartingWith(state.path(), "history.sqlite3.corrupt-");
    // The file and its journal (and the shared-memory index SQLite made meanwhile).
    ASSERT_THAT(aside, testing::Contains(testing::EndsWith("-wal"))) << c.name;
    const std::string aside_path =
        state.path() + "/" + *std::min_element(aside.begin(), aside.end());
    // The suffix is a compact UTC timestamp: eight digits, a T, six digits, then Z.
    EXPECT_THAT(aside_path, testing::MatchesRegex(".*\\.corrupt-[0-9]{8}T[0-9]{6}Z"));
    EXPECT_EQ(ReadWholeFile(aside_path), c.content) << c.name;
    EXPECT_EQ(ReadWholeFile(aside_path + "-wal"), "stale journal of the damaged file");
    ASSERT_THAT(notices.lines, SizeIs(1)) << c.name;
    EXPECT_EQ(notices.lines[0], "history: moved the damaged history file aside to " + aside_path);
    // Find with an empty filter and no details lists every record. Only the record just finished
    // is there, so nothing from the damaged file was carried over.
    EXPECT_THAT(*history.store()->Find({}, false), SizeIs(1)) << c.name;
    EXPECT_EQ(UserVersion(path), CurrentSchemaVersion());
  }
}

// A file whose header and schema read well but whose tables are noise: found at the first look at
// the records, when the history is opened.
TEST(StoreTest, DamageBelowTheSchemaIsFoundAtOpen) {
  TempFolder state;
  const std::string path = state.path() + "/history.sqlite3";
  {
    History history(HistoryOptions{true, path});
    // 200 records with 300-byte log lines make the file many pages long, so the overwrite below
    // can destroy table pages while leaving the schema readable.
    for (int i = 0; i < 200; ++i) {
      OperationRecord record = history.Begin({FrontEnd::kWindow, "Download"});
      record.AddLogLine(std::string(300, 'x'));
    }
  }
  // Folds the write-ahead log into the main file and truncates it, so the records live only in the
  // file damaged next and cannot be read back from the -wal.
  ExecSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
  std::string content = ReadWholeFile(path);
  // The first page holds the header and the schema. Every byte from the second page onward is
  // overwritten, so opening the file still works and the damage shows only when the records are
  // read.
  const std::size_t page = 4096;
  ASSERT_GT(content.size(), 4 * page);
  for (std::size_t at = page; at < content.size(); ++at) content[at] = '\x5a';
  WriteWholeFile(path, content);

  History history(HistoryOptions{true, path});
  // Open succeeds because the damaged file is replaced by a new one. The notice is kept on the
  // History, since no record with a Log of its own is being begun.
  ASSERT_TRUE(history.Open()) << history.error();
  EXPECT_THAT(history.notice(), testing::StartsWith("moved the damaged history file aside to "));
  EXPECT_THAT(FilesStartingWith(state.path(), "history.sqlite3.corrupt-"),
              testing::Contains(testing::MatchesRegex(".*corrupt-[0-9]{8}T[0-9]{6}Z")));
  EXPECT_THAT(*history.store()->Find({}, false), SizeIs(0));
}

TEST(StoreTest, FirstVersionFileIsMigratedAndKeepsItsRecords) {
  TempFolder state;
  const std::string path = state.path() + "/history.sqlite3";
  // Builds a database at schema 1 from SQL fixture text. Open must migrate it to the current
  // version and keep its three records with their log lines, members and figures.
  ExecSql(path, ReadWholeFile(std::string(HISTORY_FIXTURES) + "/history_v1.sql"));
  ASSERT_EQ(UserVersion(path), 1);

  History history(HistoryOptions{true, path});
  ASSERT_TRUE(history.Open()) << history.error();
  EXPECT_EQ(UserVersion(path), CurrentSchemaVersion());
  // true asks for each record's details, its log lines and members, as well as the operation row.
  const auto all = history.store()->Find({}, true);
  ASSERT_TRUE(all);
  ASSERT_THAT(*all, SizeIs(3));
  const OperationEntry& download = (*all)[0];
  EXPECT_EQ(download.version_before, "2.6.0 Nov 02 2005 10:00:00");
  EXPECT_EQ(download.version_after, "2.7.3 Dec 21 2006 00:25:10");
  EXPECT_THAT(download.log, SizeIs(2));
  ASSERT_THAT(download.members, SizeIs(1));
  EXPECT_EQ(download.members[0].duration_ms, 11000);
  EXPECT_EQ((*all)[1].snr, "31.5");
  // Left open by a writer of the old version that no longer runs.
  EXPECT_EQ((*all)[2].outcome, Outcome::kInterrupted);

  // The migrated file takes new records and answers the address filter through its new index.
  OperationRecord record =
      history.Begin({FrontEnd::kWindow, "Get Version", "lo", "127.0.0.1",
                     MacAddress{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0D}}, std::nullopt});
  record.Finish(Outcome::kSucceeded);
  // The address filter matches a record's A or B target. The migrated Diagnose, with this address
  // as its B target, and the new Get Version both come back, oldest first.
  HistoryFilter by_mac;
  by_mac.mac = "00:01:40:0A:0B:0D";
  const auto matching = history.store()->Find(by_mac, false);
  ASSERT_TRUE(matching);
  ASSERT_THAT(*matching, SizeIs(2));
  EXPECT_EQ((*matching)[0].operation, "Diagnose");  // as the B target
  EXPECT_EQ((*matching)[1].operation, "Get Version");
}

// A file whose user_version is above this build's schema is neither migrated nor moved aside. The
// record stays off, and the single notice names the schema number found.
TEST(StoreTest, FileOfANewerVersionIsNeitherChangedNorWritten) {
  TempFolder state;
  const std::string path = state.path() + "/history.sqlite3";
  ExecSql(path, "CREATE TABLE future (x); PRAGMA user_version = 99;");
  History history(HistoryOptions{true, path});
  Lines notices;
  OperationRecord record = history.Begin({FrontEnd::kCommandLine, "query"}, notices.log());
  EXPECT_FALSE(record.recording());
  ASSERT_THAT(notices.lines, SizeIs(1));
  EXPECT_THAT(notices.lines[0], testing::HasSubstr("newer version of the utility (schema 99"));
  EXPECT_EQ(UserVersion(path), 99);
  EXPECT_TRUE(FilesStartingWith(state.path(), "history.sqlite3.corrupt-").empty());
}

// A history file or folder someone else could have set up is not used: one line says why, the
// operation goes on unrecorded, and nothing is written where the setup points.
struct RefusedCase {
  const char* name;
  // Receives the folder and the history path and plants the condition that must be refused. why is
  // text the refusal notice must contain.
  std::function<void(const std::string& folder, const std::string& path)> set_up;
  const char* why;
  // Set for cases that hand a file to another owner with chown, which only root can do. They are
  // skipped otherwise.
  bool needs_root;
};

TEST(StoreTest, AStateSomeoneElseCouldHaveSetUpIsNotUsed) {
  const bool root = geteuid() == 0;
  const RefusedCase cases[] = {
      {"group may write the folder", [](const std::string& folder, const std::string&) {
         chmod(folder.c_str(), 0770);
       }, "may be written by others", false},
      {"anyone may write the folder", [](const std::string& folder, const std::string&) {
         chmod(folder.c_str(), 0777);
       }, "may be written by others", false},
      {"link to a file elsewhere", [](const std::string& folder, const std::string& path) {
         // The link's target lies outside the history folder, so the checks at the end can tell
         // whether anything was written through the link.
         WriteWholeFile(folder + "/../elsewhere", "someone's file");
         ASSERT_EQ(symlink((folder + "/../elsewhere").c_str(), path.c_str()), 0);
       }, "it is a symbolic link", false},
      {"dangling link", [](const std::string& folder, const std::string& path) {
         // The link points at a name that does not exist. A writer following it would create
         // made-elsewhere, and the check at the end requires that name to be absent.
         ASSERT_EQ(symlink((folder + "/../made-elsewhere").c_str(), path.c_str()), 0);
       }, "it is a symbolic link", false},
      {"a pipe at the file's name", [](const std::string&, const std::string& path) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }, "not a regular file", false},
      {"folder of another user", [](const std::string& folder, const std::string&) {
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       }, "is owned by another user", true},
      {"file of another user", [](const std::string&, const std::string& path) {
         WriteWholeFile(path, "");
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
       }, "owned by another user", true},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;  // only root can give a file away
    TempFolder state;
    const std::string folder = state.path() + "/vor-upgrade";
    const std::string path = folder + "/history.sqlite3";
    // The folder starts at 0700, so only the set_up step makes the state unusable.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    c.set_up(folder, path);
    History history(HistoryOptions{true, path});
    Lines notices;
    OperationRecord record = history.Begin({FrontEnd::kWindow, "Download"}, notices.log());
    EXPECT_FALSE(record.recording());
    ASSERT_THAT(notices.lines, SizeIs(1));
    EXPECT_THAT(notices.lines[0], testing::StartsWith("history not recorded: cannot use " + path));
    EXPECT_THAT(notices.lines[0], testing::HasSubstr(c.why));
    EXPECT_FALSE(FileExists(state.path() + "/made-elsewhere"));
    // Only the link case creates elsewhere. Its content must be unchanged after the refusal.
    if (FileExists(state.path() + "/elsewhere")) {
      EXPECT_EQ(ReadWholeFile(state.path() + "/elsewhere"), "someone's file");
    }
  }
}

TEST(StoreTest, ANewHistoryIsTheUsersAlone) {
  TempFolder state;
  // Neither folder on this path exists yet, so Open must create both.
  const std::string path = state.path() + "/new/vor-upgrade/history.sqlite3";
  // With umask 0, the modes on disk come only from what History asks for. The expected 0600 file
  // and 0700 folder therefore show it sets them itself. The umask is process-wide, so it is
  // restored afterwards.
  const mode_t previous = umask(0);
  {
    History history(HistoryOptions{true, path});
    EXPECT_TRUE(history.Open()) << history.error();
  }
  umask(previous);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((state.path() + "/new/vor-upgrade").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Another program's SQLite file at the history's path is not ours to add tables to.
TEST(StoreTest, AnotherProgramsDatabaseIsMovedAside) {
  // Two foreign databases. One has user_version left at its default and an unknown table. The
  // other claims schema 1 but holds only a table named other. Both must be moved aside and
  // replaced by a current-schema file.
  for (const char* sql : {"CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('x');",
                          "CREATE TABLE other (x); PRAGMA user_version = 1;"}) {
    SCOPED_TRACE(sql);
    TempFolder state;
    const std::string path = state.path() + "/history.sqlite3";
    ExecSql(path, sql);
    History history(HistoryOptions{true, path});
    Lines notices;
    OperationRecord record = history.Begin({FrontEnd::kWindow, "Download"}, notices.log());
    EXPECT_TRUE(record.recording()) << history.error();
    const auto aside = FilesStartingWith(state.path(), "history.sqlite3.corrupt-");
    ASSERT_THAT(aside, testing::Not(testing::IsEmpty()));
    ASSERT_THAT(notices.lines, SizeIs(1));
    EXPECT_THAT(notices.lines[0], testing::HasSubstr("moved the damaged history file aside"));
    EXPECT_EQ(UserVersion(path), CurrentSchemaVersion());
  }
}

TEST(StoreTest, FiltersByAddressDateAndOutcome) {
  TempFolder state;
  const std::string path = state.path() + "/history.sqlite3";
  {
    History history(HistoryOptions{true, path});
    ASSERT_TRUE(history.Open()) << history.error();
  }
  // Rows are inserted directly with chosen start times: two on the same day, one at the last
  // millisecond of that day, and one at the next midnight. This lets the since filter's boundary
  // be checked.
  ExecSql(path, R"sql(
INSERT INTO operations (started_at, front_end, operation, a_mac, b_mac, outcome) VALUES
  ('2026-03-01T08:00:00.000Z', 'window', 'Download', '00:01:40:00:00:01', '', 'succeeded'),
  ('2026-03-02T08:00:00.000Z', 'window', 'Diagnose', '00:01:40:00:00:02', '00:01:40:00:00:01', 'failed'),
  ('2026-03-02T23:59:59.999Z', 'command line', 'Download', '00:01:40:00:00:02', '', 'declined'),
  ('2026-03-03T00:00:00.000Z', 'command line', 'Download', '00:01:40:00:00:03', '', 'succeeded');
)sql");
  History history(HistoryOptions{true, path});
  ASSERT_TRUE(history.Open());
  struct Case {
    const char* mac;
    const char* since;
    const char* outcome;
    std::vector<std::string> expected_starts;
  };
  // Address text may use colons, dashes or no separators. since keeps records starting at or after
  // it. With the middle day's 23:59, the 08:00 record that day is dropped, while the one at
  // 23:59:59.999 and the next midnight remain.
  const Case cases[] = {
      {"", "", "", {"2026-03-01", "2026-03-02", "2026-03-02", "2026-03-03"}},
      {"00-01-40-00-00-01", "", "", {"2026-03-01", "2026-03-02"}},  // as A or as B
      {"000140000002", "", "declined", {"2026-03-02"}},
      {"", "2026-03-02", "", {"2026-03-02", "2026-03-02", "2026-03-03"}},
      {"", "2026-03-03", "", {"2026-03-03"}},
      {"", "2026-03-02T23:59", "", {"2026-03-02", "2026-03-03"}},
      {"", "", "succeeded", {"2026-03-01", "2026-03-03"}},
      {"00:01:40:00:00:09", "", "", {}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto filter = ParseHistoryFilter(c.mac, c.since, c.outcome, error);
    ASSERT_TRUE(filter) << error;
    const auto found = history.store()->Find(*filter, false);
    ASSERT_TRUE(found);
    std::vector<std::string> starts;
    // Only the first ten characters, the day, are compared, so two records on the same day show
    // the same string.
    for (const auto& entry : *found) starts.push_back(entry.started_at.substr(0, 10));
    EXPECT_EQ(starts, c.expected_starts) << c.mac << " " << c.since << " " << c.outcome;
  }
}

TEST(StoreTest, FilterWordsThatDoNotReadAreRefusedWithTheReason) {
  struct Case {
    const char* mac;
    const char* since;
    const char* outcome;
    const char* reason;
  };
  // Each word is refused with a reason prefix. For addresses: too few octets, a non-hex digit,
  // mixed separators, octets of wrong length. For dates: an impossible day, unpadded fields, hour
  // 24, a plain word. For outcomes: a word other than the stored names.
  const Case cases[] = {
      {"00:01:40:00:00", "", "", "not a MAC address"},
      {"00:01:40:00:00:0G", "", "", "not a MAC address"},
      {"00:01-40:00:00:01", "", "", "not a MAC address"},
      {"0:01:40:00:00:011", "", "", "not a MAC address"},
      {"", "2026-02-30", "", "not a date"},
      {"", "2026-1-5", "", "not a date"},
      {"", "2026-01-05T24:00", "", "not a date"},
      {"", "yesterday", "", "not a date"},
      {"", "", "success", "not an outcome"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseHistoryFilter(c.mac, c.since, c.outcome, error)) << c.mac << c.since;
    EXPECT_THAT(error, testing::StartsWith(c.reason));
  }
  // A space separator and missing milliseconds become the stored form with T and .000, and a leap
  // day in a leap year is accepted. For addresses, lowercase hex is upper-cased and dashes become
  // colons.
  EXPECT_EQ(NormalizeSinceText("2028-02-29 13:05:09Z"), "2028-02-29T13:05:09.000Z");
  EXPECT_EQ(NormalizeMacText("00-01-40-0a-0b-0c"), "00:01:40:0A:0B:0C");
}

}  // namespace

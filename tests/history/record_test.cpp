// SPDX-License-Identifier: GPL-3.0-or-later
// Recording operations: a full Download record, outcomes, a writer killed mid-record, a live
// second writer, two writers at once, recording off, and a state folder that cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "history/history.h"
#include "history_test_support.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// kA is expected back in storage as 00:01:40:0A:0B:0C, colon-separated.
const MacAddress kA{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C}};
const MacAddress kB{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0D}};

// A window front end on loopback with only an A target, so b_mac is stored empty.
OperationStart WindowStart(const std::string& operation) {
  OperationStart start;
  start.front_end = FrontEnd::kWindow;
  start.operation = operation;
  start.interface_name = "lo";
  start.interface_ip = "127.0.0.1";
  start.a_mac = kA;
  return start;
}

// Collects each line a Log receives; the returned Log captures this, so the Lines must outlive it.
struct Lines {
  std::vector<std::string> lines;
  Log log() {
    return Log([this](const std::string& line) { lines.push_back(line); });
  }
};

TEST(RecordTest, DownloadKeepsEveryStepWithVersionsBeforeAndAfter) {
  TempFolder state;
  // The vor-upgrade folder does not exist yet; Begin creates it.
  History history(HistoryOptions{true, state.path() + "/vor-upgrade/history.sqlite3"});
  Lines memo, notices;
  std::int64_t id = 0;
  {
    OperationRecord record = history.Begin(WindowStart("Download"), notices.log());
    id = record.id();
    // Wrap gives a Log that passes each line to memo and also stores it in the record, which gives
    // the two log rows checked below.
    const Log log = record.Wrap(memo.log());
    record.SetVersionBefore("2.6.0 Nov 02 2005 10:00:00");
    log("Start to upgrade 00-01-40-0A-0B-0C");
    record.MemberStarted("/home/t/Kernel/get_devinf.bat 127.0.0.1 00-01-40-0A-0B-0C");
    record.MemberEnded(0);
    record.SetHardware("Coax_4-20_1.0");
    record.MemberStarted("/home/t/Kernel/program_flash.bat 127.0.0.1 00-01-40-0A-0B-0C");
    // Progress split across two calls: Programming  10% (two spaces, 16 bytes) is overwritten by
    // the 16-byte Programming 100%, leaving one line.
    record.MemberOutput("Programming  10%\rProgramming 1");
    record.MemberOutput("00%\r\nVerified.\r\n");
    record.MemberEnded(0);
    // Output after MemberEnded belongs to no member and is dropped.
    record.MemberOutput("after the end: not the member's");
    log("Ok.");
    record.SetVersionAfter("2.7.3 Dec 21 2006 00:25:10");
    record.SetStage("read-back");
    record.Finish(Outcome::kSucceeded);
  }
  // No notices: recording worked, so nothing was reported.
  EXPECT_THAT(notices.lines, IsEmpty());
  EXPECT_THAT(memo.lines, ElementsAre("Start to upgrade 00-01-40-0A-0B-0C", "Ok."));

  const auto entry = history.store()->Get(id);
  ASSERT_TRUE(entry) << history.store()->error();
  EXPECT_EQ(entry->operation, "Download");
  EXPECT_EQ(entry->front_end, "window");
  EXPECT_EQ(entry->interface_name, "lo");
  EXPECT_EQ(entry->interface_ip, "127.0.0.1");
  EXPECT_EQ(entry->a_mac, "00:01:40:0A:0B:0C");
  EXPECT_EQ(entry->b_mac, "");
  EXPECT_EQ(entry->outcome, Outcome::kSucceeded);
  EXPECT_EQ(entry->version_before, "2.6.0 Nov 02 2005 10:00:00");
  EXPECT_EQ(entry->version_after, "2.7.3 Dec 21 2006 00:25:10");
  EXPECT_EQ(entry->hardware, "Coax_4-20_1.0");
  EXPECT_EQ(entry->stage, "read-back");
  EXPECT_THAT(
      entry->started_at,
      testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"));
  EXPECT_LE(entry->started_at, entry->ended_at);
  ASSERT_THAT(entry->log, SizeIs(2));
  EXPECT_EQ(entry->log[1].text, "Ok.");
  ASSERT_THAT(entry->members, SizeIs(2));
  EXPECT_EQ(entry->members[1].command_line,
            "/home/t/Kernel/program_flash.bat 127.0.0.1 00-01-40-0A-0B-0C");
  EXPECT_EQ(entry->members[1].exit_status, 0);
  EXPECT_TRUE(entry->members[1].duration_ms.has_value());
  // get_devinf got no output, so its stored output is empty.
  EXPECT_EQ(entry->members[0].output, "");
  EXPECT_EQ(entry->members[1].output, "Programming 100%\nVerified.\n");
}

// A record ended without Finish takes what its steps suggest; the strongest note wins whatever
// the order, and an exception leaving the operation makes it a failure.
TEST(RecordTest, OutcomeFollowsTheStrongestNote) {
  struct Case {
    const char* name;
    std::vector<void (OperationRecord::*)()> notes;
    Outcome expected;
  };
  const Case cases[] = {
      {"nothing noted", {}, Outcome::kSucceeded},
      {"error box", {&OperationRecord::NoteFailed}, Outcome::kFailed},
      {"declined, then the error box it causes",
       {&OperationRecord::NoteDeclined, &OperationRecord::NoteFailed},
       Outcome::kDeclined},
      {"member stopped, then failure",
       {&OperationRecord::NoteFailed, &OperationRecord::NoteStopped, &OperationRecord::NoteFailed},
       Outcome::kStopped},
      {"time limit, then a stop",
       {&OperationRecord::NoteStopped, &OperationRecord::NoteTimedOut, &OperationRecord::NoteFailed},
       Outcome::kTimedOut},
  };
  TempFolder state;
  History history(HistoryOptions{true, state.path() + "/h.sqlite3"});
  for (const Case& c : cases) {
    std::int64_t id = 0;
    {
      OperationRecord record = history.Begin(WindowStart("query"));
      id = record.id();
      // Calls each note through its member function pointer.
      for (auto note : c.notes) (record.*note)();
    }
    const auto entry = history.store()->Get(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->outcome, c.expected) << c.name;
    // Ending through the destructor still stamps ended_at.
    EXPECT_FALSE(entry->ended_at.empty()) << c.name;
  }

  // The exception unwinds past the record, and its destructor records failure rather than the
  // success that an unnoted record gets.
  std::int64_t id = 0;
  try {
    OperationRecord record = history.Begin(WindowStart("Diagnose"));
    id = record.id();
    throw std::runtime_error("out of memory");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(history.store()->Get(id)->outcome, Outcome::kFailed);
}

TEST(RecordTest, RecordingOffOpensNothing) {
  TempFolder state;
  const std::string path = state.path() + "/vor-upgrade/history.sqlite3";
  History history(HistoryOptions{false, path});
  Lines notices;
  OperationRecord record = history.Begin(WindowStart("Download"), notices.log());
  Lines memo;
  // With recording off, Wrap still forwards lines to memo.
  record.Wrap(memo.log())("Ok.");
  record.MemberStarted("/home/t/Kernel/version.bat");
  record.MemberOutput("2.7.3\n");
  record.MemberEnded(0);
  record.Finish(Outcome::kSucceeded);
  EXPECT_FALSE(record.recording());
  EXPECT_THAT(memo.lines, ElementsAre("Ok."));
  EXPECT_THAT(notices.lines, IsEmpty());
  // Nothing is created, not even the state folder.
  EXPECT_FALSE(FileExists(state.path() + "/vor-upgrade"));
}

// Saves the variable so the test leaves the environment as it found it.
TEST(RecordTest, DefaultPathFollowsXdgStateHome) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string restore = saved ? saved : "";
  setenv("XDG_STATE_HOME", "/srv/state", 1);
  // An absolute XDG_STATE_HOME is the base, with vor-upgrade/history.sqlite3 below it.
  EXPECT_EQ(DefaultHistoryPath(), "/srv/state/vor-upgrade/history.sqlite3");
  // A relative value is not a base directory; the default under the home folder holds.
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_THAT(DefaultHistoryPath(), testing::EndsWith("/.local/state/vor-upgrade/history.sqlite3"));
  if (saved) {
    setenv("XDG_STATE_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

// The utility killed with SIGKILL while a member flashes: its record stays open in the file, and
// the next start marks it interrupted. While the writer still runs, a second instance leaves it.
TEST(RecordTest, RecordOfAKilledWriterIsMarkedInterruptedAtTheNextStart) {
  TempFolder state;
  const std::string path = state.path() + "/history.sqlite3";
  Helper writer = StartHelper({"hold", path});
  ASSERT_GT(writer.pid, 0);
  // Blocks until the helper prints its id, which it does only after Begin, so the record is in the
  // file by then.
  const std::string first = ReadLine(writer);
  ASSERT_THAT(first, testing::StartsWith("id "));
  const std::int64_t id = std::stoll(first.substr(3));

  {
    // A second History opening the file while the writer lives must leave its record open.
    History second(HistoryOptions{true, path});
    ASSERT_TRUE(second.Open()) << second.error();
    const auto entry = second.store()->Get(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->outcome, Outcome::kOpen) << "the writer still runs";
  }

  // SIGKILL gives the writer no chance to finish the record; FinishHelper reaps the child before
  // the next open.
  kill(writer.pid, SIGKILL);
  FinishHelper(writer);

  // Opening after the writer died marks the open record interrupted and keeps what was written:
  // the version before, one log line and a member without an exit status.
  History next(HistoryOptions{true, path});
  ASSERT_TRUE(next.Open()) << next.error();
  const auto entry = next.store()->Get(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->outcome, Outcome::kInterrupted);
  EXPECT_EQ(entry->version_before, "2.6.0 Nov 02 2005 10:00:00");
  ASSERT_THAT(entry->log, SizeIs(1));
  ASSERT_THAT(entry->members, SizeIs(1));
  EXPECT_EQ(entry->members[0].exit_status, std::nullopt);
}

TEST(RecordTest, TwoWritersAtOnceBothRecordEverything) {
  TempFolder state;
  const std::string path = state.path() + "/vor-upgrade/history.sqlite3";
  // Three writers of 60 records each, two helpers and this process, share one file whose folder
  // does not exist yet.
  constexpr int kEach = 60;
  Helper first = StartHelper({"write", path, std::to_string(kEach), "first"});
  Helper second = StartHelper({"write", path, std::to_string(kEach), "second"});
  // This process writes too, between the two.
  History history(HistoryOptions{true, path});
  Lines notices;
  for (int i = 0; i < kEach; ++i) {
    OperationRecord record =
        history.Begin(WindowStart("window " + std::to_string(i)), notices.log());
    record.AddLogLine("a line");
    record.Finish(Outcome::kSucceeded);
  }
  std::string first_out, second_out;
  // A helper exits 1 when it saw any notice, so 0 means each of its records was written; its
  // output explains a failure.
  EXPECT_EQ(FinishHelper(first, &first_out), 0) << first_out;
  EXPECT_EQ(FinishHelper(second, &second_out), 0) << second_out;
  EXPECT_THAT(notices.lines, IsEmpty());

  ASSERT_NE(history.store(), nullptr);
  // An empty filter returns every record, here with details, 180 in all.
  const auto entries = history.store()->Find({}, /*details=*/true);
  ASSERT_TRUE(entries);
  ASSERT_THAT(*entries, SizeIs(3 * kEach));
  int first_count = 0, second_count = 0;
  for (const OperationEntry& entry : *entries) {
    EXPECT_EQ(entry.outcome, Outcome::kSucceeded) << entry.operation;
    // Helper records carry two log lines and one member each, unlike this process's one-line
    // records, so only they are checked in detail.
    if (entry.operation.rfind("first ", 0) == 0) {
      ++first_count;
      EXPECT_THAT(entry.log, SizeIs(2));
      EXPECT_THAT(entry.members, SizeIs(1));
    }
    if (entry.operation.rfind("second ", 0) == 0) ++second_count;
  }
  EXPECT_EQ(first_count, kEach);
  EXPECT_EQ(second_count, kEach);
}

// Another program holds the file's write lock longer than the busy timeout: the record is given up
// with one line, after about the timeout, and nothing waits for ever.
TEST(RecordTest, FileLockedTooLongGivesOneLine) {
  TempFolder state;
  const std::string path = state.path() + "/history.sqlite3";
  History history(HistoryOptions{true, path});
  ASSERT_TRUE(history.Open()) << history.error();
  sqlite3* other = nullptr;
  // A second connection takes the write lock with BEGIN IMMEDIATE and keeps it.
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  Lines notices;
  const auto start = std::chrono::steady_clock::now();
  // Begin waits out the busy timeout, then gives up recording with one notice naming the file and
  // the lock.
  OperationRecord record = history.Begin(WindowStart("Download"), notices.log());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(record.recording());
  ASSERT_THAT(notices.lines, SizeIs(1));
  EXPECT_THAT(notices.lines[0], testing::StartsWith("history not recorded: cannot write " + path));
  EXPECT_THAT(notices.lines[0], HasSubstr("locked"));
  // At least 1.5 s and under 10 s: the busy timeout was honoured and Begin did not wait for ever.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::seconds(10));

  // Once the lock is released, the same History records again.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  OperationRecord next = history.Begin(WindowStart("Download"), notices.log());
  EXPECT_TRUE(next.recording());
}

// A state folder the user cannot write: the operation runs to its end, its log carries one line
// saying why nothing was recorded. Run as an unprivileged user, as root may write anywhere.
TEST(RecordTest, ReadOnlyStateFolderLeavesOneLineAndTheOperationGoesOn) {
  TempFolder state;
  const std::string folder = state.path() + "/state";
  // mkdir's mode is masked by umask, so chmod sets 0555 exactly.
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const bool root = geteuid() == 0;
  // A non-root user who can still write has no failure to test, so the test skips; root instead
  // runs the helper as uid 65534.
  if (!root && access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes anyway";
  // operate prints notices and log lines to its standard output, so four lines arrive in order:
  // the notice, two log lines, then operation done.
  Helper helper = StartHelper({"operate", folder + "/vor-upgrade/history.sqlite3"}, root);
  ASSERT_GT(helper.pid, 0);
  std::string out;
  ASSERT_EQ(FinishHelper(helper, &out), 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_THAT(lines, SizeIs(4)) << out;
  EXPECT_THAT(lines[0], testing::StartsWith("history not recorded: cannot create folder " + folder +
                                            "/vor-upgrade: "));
  EXPECT_THAT(lines[0], HasSubstr("Permission denied"));
  EXPECT_EQ(lines[1], "Start to upgrade 00-01-40-0A-0B-0C");
  EXPECT_EQ(lines[2], "Ok.");
  EXPECT_EQ(lines[3], "operation done");
}

// The file exists but its folder became read-only: SQLite cannot make its journal files.
TEST(RecordTest, ReadOnlyFolderOfAnExistingFileSaysWhy) {
  TempFolder state;
  const std::string folder = state.path() + "/vor-upgrade";
  const std::string path = folder + "/history.sqlite3";
  {
    // The first open creates folder and file while both are still writable.
    History history(HistoryOptions{true, path});
    ASSERT_TRUE(history.Open()) << history.error();
  }
  // File and folder become read-only, so a write needs journal files SQLite cannot create.
  chmod(path.c_str(), 0444);
  chmod(folder.c_str(), 0555);
  const bool root = geteuid() == 0;
  if (!root && access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes anyway";
  Helper helper = StartHelper({"operate", path}, root);
  std::string out;
  ASSERT_EQ(FinishHelper(helper, &out), 0) << out;
  EXPECT_THAT(out, testing::StartsWith("history not recorded: "));
  EXPECT_THAT(out, HasSubstr(path));
  // Four newlines are one notice plus the helper's three lines, so exactly one notice was printed.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  EXPECT_THAT(out, HasSubstr("Ok.\noperation done\n"));
}

}  // namespace

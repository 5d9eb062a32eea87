// SPDX-License-Identifier: GPL-3.0-or-later
// The history file: opening (folders, journal, migrations, corrupt files, interrupted records),
// one write per recording step, and queries. Never throws; a failure leaves a text in error().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/bridges.h"
#include "history/filter.h"
#include "history/operation.h"
#include "history/process_identity.h"

struct sqlite3;
struct sqlite3_stmt;

// The fields a step may set after the start.
enum class RecordField {
  kInterfaceName,
  kInterfaceIp,
  kAMac,
  kBMac,
  kVersionBefore,
  kVersionAfter,
  kHardware,
  kSnr,
  kPer,
  kPe,
  kStage,
};

// One row of a table of records, small enough that a file of 100,000 records reads in a few
// megabytes without a memory allocation per row. Texts that repeat from record to record
// (operation, front end, versions) are kept once, in HistorySummaries::texts.
struct HistorySummary {
  std::int64_t id = 0;
  std::array<char, 24> started_at{};  // the stored time form; a shorter text ends with NULs
  std::array<char, 17> a_mac{};       // colon form, or empty
  std::array<char, 17> b_mac{};
  Outcome outcome = Outcome::kOpen;
  std::uint32_t operation = 0;  // indexes into HistorySummaries::texts
  std::uint32_t front_end = 0;
  std::uint32_t version_before = 0;
  std::uint32_t version_after = 0;
};

struct HistorySummaries {
  std::vector<std::string> texts{std::string()};
  std::vector<HistorySummary> rows;

  std::string_view Text(std::uint32_t index) const { return texts[index]; }
  template <std::size_t N>
  static std::string_view Field(const std::array<char, N>& field) {
    std::size_t size = 0;
    while (size < N && field[size] != 0) ++size;
    return {field.data(), size};
  }
};

class HistoryStore {
 public:
  struct OpenResult {
    std::unique_ptr<HistoryStore> store;  // null when the file cannot be used
    std::string error;                    // why, when store is null
    std::string moved_aside;              // where a corrupt file went, when one was found
    int interrupted = 0;                  // open records of ended writers now marked interrupted
  };

  // Opens or creates the file at `path` (and its folders). A file that is not a database or is
  // damaged is renamed "<path>.corrupt-<UTC time>" and a new one started.
  static OpenResult Open(const std::string& path);

  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  const std::string& path() const { return path_; }
  // Why the last failed call failed.
  const std::string& error() const { return error_; }

  // Each write is one transaction of its own, so a crash keeps every step written before it.
  std::optional<std::int64_t> Insert(const OperationStart& start, const std::string& started_at,
                                     const ProcessIdentity& writer);
  bool AddLogLine(std::int64_t id, int seq, const std::string& at, const std::string& text);
  bool AddMember(std::int64_t id, int seq, const std::string& at, const std::string& command_line);
  bool EndMember(std::int64_t id, int seq, std::int32_t status, std::int64_t duration_ms,
                 const std::string& output = std::string());
  bool Set(std::int64_t id, RecordField field, const std::string& value);
  bool Finish(std::int64_t id, Outcome outcome, const std::string& ended_at);

  // Marks interrupted the open records whose writer no longer runs; their count, or -1.
  int MarkInterrupted();

  // Matching records in start order, with their log lines and member runs when `details`.
  std::optional<std::vector<OperationEntry>> Find(const HistoryFilter& filter, bool details);
  // What a table of records shows, for every matching record, in start order.
  std::optional<HistorySummaries> FindSummaries(const HistoryFilter& filter);
  // Adds the log lines and member runs to an entry read by Find.
  bool LoadDetails(OperationEntry& entry);
  std::optional<OperationEntry> Get(std::int64_t id);
  // One row per A target address, in address order (bridges.cpp).
  std::optional<std::vector<BridgeSummary>> FindBridges();

 private:
  explicit HistoryStore(std::string path);
  // The query of the records `filter` matches, with `columns`; null on failure.
  sqlite3_stmt* PrepareFind(const HistoryFilter& filter, const char* columns);
  std::int64_t UpperRowCount();
  class Statement;
  // Opens the connection and brings the schema up to date; returns the SQLite code of the
  // failure (0 on success).
  int Connect();
  // Connect, then mark interrupted records (their count into `interrupted`); the SQLite code of a
  // failure (0 on success).
  int Start(int& interrupted);
  int Migrate();
  int Prepare();
  void Close();
  bool Fail(const std::string& what);
  bool Step(sqlite3_stmt* statement, const std::string& what);
  // One numbered step of a record (a log line, a member's start): record, number, time, text.
  bool AddStep(Statement* statement, std::int64_t id, int seq, const std::string& at,
               const std::string& text);

  std::string path_;
  std::string error_;
  sqlite3* db_ = nullptr;
  std::vector<std::unique_ptr<Statement>> statements_;
  Statement* insert_ = nullptr;
  Statement* add_log_ = nullptr;
  Statement* add_member_ = nullptr;
  Statement* end_member_ = nullptr;
  Statement* finish_ = nullptr;
  Statement* log_of_ = nullptr;
  Statement* members_of_ = nullptr;
  std::vector<Statement*> set_;  // by RecordField
};

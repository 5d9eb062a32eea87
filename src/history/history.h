// SPDX-License-Identifier: GPL-3.0-or-later
// What the front ends use: the history of this process (on or off, where the file is) and one
// record per operation, completed step by step.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/log.h"
#include "history/member_output.h"
#include "history/operation.h"
#include "history/store.h"

struct HistoryOptions {
  bool enabled = true;  // false for --no-history: nothing is opened or written
  std::string path;     // empty: DefaultHistoryPath()
};

// $XDG_STATE_HOME/vor-upgrade/history.sqlite3, or ~/.local/state/vor-upgrade/history.sqlite3 when
// that variable is unset or not an absolute path.
std::string DefaultHistoryPath();

class OperationRecord;

class History {
 public:
  explicit History(HistoryOptions options = {});
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Opens the file once (later calls return the first answer): creates it, marks records of
  // ended writers interrupted. False when disabled or when the file cannot be used; error() says
  // why and notice() what was mended.
  bool Open();
  bool enabled() const { return options_.enabled; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // "moved the damaged history file aside to ..." once a corrupt file was replaced, until the
  // next Begin hands it to its notice log; else empty.
  const std::string& notice() const { return notice_; }
  // For queries; null when the file is not open.
  HistoryStore* store() { return store_.get(); }

  // Opens a record for an operation that starts now. `notice` receives at most one line,
  // "history not recorded: <why>", when the record cannot be written (never when disabled).
  OperationRecord Begin(const OperationStart& start, const Log& notice = Log());

 private:
  HistoryOptions options_;
  std::string path_;
  bool tried_ = false;
  std::string error_;
  std::string notice_;
  std::unique_ptr<HistoryStore> store_;
};

// One operation's record. Every call writes at once (one short transaction), so a crash leaves
// all steps taken so far. Failures never throw: the first one sends one line to the notice log,
// the operation goes on. A record ended without Finish takes the outcome its steps suggest, or
// "failed" when an exception is leaving the operation.
class OperationRecord {
 public:
  OperationRecord() = default;  // records nothing
  ~OperationRecord();
  OperationRecord(OperationRecord&& other) noexcept;
  OperationRecord& operator=(OperationRecord&& other) noexcept;
  OperationRecord(const OperationRecord&) = delete;
  OperationRecord& operator=(const OperationRecord&) = delete;

  // True while the record is being written to the file.
  bool recording() const { return store_ != nullptr && id_ > 0 && !finished_; }
  std::int64_t id() const { return id_; }

  // A log that writes each line to `inner` and into this record. The record must outlive it and
  // stay where it is (RecordedOperation keeps both together).
  Log Wrap(const Log& inner);
  void AddLogLine(const std::string& line);

  // A member run: started, then ended with its status (the duration is measured here).
  void MemberStarted(const std::string& command_line);
  void MemberEnded(std::int32_t status);
  // What the running member prints; kept (carriage returns applied, the newest 64 KiB) and
  // written with its end.
  void MemberOutput(std::string_view bytes);

  void SetInterface(const std::string& name, const std::string& ip);
  void SetMacs(const std::optional<MacAddress>& a_mac, const std::optional<MacAddress>& b_mac);
  void SetVersionBefore(const std::string& version);
  void SetVersionAfter(const std::string& version);
  void SetHardware(const std::string& configuration);
  // The step an upgrade was cut off in ("programming", ...).
  void SetStage(const std::string& stage);
  void SetFigures(const std::string& snr, const std::string& per, const std::string& pe);

  // What the steps suggest; the strongest so far wins: timed out, stopped, declined, failed,
  // succeeded.
  void NoteFailed() { Suggest(Outcome::kFailed); }
  void NoteDeclined() { Suggest(Outcome::kDeclined); }
  void NoteStopped() { Suggest(Outcome::kStopped); }
  void NoteTimedOut() { Suggest(Outcome::kTimedOut); }
  Outcome suggested() const { return suggested_; }

  // Ends the record with `outcome`; the suggested one without an argument. Later calls do nothing.
  void Finish();
  void Finish(Outcome outcome);

 private:
  friend class History;
  OperationRecord(HistoryStore* store, std::int64_t id, Log notice);
  void Suggest(Outcome outcome);
  void Set(RecordField field, const std::string& value);
  void Check(bool written);

  HistoryStore* store_ = nullptr;
  std::int64_t id_ = 0;
  Log notice_;
  bool reported_ = false;
  bool finished_ = false;
  int log_seq_ = 0;
  int member_seq_ = 0;
  bool member_running_ = false;
  MemberOutputText member_output_;
  std::chrono::steady_clock::time_point member_start_;
  Outcome suggested_ = Outcome::kSucceeded;
  int exceptions_at_start_ = 0;
};

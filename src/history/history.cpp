// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the history on demand and writing a record step by step.
#include "history/history.h"

#include <cstdlib>
#include <exception>
#include <utility>

namespace {

// Prefixed to every notice of a record that could not be written.
constexpr char kNotRecorded[] = "history not recorded: ";

// Higher rank wins in Suggest. Any outcome not listed ranks 0 and never replaces a ranked
// suggestion.
int Rank(Outcome outcome) {
  switch (outcome) {
    case Outcome::kTimedOut:
      return 4;
    case Outcome::kStopped:
      return 3;
    case Outcome::kDeclined:
      return 2;
    case Outcome::kFailed:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// An empty path in the options means DefaultHistoryPath.
History::History(HistoryOptions options)
    : options_(std::move(options)),
      path_(options_.path.empty() ? DefaultHistoryPath() : options_.path) {}

History::~History() = default;

// The store is opened at most once. Later calls return the first attempt's result, and a disabled
// history returns false without trying.
bool History::Open() {
  if (!options_.enabled) return false;
  if (tried_) return store_ != nullptr;
  tried_ = true;
  HistoryStore::OpenResult opened = HistoryStore::Open(path_);
  store_ = std::move(opened.store);
  error_ = opened.error;
  // Kept until Begin passes it on once.
  if (!opened.moved_aside.empty()) {
    notice_ = "moved the damaged history file aside to " + opened.moved_aside;
  }
  return store_ != nullptr;
}

// When the history is disabled or cannot be opened, or the insert fails, this returns a
// default-constructed OperationRecord instead of failing the operation.
OperationRecord History::Begin(const OperationStart& start, const Log& notice) {
  if (!options_.enabled) return {};
  if (!Open()) {
    notice(kNotRecorded + error_);
    return {};
  }
  // std::exchange empties notice_ as it is read, so the moved-aside message is passed on only
  // once.
  if (!notice_.empty()) notice("history: " + std::exchange(notice_, {}));
  const auto id = store_->Insert(start, UtcNow(), ThisProcess());
  if (!id) {
    notice(kNotRecorded + store_->error());
    return {};
  }
  return OperationRecord(store_.get(), *id, notice);
}

// Stores the count of uncaught exceptions at creation, so the destructor can tell whether it runs
// during unwinding.
OperationRecord::OperationRecord(HistoryStore* store, std::int64_t id, Log notice)
    : store_(store),
      id_(id),
      notice_(std::move(notice)),
      exceptions_at_start_(std::uncaught_exceptions()) {}

OperationRecord::~OperationRecord() {
  if (!recording()) return;
  // During unwinding the outcome is kFailed; otherwise it is the highest-ranked suggestion.
  Finish(std::uncaught_exceptions() > exceptions_at_start_ ? Outcome::kFailed : suggested_);
}

OperationRecord::OperationRecord(OperationRecord&& other) noexcept { *this = std::move(other); }

OperationRecord& OperationRecord::operator=(OperationRecord&& other) noexcept {
  if (this == &other) return *this;
  // A record still held here is finished before another takes its place.
  if (recording()) Finish();
  // The source is left with a null store and id 0, so it no longer refers to the record.
  store_ = std::exchange(other.store_, nullptr);
  id_ = std::exchange(other.id_, 0);
  notice_ = std::move(other.notice_);
  reported_ = other.reported_;
  finished_ = other.finished_;
  log_seq_ = other.log_seq_;
  member_seq_ = other.member_seq_;
  member_running_ = other.member_running_;
  member_output_ = std::move(other.member_output_);
  member_start_ = other.member_start_;
  suggested_ = other.suggested_;
  exceptions_at_start_ = other.exceptions_at_start_;
  return *this;
}

// Only the first failed write produces a notice; later failures of the same record stay quiet.
void OperationRecord::Check(bool written) {
  if (written || reported_) return;
  reported_ = true;
  notice_(kNotRecorded + store_->error());
}

Log OperationRecord::Wrap(const Log& inner) {
  // The Log captures `this`, so the record must not move or be destroyed while the Log is in use.
  return Log([this, inner](const std::string& line) {
    inner(line);
    AddLogLine(line);
  });
}

void OperationRecord::AddLogLine(const std::string& line) {
  if (!recording()) return;
  // Log lines are numbered from 1 in the order they arrive.
  Check(store_->AddLogLine(id_, ++log_seq_, UtcNow(), line));
}

// Each member gets the next number. Its output buffer is cleared, and its duration is timed on the
// steady clock so changes to the wall clock do not affect it.
void OperationRecord::MemberStarted(const std::string& command_line) {
  if (!recording()) return;
  member_running_ = true;
  member_output_.Clear();
  member_start_ = std::chrono::steady_clock::now();
  Check(store_->AddMember(id_, ++member_seq_, UtcNow(), command_line));
}

void OperationRecord::MemberEnded(std::int32_t status) {
  // Ignored when no member is running, so a second end call for the same run writes nothing.
  if (!recording() || !member_running_) return;
  member_running_ = false;
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - member_start_);
  // Ends the most recently started member, using member_seq_.
  Check(store_->EndMember(id_, member_seq_, status, duration.count(), member_output_.Text()));
  member_output_.Clear();
}

void OperationRecord::MemberOutput(std::string_view bytes) {
  // Output is collected only between MemberStarted and MemberEnded.
  if (!recording() || !member_running_) return;
  member_output_.Feed(bytes);
}

void OperationRecord::Set(RecordField field, const std::string& value) {
  if (!recording()) return;
  Check(store_->Set(id_, field, value));
}

void OperationRecord::SetInterface(const std::string& name, const std::string& ip) {
  Set(RecordField::kInterfaceName, name);
  Set(RecordField::kInterfaceIp, ip);
}

void OperationRecord::SetMacs(const std::optional<MacAddress>& a_mac,
                              const std::optional<MacAddress>& b_mac) {
  // A missing address is stored as an empty string.
  Set(RecordField::kAMac, a_mac ? ColonForm(*a_mac) : std::string());
  Set(RecordField::kBMac, b_mac ? ColonForm(*b_mac) : std::string());
}

void OperationRecord::SetVersionBefore(const std::string& version) {
  Set(RecordField::kVersionBefore, version);
}

void OperationRecord::SetVersionAfter(const std::string& version) {
  Set(RecordField::kVersionAfter, version);
}

void OperationRecord::SetHardware(const std::string& configuration) {
  Set(RecordField::kHardware, configuration);
}

void OperationRecord::SetStage(const std::string& stage) { Set(RecordField::kStage, stage); }

void OperationRecord::SetFigures(const std::string& snr, const std::string& per,
                                 const std::string& pe) {
  Set(RecordField::kSnr, snr);
  Set(RecordField::kPer, per);
  Set(RecordField::kPe, pe);
}

// Only raises the suggestion. After kStopped (rank 3), suggesting kFailed (rank 1) changes
// nothing, while kTimedOut (rank 4) replaces it.
void OperationRecord::Suggest(Outcome outcome) {
  if (Rank(outcome) > Rank(suggested_)) suggested_ = outcome;
}

void OperationRecord::Finish() { Finish(suggested_); }

void OperationRecord::Finish(Outcome outcome) {
  if (!recording()) return;
  // A member still running when the operation ends keeps no status: none was seen.
  member_running_ = false;
  // The store write is checked before finished_ is set.
  Check(store_->Finish(id_, outcome, UtcNow()));
  finished_ = true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A desk that passes everything to the front end's desk and records, on the way, the member runs,
// the boxes and the answers. How the operation ended is its outcome's to say (operation_records.h);
// the desk adds only what it alone sees: a member the user stopped.
#pragma once

#include "common/desk.h"
#include "common/log.h"
#include "history/history.h"

// Every call of Desk is passed on, those with a default body too: a call added to Desk needs its
// line here, or the front end would silently lose it while recording.
class RecordingDesk final : public Desk {
 public:
  // `log`, when given, takes the toolchain's notices as lines of the operation's log.
  RecordingDesk(Desk& inner, OperationRecord& record, const Log& log = Log())
      : inner_(inner), record_(record), log_(log) {}

  // A box is kept as a log line "[<caption>] <text>".
  void ShowError(const std::string& text, const std::string& caption) override;
  void ShowResult(const std::string& text, const std::string& caption) override;
  // A question and its answer are kept.
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) override;
  int WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) override;
  void Pause(int milliseconds) override;
  TerminalSpec MemberTerminal() const override;
  // Each run is kept with its command line, status and duration; a run that ends while it is
  // being stopped suggests "stopped". Output is not kept.
  void MemberStarted(const std::string& command_line, MemberControl& control) override;
  void MemberOutput(std::string_view bytes) override;
  void MemberEnded(std::int32_t status) override;
  void ToolchainNotice(const std::string& line) override;
  bool MemberTimedOut() const override { return inner_.MemberTimedOut(); }
  void StageReached(std::string_view stage) override { inner_.StageReached(stage); }

 private:
  Desk& inner_;
  OperationRecord& record_;
  Log log_;
  MemberControl* running_ = nullptr;
};

// Everything an operation needs to be recorded, made in one line where the operation starts:
//
//   RecordedOperation op(history, {FrontEnd::kWindow, "Download", name, ip, mac, {}}, desk, log);
//   RecordOutcome(op.record(), Download(state, op.desk(), op.log()));
//
// The record ends when `op` goes out of scope, with the outcome noted (succeeded when none was,
// failed when an exception leaves) unless op.record().Finish(outcome) said otherwise. With
// recording off, desk() and log() behave exactly as `desk` and `log`.
class RecordedOperation {
 public:
  RecordedOperation(History& history, const OperationStart& start, Desk& desk, const Log& log)
      : record_(history.Begin(start, log)), log_(record_.Wrap(log)), desk_(desk, record_, log_) {}
  RecordedOperation(const RecordedOperation&) = delete;
  RecordedOperation& operator=(const RecordedOperation&) = delete;

  OperationRecord& record() { return record_; }
  Desk& desk() { return desk_; }
  const Log& log() const { return log_; }

 private:
  OperationRecord record_;
  Log log_;
  RecordingDesk desk_;
};

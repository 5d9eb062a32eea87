// SPDX-License-Identifier: GPL-3.0-or-later
// Forwarding every desk call and recording member runs, boxes and answers.
#include "history/recording_desk.h"

void RecordingDesk::ShowError(const std::string& text, const std::string& caption) {
  record_.AddLogLine("[" + caption + "] " + text);
  inner_.ShowError(text, caption);
}

void RecordingDesk::ShowResult(const std::string& text, const std::string& caption) {
  record_.AddLogLine("[" + caption + "] " + text);
  inner_.ShowResult(text, caption);
}

bool RecordingDesk::AskYesNo(const std::string& text, const std::string& caption) {
  // The question is logged only after the user has answered, so the line carries the answer.
  const bool yes = inner_.AskYesNo(text, caption);
  record_.AddLogLine("[" + caption + "] " + text + " -> " + (yes ? "Yes" : "No"));
  return yes;
}

void RecordingDesk::ChooseRemoteTarget(const std::vector<std::string>& items,
                                       MacAddress& selected) {
  // The choice is passed on but not recorded.
  inner_.ChooseRemoteTarget(items, selected);
}

int RecordingDesk::WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  return inner_.WaitForAny(handles, timeout_ms);
}

void RecordingDesk::Pause(int milliseconds) { inner_.Pause(milliseconds); }

TerminalSpec RecordingDesk::MemberTerminal() const { return inner_.MemberTerminal(); }

void RecordingDesk::MemberStarted(const std::string& command_line, MemberControl& control) {
  // The control is kept only until MemberEnded; it is needed there to learn whether the member was
  // being stopped.
  running_ = &control;
  record_.MemberStarted(command_line);
  inner_.MemberStarted(command_line, control);
}

void RecordingDesk::MemberOutput(std::string_view bytes) {
  // Each chunk goes into the record's capped text first, then on to the front end unchanged.
  record_.MemberOutput(bytes);
  inner_.MemberOutput(bytes);
}

void RecordingDesk::MemberEnded(std::int32_t status) {
  // The control is valid until this call returns; whether the user stopped the member is known
  // only now.
  if (running_ && running_->Stopping()) {
    // Both a time-limit stop and a user stop show as Stopping(); only the inner desk knows which
    // one happened. "Timed out" outranks "stopped" when both are noted.
    if (inner_.MemberTimedOut()) {
      record_.NoteTimedOut();
    } else {
      record_.NoteStopped();
    }
  }
  // This is cleared before the control becomes invalid, so no later call can reach it.
  running_ = nullptr;
  record_.MemberEnded(status);
  inner_.MemberEnded(status);
}

void RecordingDesk::ToolchainNotice(const std::string& line) {
  if (log_) {
    // With a log, a notice becomes a line of the operation's log, which the wrapped log also
    // passes on. Without one, the inner desk shows it.
    log_(line);
  } else {
    inner_.ToolchainNotice(line);
  }
}

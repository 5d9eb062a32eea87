// SPDX-License-Identifier: GPL-3.0-or-later
// The desk of the command line: boxes become lines on standard error, questions and the chooser
// are asked on the terminal (or answered by the options without one), waits are poll() on the
// member's handles and the signal pipe. It also keeps what a JSON record reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/signal_pipe.h"
#include "common/desk.h"
#include "common/log.h"
#include "common/member_time_limit.h"
#include "cli/member_status.h"

class EventStream;

// Thrown out of an operation once a signal has ended it (after a running member was stopped).
struct Interrupted : std::exception {
  explicit Interrupted(int number) : signal(number) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal;
};

// Thrown by the chooser when several B targets answer and there is no terminal to ask.
struct ChoiceNeeded : std::exception {
  explicit ChoiceNeeded(std::vector<std::string> list) : items(std::move(list)) {}
  const char* what() const noexcept override { return "a choice is needed"; }
  std::vector<std::string> items;
};

struct DeskOptions {
  bool verbose = false;      // copy members' output to standard error
  bool quiet = false;        // no log lines on standard error
  bool assume_yes = false;   // answer the hardware warning with Yes
  bool interactive = false;  // a terminal on standard input to ask
  bool document = false;     // --json: nobody is there to answer, terminal or not
  // --member-timeout: a member still running after this long is stopped (no question).
  std::optional<std::chrono::milliseconds> member_timeout;
  // The subcommand, for the status line.
  std::string operation;
  // A status line on standard error while a member runs (a terminal, neither -q nor -v).
  bool status_line = false;
  // -v into a file or pipe: carriage-return progress is written as separate lines.
  bool output_lines = false;
  // --json-seq: where member and stage events go; null when off.
  EventStream* events = nullptr;
};

class TerminalDesk final : public Desk {
 public:
  // What the chooser does: ask (or fail without a terminal), or leave the choice alone.
  enum class ChooserMode { kAsk, kNote };

  struct Message {
    std::string kind;  // "error", "result", "question"
    std::string caption;
    std::string text;
    std::optional<bool> answer;
  };
  struct MemberRun {
    std::string command_line;
    std::optional<std::int32_t> status;
    double duration_ms = 0;
    bool stopped = false;
    bool timed_out = false;  // stopped by the member time limit
  };

  TerminalDesk(const DeskOptions& options, SignalPipe& signals);

  void ShowError(const std::string& text, const std::string& caption) override;
  void ShowResult(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) override;
  int WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) override;
  void Pause(int milliseconds) override;
  TerminalSpec MemberTerminal() const override;
  void MemberStarted(const std::string& command_line, MemberControl& control) override;
  void MemberOutput(std::string_view bytes) override;
  void MemberEnded(std::int32_t status) override;
  // On standard error unless quiet.
  void ToolchainNotice(const std::string& line) override;
  bool MemberTimedOut() const override { return limit_.TimedOut(); }
  void StageReached(std::string_view stage) override;
  // The batch target the next events are about (dash form); empty for none.
  void SetTarget(const std::string& target) { target_ = target; }

  // The operations' log: each line on standard error unless quiet, and kept.
  Log OperationLog();
  // Throws Interrupted when a signal is pending (between operations, where nothing runs).
  void CheckInterrupt();

  void SetChooserMode(ChooserMode mode) { chooser_mode_ = mode; }

  const std::vector<Message>& messages() const { return messages_; }
  const std::vector<std::string>& log_lines() const { return log_lines_; }
  const std::vector<MemberRun>& members() const { return members_; }

 private:
  void Box(const std::string& kind, const std::string& text, const std::string& caption);
  // Takes pending signals: stops the running member, or throws when none runs.
  void HandleSignals();
  // The longest a wait may last so that the status line keeps its second; draws it when due.
  int StatusClip(int timeout_ms) const;
  void DrawStatus();
  // Reads one line from the terminal, waiting on it and the signal pipe; nullopt at its end.
  std::optional<std::string> ReadAnswer();

  DeskOptions options_;
  SignalPipe& signals_;
  ChooserMode chooser_mode_ = ChooserMode::kAsk;
  std::vector<Message> messages_;
  std::vector<std::string> log_lines_;
  std::vector<MemberRun> members_;
  std::optional<int> signal_;
  MemberControl* running_ = nullptr;
  MemberTimeLimit limit_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point status_due_{};
  CarriageReturnLines output_lines_;
  std::string target_;
};

// "Caption: text" on one line: every run of line breaks in the text becomes one blank, and
// trailing breaks are dropped.
std::string BoxLine(const std::string& caption, const std::string& text);

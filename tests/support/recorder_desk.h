// SPDX-License-Identifier: GPL-3.0-or-later
// A desk for tests: records every box, answers questions and the chooser from a script, and waits
// in a real event loop so timers keep firing.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/desk.h"

struct RecordedBox {
  enum class Style { kError, kResult, kQuestion };
  Style style;
  std::string caption;
  std::string text;
  bool operator==(const RecordedBox&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RecordedBox& box);

RecordedBox ErrorBox(std::string text, std::string caption = "Error");
RecordedBox ResultBox(std::string text, std::string caption = "Success");
RecordedBox QuestionBox(std::string text, std::string caption);

// One member run as the desk saw it: its command line, the start of its output, its status.
struct RecordedMember {
  std::string command_line;
  std::string output;
  std::optional<std::int32_t> status;
};

class RecorderDesk : public Desk {
 public:
  void ShowError(const std::string& text, const std::string& caption) override;
  void ShowResult(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) override;
  int WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) override;
  void Pause(int milliseconds) override;
  TerminalSpec MemberTerminal() const override;
  std::chrono::milliseconds MemberKillDelay() const override { return kill_delay; }
  void MemberStarted(const std::string& command_line, MemberControl& control) override;
  void MemberOutput(std::string_view bytes) override;
  void MemberEnded(std::int32_t status) override;
  void ToolchainNotice(const std::string& line) override;
  bool MemberTimedOut() const override { return member_timed_out; }
  void StageReached(std::string_view stage) override { stages.emplace_back(stage); }

  std::vector<RecordedBox> boxes;
  // Answers for AskYesNo, taken from the front; a question without an answer fails the test.
  std::deque<bool> answers;
  // Every list the chooser was shown, and what it does with `selected` (nothing by default: the
  // close box).
  std::vector<std::vector<std::string>> chooser_lists;
  std::function<void(const std::vector<std::string>&, MacAddress&)> chooser;
  // Requested pauses; they only really wait when `real_pause` is set.
  std::vector<int> pauses;
  bool real_pause = false;
  // Member runs in order; each keeps the first kOutputKept bytes of its output, so a member that
  // prints without end cannot grow the test.
  static constexpr std::size_t kOutputKept = 1 << 20;
  std::vector<RecordedMember> members;
  // Notices about the machinery that runs members (Wine being prepared), in order.
  std::vector<std::string> notices;
  // What MemberTimedOut answers: a test's stop stands for the member time limit when set.
  bool member_timed_out = false;
  // The upgrade stages entered, in order.
  std::vector<std::string> stages;
  std::size_t output_bytes = 0;  // all members' output, counted
  TerminalSpec terminal;
  std::chrono::milliseconds kill_delay = kMemberKillDelay;
  // Called as each wait begins, with its time limit (negative: none).
  std::function<void(int timeout_ms)> on_wait;
  MemberControl* running = nullptr;  // the member between its start and its end
  std::function<void(MemberControl&)> on_member_started;
  std::function<void(std::string_view)> on_member_output;
  // Called after each box is recorded (for example to check the window's state meanwhile).
  std::function<void(const RecordedBox&)> on_box;
};

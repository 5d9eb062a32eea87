// SPDX-License-Identifier: GPL-3.0-or-later
// Recorder desk: boxes into a list, questions from a queue, waits in the event loop.
#include "support/recorder_desk.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/desk_wait.h"

std::ostream& operator<<(std::ostream& out, const RecordedBox& box) {
  // Indexed by the Style's value, so this order must match the enum: kError, kResult, kQuestion.
  static const char* kStyles[] = {"error", "result", "question"};
  return out << "{" << kStyles[static_cast<int>(box.style)] << ", \"" << box.caption << "\", \""
             << box.text << "\"}";
}

// These helpers take the text first, but the struct stores the caption before the text.
RecordedBox ErrorBox(std::string text, std::string caption) {
  return {RecordedBox::Style::kError, std::move(caption), std::move(text)};
}
RecordedBox ResultBox(std::string text, std::string caption) {
  return {RecordedBox::Style::kResult, std::move(caption), std::move(text)};
}
RecordedBox QuestionBox(std::string text, std::string caption) {
  return {RecordedBox::Style::kQuestion, std::move(caption), std::move(text)};
}

void RecorderDesk::ShowError(const std::string& text, const std::string& caption) {
  boxes.push_back(ErrorBox(text, caption));
  // The hook runs after the box is stored, so it sees `boxes` already holding the new box.
  if (on_box) on_box(boxes.back());
}

void RecorderDesk::ShowResult(const std::string& text, const std::string& caption) {
  boxes.push_back(ResultBox(text, caption));
  if (on_box) on_box(boxes.back());
}

bool RecorderDesk::AskYesNo(const std::string& text, const std::string& caption) {
  boxes.push_back(QuestionBox(text, caption));
  if (on_box) on_box(boxes.back());
  // An unscripted question fails the test and answers no, so the code under test still runs on.
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  bool yes = answers.front();
  answers.pop_front();
  return yes;
}

void RecorderDesk::ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) {
  chooser_lists.push_back(items);
  // Without a chooser, `selected` is left as the caller set it.
  if (chooser) chooser(items, selected);
}

int RecorderDesk::WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  if (on_wait) on_wait(timeout_ms);
  return TestDeskWaitForAny(handles, timeout_ms);
}

TerminalSpec RecorderDesk::MemberTerminal() const { return terminal; }

void RecorderDesk::MemberStarted(const std::string& command_line, MemberControl& control) {
  members.push_back(RecordedMember{command_line, {}, std::nullopt});
  // `running` points at the caller's control until MemberEnded clears it.
  running = &control;
  if (on_member_started) on_member_started(control);
}

void RecorderDesk::MemberOutput(std::string_view bytes) {
  output_bytes += bytes.size();
  std::string& kept = members.back().output;
  // Appends only what still fits within kOutputKept. With 1048570 bytes kept and a 10-byte chunk,
  // 6 bytes are added; once full, the length is 0. `output_bytes` still counts every byte. This
  // relies on MemberStarted having pushed an entry first.
  kept.append(bytes.substr(0, kOutputKept > kept.size() ? kOutputKept - kept.size() : 0));
  if (on_member_output) on_member_output(bytes);
}

void RecorderDesk::MemberEnded(std::int32_t status) {
  // `status` stays nullopt for a member that started but never ended.
  members.back().status = status;
  running = nullptr;
}

void RecorderDesk::Pause(int milliseconds) {
  pauses.push_back(milliseconds);
  // Every pause is recorded, but it only sleeps when `real_pause` is set.
  if (real_pause) TestDeskPause(milliseconds);
}

void RecorderDesk::ToolchainNotice(const std::string& line) { notices.push_back(line); }

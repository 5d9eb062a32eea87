// SPDX-License-Identifier: GPL-3.0-or-later
// The window's desk: modal message boxes owned by the main window, the selection dialog, waits
// that keep the event loop running, and the toolchain console for each member's terminal.
#pragma once

#include <QPointer>
#include <chrono>
#include <string>

#include "common/desk.h"
#include "console/console_window.h"
#include "common/member_time_limit.h"

class QWidget;

// The member's times as the window handles them; the utility keeps these, tests shorten them.
struct MemberTimes {
  std::chrono::milliseconds console_show_delay = ConsoleWindow::kShowDelay;
  std::chrono::milliseconds kill_delay = kMemberKillDelay;
};

class QtDesk final : public Desk {
 public:
  explicit QtDesk(QWidget* owner, MemberTimes times = {});
  ~QtDesk() override;
  QtDesk(const QtDesk&) = delete;
  QtDesk& operator=(const QtDesk&) = delete;

  void ShowError(const std::string& text, const std::string& caption) override;
  void ShowResult(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) override;
  int WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) override;
  void Pause(int milliseconds) override;

  TerminalSpec MemberTerminal() const override;
  std::chrono::milliseconds MemberKillDelay() const override { return times_.kill_delay; }
  void MemberStarted(const std::string& command_line, MemberControl& control) override;
  void MemberOutput(std::string_view bytes) override;
  void MemberEnded(std::int32_t status) override;

  // The member running now, or null; its command line.
  MemberControl* RunningMember() const { return running_ ? &member_ : nullptr; }
  const std::string& RunningCommandLine() const { return running_line_; }
  // The utility is ending: the running member and any started later are stopped at once, boxes
  // are no longer shown (their texts go to standard error) and questions read as No.
  void Quit();
  bool Quitting() const { return quitting_; }
  // The console, once a member has run (null before); closes it without stopping anything.
  ConsoleWindow* Console() const { return console_; }
  void HideConsole();
  // The member time limit (none by default): a member still running then is stopped as Stop
  // stops it, without the programming question, and the console says so.
  bool MemberTimedOut() const override { return limit_.TimedOut(); }
  void SetMemberTimeout(std::optional<std::chrono::milliseconds> limit) { limit_.SetLimit(limit); }

 private:
  // The running member as the console and the window act on it; once the member has ended, the
  // console may still hold it, and then it does nothing.
  class Member final : public MemberControl {
   public:
    explicit Member(QtDesk& desk) : desk_(desk) {}
    void SendInput(std::string_view bytes) override;
    void Stop() override;
    bool Stopping() const override;

   private:
    QtDesk& desk_;
  };

  QWidget* owner_;
  MemberTimes times_;
  QPointer<ConsoleWindow> console_;
  MemberControl* running_ = nullptr;
  mutable Member member_{*this};
  std::string running_line_;
  bool quitting_ = false;
  MemberTimeLimit limit_;
};

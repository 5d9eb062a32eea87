// SPDX-License-Identifier: GPL-3.0-or-later
// The toolchain console: one window that shows the running member's terminal, titled with its
// command line, with a Stop button (also Ctrl+Shift+S) and a status line naming the toolchain
// folder. It opens only once the member has run for a moment, closes by
// itself after a status of 0 or more, and after a negative status stays with a status line.
#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class MemberControl;
class QLabel;
class QPushButton;
class TerminalView;

class ConsoleWindow final : public QWidget {
  Q_OBJECT

 public:
  // Asks a Yes/No question with the exclamation icon; true for Yes.
  using Ask = std::function<bool(const QString& text, const QString& caption)>;
  // How long a member runs before its console shows: quick queries never flash a window.
  static constexpr std::chrono::milliseconds kShowDelay{500};

  // `show_delay` is kShowDelay in the utility; tests choose their own.
  ConsoleWindow(QWidget* owner, Ask ask, std::chrono::milliseconds show_delay = kShowDelay);

  // A member's run: begin (the window stays hidden for now), its output, its end.
  void Begin(const std::string& command_line, MemberControl& control);
  void Feed(std::string_view bytes);
  void End(std::int32_t status);

  bool Running() const { return control_ != nullptr; }
  // The folder the toolchain runs from, shown in the status line while a member runs.
  void SetToolchainFolder(const QString& folder);

  // Stops the running member as the Stop button does, asking first where stopping is risky.
  // False when the user kept it running.
  bool RequestStop();
  // Stops the running member without asking (the utility is quitting).
  void StopNow();
  // The member being programmed: stopping it may leave the bridge unable to start.
  bool Risky() const { return risky_; }

  TerminalView* View() const { return view_; }
  QLabel* StatusLine() const { return status_; }
  QPushButton* StopButton() const { return stop_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowIfRunning();
  // Centred over the main window, and whole on its screen.
  void PlaceOverOwner();
  // Bytes typed into the view for the member; the keys that signal it ask first where stopping is
  // risky, and No drops them.
  void SendTyped(std::string_view bytes);

  Ask ask_;
  TerminalView* view_;
  QLabel* status_;
  QPushButton* stop_;
  QTimer show_timer_;
  QString folder_;
  MemberControl* control_ = nullptr;
  bool risky_ = false;
  bool closed_by_user_ = false;  // the close box stopped it: stay closed
  bool placed_ = false;          // placed once; afterwards where the user left it
};

// The Stop button's text, with its chord.
QString StopButtonText();
// The status line while a member runs.
QString RunningStatusText(const QString& folder);
// True when the command line's program is program_flash.bat, the member that writes the flash.
bool IsProgrammingCommand(const std::string& command_line);
// The question asked before stopping the programming member.
QString StopProgrammingQuestion();
QString StopProgrammingCaption();
// The status line after a member ended with a negative status.
QString EndedStatusText(std::int32_t status);

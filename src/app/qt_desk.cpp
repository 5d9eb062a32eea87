// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes through QMessageBox, the chooser through TDiagSelForm, waits in a local loop, the
// member's terminal in the console window.
#include "app/qt_desk.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <iostream>

#include "app/event_wait.h"
#include "console/console_window.h"
#include "console/terminal_view.h"
#include "diag/ui/tdiagselform.h"

namespace {

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString& caption,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, owner);
  if (buttons & QMessageBox::No) {
    // Every question asks before something that cannot be taken back (stopping a flash, quitting
    // during a run, flashing a target of another configuration): Enter and Escape leave it undone.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
  }
  return box.exec();
}

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& text,
            const std::string& caption, QMessageBox::StandardButtons buttons) {
  return ShowBox(owner, icon, QString::fromLocal8Bit(text), QString::fromLocal8Bit(caption),
                 buttons);
}

// A box the user answers with OK; while the application quits no box may hold it up, so the
// text goes to standard error instead.
void Inform(bool quitting, QWidget* owner, QMessageBox::Icon icon, const std::string& text,
            const std::string& caption) {
  if (quitting) {
    std::cerr << caption << ": " << text << '\n';
    return;
  }
  ShowBox(owner, icon, text, caption, QMessageBox::Ok);
}

}  // namespace

QtDesk::QtDesk(QWidget* owner, MemberTimes times) : owner_(owner), times_(times) {}

QtDesk::~QtDesk() { delete console_.data(); }

void QtDesk::Member::SendInput(std::string_view bytes) {
  if (desk_.running_) desk_.running_->SendInput(bytes);
}

void QtDesk::Member::Stop() {
  if (!desk_.running_) return;
  desk_.running_->Stop();
}

bool QtDesk::Member::Stopping() const { return desk_.running_ && desk_.running_->Stopping(); }

void QtDesk::ShowError(const std::string& text, const std::string& caption) {
  Inform(quitting_, owner_, QMessageBox::Critical, text, caption);
}

void QtDesk::ShowResult(const std::string& text, const std::string& caption) {
  Inform(quitting_, owner_, QMessageBox::NoIcon, text, caption);
}

bool QtDesk::AskYesNo(const std::string& text, const std::string& caption) {
  if (quitting_) return false;
  return ShowBox(owner_, QMessageBox::Warning, text, caption, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtDesk::ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) {
  if (quitting_) return;
  TDiagSelForm dialog(owner_, selected, *this);
  for (const std::string& item : items) dialog.AddItem(item);
  dialog.exec();
}

int QtDesk::WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  const int ready = WaitAnyReadableInEventLoop(handles, limit_.Clip(timeout_ms));
  if (limit_.Check() && console_) {
    // As the Stop button without its question: the limit was chosen in advance.
    console_->StopNow();
    console_->StatusLine()->setText(QStringLiteral("Time limit reached: stopping..."));
  }
  return ready;
}

void QtDesk::Pause(int milliseconds) { PauseInEventLoop(milliseconds); }

TerminalSpec QtDesk::MemberTerminal() const {
  return TerminalSpec{"xterm-256color", TerminalView::kRows, TerminalView::kColumns};
}

void QtDesk::MemberStarted(const std::string& command_line, MemberControl& control) {
  running_ = &control;
  running_line_ = command_line;
  if (!console_) {
    console_ = new ConsoleWindow(
        owner_,
        [this](const QString& text, const QString& caption) {
          return ShowBox(console_, QMessageBox::Warning, text, caption,
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        },
        times_.console_show_delay);
  }
  // As the platform writes paths: backslashes on Windows.
  console_->SetToolchainFolder(QDir::toNativeSeparators(QDir::currentPath()));
  console_->Begin(command_line, member_);
  limit_.Started(control);
  if (quitting_) console_->StopNow();
}

void QtDesk::MemberOutput(std::string_view bytes) {
  if (console_) console_->Feed(bytes);
}

void QtDesk::MemberEnded(std::int32_t status) {
  running_ = nullptr;
  limit_.Ended();
  if (console_) console_->End(status);
  if (console_ && limit_.TimedOut()) {
    // The console stays open after the stop's negative status: it says why the member ended.
    console_->StatusLine()->setText(
        QString::fromLocal8Bit(TimeLimitText(running_line_, *limit_.limit()) + " (status " +
                               std::to_string(status) + ")."));
  }
  running_line_.clear();
}

void QtDesk::Quit() {
  quitting_ = true;
  if (console_ && console_->Running()) console_->StopNow();
}

void QtDesk::HideConsole() {
  if (console_) console_->hide();
}

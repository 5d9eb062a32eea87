// Message boxes through QMessageBox, the chooser through TDiagSelForm, waits in a local loop, the
// member's terminal in the console window.
#include "app/qt_desk.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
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
  return box.exec();
}

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& text,
            const std::string& caption, QMessageBox::StandardButtons buttons) {
  return ShowBox(owner, icon, QString::fromLocal8Bit(text), QString::fromLocal8Bit(caption),
                 buttons);
}

}  // namespace

QtDesk::QtDesk(QWidget* owner) : owner_(owner) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = UniqueFd(ends[0]);
    wake_write_ = UniqueFd(ends[1]);
  }
}

QtDesk::~QtDesk() { delete console_.data(); }

void QtDesk::Member::SendInput(std::string_view bytes) {
  if (desk_.running_) desk_.running_->SendInput(bytes);
}

void QtDesk::Member::Stop() {
  if (!desk_.running_) return;
  desk_.running_->Stop();
  if (desk_.wake_write_.get() >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(desk_.wake_write_.get(), &byte, 1);
  }
}

bool QtDesk::Member::Stopping() const { return desk_.running_ && desk_.running_->Stopping(); }

void QtDesk::ShowError(const std::string& text, const std::string& caption) {
  if (quitting_) {
    std::cerr << caption << ": " << text << '\n';
    return;
  }
  ShowBox(owner_, QMessageBox::Critical, text, caption, QMessageBox::Ok);
}

void QtDesk::ShowResult(const std::string& text, const std::string& caption) {
  if (quitting_) {
    std::cerr << caption << ": " << text << '\n';
    return;
  }
  ShowBox(owner_, QMessageBox::NoIcon, text, caption, QMessageBox::Ok);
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
  // A member that prints without pause keeps its terminal readable, and a wait that finds a handle
  // ready returns at once: the timers, the console's repaints and the user's clicks get their turn
  // here, once per wake.
  QCoreApplication::processEvents();
  if (wake_read_.get() < 0) return WaitAnyReadableInEventLoop(handles, timeout_ms);
  std::vector<WaitHandle> with_wake = handles;
  with_wake.push_back(WaitHandle{wake_read_.get()});
  const int ready = WaitAnyReadableInEventLoop(with_wake, timeout_ms);
  if (ready != static_cast<int>(handles.size())) return ready;
  // A stop was asked for: the caller looks at its member again.
  char bytes[64];
  while (::read(wake_read_.get(), bytes, sizeof bytes) > 0) {
  }
  return -1;
}

void QtDesk::Pause(int milliseconds) { PauseInEventLoop(milliseconds); }

TerminalSpec QtDesk::MemberTerminal() const {
  return TerminalSpec{"xterm-256color", TerminalView::kRows, TerminalView::kColumns};
}

void QtDesk::MemberStarted(const std::string& command_line, MemberControl& control) {
  running_ = &control;
  running_line_ = command_line;
  if (!console_) {
    console_ = new ConsoleWindow(owner_, [this](const QString& text, const QString& caption) {
      return ShowBox(console_, QMessageBox::Warning, text, caption,
                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
  }
  console_->Begin(command_line, member_);
  if (quitting_) console_->StopNow();
}

void QtDesk::MemberOutput(std::string_view bytes) {
  if (console_) console_->Feed(bytes);
}

void QtDesk::MemberEnded(std::int32_t status) {
  running_ = nullptr;
  running_line_.clear();
  if (console_) console_->End(status);
}

void QtDesk::Quit() {
  quitting_ = true;
  if (console_ && console_->Running()) console_->StopNow();
}

void QtDesk::HideConsole() {
  if (console_) console_->hide();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The console window: the terminal view, a status line and the Stop button; the show timer and
// the stop question live here, the member itself behind MemberControl.
#include "console/console_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "common/desk.h"
#include "console/terminal_view.h"

namespace {

constexpr char kProgrammingMember[] = "program_flash.bat";

const char* SignalName(int number) {
  switch (number) {
    case 1:
      return "SIGHUP";
    case 2:
      return "SIGINT";
    case 3:
      return "SIGQUIT";
    case 6:
      return "SIGABRT";
    case 9:
      return "SIGKILL";
    case 11:
      return "SIGSEGV";
    case 13:
      return "SIGPIPE";
    case 15:
      return "SIGTERM";
    default:
      return nullptr;
  }
}

}  // namespace

bool IsProgrammingCommand(const std::string& command_line) {
  // The command line starts with the path in double quotes.
  std::string path = command_line;
  if (!path.empty() && path.front() == '"') {
    const std::size_t close = path.find('"', 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == kProgrammingMember;
}

QString StopProgrammingQuestion() {
  return QObject::tr(
      "The bridge's flash is being programmed.\n\n"
      "Stopping now may leave the bridge with incomplete firmware, unable to start until it is "
      "programmed again.\n\n"
      "Stop programming anyway?");
}

QString StopButtonText() { return QObject::tr("&Stop (Ctrl+Shift+S)"); }

QString RunningStatusText(const QString& folder) {
  return folder.isEmpty() ? QString() : QObject::tr("toolchain: %1").arg(folder);
}

QString StopProgrammingCaption() { return QObject::tr("Stop programming?"); }

QString EndedStatusText(std::int32_t status) {
  if (status <= -129 && status >= -128 - 64) {
    const int number = -status - 128;
    const char* name = SignalName(number);
    return QObject::tr("Ended by signal %1%2 (status %3).")
        .arg(number)
        .arg(name ? QStringLiteral(" (%1)").arg(QLatin1String(name)) : QString())
        .arg(status);
  }
  return QObject::tr("Ended with status %1.").arg(status);
}

ConsoleWindow::ConsoleWindow(QWidget* owner, Ask ask, std::chrono::milliseconds show_delay)
    : QWidget(owner, Qt::Window), ask_(std::move(ask)) {
  setObjectName(QStringLiteral("ConsoleWindow"));
  view_ = new TerminalView(this);
  view_->setObjectName(QStringLiteral("ConsoleView"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ConsoleStatus"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stop_ = new QPushButton(StopButtonText(), this);
  stop_->setObjectName(QStringLiteral("ConsoleStopBtn"));
  stop_->setAutoDefault(false);
  stop_->setFocusPolicy(Qt::TabFocus);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(stop_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(bottom);
  setFocusProxy(view_);
  connect(stop_, &QPushButton::clicked, this, [this] { RequestStop(); });
  // The chord goes through the button, so it does exactly what a click does (nothing once it is
  // disabled). The view takes every key while it has focus and reports the chord itself; the
  // shortcut serves the rest of the window.
  connect(view_, &TerminalView::StopChord, stop_, &QPushButton::click);
  auto* chord = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
  connect(chord, &QShortcut::activated, stop_, &QPushButton::click);
  show_timer_.setSingleShot(true);
  // Never early: a member that ends within the delay must never show its console.
  show_timer_.setTimerType(Qt::PreciseTimer);
  show_timer_.setInterval(show_delay);
  connect(&show_timer_, &QTimer::timeout, this, &ConsoleWindow::ShowIfRunning);
  resize(sizeHint());
}

void ConsoleWindow::Begin(const std::string& command_line, MemberControl& control) {
  // A console left open after a failure belongs to the member before.
  hide();
  control_ = &control;
  risky_ = IsProgrammingCommand(command_line);
  closed_by_user_ = false;
  view_->Clear();
  view_->SetInput([this](std::string_view bytes) { SendTyped(bytes); });
  setWindowTitle(
      QString::fromLocal8Bit(command_line.data(), static_cast<qsizetype>(command_line.size())));
  status_->setText(RunningStatusText(folder_));
  stop_->setEnabled(true);
  show_timer_.start();
}

void ConsoleWindow::SendTyped(std::string_view bytes) {
  if (!control_) return;
  // Ctrl+C, Ctrl+\ and Ctrl+Z reach the member's terminal as the characters that signal its
  // process group: for the member writing the flash they stop it as surely as Stop does.
  constexpr std::string_view kSignalKeys("\x03\x1c\x1a", 3);
  if (!risky_ || control_->Stopping() || bytes.find_first_of(kSignalKeys) == std::string_view::npos) {
    control_->SendInput(bytes);
    return;
  }
  const bool yes = ask_ && ask_(StopProgrammingQuestion(), StopProgrammingCaption());
  // The question ran an event loop: the member may have ended meanwhile.
  if (!control_) return;
  if (yes) {
    control_->SendInput(bytes);
    return;
  }
  std::string kept;
  for (char c : bytes) {
    if (kSignalKeys.find(c) == std::string_view::npos) kept += c;
  }
  if (!kept.empty()) control_->SendInput(kept);
}

void ConsoleWindow::SetToolchainFolder(const QString& folder) {
  folder_ = folder;
  if (Running() && !(control_ && control_->Stopping()))
    status_->setText(RunningStatusText(folder_));
}

void ConsoleWindow::Feed(std::string_view bytes) { view_->Feed(bytes); }

void ConsoleWindow::End(std::int32_t status) {
  show_timer_.stop();
  control_ = nullptr;
  view_->SetInput(nullptr);
  view_->RefreshNow();
  stop_->setEnabled(false);
  if (status >= 0 || closed_by_user_) {
    hide();
    return;
  }
  status_->setText(EndedStatusText(status));
}

void ConsoleWindow::PlaceOverOwner() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QScreen* screen = owner ? owner->screen() : this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect over = owner ? owner->frameGeometry() : area;
  // The native window, made now, knows its frame on most platforms; where a window manager adds
  // the frame only once the window shows, a title bar's height stands in for it.
  winId();
  QSize frame = frameGeometry().size();
  if (frame == size()) frame.rheight() += style()->pixelMetric(QStyle::PM_TitleBarHeight);
  QPoint corner(over.center().x() - frame.width() / 2, over.center().y() - frame.height() / 2);
  // The console is wider than the main window: centred over a main window near the screen's
  // edge it would hang over that edge (Windows centres an owned window without looking).
  corner.setX(std::clamp(corner.x(), area.left(),
                         std::max(area.left(), area.right() + 1 - frame.width())));
  corner.setY(std::clamp(corner.y(), area.top(),
                         std::max(area.top(), area.bottom() + 1 - frame.height())));
  move(corner);
}

void ConsoleWindow::ShowIfRunning() {
  if (!Running()) return;
  view_->RefreshNow();
  if (!placed_) {
    PlaceOverOwner();
    placed_ = true;
  }
  show();
  raise();
  view_->setFocus();
}

bool ConsoleWindow::RequestStop() {
  if (!control_) return true;
  if (control_->Stopping()) return true;
  if (risky_ && !(ask_ && ask_(StopProgrammingQuestion(), StopProgrammingCaption()))) {
    return false;
  }
  // The question ran an event loop: the member may have ended meanwhile.
  if (control_) StopNow();
  return true;
}

void ConsoleWindow::StopNow() {
  if (!control_) return;
  control_->Stop();
  status_->setText(tr("Stopping..."));
  stop_->setEnabled(false);
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
  if (control_ && !RequestStop()) {
    event->ignore();
    return;
  }
  if (control_) closed_by_user_ = true;
  show_timer_.stop();
  event->accept();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Windows counterparts of SIGTERM, SIGINT and SIGHUP: the console's control events (Ctrl+C,
// Ctrl+Break, the console closed, log-off, shut-down) and the session's end
// (WM_QUERYENDSESSION, WM_ENDSESSION) all run the same quit in the event loop: stop the member,
// close the window.
#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <utility>

#include "app/quit_signals.h"

namespace {

// Set once the quit has run in the event loop; a handler that must not return before then (the
// system ends the process when it does) waits on it.
HANDLE quit_done = nullptr;
QPointer<QObject> quit_context;
std::function<void()> quit_action;
std::atomic<bool> quit_posted{false};

void RunQuit() {
  if (quit_action) quit_action();
  if (quit_done) ::SetEvent(quit_done);
}

// Any thread: hands the quit to the event loop, once.
void PostQuit() {
  if (quit_posted.exchange(true)) return;
  if (!quit_context) return;
  QMetaObject::invokeMethod(quit_context.data(), &RunQuit, Qt::QueuedConnection);
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD type) {
  PostQuit();
  switch (type) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning ends the process at once: give the window the few seconds the system allows
      // to stop the member first.
      if (quit_done) ::WaitForSingleObject(quit_done, 4000);
      ::Sleep(500);
      return TRUE;
    default:
      return TRUE;  // Ctrl+C, Ctrl+Break: handled, the process goes on to quit
  }
}

// The session's end reaches every top-level window of the GUI thread.
class SessionEndFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_QUERYENDSESSION) {
      // Agree to end and start quitting now, while the system still waits for the answers.
      PostQuit();
      // Qt's event dispatcher filters the messages it takes from the queue without a result;
      // the window procedure's filter has one.
      if (result) *result = TRUE;
      return true;
    }
    if (msg->message == WM_ENDSESSION && msg->wParam) {
      // The process ends when this returns: run the quit here and let the event loop finish it
      // (the member stopped, the window closed) within a few seconds.
      PostQuit();
      QDeadlineTimer deadline(4000);
      while (!deadline.hasExpired() && ::WaitForSingleObject(quit_done, 0) != WAIT_OBJECT_0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      }
      while (!deadline.hasExpired() && AnyWindowVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      }
      if (result) *result = 0;
      return true;
    }
    return false;
  }

 private:
  static bool AnyWindowVisible() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) return true;
    }
    return false;
  }
};

}  // namespace

bool WatchQuitSignals(QObject* context, std::function<void()> quit) {
  quit_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!quit_done) return false;
  quit_context = context;
  quit_action = std::move(quit);
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  // Lives as long as the application: the filter is needed until the process ends.
  static SessionEndFilter filter;
  QCoreApplication::instance()->installNativeEventFilter(&filter);
  return true;
}

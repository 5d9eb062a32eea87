// SPDX-License-Identifier: GPL-3.0-or-later
// Event-loop waits: socket notifiers on the descriptors (QWinEventNotifier on the handles on
// Windows), a single-shot timer for a time-out.
#include "app/event_wait.h"

#ifdef _WIN32
#include <windows.h>

#include <QWinEventNotifier>
#else
#include <poll.h>

#include <QSocketNotifier>
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace {

// The wait both platforms share: `first_ready()` gives the index of what is ready, else -1;
// `watch(loop)` returns notifiers that quit `loop` when something may have become ready.
template <typename FirstReady, typename Watch>
int WaitInLoop(const FirstReady& first_ready, const Watch& watch, int timeout_ms) {
  // What is already pending gets its turn first: a member that prints without pause keeps its
  // terminal readable, and a wait that returned at once every time would starve the window's
  // timers, repaints and clicks.
  QCoreApplication::processEvents();
  int ready = first_ready();
  if (ready >= 0 || timeout_ms == 0) return ready;
  QEventLoop loop;
  const auto notifiers = watch(loop);
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait up to 5% early
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (timeout_ms > 0) timer.start(timeout_ms);
  // Readiness may have come between the check and the notifiers.
  ready = first_ready();
  if (ready >= 0) return ready;
  loop.exec();
  return first_ready();
}

}  // namespace

#ifdef _WIN32

namespace {

// The first of `handles` that is signalled, else -1.
int FirstSignalled(const std::vector<WaitHandle>& handles) {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const HANDLE handle = reinterpret_cast<HANDLE>(handles[i].value);
    if (::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// A process handle stays signalled once the process has ended, so a notifier that fired is
// checked again with the handles themselves.
int WaitAnyReadableInEventLoop(const std::vector<WaitHandle>& handles, int timeout_ms) {
  return WaitInLoop(
      [&] { return FirstSignalled(handles); },
      [&](QEventLoop& loop) {
        std::vector<std::unique_ptr<QWinEventNotifier>> notifiers;
        for (const WaitHandle& handle : handles) {
          notifiers.push_back(
              std::make_unique<QWinEventNotifier>(reinterpret_cast<HANDLE>(handle.value)));
          QObject::connect(notifiers.back().get(), &QWinEventNotifier::activated, &loop,
                           &QEventLoop::quit);
        }
        return notifiers;
      },
      timeout_ms);
}

#else

namespace {

// The first of `fds` that poll() finds readable or hung up, else -1.
int FirstReady(const std::vector<int>& fds) {
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back(pollfd{fd, POLLIN, 0});
  if (polls.empty() || ::poll(polls.data(), polls.size(), 0) <= 0) return -1;
  for (std::size_t i = 0; i < polls.size(); ++i) {
    if (polls[i].revents != 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int WaitAnyReadableInEventLoop(const std::vector<int>& fds, int timeout_ms) {
  return WaitInLoop(
      [&] { return FirstReady(fds); },
      [&](QEventLoop& loop) {
        std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
        for (int fd : fds) {
          notifiers.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
          QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, &loop,
                           &QEventLoop::quit);
        }
        return notifiers;
      },
      timeout_ms);
}

int WaitAnyReadableInEventLoop(const std::vector<WaitHandle>& handles, int timeout_ms) {
  std::vector<int> fds;
  for (const WaitHandle& handle : handles) fds.push_back(static_cast<int>(handle.value));
  return WaitAnyReadableInEventLoop(fds, timeout_ms);
}

#endif  // _WIN32

void PauseInEventLoop(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds - static_cast<int>(clock.elapsed()), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

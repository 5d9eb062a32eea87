// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the quit signals: a socket notifier on the read end of the signal pipe runs
// the quit in the event loop.
#include "app/quit_signals.h"

#include <QSocketNotifier>
#include <stdexcept>

#include "common/signal_pipe.h"

bool WatchQuitSignals(QObject* context, std::function<void()> quit) {
  SignalPipe* pipe = nullptr;
  try {
    pipe = &SignalPipe::Install();
  } catch (const std::runtime_error&) {
    return false;
  }
  auto* notifier = new QSocketNotifier(pipe->fd(), QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context,
                   [pipe, quit = std::move(quit)] {
                     if (pipe->Take()) quit();
                   });
  return true;
}

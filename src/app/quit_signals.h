// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP to the utility end it the orderly way: the signal is handed to the
// event loop (a self-pipe), where the window stops the running member and closes.
#pragma once

#include <functional>

class QObject;

// From now on those three signals run `quit` in the event loop of `context`'s thread, once per
// signal. Returns false when the pipe could not be made (the signals then keep their defaults).
bool WatchQuitSignals(QObject* context, std::function<void()> quit);

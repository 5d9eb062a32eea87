// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting inside a local Qt event loop, so the window paints and timers tick meanwhile.
#pragma once

#include <vector>

#include "common/desk.h"

// Returns the index of a descriptor of `fds` that is readable (or hung up), or -1 once
// `timeout_ms` has passed (negative: no limit). Robust against the loop being ended from outside:
// it may then return -1 early.
int WaitAnyReadableInEventLoop(const std::vector<int>& fds, int timeout_ms);
// The same for a desk's wait handles (descriptors on POSIX).
int WaitAnyReadableInEventLoop(const std::vector<WaitHandle>& handles, int timeout_ms);
// Returns after `milliseconds`, dispatching events meanwhile.
void PauseInEventLoop(int milliseconds);

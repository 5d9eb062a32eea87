// SPDX-License-Identifier: GPL-3.0-or-later
// A plain wait on a desk's handles for front ends without an event loop of their own (the command
// line, tests): WaitForMultipleObjects.
#pragma once

#include <vector>

#include "common/desk.h"

namespace win {

// The index of a signalled handle of `handles` (at most 64), or -1 once `timeout_ms` has passed
// (negative: no limit) or when the wait fails.
int WaitForAnyHandle(const std::vector<WaitHandle>& handles, int timeout_ms);

}  // namespace win

// SPDX-License-Identifier: GPL-3.0-or-later
// How the recorder desk waits: each test main supplies these, in the Qt event loop for the window's
// tests, with poll() for the Qt-free libraries' tests, with a handle wait on Windows.
#pragma once

#include <vector>

#include "common/desk.h"

int TestDeskWaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms);
void TestDeskPause(int milliseconds);

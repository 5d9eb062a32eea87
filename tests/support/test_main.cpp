// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for the window's tests: a QApplication (offscreen unless QT_QPA_PLATFORM says
// otherwise), then GoogleTest; the recorder desk waits in the event loop, as the window's desk does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/event_wait.h"
#include "support/desk_wait.h"

int TestDeskWaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  return WaitAnyReadableInEventLoop(handles, timeout_ms);
}

void TestDeskPause(int milliseconds) { PauseInEventLoop(milliseconds); }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  QApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The event-loop wait: what is readable ends it, and the window's own events still get their
// turn when a descriptor never stops being readable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/event_wait.h"

namespace {

class EventWaitTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(quiet_), 0); ASSERT_EQ(::pipe(busy_), 0); }
  void TearDown() override {
    for (int fd : {quiet_[0], quiet_[1], busy_[0], busy_[1]}) ::close(fd);
  }
  int quiet_[2] = {-1, -1};
  int busy_[2] = {-1, -1};
};

TEST_F(EventWaitTest, AnAlwaysReadableDescriptorDoesNotStarveTimers) {
  // Like a member that prints without pause: the data is never drained, so every wait finds
  // the descriptor readable at once. A zero timer and a posted call must still run.
  ASSERT_EQ(::write(busy_[1], "x", 1), 1);
  bool timer_ran = false;
  bool call_ran = false;
  QTimer::singleShot(0, [&] { timer_ran = true; });
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { call_ran = true; },
                            Qt::QueuedConnection);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(WaitAnyReadableInEventLoop(std::vector<int>{quiet_[0], busy_[0]}, -1), 1);
  }
  EXPECT_TRUE(timer_ran);
  EXPECT_TRUE(call_ran);
}

TEST_F(EventWaitTest, NothingReadableEndsAtTheTimeLimitWithTimersServed) {
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(WaitAnyReadableInEventLoop(std::vector<int>{quiet_[0]}, 200), -1);
  EXPECT_GE(clock.elapsed(), 190);
  EXPECT_GT(ticks, 0);
}

}  // namespace

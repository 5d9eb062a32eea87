// SPDX-License-Identifier: GPL-3.0-or-later
// The member time limit on an injected clock: the waits it shortens, the stop it makes, and none
// without a limit.
#include "common/member_time_limit.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

class FakeMember final : public MemberControl {
 public:
  void SendInput(std::string_view) override {}
  void Stop() override { ++stops; }
  bool Stopping() const override { return stops > 0; }
  int stops = 0;
};

class MemberTimeLimitTest : public testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{};
  MemberTimeLimit limit{[this] { return now; }};
  FakeMember member;
};

TEST_F(MemberTimeLimitTest, WithoutALimitNothingChanges) {
  limit.Started(member);
  EXPECT_EQ(limit.Clip(-1), -1);
  EXPECT_EQ(limit.Clip(3000), 3000);
  now += std::chrono::hours(24);
  EXPECT_FALSE(limit.Check());
  EXPECT_EQ(member.stops, 0);
}

TEST_F(MemberTimeLimitTest, StopsTheMemberOnceItsTimeIsUp) {
  limit.SetLimit(milliseconds(30000));
  limit.Started(member);
  EXPECT_EQ(limit.Clip(-1), 30001);  // an endless wait ends at the deadline
  EXPECT_EQ(limit.Clip(500), 500);   // a shorter one is kept
  now += milliseconds(29999);
  EXPECT_FALSE(limit.Check());
  EXPECT_EQ(limit.Clip(-1), 2);
  now += milliseconds(1);
  EXPECT_TRUE(limit.Check());
  EXPECT_EQ(member.stops, 1);
  EXPECT_TRUE(limit.TimedOut());
  // Stopping takes its own course (the kill 3 s later): no second stop, waits no longer clipped.
  now += milliseconds(5000);
  EXPECT_FALSE(limit.Check());
  EXPECT_EQ(member.stops, 1);
  EXPECT_EQ(limit.Clip(3000), 3000);
  limit.Ended();
  EXPECT_TRUE(limit.TimedOut());

  // The next member has a time of its own.
  FakeMember next;
  limit.Started(next);
  EXPECT_FALSE(limit.TimedOut());
  EXPECT_EQ(limit.Clip(-1), 30001);
}

TEST_F(MemberTimeLimitTest, AMemberAlreadyStoppingIsNotStoppedAgain) {
  limit.SetLimit(milliseconds(1000));
  limit.Started(member);
  member.Stop();  // the user pressed Stop first
  now += milliseconds(1000);
  EXPECT_FALSE(limit.Check());
  EXPECT_FALSE(limit.TimedOut());  // the user's stop, not a timeout
  EXPECT_EQ(member.stops, 1);
}

TEST_F(MemberTimeLimitTest, AfterTheMemberEndedNothingIsStopped) {
  limit.SetLimit(milliseconds(1000));
  limit.Started(member);
  limit.Ended();
  now += milliseconds(2000);
  EXPECT_FALSE(limit.Check());
  EXPECT_EQ(limit.Clip(-1), -1);
  EXPECT_EQ(member.stops, 0);
}

TEST(TimeLimitTextTest, NamesTheMemberAndTheLimit) {
  EXPECT_EQ(TimeLimitText("\"/home/t/Kernel/program_flash.bat\"  127.0.0.1 x", milliseconds(30000)),
            "program_flash.bat ran longer than the member time limit of 30 s and was stopped");
  EXPECT_EQ(TimeLimitText("read.exe -i 1", milliseconds(2500)),
            "read.exe ran longer than the member time limit of 2.5 s and was stopped");
}

}  // namespace

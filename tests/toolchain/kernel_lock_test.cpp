// SPDX-License-Identifier: GPL-3.0-or-later
// The Kernel folder's lock: one holder at a time, the holder named for the others, the wait that
// says so once, and no lock file through a link or outside a Kernel folder.
#include "toolchain/kernel_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/desk.h"
#include "common/log.h"
#include "support/temp_home.h"

namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

// A desk whose pauses run `on_pause`; nothing else is used by the wait.
class PauseDesk final : public Desk {
 public:
  // Only Pause matters to TakeKernelLock here; the other overrides do nothing or return fixed
  // answers.
  void ShowError(const std::string&, const std::string&) override {}
  void ShowResult(const std::string&, const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ChooseRemoteTarget(const std::vector<std::string>&, MacAddress&) override {}
  // Reports that no handle became ready.
  int WaitForAny(const std::vector<WaitHandle>&, int) override { return -1; }
  // The count is raised before the hook runs, so the hook sees the number of the current pause.
  void Pause(int) override {
    ++pauses;
    if (on_pause) on_pause();
  }
  std::function<void()> on_pause;
  int pauses = 0;
};

// Both locks live in this process, so contention is between two objects, not two processes.
TEST(KernelLockTest, OneHolderAtATimeNamedForTheOthers) {
  TempHome home;
  KernelLock first(home.kernel(), "vor-upgrade");
  KernelLock second(home.kernel(), "vor-upgrade-cli");
  ASSERT_EQ(first.TryTake(), KernelLock::Attempt::kTaken);
  EXPECT_EQ(second.TryTake(), KernelLock::Attempt::kBusy);
  // The second object reads the holder from the lock file without holding the lock itself.
  const std::optional<KernelLockHolder> holder = second.Holder();
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->program, "vor-upgrade");
  EXPECT_EQ(holder->pid, static_cast<long long>(::getpid()));
  // The line gives the program, its pid and the time it took the lock as HH:MM:SS.
  EXPECT_THAT(KernelBusyLine(holder),
              MatchesRegex("Kernel toolchain in use by vor-upgrade \\(process [0-9]+\\) since "
                           "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]; waiting\\."));
  first.Release();
  EXPECT_FALSE(second.Holder().has_value());  // a freed lock names nobody
  EXPECT_EQ(second.TryTake(), KernelLock::Attempt::kTaken);
  // The roles are now swapped: the old holder is refused.
  EXPECT_EQ(first.TryTake(), KernelLock::Attempt::kBusy);
  EXPECT_EQ(second.Holder()->program, "vor-upgrade-cli");
}

// Leaving the inner scope destroys first, which must release the lock for second to take it.
TEST(KernelLockTest, TheLockGoesWithItsObject) {
  TempHome home;
  {
    KernelLock first(home.kernel(), "a");
    ASSERT_EQ(first.TryTake(), KernelLock::Attempt::kTaken);
  }
  KernelLock second(home.kernel(), "b");
  EXPECT_EQ(second.TryTake(), KernelLock::Attempt::kTaken);
}

TEST(KernelLockTest, WaitSaysSoOnceAndTakesTheLockOnceFree) {
  TempHome home;
  // Held through a unique_ptr so that the pause hook can destroy the holder in the middle of the
  // wait.
  auto first = std::make_unique<KernelLock>(home.kernel(), "vor-upgrade");
  ASSERT_EQ(first->TryTake(), KernelLock::Attempt::kTaken);
  KernelLock second(home.kernel(), "vor-upgrade-cli");
  PauseDesk desk;
  // At the third pause the holder is destroyed, so the next try succeeds and no fourth pause
  // happens.
  desk.on_pause = [&] {
    if (desk.pauses == 3) first.reset();
  };
  std::vector<std::string> lines;
  const Log log([&](const std::string& line) { lines.push_back(line); });
  // The give-up test never fires, so only a free lock ends the wait.
  EXPECT_EQ(TakeKernelLock(second, desk, log, [] { return false; }), KernelLock::Attempt::kTaken);
  EXPECT_EQ(desk.pauses, 3);
  // Three pauses, yet the busy line is logged once.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], testing::StartsWith("Kernel toolchain in use by vor-upgrade (process "));
}

TEST(KernelLockTest, WaitEndsWhenGivenUp) {
  TempHome home;
  KernelLock first(home.kernel(), "vor-upgrade");
  ASSERT_EQ(first.TryTake(), KernelLock::Attempt::kTaken);
  KernelLock second(home.kernel(), "vor-upgrade-cli");
  PauseDesk desk;
  // The give-up test is true after the second pause, so the wait returns kBusy with the lock not
  // taken.
  EXPECT_EQ(TakeKernelLock(second, desk, Log(), [&] { return desk.pauses == 2; }),
            KernelLock::Attempt::kBusy);
  EXPECT_FALSE(second.Taken());
}

TEST(KernelLockTest, NoLockFileThroughALinkOrWithoutAFolder) {
  TempHome home;
  const std::string elsewhere = home.path() + "/elsewhere";
  // The lock file's name is taken by a link whose target does not exist; creating through it would
  // make elsewhere.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (home.kernel() + "/" + kKernelLockName).c_str()), 0);
  KernelLock linked(home.kernel(), "vor-upgrade");
  // The link is not followed: the take fails, and no file appears at the target.
  EXPECT_EQ(linked.TryTake(), KernelLock::Attempt::kUnavailable);
  EXPECT_FALSE(home.Exists("elsewhere"));
  EXPECT_THAT(linked.Failure(), testing::HasSubstr(kKernelLockName));

  // The Kernel folder itself does not exist.
  KernelLock missing(home.path() + "/NoKernel", "vor-upgrade");
  EXPECT_EQ(missing.TryTake(), KernelLock::Attempt::kUnavailable);
}

}  // namespace

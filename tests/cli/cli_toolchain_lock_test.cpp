// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and another instance in one Kernel folder: it waits for the folder's lock,
// saying who holds it, gives up after --wait with status 6, and a batch takes each target once.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "cli_fixture.h"
#include "toolchain/kernel_lock.h"

namespace {

using testing::HasSubstr;

class CliToolchainLockTest : public CliTest {
 protected:
  void HoldTheToolchain() {
    holder = std::make_unique<KernelLock>(home->kernel(), "lock-holder");
    ASSERT_EQ(holder->TryTake(), KernelLock::Attempt::kTaken);
  }
  std::string BusyText() const {
    return "Kernel toolchain in use by lock-holder (process " + std::to_string(::getpid()) +
           ") since ";
  }
  std::unique_ptr<KernelLock> holder;
};

TEST_F(CliToolchainLockTest, GivesUpAfterTheWaitWithStatusSix) {
  LayOut("demo");
  HoldTheToolchain();
  const ProgramRun run = Cli({"--wait", "0.3", "version", "-i", "lo", "-a", kATarget});
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_THAT(run.err, HasSubstr(BusyText()));
  EXPECT_THAT(run.err, HasSubstr("; waiting."));
  EXPECT_THAT(run.err, HasSubstr("gave up after 0.3 s (--wait)"));
  EXPECT_TRUE(Journal().empty());  // no member ran beside the holder's
}

TEST_F(CliToolchainLockTest, WaitsUntilTheHolderIsDoneThenWorks) {
  LayOut("demo");
  HoldTheToolchain();
  RunControl control;
  // The holder lets go once the command line has said that it waits.
  control.signal_when = [this](const std::string& err) {
    if (holder && err.find("; waiting.") != std::string::npos) holder.reset();
    return false;
  };
  const ProgramRun run = Cli({"version", "-i", "lo", "-a", kATarget}, control);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(holder, nullptr);
  EXPECT_THAT(run.err, HasSubstr(BusyText()));
  EXPECT_THAT(run.out, HasSubstr("version             " + std::string(kOldFirmware)));
  // While it worked, the lock was its own.
  KernelLock after(home->kernel(), "test");
  EXPECT_EQ(after.TryTake(), KernelLock::Attempt::kTaken);
}

TEST_F(CliToolchainLockTest, ABatchTakesARepeatedTargetOnce) {
  LayOut("demo");
  home->WriteFile("targets.txt", std::string(kATarget) + "\n00:01:40:12:34:56\n");
  const ProgramRun run = Cli({"upgrade", "-i", "lo", "-y", "-a", "00:01:40:12:34:56", "--from",
                              home->path() + "/targets.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> journal = Journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "program_flash.bat"), 1);
  EXPECT_THAT(run.err, HasSubstr("targets named more than once are taken once: " +
                                 std::string(kATarget)));
  EXPECT_EQ(run.err.find("more than once", run.err.find("more than once") + 1), std::string::npos);
}

// A batch file saved by a Windows editor (byte-order mark) and a line padded far beyond 4 KiB.
TEST_F(CliToolchainLockTest, ATargetFileReadsWithAByteOrderMarkAndLinesOfAnyLength) {
  LayOut("demo");
  home->WriteFile("targets.txt", "\xEF\xBB\xBF# row 4\r\n" + std::string(5000, ' ') + kATarget + "\r\n");
  const ProgramRun run =
      Cli({"upgrade", "-i", "lo", "-y", "--from", home->path() + "/targets.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> journal = Journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "program_flash.bat"), 1);
}

}  // namespace

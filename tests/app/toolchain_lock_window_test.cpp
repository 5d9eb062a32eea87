// SPDX-License-Identifier: GPL-3.0-or-later
// The window and another instance in one Kernel folder: it waits with the window alive and its
// action buttons disabled, says who holds the folder, runs once it is free, and Exit ends the wait.
#include <gmock/gmock.h>

#include <QTest>
#include <QTimer>
#include <memory>

#include "toolchain/kernel_lock.h"
#include "window_fixture.h"

namespace {

using testing::Contains;
using testing::HasSubstr;

class ToolchainLockWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    UseReadyInterface();
    home->WriteMember("version.bat", "echo 'ERROR: no answer' > verinfo.txt");
    Open();
    desk.real_pause = true;
    holder = std::make_unique<KernelLock>(home->kernel(), "vor-upgrade-cli");
    ASSERT_EQ(holder->TryTake(), KernelLock::Attempt::kTaken);
  }
  // Runs `then` once the Upgrade log says that the window waits.
  void WhenWaiting(std::function<void()> then) {
    auto* poll = new QTimer(form.get());
    QObject::connect(poll, &QTimer::timeout, [=, this] {
      for (const std::string& line : LogLines("UpgradeLogMemo")) {
        if (line.find("Kernel toolchain in use by vor-upgrade-cli (process ") == 0) {
          poll->stop();
          then();
          return;
        }
      }
    });
    poll->start(20);
  }
  std::unique_ptr<KernelLock> holder;
};

TEST_F(ToolchainLockWindowTest, WaitsWithButtonsDisabledThenRuns) {
  bool disabled_while_waiting = false;
  std::size_t members_while_waiting = 99;
  WhenWaiting([&] {
    disabled_while_waiting = !Button("VersionBtn")->isEnabled() &&
                             !Button("DownloadBtn")->isEnabled() && Button("ExitBtn")->isEnabled();
    members_while_waiting = home->Calls().size();
    holder.reset();
  });
  Click("VersionBtn");
  EXPECT_TRUE(disabled_while_waiting);
  EXPECT_EQ(members_while_waiting, 0u);
  EXPECT_EQ(holder, nullptr);
  ASSERT_EQ(home->Calls().size(), 1u);
  EXPECT_THAT(home->Calls().front(), HasSubstr("version.bat"));
  EXPECT_THAT(LogLines("UpgradeLogMemo"), Contains(HasSubstr("; waiting.")));
}

TEST_F(ToolchainLockWindowTest, ExitEndsTheWaitWithoutRunning) {
  WhenWaiting([&] { Click("ExitBtn"); });
  Click("VersionBtn");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_TRUE(home->Calls().empty());
}

}  // namespace

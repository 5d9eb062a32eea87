// SPDX-License-Identifier: GPL-3.0-or-later
// RunTool inside the window's event loop: timers keep firing while a member runs, and Qt's own
// child handling never takes the member's status.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>

#include "support/recorder_desk.h"
#include "support/temp_home.h"
#include "toolchain/run_tool.h"

namespace {

class RunToolEventLoopTest : public testing::Test {
 protected:
  TempHome home_;
  RecorderDesk desk_;
};

// The member runs until a timer of the window has fired five times (a minute at most): a wait that
// starves the event loop keeps the count at zero, however fast the machine is.
TEST_F(RunToolEventLoopTest, TimersKeepFiringWhileAMemberRuns) {
  home_.WriteMember("slow.bat",
                    "while [ ! -e enough ] && [ $SECONDS -lt 60 ]; do sleep 0.05; done; exit 5");
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 5) home_.WriteFile("enough", "");
  });
  timer.start(50);
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/slow.bat", "").status(), 5);
  timer.stop();
  EXPECT_GE(ticks, 5);
}

TEST_F(RunToolEventLoopTest, QtChildHandlingDoesNotStealTheMember) {
  home_.WriteMember("slow.bat", "sleep 0.5; exit 6");
  // A QProcess that ends while RunTool waits: Qt reaps its own child, RunTool reaps ours.
  QProcess other;
  other.start("/bin/sh", {"-c", "sleep 0.2; exit 2"});
  ASSERT_TRUE(other.waitForStarted());
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/slow.bat", "").status(), 6);
  // It ended during the wait, so its finish was already delivered there.
  if (other.state() != QProcess::NotRunning) {
    ASSERT_TRUE(other.waitForFinished());
  }
  EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(other.exitCode(), 2);
  // And once more after Qt's child handling has seen an exit.
  home_.WriteMember("quick.bat", "exit 8");
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/quick.bat", "").status(), 8);
}

}  // namespace

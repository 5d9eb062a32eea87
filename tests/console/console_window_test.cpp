// SPDX-License-Identifier: GPL-3.0-or-later
// The console window with a stand-in member: when it shows and closes, the status line, Stop and
// the close box, the question before stopping the programming member.
#include "console/console_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "common/desk.h"
#include "console/terminal_view.h"

namespace {

class FakeMember final : public MemberControl {
 public:
  void SendInput(std::string_view bytes) override { input += bytes; }
  void Stop() override { ++stops; }
  bool Stopping() const override { return stops > 0; }
  std::string input;
  int stops = 0;
};

constexpr char kProgramming[] =
    "\"/home/tech/Kernel/program_flash.bat\" 00-01-40-12-34-56 ../Tool/prm_VOR512.inf";
constexpr char kQuery[] = "\"/home/tech/Kernel/version.bat\" 00-01-40-12-34-56";

// The show delay of these tests: shorter than the utility's, which only makes them quicker.
constexpr std::chrono::milliseconds kShowDelay{200};
// How long a wait for something that must happen may last: it ends as soon as it happens.
constexpr int kHangGuardMs = 30000;

class ConsoleWindowTest : public testing::Test {
 protected:
  ConsoleWindowTest()
      : console(
            nullptr,
            [this](const QString& text, const QString& caption) {
              questions.push_back((caption + ": " + text).toStdString());
              return answer;
            },
            kShowDelay) {}
  ~ConsoleWindowTest() override { console.hide(); }

  bool Shows() {
    return QTest::qWaitFor([&] { return console.isVisible(); }, kHangGuardMs);
  }

  FakeMember member;
  std::vector<std::string> questions;
  bool answer = false;
  ConsoleWindow console;
};

TEST_F(ConsoleWindowTest, ShowsOnceTheDelayHasPassedTitledWithTheCommandLine) {
  QElapsedTimer clock;
  clock.start();
  console.Begin(kQuery, member);
  EXPECT_FALSE(console.isVisible());
  ASSERT_TRUE(Shows());
  // Never before the delay (however late after it a busy machine shows it).
  EXPECT_GE(std::chrono::nanoseconds(clock.nsecsElapsed()), kShowDelay);
  EXPECT_EQ(console.windowTitle().toStdString(), kQuery);
  console.End(0);
  EXPECT_FALSE(console.isVisible());
}

TEST_F(ConsoleWindowTest, AQuickMemberNeverShows) {
  console.Begin(kQuery, member);
  // A timer as long as the show delay, started after it: once it has fired, the show timer's
  // time has come too.
  bool delay_over = false;
  QTimer witness;
  witness.setTimerType(Qt::PreciseTimer);
  witness.setSingleShot(true);
  QObject::connect(&witness, &QTimer::timeout, [&] { delay_over = true; });
  witness.start(kShowDelay);
  console.Feed("done\r\n");
  console.End(0);  // before the event loop ran: before the delay was over
  ASSERT_TRUE(QTest::qWaitFor([&] { return delay_over; }, kHangGuardMs));
  QCoreApplication::processEvents();
  EXPECT_FALSE(console.isVisible());
}

TEST_F(ConsoleWindowTest, ANegativeStatusKeepsItOpenUntilTheNextMember) {
  console.Begin(kQuery, member);
  console.Feed("no answer from the bridge\r\n");
  ASSERT_TRUE(Shows());
  console.End(-143);
  EXPECT_TRUE(console.isVisible());
  EXPECT_EQ(console.StatusLine()->text(), "Ended by signal 15 (SIGTERM) (status -143).");
  EXPECT_THAT(console.View()->VisibleText().toStdString(), testing::HasSubstr("no answer"));
  EXPECT_FALSE(console.StopButton()->isEnabled());
  FakeMember next;
  console.Begin(kProgramming, next);
  EXPECT_FALSE(console.isVisible());
  EXPECT_EQ(console.View()->VisibleText(), "");
  EXPECT_EQ(console.StatusLine()->text(), "");
  console.End(-1);
}

TEST_F(ConsoleWindowTest, StopStopsAnOrdinaryMemberAtOnce) {
  console.Begin(kQuery, member);
  ASSERT_TRUE(Shows());
  QTest::mouseClick(console.StopButton(), Qt::LeftButton);
  EXPECT_EQ(member.stops, 1);
  EXPECT_TRUE(questions.empty());
  EXPECT_FALSE(console.StopButton()->isEnabled());
  console.End(-129);
}

TEST_F(ConsoleWindowTest, StoppingTheProgrammingMemberAsksFirst) {
  console.Begin(kProgramming, member);
  ASSERT_TRUE(Shows());
  answer = false;
  QTest::mouseClick(console.StopButton(), Qt::LeftButton);
  console.close();  // the close box asks too
  EXPECT_EQ(member.stops, 0);
  EXPECT_TRUE(console.isVisible());
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_THAT(questions[0], testing::HasSubstr("unable to start"));
  answer = true;
  console.close();
  EXPECT_EQ(member.stops, 1);
  EXPECT_FALSE(console.isVisible());
  // Closed by the user, it stays closed when the member ends with the stop's status.
  console.End(-129);
  EXPECT_FALSE(console.isVisible());
}

TEST_F(ConsoleWindowTest, TypedKeysReachTheMember) {
  console.Begin(kQuery, member);
  ASSERT_TRUE(Shows());
  QTest::keyClicks(console.View(), "y");
  QTest::keyClick(console.View(), Qt::Key_Return);
  EXPECT_EQ(member.input, "y\r");
  console.End(0);
  QTest::keyClicks(console.View(), "late");  // nothing runs: dropped
  EXPECT_EQ(member.input, "y\r");
}

// Ctrl+Shift+S in the terminal is the Stop button by keyboard: the same question for the
// programming member, nothing sent to the member, and nothing at all once stopping.
TEST_F(ConsoleWindowTest, StopChordDoesWhatTheButtonDoes) {
  struct Case {
    const char* command_line;
    bool answer;
    int stops;
    std::size_t questions;
  };
  for (const Case& c : {Case{kQuery, false, 1, 0}, Case{kProgramming, false, 0, 1},
                        Case{kProgramming, true, 1, 1}}) {
    FakeMember run;
    questions.clear();
    answer = c.answer;
    console.Begin(c.command_line, run);
    QTest::keyClick(console.View(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(run.stops, c.stops) << c.command_line;
    EXPECT_EQ(questions.size(), c.questions) << c.command_line;
    EXPECT_EQ(console.StopButton()->isEnabled(), c.stops == 0) << c.command_line;
    // Typed again while stopping: the disabled button does nothing, as a click would.
    QTest::keyClick(console.View(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(run.stops, c.stops) << c.command_line;
    EXPECT_EQ(run.input, "") << c.command_line;
    console.End(c.stops ? -129 : 0);
  }
  // Plain Ctrl+S is the member's (XOFF).
  FakeMember run;
  console.Begin(kQuery, run);
  QTest::keyClick(console.View(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(run.input, "\x13");
  EXPECT_EQ(run.stops, 0);
  console.End(0);
}

TEST_F(ConsoleWindowTest, TheButtonShowsItsChord) {
  EXPECT_THAT(console.StopButton()->text().toStdString(), testing::HasSubstr("Ctrl+Shift+S"));
}

TEST_F(ConsoleWindowTest, TheStatusLineNamesTheToolchainFolderWhileAMemberRuns) {
  console.SetToolchainFolder("/home/tech/bench");
  console.Begin(kQuery, member);
  EXPECT_EQ(console.StatusLine()->text(), "toolchain: /home/tech/bench");
  QTest::mouseClick(console.StopButton(), Qt::LeftButton);
  EXPECT_EQ(console.StatusLine()->text(), "Stopping...");
  console.End(-129);
  EXPECT_THAT(console.StatusLine()->text().toStdString(), testing::HasSubstr("status -129"));
}

// A main window at any edge of the screen: the console, wider than it, opens over it but whole on
// the screen, never hanging over an edge as a plain centring over the main window would.
TEST(ConsolePlaceTest, OpensOverTheMainWindowAndWholeOnTheScreen) {
  QWidget probe;
  const QRect area = probe.screen()->availableGeometry();
  const QSize owner_size(300, 200);
  const struct {
    const char* where;
    QPoint corner;
  } cases[] = {
      {"top left", area.topLeft()},
      {"top right", {area.right() + 1 - owner_size.width(), area.top()}},
      {"bottom left", {area.left(), area.bottom() + 1 - owner_size.height()}},
      {"bottom right", area.bottomRight() + QPoint(1, 1) - QPoint(300, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QWidget owner;
    owner.setGeometry(QRect(c.corner, owner_size));
    owner.show();
    FakeMember member;
    ConsoleWindow console(&owner, {}, std::chrono::milliseconds(1));
    console.Begin(kQuery, member);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.isVisible(); }, kHangGuardMs));
    const QRect placed = console.frameGeometry();
    ASSERT_GT(placed.width(), owner_size.width());
    EXPECT_GE(placed.left(), area.left());
    EXPECT_GE(placed.top(), area.top());
    if (placed.width() <= area.width()) {
      EXPECT_LE(placed.right(), area.right());
    }
    if (placed.height() <= area.height()) {
      EXPECT_LE(placed.bottom(), area.bottom());
    }
    // Over the main window: the two overlap.
    EXPECT_TRUE(placed.intersects(owner.frameGeometry()));
    console.End(0);
  }
}

TEST(ProgrammingCommandTest, RecognisesTheProgrammingMemberByItsName) {
  EXPECT_TRUE(IsProgrammingCommand(kProgramming));
  EXPECT_TRUE(IsProgrammingCommand("\"/a b/Kernel/PROGRAM_FLASH.BAT\" x"));
  EXPECT_FALSE(IsProgrammingCommand(kQuery));
  EXPECT_FALSE(IsProgrammingCommand("\"/Kernel/program_flash.bat.old\" x"));
  EXPECT_FALSE(IsProgrammingCommand("\"/Kernel/x\" program_flash.bat"));
}

}  // namespace

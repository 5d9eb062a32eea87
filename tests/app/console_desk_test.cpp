// SPDX-License-Identifier: GPL-3.0-or-later
// The window's desk with real members on their terminals: the console shows them, keys typed in
// it reach them, Stop and the close box end them and everything they started, closing the main
// window while one runs asks first, and the quit signals reach the event loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/qt_desk.h"
#include "app/quit_signals.h"
#include "console/console_window.h"
#include "console/terminal_view.h"
#include "support/param_name.h"
#include "support/process_table.h"
#include "toolchain/process.h"
#include "window_fixture.h"

namespace {

using testing::HasSubstr;
using namespace std::chrono_literals;

// How long a wait for something that must happen may last: it ends as soon as it happens.
constexpr int kHangGuardMs = 30000;
// The desk's times here: shorter than the utility's, which only makes the tests quicker.
constexpr MemberTimes kTimes{100ms, 300ms};

// The member's process id it wrote to `path`, which leads its group.
long MemberGroup(const std::string& path) {
  std::ifstream in(path);
  long value = 0;
  in >> value;
  EXPECT_GT(value, 0) << path;
  return value > 0 ? value : -1;
}

// Answers the next message box with `button` once it is open, keeping its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr,
                   QMessageBox::Icon* icon = nullptr) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (text) *text = box->text();
    if (icon) *icon = box->icon();
    poll->stop();
    poll->deleteLater();
    box->button(button)->click();
  });
  poll->start(50);
}

// Presses `key` on the next message box once it is open, keeping its text and default button.
void PressOnNextBox(Qt::Key key, QString* text = nullptr,
                    QMessageBox::StandardButton* default_button = nullptr) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (text) *text = box->text();
    if (default_button && box->defaultButton()) {
      *default_button = box->standardButton(box->defaultButton());
    }
    poll->stop();
    poll->deleteLater();
    QTest::keyClick(box, key);
  });
  poll->start(50);
}

class ConsoleDeskTest : public testing::Test {
 protected:
  ~ConsoleDeskTest() override {
    if (desk.Console()) desk.Console()->hide();
  }

  // Runs Kernel/`name` through the desk, calling `during` once its console is shown.
  std::optional<std::int32_t> Run(const std::string& name, std::function<void()> during = {}) {
    if (during) {
      auto* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [=, this] {
        if (!desk.Console() || !desk.Console()->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        during();
      });
      poll->start(50);
    }
    const std::optional<MemberExit> exit =
        StartAndWait(desk, MemberCommand{home.kernel() + "/" + name, "a b"});
    if (!exit) return std::nullopt;
    return exit->status;
  }
  ConsoleWindow& Console() { return *desk.Console(); }

  TempHome home;
  QtDesk desk{nullptr, kTimes};
};

TEST_F(ConsoleDeskTest, KeysTypedInTheConsoleAnswerAMember) {
  home.WriteMember("ask.bat", "printf 'Type yes: '; read -r line; echo \"$line\" > answer");
  const auto status = Run("ask.bat", [&] {
    EXPECT_THAT(Console().windowTitle().toStdString(), HasSubstr("/Kernel/ask.bat\" a b"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Console().View()->VisibleText().contains("Type yes:"); }, kHangGuardMs));
    QTest::keyClicks(Console().View(), "yes");
    QTest::keyClick(Console().View(), Qt::Key_Return);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(home.ReadFile("answer"), "yes\n");
  EXPECT_FALSE(Console().isVisible());  // a status of 0 closes it
}

TEST_F(ConsoleDeskTest, StopEndsAHangingMemberAndItsGroup) {
  home.WriteMember("hang.bat", "echo $$ > pid; echo waiting; sleep 1000 & sleep 1000; wait");
  const auto status = Run("hang.bat", [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Console().View()->VisibleText().contains("waiting"); },
                                kHangGuardMs));
    QTest::mouseClick(Console().StopButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(status.has_value());
  EXPECT_LE(*status, -129);  // killed by a signal: -(128 + N)
  EXPECT_THAT(LiveProcessesAfterSettling(ProcessKey::kGroup, MemberGroup(home.path() + "/pid")),
              testing::IsEmpty());
  // A negative status keeps the console open with the output and the status.
  EXPECT_TRUE(Console().isVisible());
  EXPECT_THAT(Console().StatusLine()->text().toStdString(), HasSubstr("signal"));
  EXPECT_THAT(Console().View()->VisibleText().toStdString(), HasSubstr("waiting"));
}

// The member ignores the hang-up and terminate that Stop sends at once, so only the kill, once the
// desk's kill delay has passed, ends it.
TEST_F(ConsoleDeskTest, StopKillsAMemberThatIgnoresTerminateOnceTheDelayHasPassed) {
  home.WriteMember("stubborn.bat", "trap '' TERM HUP; echo $$ > pid; while :; do sleep 0.1; done");
  QElapsedTimer clock;
  const auto status = Run("stubborn.bat", [&] {
    clock.start();
    QTest::mouseClick(Console().StopButton(), Qt::LeftButton);
  });
  EXPECT_EQ(status, -(128 + SIGKILL));
  ASSERT_TRUE(clock.isValid()) << "Stop was never clicked";
  EXPECT_GE(std::chrono::nanoseconds(clock.nsecsElapsed()), kTimes.kill_delay);
  EXPECT_THAT(LiveProcessesAfterSettling(ProcessKey::kGroup, MemberGroup(home.path() + "/pid")),
              testing::IsEmpty());
}

TEST_F(ConsoleDeskTest, ClosingTheProgrammingConsoleAsksFirst) {
  home.WriteMember("program_flash.bat", "echo $$ > pid; echo 'Writing 10%'; sleep 1000");
  QString first_question;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool running_after_no = false;
  const auto status = Run("program_flash.bat", [&] {
    AnswerNextBox(QMessageBox::No, &first_question, &icon);
    Console().close();
    running_after_no = Console().isVisible() && Console().Running();
    AnswerNextBox(QMessageBox::Yes);
    Console().close();
  });
  EXPECT_TRUE(running_after_no);
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_THAT(first_question.toStdString(), HasSubstr("unable to start"));
  ASSERT_TRUE(status.has_value());
  EXPECT_LE(*status, -129);
  EXPECT_FALSE(Console().isVisible());  // closed by the user, it stays closed
  EXPECT_THAT(LiveProcessesAfterSettling(ProcessKey::kGroup, MemberGroup(home.path() + "/pid")),
              testing::IsEmpty());
}

// Every question of the desk guards something that cannot be taken back: Enter and Escape say No.
class QuestionKeyTest : public testing::TestWithParam<Qt::Key> {};

TEST_P(QuestionKeyTest, TheDesksQuestionsAnswerNo) {
  QtDesk desk{nullptr};
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  PressOnNextBox(GetParam(), nullptr, &default_button);
  EXPECT_FALSE(desk.AskYesNo("Flash a target of another configuration?", "Warning"));
  EXPECT_EQ(default_button, QMessageBox::No);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuestionKeyTest,
                         testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape));

TEST_F(ConsoleDeskTest, EnterOnTheStopQuestionKeepsProgramming) {
  home.WriteMember("program_flash.bat",
                   "echo 'Writing 10%'; read -r line; [ \"$line\" = end ]");
  QString question;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  bool running_after_enter = false;
  const auto status = Run("program_flash.bat", [&] {
    PressOnNextBox(Qt::Key_Return, &question, &default_button);
    QTest::mouseClick(Console().StopButton(), Qt::LeftButton);
    running_after_enter = Console().Running() && !Console().StopButton()->isHidden();
    QTest::keyClicks(Console().View(), "end");
    QTest::keyClick(Console().View(), Qt::Key_Return);
  });
  EXPECT_EQ(default_button, QMessageBox::No);
  EXPECT_EQ(question, StopProgrammingQuestion());
  EXPECT_TRUE(running_after_enter);
  EXPECT_EQ(status, 0);
}

// A key that signals the member's process group, typed into the console: for the member writing
// the flash the stop question comes first, and No drops the key; other members get it at once.
struct SignalKeyCase {
  const char* name;
  const char* member;
  Qt::Key key;
  QMessageBox::StandardButton answer;  // NoButton: no question expected
  std::int32_t status;
};

class SignalKeyTest : public ConsoleDeskTest, public testing::WithParamInterface<SignalKeyCase> {};

TEST_P(SignalKeyTest, AsksBeforeTheKeyReachesTheFlash) {
  const SignalKeyCase& c = GetParam();
  // The member ends with 0 when the line "end" arrives, by the signal when the key reaches it.
  home.WriteMember(c.member, "echo 'Writing 10%'; read -r line; [ \"$line\" = end ]");
  QString question;
  const auto status = Run(c.member, [&] {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Console().View()->VisibleText().contains("Writing"); }, 2000));
    if (c.answer != QMessageBox::NoButton) AnswerNextBox(c.answer, &question);
    QTest::keyClick(Console().View(), c.key, Qt::ControlModifier);
    if (!Console().Running()) return;
    QTest::keyClicks(Console().View(), "end");
    QTest::keyClick(Console().View(), Qt::Key_Return);
  });
  EXPECT_EQ(status, c.status);
  if (c.answer != QMessageBox::NoButton) {
    EXPECT_EQ(question, StopProgrammingQuestion());
  } else {
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SignalKeyTest,
    testing::Values(
        SignalKeyCase{"CtrlCNo", "program_flash.bat", Qt::Key_C, QMessageBox::No, 0},
        SignalKeyCase{"CtrlBackslashNo", "program_flash.bat", Qt::Key_Backslash, QMessageBox::No, 0},
        SignalKeyCase{"CtrlZNo", "program_flash.bat", Qt::Key_Z, QMessageBox::No, 0},
        SignalKeyCase{"CtrlCYes", "PROGRAM_FLASH.BAT", Qt::Key_C, QMessageBox::Yes,
                      -(128 + SIGINT)},
        SignalKeyCase{"OtherMemberCtrlC", "get_devinf.bat", Qt::Key_C, QMessageBox::NoButton,
                      -(128 + SIGINT)}),
    ParamName());

// The member time limit stops the programming member as Stop does, without the question (no box
// opens), and the console says why it ended.
TEST_F(ConsoleDeskTest, TheTimeLimitStopsTheProgrammingMemberWithoutAsking) {
  home.WriteMember("program_flash.bat", "echo $$ > pid; echo 'Writing 10%'; sleep 1000");
  desk.SetMemberTimeout(std::chrono::milliseconds(700));
  bool asked = false;
  auto* watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [&] {
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked = true;
      qobject_cast<QMessageBox*>(QApplication::activeModalWidget())
          ->button(QMessageBox::No)
          ->click();
    }
  });
  watch->start(20);
  const auto status = Run("program_flash.bat");
  watch->stop();
  delete watch;
  EXPECT_FALSE(asked);
  ASSERT_TRUE(status.has_value());
  EXPECT_LE(*status, -129);
  EXPECT_THAT(Console().StatusLine()->text().toStdString(),
              HasSubstr("program_flash.bat ran longer than the member time limit of 0.7 s"));
  EXPECT_FALSE(Console().StopButton()->isEnabled());
  EXPECT_THAT(LiveProcessesAfterSettling(ProcessKey::kGroup, MemberGroup(home.path() + "/pid")),
              testing::IsEmpty());
}

TEST_F(ConsoleDeskTest, TheNextMemberClosesAConsoleLeftOpen) {
  // It fails only once its console has shown (or gives up after a minute).
  home.WriteMember("fail.bat",
                   "echo broken; while [ ! -e shown ] && [ $SECONDS -lt 60 ]; do sleep 0.05; done; "
                   "kill -TERM $$");
  home.WriteMember("quick.bat", "exit 0");
  EXPECT_EQ(Run("fail.bat", [&] { home.WriteFile("shown", ""); }), -(128 + SIGTERM));
  EXPECT_TRUE(Console().isVisible());
  EXPECT_EQ(Run("quick.bat"), 0);
  EXPECT_FALSE(Console().isVisible());
}

TEST_F(ConsoleDeskTest, AMemberPrintingWithoutPauseLeavesTimersAndRepaintsTheirTurn) {
  // The member prints without pause until a timer of the window has fired five times while it
  // runs, and gives up after 60 s. A wait that starves the event loop never lets the timer
  // fire during the run, so the member runs out its time and the count stays at zero; how
  // fast the machine is does not matter.
  home.WriteMember("flood.bat",
                   "yes 'Writing image ... 42%' & end=$((SECONDS + 60)); "
                   "while [ ! -e enough ] && [ $SECONDS -lt $end ]; do sleep 0.05; done; "
                   "kill $!; [ -e enough ]");
  int ticks_while_running = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!desk.Console() || !desk.Console()->Running()) return;
    if (++ticks_while_running == 5) home.WriteFile("enough", "");
  });
  ticker.start(50);
  EXPECT_EQ(Run("flood.bat"), 0);
  EXPECT_GE(ticks_while_running, 5);
  EXPECT_GT(Console().View()->Refreshes(), 2u);
}

// The main window with its own desk: closing it while a member hangs.
class CloseWhileRunningTest : public WindowTest {
 protected:
  void SetUp() override {
    UseReadyInterface();
    // It says when the stop's hang-up or terminate ended it (the kill would leave no word).
    home->WriteMember("version.bat",
                      "trap 'echo stopped > ended_by; exit 1' HUP TERM; echo $$ > pid; sleep 1000");
    form = std::make_unique<TMainForm>(TMainForm::Sources{nullptr, &devices, &adapters});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
};

TEST_F(CloseWhileRunningTest, NoKeepsItRunningYesStopsItAndCloses) {
  QString question;
  bool visible_after_no = false;
  // Once the member runs (it has written its process id), the window is closed.
  auto* started = new QTimer(form.get());
  QObject::connect(started, &QTimer::timeout, [&, started] {
    if (!std::filesystem::exists(home->kernel() + "/pid")) return;
    started->stop();
    AnswerNextBox(QMessageBox::No, &question);
    form->close();
    visible_after_no = form->isVisible();
    AnswerNextBox(QMessageBox::Yes);
    Click("ExitBtn");
  });
  started->start(20);
  Click("VersionBtn");
  EXPECT_TRUE(visible_after_no);
  EXPECT_THAT(question.toStdString(), HasSubstr("version.bat"));
  EXPECT_THAT(question.toStdString(), HasSubstr("Stop it and quit?"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, kHangGuardMs));
  // Ended at once by the hang-up or terminate, not by the kill that would follow later.
  EXPECT_EQ(home->ReadFile("Kernel/ended_by"), "stopped\n");
  EXPECT_THAT(LiveProcessesAfterSettling(ProcessKey::kGroup, MemberGroup(home->kernel() + "/pid")),
              testing::IsEmpty());
  // The operation's failure box was not left waiting for an answer.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QuitSignalsTest, EachSignalRunsTheQuitInTheEventLoop) {
  QObject context;
  int quits = 0;
  ASSERT_TRUE(WatchQuitSignals(&context, [&] { ++quits; }));
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    const int before = quits;
    ::raise(number);
    EXPECT_EQ(quits, before);  // not inside the handler
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == before + 1; }, kHangGuardMs)) << number;
  }
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::signal(number, SIG_DFL);
}

}  // namespace

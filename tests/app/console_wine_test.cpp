// SPDX-License-Identifier: GPL-3.0-or-later
// The window's console with Windows members through Wine: a batch member's output and the keys
// typed for it, and closing the console of program_flash.bat, which asks first and then ends the
// member and everything it started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/qt_desk.h"
#include "console/console_window.h"
#include "console/terminal_view.h"
#include "support/process_table.h"
#include "toolchain/linux/wine_member.h"
#include "toolchain/process.h"
#include "toolchain/wine_fixture.h"

namespace {

using testing::HasSubstr;

class ConsoleWineTest : public WineTest {
 protected:
  ~ConsoleWineTest() override {
    if (desk_.Console()) desk_.Console()->hide();
  }

  // Runs Kernel/`name` by its path through the desk, calling `action` once its console shows
  // `text`. (The member's output is read between waits, so nothing here may wait for more.)
  std::optional<std::int32_t> Run(const std::string& name, const char* text,
                                  std::function<void()> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=, this] {
      if (!desk_.Console() || !desk_.Console()->isVisible() ||
          !Console().View()->VisibleText().contains(text)) {
        return;
      }
      poll->stop();
      poll->deleteLater();
      action();
    });
    poll->start(50);
    const std::optional<MemberExit> exit =
        StartAndWait(desk_, MemberCommand{home_.kernel() + "/" + name, " 1"});
    if (!exit) return std::nullopt;
    return exit->status;
  }
  ConsoleWindow& Console() { return *desk_.Console(); }

  TempHome home_{"home dir"};
  QtDesk desk_{nullptr};
};

// Answers the next message box with `button` once it is open, keeping its title.
void AnswerNextBox(QMessageBox::StandardButton button, QString* title) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    *title = box->windowTitle();
    poll->stop();
    poll->deleteLater();
    box->button(button)->click();
  });
  poll->start(50);
}

TEST_F(ConsoleWineTest, TheConsoleShowsABatchMemberAndTakesItsKeys) {
  WriteBatch(home_, "version.bat",
             {"echo Reading the version", "set /p answer=Type yes: ",
              "echo %answer%> answer.txt", "exit /b 0"});
  const auto status = Run("version.bat", "Type yes:", [&] {
    EXPECT_EQ(Console().windowTitle().toStdString(),
              "\"" + wine_member::WindowsPath(home_.kernel()) + "\\version.bat\"  1");
    EXPECT_TRUE(Console().View()->VisibleText().contains("Reading the version"));
    QTest::keyClicks(Console().View(), "yes");
    QTest::keyClick(Console().View(), Qt::Key_Return);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(home_.ReadFile("answer.txt"), "yes\r\n");
}

TEST_F(ConsoleWineTest, ClosingTheProgrammingConsoleAsksThenEndsEverything) {
  CopyHelper(home_, "cert.exe");
  WriteBatch(home_, "program_flash.bat",
             {"start \"\" \"%~dp0cert.exe\" --touch-after 60000 still_running.txt", ":wait",
              "find \"cert.exe\" \"%~dp0calls.log\" >nul", "if errorlevel 1 goto wait",
              "echo Writing 10%%", ":loop", "ping -n 2 127.0.0.1 >nul", "goto loop"});
  QString title;
  long session = 0;
  const auto status = Run("program_flash.bat", "Writing 10%", [&] {
    session = HostSession();
    AnswerNextBox(QMessageBox::Yes, &title);
    Console().close();
  });
  EXPECT_EQ(title.toStdString(), "Stop programming?");
  ASSERT_TRUE(status.has_value());
  EXPECT_LE(*status, -129);
  ASSERT_GT(session, 0);
  EXPECT_EQ(LiveProcessesAfterSettling(ProcessKey::kSession, session), std::set<long>{});
  EXPECT_EQ(ProgramsInside(wine_member::WindowsPath(home_.kernel())), std::set<long>{});
}

}  // namespace

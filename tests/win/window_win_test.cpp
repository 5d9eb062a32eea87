// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Windows-only parts under Wine, on Qt's offscreen platform: the event-loop wait on
// handles (QWinEventNotifier), the session's end running the quit once, in the event loop, and the
// dialog font names resolving to a sans font.
#include <windows.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontInfo>
#include <QObject>
#include <QTimer>
#include <vector>

#include "app/event_wait.h"
#include "app/quit_signals.h"
#include "app/win/dialog_font.h"

namespace {

struct Event {
  HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Event() { ::CloseHandle(handle); }
  WaitHandle Wait() const { return WaitHandle{reinterpret_cast<std::intptr_t>(handle)}; }
};

TEST(EventWaitWin, ReturnsTheHandleSignalledWhileTheLoopRuns) {
  Event first, second;
  // Signalled from the event loop itself, so only the notifier can see it.
  QTimer::singleShot(0, [&] { ::SetEvent(second.handle); });
  EXPECT_EQ(WaitAnyReadableInEventLoop({first.Wait(), second.Wait()}, -1), 1);
}

TEST(EventWaitWin, AnAlreadySignalledHandleIsFoundAtOnce) {
  Event first, second;
  ::SetEvent(first.handle);
  ::SetEvent(second.handle);
  EXPECT_EQ(WaitAnyReadableInEventLoop({first.Wait(), second.Wait()}, -1), 0);
}

TEST(EventWaitWin, NothingSignalledEndsWithTheTimeout) {
  Event idle;
  EXPECT_EQ(WaitAnyReadableInEventLoop({idle.Wait()}, 10), -1);
}

TEST(EventWaitWin, AnEndedProcessIsSignalled) {
  wchar_t command[] = L"cmd.exe /c exit 3";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &process));
  ::CloseHandle(process.hThread);
  const WaitHandle ended{reinterpret_cast<std::intptr_t>(process.hProcess)};
  EXPECT_EQ(WaitAnyReadableInEventLoop({ended}, -1), 0);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, 3u);
  ::CloseHandle(process.hProcess);
}

// Every session message reaches the filter; the quit runs once, later, in the event loop.
TEST(QuitSignalsWin, TheSessionsEndRunsTheQuitOnce) {
  QObject context;
  QEventLoop loop;
  int quits = 0;
  ASSERT_TRUE(WatchQuitSignals(&context, [&] {
    ++quits;
    loop.quit();
  }));
  QTimer::singleShot(0, [] {
    for (int i = 0; i < 2; ++i) {
      ::PostThreadMessageW(::GetCurrentThreadId(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    }
  });
  loop.exec();
  QCoreApplication::processEvents();  // whatever the second message set off
  EXPECT_EQ(quits, 1);
}

}  // namespace

// Windows' dialog font names are not fonts Qt's list has; unresolved, Qt takes its first family,
// which among the fonts here is Liberation Mono (under Wine with the host's fonts, a math font).
TEST(DialogFontWin, TheDialogFontNamesResolveToASansFont) {
  SubstituteDialogFont();
  for (const char* name : {"MS Shell Dlg", "MS Shell Dlg 2"}) {
    EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(name))).family().toStdString(), "Liberation Sans")
        << name;
  }
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal view on the offscreen platform: repaints coalesced, text readable by accessibility,
// selection and copy, keys to the input, memory bounded after 100 MB.
#include "console/terminal_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "support/process_table.h"

namespace {

using testing::HasSubstr;

// The process's resident set in KiB, from /proc.
class TerminalViewTest : public testing::Test {
 protected:
  TerminalViewTest() {
    view.resize(view.sizeHint());
    view.show();
  }
  TerminalView view;
};

// The view repaints on its own refresh timer, never per feed: a member printing without pause
// costs at most one repaint per kRefreshInterval, however fast it writes.
TEST_F(TerminalViewTest, RepaintsOnItsOwnClockNeverPerFeed) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  auto* timer = view.findChild<QTimer*>(QStringLiteral("RefreshTimer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), TerminalView::kRefreshInterval);
  EXPECT_TRUE(timer->isSingleShot());
  int ticks = 0;
  QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
  view.RefreshNow();

  // Any number of feeds between two turns of the event loop: one repaint, at the next tick.
  const std::uint64_t before = view.Refreshes();
  for (int i = 0; i < 1000; ++i) view.Feed("progress " + std::to_string(i) + "%\r");
  EXPECT_EQ(view.Refreshes(), before);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.Refreshes() > before; }, 30000));
  EXPECT_EQ(view.Refreshes(), before + 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_THAT(view.VisibleText().toStdString(), HasSubstr("progress 999%"));

  // Feeds with the event loop turning after each: a repaint at each tick, and only then.
  ticks = 0;
  const std::uint64_t start = view.Refreshes();
  QElapsedTimer hang_guard;
  hang_guard.start();
  for (int feeds = 0; ticks < 10 && hang_guard.elapsed() < 30000; ++feeds) {
    view.Feed("progress " + std::to_string(feeds) + "%\r");
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(ticks, 10);
  EXPECT_EQ(view.Refreshes() - start, 10u);
}

TEST_F(TerminalViewTest, AccessibilityReadsTheVisibleText) {
  view.Feed("Erasing  ... done\r\nWriting 42%\r");
  view.RefreshNow();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Terminal);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), "Erasing  ... done\nWriting 42%");
  EXPECT_THAT(accessible->text(QAccessible::Value).toStdString(), HasSubstr("Writing 42%"));
  EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
}

TEST_F(TerminalViewTest, MouseSelectionCopiesWithCtrlShiftC) {
  view.Feed("first line\r\nsecond line\r\n");
  view.RefreshNow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QFontMetrics metrics(view.font());
  const int w = metrics.horizontalAdvance('M');
  const int h = metrics.height();
  // From "line" of the first row to after "second" of the second.
  QWidget* area = view.viewport();
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(6 * w + 1, h / 2));
  QTest::mouseMove(area, QPoint(6 * w, h + h / 2));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(6 * w, h + h / 2));
  EXPECT_EQ(view.SelectedText(), "line\nsecond");
  QApplication::clipboard()->clear();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "line\nsecond");
}

TEST_F(TerminalViewTest, KeysGoToTheInputAndCopyChordDoesNot) {
  std::string sent;
  view.SetInput([&](std::string_view bytes) { sent += bytes; });
  view.setFocus();
  QTest::keyClicks(&view, "ok");
  QTest::keyClick(&view, Qt::Key_Return);
  QTest::keyClick(&view, Qt::Key_Tab);  // not a focus change
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(sent, "ok\r\t\x03");
}

TEST_F(TerminalViewTest, ScrollingBackHoldsItsPlaceWhileOutputGoesOn) {
  for (int i = 0; i < 200; ++i) view.Feed("line " + std::to_string(i) + "\r\n");
  view.RefreshNow();
  view.verticalScrollBar()->setValue(10);
  EXPECT_EQ(view.VisibleText().section('\n', 0, 0), "line 10");
  view.Feed("more\r\n");
  view.RefreshNow();
  EXPECT_EQ(view.VisibleText().section('\n', 0, 0), "line 10");
  // Typing returns to the newest output.
  view.SetInput([](std::string_view) {});
  QTest::keyClick(&view, Qt::Key_A);
  EXPECT_THAT(view.VisibleText().toStdString(), HasSubstr("more"));
}

// bench/bench_console pushes 100 MB through a member; here a quarter of that shows the bound.
TEST_F(TerminalViewTest, OutputBeyondTheScrollbackKeepsMemoryBounded) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory resident";
  // Lines of every length, some colour, progress rewrites: 1 KiB that repeats.
  std::string block;
  for (int i = 0; block.size() < 1024; ++i) {
    block += "\x1b[3" + std::to_string(i % 8) + "m" +
             std::string(static_cast<std::size_t>(i * 7 % 150), 'a' + i % 26) +
             (i % 3 ? "\r\n" : "\r");
  }
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += block;
  const std::size_t total = 24u << 20;
  long warm = 0;
  for (std::size_t fed = 0; fed < total; fed += chunk.size()) {
    view.Feed(chunk);
    QCoreApplication::processEvents();
    // Once the scrollback is full, nothing more should be kept.
    if (warm == 0 && fed >= (8u << 20)) warm = ResidentKib();
  }
  view.RefreshNow();
  const long grown = ResidentKib() - warm;
  EXPECT_LE(view.Screen().ScrollbackSize(), TerminalView::kScrollback);
  EXPECT_LT(grown, 8 * 1024) << "KiB grown after the scrollback was full";
  EXPECT_GT(warm, 0);
}

}  // namespace

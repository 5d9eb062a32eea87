// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal model: what a member's bytes leave on the screen, what keys send, and that memory
// stays bounded whatever the member prints.
#include "console/terminal_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <random>

#include "console/terminal_keys.h"
#include "support/param_name.h"

namespace {

// Each byte of `text` as a write of its own.
std::vector<std::string> Bytes(const std::string& text) {
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  return bytes;
}

struct ScreenCase {
  const char* name;
  std::vector<std::string> feeds;  // separate writes, as separate reads of the terminal
  std::vector<std::string> lines;  // the screen's first lines afterwards
};

class ScreenTextTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTextTest, ShowsWhatATerminalShows) {
  TerminalScreen screen(5, 20, 100);
  for (const std::string& feed : GetParam().feeds) screen.Feed(feed);
  std::vector<std::string> lines;
  for (std::size_t row = 0; row < GetParam().lines.size(); ++row) {
    lines.push_back(screen.LineText(screen.FirstLine() + screen.ScrollbackSize() + row));
  }
  EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ScreenTextTest,
    testing::Values(
        // Only the last state of a progress line remains, also a shorter one over a longer one
        // when the writer clears the rest of the line.
        ScreenCase{
            "CarriageReturnRewrites",
            {"Writing  10%\r", "Writing  55%\r", "Writing 100%\r\n", "Verify 9%\r\x1b[KOK\n"},
            {"Writing 100%", "OK", ""}},
        ScreenCase{"Backspace", {"abc\b\bX\n"}, {"aXc"}},
        ScreenCase{"Tab", {"a\tb\n"}, {"a       b"}},
        ScreenCase{"Wrap", {std::string(25, 'w') + "\n"}, {std::string(20, 'w'), "wwwww"}},
        // "grüß" with each two-byte character cut between two reads.
        ScreenCase{
            "Utf8SplitAcrossReads", {"gr\xc3", "\xbc\xc3", "\x9f\n"}, {"gr\xc3\xbc\xc3\x9f"}},
        ScreenCase{
            "Utf8ThreeBytesCutAfterText", {"cost 5\xe2", "\x82\xac\n"}, {"cost 5\xe2\x82\xac"}},
        ScreenCase{"CursorMovement", {"\x1b[2;4Hx\x1b[1;1Hy\x1b[3Cz"}, {"y   z", "   x"}},
        ScreenCase{"ColoursLeaveNoCodes",
                   {"\x1b[31mred\x1b[0m \x1b[1;38;5;46mgreen\x1b[m\n"},
                   {"red green"}},
        ScreenCase{"NulAndBellAreNotShown", {std::string("a\0b\x07", 4) + "c\n"}, {"abc"}},
        // Status-string requests (DECRQSS) libvterm 0.1.4 does not know: it answers them through
        // a printf format reading an argument it never passed (a crash under AddressSanitizer).
        // They are dropped before they reach it, however they come.
        ScreenCase{"UnknownStatusRequestIsDropped", {"a\x1bP$qX\x1b\\b\n"}, {"ab"}},
        ScreenCase{"UnknownStatusRequestByteByByte", Bytes("a\x1bP$qX\x1b\\b\n"), {"ab"}},
        ScreenCase{"LongStatusRequest",
                   {"a\x1bP$q" + std::string(5000, 'x'), std::string(3000, 'y') + "\x1b\\b\n"},
                   {"ab"}},
        ScreenCase{"StatusRequestEndedByBell", {"a\x1bP$q;;\x07" "b\n"}, {"ab"}},
        ScreenCase{"StatusRequestWithControlsInside", {"a\x1bP$\nq\x7fX\x1b\\b\n"}, {"ab"}},
        ScreenCase{"StatusRequestAfterACutString", {"a\x1bP\x1bP$qX\x1b\\b\n"}, {"ab"}},
        ScreenCase{"StatusRequestCutByANewSequence", {"a\x1bP$qX\x1b[1mb\n"}, {"ab"}},
        ScreenCase{"TwoUnknownRequests", {"\x1bP$qX\x1b\\\x1bP$q\"p\x1b\\ok\n"}, {"ok"}},
        // libvterm starts the string also after intermediate bytes, controls or bytes above 0x7f
        // between ESC and P (found by the fuzz harness).
        ScreenCase{"IntermediateBeforeP", {"a\x1b(P$qX\x1b\\b\n"}, {"ab"}},
        ScreenCase{"ControlBeforeP", {"a\x1b\x03P$qX\x1b\\b\n"}, {"ab"}},
        ScreenCase{"HighByteBeforeP", {"a\x1b\xff", "P$qX\x1b\\b\n"}, {"ab"}},
        // libvterm 0.1.4 loops for ever on a repeat before any character (found by the fuzz
        // harness): the repeat is ended unperformed.
        ScreenCase{"RepeatBeforeAnyCharacter", {"\x1b[5b", "ok\n"}, {"ok"}},
        ScreenCase{"RepeatAfterAnIntermediate", {"\x1b\"[b", "ok\n"}, {"ok"}},
        ScreenCase{"RepeatAfterACharacter", {"ab\x1b[2", "bc\n"}, {"abc"}},
        // A dropped string after half a repeat must not join the halves.
        ScreenCase{"RepeatCutByADroppedString", {"a\x1b[5", "\x1bPAp\x07" "b\n"}, {"ab"}},
        // More than 16 arguments: libvterm 0.1.4 writes past its array of them (found by the
        // fuzz harness; the damage shows when the terminal is freed).
        ScreenCase{"ControlSequenceWithTooManyArguments",
                   {"a\x1b[;7" + std::string(36, ';') + "mb", "\x1b[" + std::string(40, ':') + "m\n"},
                   {"ab"}},
        // A known request cut short is not passed on: libvterm would go on collecting.
        ScreenCase{"KnownRequestCutShort", {"a\x1bP$qm\x1b[1m", "$qX\x1b\\b\n"}, {"a$qXb"}}),
    ParamName());

TEST(TerminalScreenTest, ColourReachesTheCells) {
  TerminalScreen screen(5, 20, 100);
  screen.Feed("\x1b[31mr\x1b[0md");
  const std::vector<Cell> cells = screen.Line(screen.FirstLine());
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells[0].ch, U'r');
  EXPECT_NE(cells[0].style.foreground, kDefaultColor);
  EXPECT_EQ((cells[0].style.foreground >> 16) & 0xFF, 0xE0u);  // libvterm's red
  EXPECT_EQ(cells[1].style.foreground, kDefaultColor);
}

TEST(TerminalScreenTest, ScrollbackKeepsTheNewestLinesUpToItsLimit) {
  TerminalScreen screen(5, 20, 100);
  for (int i = 0; i < 1000; ++i) screen.Feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(screen.ScrollbackSize(), 100u);
  // 1000 lines and the empty one under the cursor: 996 have left the screen, 896 were dropped.
  EXPECT_EQ(screen.FirstLine(), 896u);
  EXPECT_EQ(screen.LineText(screen.FirstLine()), "line 896");
  EXPECT_EQ(screen.LineText(screen.EndLine() - 2), "line 999");
  EXPECT_EQ(screen.LineText(screen.FirstLine() - 1), "");  // gone
}

TEST(TerminalScreenTest, GarbageNeitherCrashesNorBreaksLaterOutput) {
  TerminalScreen screen(25, 80, 1000);
  std::mt19937 random(7);
  std::string garbage(1 << 20, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  for (std::size_t at = 0; at < garbage.size(); at += 4093) {
    screen.Feed(std::string_view(garbage).substr(at, 4093));
  }
  // Invalid UTF-8 on its own: lone continuation bytes, overlong forms, a cut sequence.
  screen.Feed("\x80\xbf\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82");
  screen.Feed(
      "\x1b"
      "c");  // full reset, whatever mode the garbage left
  screen.Feed("still here\r\n");
  EXPECT_EQ(screen.LineText(screen.FirstLine() + screen.ScrollbackSize()), "still here");
  EXPECT_LE(screen.ScrollbackSize(), 1000u);
}

TEST(TerminalScreenTest, EndlessLineWithoutNewlineStaysBounded) {
  TerminalScreen screen(25, 80, 1000);
  const std::string chunk(65536, 'x');
  for (int i = 0; i < 160; ++i) screen.Feed(chunk);  // 10 MB, one line
  EXPECT_EQ(screen.ScrollbackSize(), 1000u);
  EXPECT_EQ(screen.LineText(screen.FirstLine()), std::string(80, 'x'));
}

TEST(TerminalScreenTest, QueriesAreAnsweredThroughTheOutput) {
  TerminalScreen screen(25, 80, 10);
  std::string answered;
  screen.SetOutput([&](std::string_view bytes) { answered += bytes; });
  screen.Feed("ab\x1b[6n");  // where is the cursor?
  EXPECT_EQ(answered, "\x1b[1;3R");
}

// A reset in the middle of a string leaves neither the filter nor libvterm half-way.
TEST(TerminalScreenTest, ResetEndsAStringHalfWay) {
  TerminalScreen screen(5, 20, 10);
  for (const char* start : {"\x1bP+q", "\x1bP", "\x1b(", "\x1bP$q"}) {
    screen.Feed(start);
    screen.Reset();
    screen.Feed("$qX\x1b\\ok\n");
    EXPECT_EQ(screen.LineText(screen.FirstLine() + screen.ScrollbackSize()), "$qXok") << start;
    screen.Reset();
  }
}

// The status-string requests libvterm knows still reach it, and are answered.
TEST(TerminalScreenTest, KnownStatusRequestsAreAnswered) {
  TerminalScreen screen(25, 80, 10);
  std::string answered;
  screen.SetOutput([&](std::string_view bytes) { answered += bytes; });
  for (const char* setting : {"m", "r", "s", " q", "\"q"}) {
    answered.clear();
    for (const std::string& byte : Bytes(std::string("\x1bP$q") + setting + "\x1b\\")) {
      screen.Feed(byte);
    }
    EXPECT_THAT(answered, testing::StartsWith("\x1bP1$r")) << setting;
    EXPECT_THAT(answered, testing::EndsWith(std::string(setting) + "\x1b\\")) << setting;
  }
  answered.clear();
  screen.Feed("\x1bP$qX\x1b\\");
  EXPECT_EQ(answered, "");
}

struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  std::string sent;
};

class KeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, SendsWhatATerminalSends) {
  TerminalScreen screen(25, 80, 10);
  std::string sent;
  screen.SetOutput([&](std::string_view bytes) { sent += bytes; });
  const KeyCase& c = GetParam();
  QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
  EXPECT_EQ(SendKeyEvent(screen, event), !c.sent.empty());
  EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
                    KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
                    KeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
                    KeyCase{"CtrlD", Qt::Key_D, Qt::ControlModifier, "\x04", "\x04"},
                    KeyCase{"Up", Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
                    KeyCase{"Left", Qt::Key_Left, Qt::NoModifier, "", "\x1b[D"},
                    KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", "\x7f"},
                    KeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
                    KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
                    KeyCase{"Letter", Qt::Key_Y, Qt::NoModifier, "y", "y"},
                    KeyCase{"ShiftedLetter", Qt::Key_Y, Qt::ShiftModifier, "Y", "Y"},
                    KeyCase{"NonAscii", Qt::Key_Eacute, Qt::NoModifier,
                            QString::fromUtf8("\xc3\xa9"), "\xc3\xa9"},
                    KeyCase{"LoneModifier", Qt::Key_Shift, Qt::ShiftModifier, "", ""}),
    ParamName());

}  // namespace

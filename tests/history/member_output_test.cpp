// SPDX-License-Identifier: GPL-3.0-or-later
// A member's output as its terminal showed it, and its cap.
#include "history/member_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case feeds its chunks in order, as separate reads, and compares the rendered text; none
// reaches the default cap, so Cut stays false.
TEST(MemberOutputTextTest, AppliesCarriageReturnsAndDropsEscapes) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string text;
  };
  // Cases follow a terminal: \r returns to column 0 and later bytes overwrite, so abcdef then XY
  // gives XYcdef; \r\n ends one line; \b steps back one column, so c replaces b; a tab pads to the
  // next multiple of eight, seven spaces after a.
  const Case cases[] = {
      {"lines", {"one\r\ntwo\n"}, "one\ntwo\n"},
      {"progress rewrites its line",
       {"Programming 10%\rProgramming 55%\rProgramming 100%\r\n"},
       "Programming 100%\n"},
      {"a shorter rewrite keeps the tail", {"abcdef\rXY\n"}, "XYcdef\n"},
      {"split across reads", {"Progr", "amming 1", "0%\r", "Programming 99%"}, "Programming 99%"},
      {"backspace", {"ab\bc\n"}, "ac\n"},
      {"colours and cursor moves", {"\x1b[1;31mError\x1b[0m: \x1b[2Kdone\n"}, "Error: done\n"},
      {"escape split across reads", {"a\x1b[3", "1mb\n"}, "ab\n"},
      {"title string", {"\x1b]0;title\x07text\n", "\x1b]2;t\x1b\\more\n"}, "text\nmore\n"},
      {"other control characters",
       {std::string("a\0b\x07"
                    "c\n",
                    6)},
       "abc\n"},
      {"tab to the next stop", {"a\tb\n"}, "a       b\n"},
      {"UTF-8 passes",
       {"Gr\xC3\xBC\xC3\x9F"
        "e\n"},
       "Gr\xC3\xBC\xC3\x9F"
       "e\n"},
  };
  for (const Case& c : cases) {
    MemberOutputText output;
    for (const std::string& chunk : c.chunks) output.Feed(chunk);
    EXPECT_EQ(output.Text(), c.text) << c.name;
    EXPECT_FALSE(output.Cut()) << c.name;
  }
}

// With a 64-byte cap only the newest text is kept and Cut reports the loss; the 9-byte last line
// survives at the end.
TEST(MemberOutputTextTest, KeepsOnlyTheNewestBytesWhateverIsPrinted) {
  MemberOutputText output(64);
  for (int i = 0; i < 1000; ++i) output.Feed("line " + std::to_string(i) + "\n");
  const std::string text = output.Text();
  EXPECT_LE(text.size(), 64u);
  EXPECT_TRUE(output.Cut());
  EXPECT_EQ(text.substr(text.size() - 9), "line 999\n");

  // A flood without any line break stays bounded too.
  MemberOutputText flood(64);
  // Sixteen thousand bytes without a newline, then END, which must still be the last bytes kept.
  for (int i = 0; i < 1000; ++i) flood.Feed("xxxxxxxxxxxxxxxx");
  flood.Feed("END");
  EXPECT_LE(flood.Text().size(), 64u);
  EXPECT_EQ(flood.Text().substr(flood.Text().size() - 3), "END");
}

// Ten bytes of two-byte characters under an 8-byte cap keep the last four; with 7 the cut would
// fall inside a character, so three characters remain, 6 bytes.
TEST(MemberOutputTextTest, ACutNeverStartsInsideACharacter) {
  MemberOutputText output(8);
  output.Feed("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC");  // ten bytes, five characters
  EXPECT_EQ(output.Text(), "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC");
  MemberOutputText odd(7);
  odd.Feed("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC");
  EXPECT_EQ(odd.Text(), "\xC3\xBC\xC3\xBC\xC3\xBC");
}

}  // namespace

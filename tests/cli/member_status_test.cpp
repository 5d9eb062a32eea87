// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's text and member progress made into lines for a file.
#include "cli/member_status.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusLineTest, NamesTheMemberAndTheTimeAndNeverWraps) {
  struct Case {
    std::string command_line;
    long long seconds;
    std::size_t columns;
    std::string line;
  };
  const Case cases[] = {
      {"\"/home/t/Kernel/program_flash.bat\"  127.0.0.1 00-01", 65, 80,
       "vor-upgrade-cli upgrade: program_flash.bat running, 1:05"},
      {"version.bat 127.0.0.1", 7, 80, "vor-upgrade-cli upgrade: version.bat running, 0:07"},
      {"\"C:\\Kernel\\read.exe\" -i 1", 600, 80, "vor-upgrade-cli upgrade: read.exe running, 10:00"},
      // Cut to one less than the width: a line that reaches the last column wraps on some
      // terminals, and a wrapped line cannot be rewritten in place.
      {"version.bat", 7, 21, "vor-upgrade-cli upgr"},
      // A name with control characters cannot move the cursor.
      {"\"/k/a\x1b[2Jb.bat\"", 0, 80, "vor-upgrade-cli upgrade: a?[2Jb.bat running, 0:00"},
      // Never half of a UTF-8 letter at the cut.
      {"\"/k/\xc3\xa9t\xc3\xa9.bat\"", 0, 30, "vor-upgrade-cli upgrade: \xc3\xa9t"},
      {"\"/k/\xc3\xa9t\xc3\xa9.bat\"", 0, 31, "vor-upgrade-cli upgrade: \xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusLineText("upgrade", c.command_line, std::chrono::seconds(c.seconds), c.columns),
              c.line)
        << c.command_line;
  }
}

TEST(CarriageReturnLinesTest, ProgressBecomesLinesAndPairsStayOneBreak) {
  struct Case {
    std::vector<std::string> chunks;
    std::string out;
  };
  const Case cases[] = {
      {{"Erasing ...  0%\rErasing ... 50%\rErasing ...100%\n"},
       "Erasing ...  0%\nErasing ... 50%\nErasing ...100%\n"},
      // A CR LF pair is one line end, also when the chunks split it.
      {{"a\r\nb\r", "\nc\r\n"}, "a\nb\nc\n"},
      {{"a\r", "b"}, "a\nb"},
      // A carriage return left last ends its line once the member ends.
      {{"done 100%\r"}, "done 100%\n"},
      {{"plain\n"}, "plain\n"},
  };
  for (const Case& c : cases) {
    CarriageReturnLines filter;
    std::string out;
    for (const std::string& chunk : c.chunks) out += filter.Feed(chunk);
    out += filter.Finish();
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace

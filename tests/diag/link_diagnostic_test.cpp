// SPDX-License-Identifier: GPL-3.0-or-later
// The link diagnostic against a fixture Kernel folder: log lines, boxes, argument words, figures.
#include "diag/link_diagnostic.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/recorder_desk.h"
#include "support/temp_home.h"

// Lets gtest print the three figure strings in failure messages, in the order snr, per, pe.
void PrintTo(const DiagFigures& figures, std::ostream* out) {
  *out << "{\"" << figures.snr << "\", \"" << figures.per << "\", \"" << figures.pe << "\"}";
}

namespace {

// Before reading the result, each run that gets into the kernel shows these zero figures first, as
// every expected list below begins with them.
const DiagFigures kZeros{"0", "0", "0"};
// The dash forms of the two addresses the fixture puts into state_.
const std::string kLocalDash = "00-01-40-0A-0B-0C";
const std::string kRemoteDash = "00-01-40-DE-AD-01";
const std::string kFullLine = "pkts 1000 per 0.01 snr 31.2 db, rate: 64QAM 2/3\n";
// The pe figure is the two rate words joined with no blank: "64QAM" followed by "2/3".
const DiagFigures kFullFigures{"31.2", "0.01", "64QAM2/3"};

// The log of a run up to and including the line that announces reading the figures.
const std::vector<std::string> kLogToScan = {
    "connect to A target(local):", "ok", "change directory to kernel:", "ok",
    "run the cert.exe:",           "ok", "leave kernel directory:",     "ok",
    "check Kernel\\snr.tmp:",      "ok", "get SNR ,PER and PE:"};

// Takes head by value so each call returns a new log without changing the shared one.
std::vector<std::string> Concat(std::vector<std::string> head, const std::string& tail) {
  head.push_back(tail);
  return head;
}

// The first nine lines end with "check Kernel\\snr.tmp:", the point at which a run that cannot
// open the result file logs its error.
std::vector<std::string> LogToOpen() { return {kLogToScan.begin(), kLogToScan.begin() + 9}; }

class LinkDiagnosticTest : public testing::Test {
 protected:
  // read.exe is written only when with_kernel is set; the derived fixture below turns it off to
  // test a missing kernel.
  explicit LinkDiagnosticTest(bool with_kernel = true) : home_("home dir", with_kernel) {
    state_.HomeDir = home_.path();
    state_.InterfaceIp = "198.51.100.7";
    state_.LocalMac.bytes = {0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C};
    state_.RemoteMac.bytes = {0x00, 0x01, 0x40, 0xDE, 0xAD, 0x01};
    if (with_kernel) home_.WriteMember("read.exe", "exit 0");
  }

  // per_test.bat leaves the content of <home>/snr.src as its result, when there is one.
  void WriteResult(const std::string& content) { home_.WriteFile("snr.src", content); }
  // By default the script copies ../snr.src to snr.tmp only when the source exists; it runs inside
  // Kernel, so ".." is the home folder.
  void WritePerTest(const std::string& body = "[ -f ../snr.src ] && cp ../snr.src snr.tmp") {
    home_.WriteMember("per_test.bat", body);
  }

  // The pe text is supplied through a callable, and each log line and each set of shown figures is
  // collected in order for the checks.
  void Run(const std::string& pe_text = "255") {
    RunLinkDiagnostic(state_, desk_, [pe_text] { return pe_text; },
                      Log([this](const std::string& line) { log_.push_back(line); }),
                      [this](const DiagFigures& figures) { shown_.push_back(figures); });
  }

  // Each recorded call starts with the member name and a "|"; rfind at position 0 matches that
  // prefix only.
  std::vector<std::string> CallsOf(const std::string& member) const {
    std::vector<std::string> calls;
    for (const std::string& call : home_.Calls()) {
      if (call.rfind(member + "|", 0) == 0) calls.push_back(call);
    }
    return calls;
  }

  TempHome home_;
  MainState state_;
  RecorderDesk desk_;
  std::vector<std::string> log_;
  std::vector<DiagFigures> shown_;
};

struct FigureCase {
  float value;
  const char* full;
  const char* shown;
};

// The whole text is the shortest that reads back as the file's single-precision value; the shown
// text is rounded into five characters, never cut (a cut made 0.01 "0.009" and 0.00025 "0.000").
TEST(FigureTextTest, ShortestTextThatReadsBackRoundedToTheField) {
  // A shown figure is rounded to fit five characters: 0.00025 becomes "3E-4", 0.009876 becomes
  // "0.010", and 123456.7 becomes "1.2E5".
  const FigureCase kCases[] = {
      {0.01f, "0.01", "0.01"},
      {31.2f, "31.2", "31.2"},
      {0.0001f, "1E-4", "1E-4"},
      {25.5f, "25.5", "25.5"},
      {0.0f, "0", "0"},
      {-0.0f, "0", "0"},
      {-0.3f, "-0.3", "-0.3"},
      {1e16f, "1E16", "1E16"},
      {1e15f, "1E15", "1E15"},
      {0.00025f, "0.00025", "3E-4"},
      {0.000123f, "0.000123", "1E-4"},
      {0.009876f, "0.009876", "0.010"},
      {31.23456f, "31.23456", "31.23"},
      {123456.7f, "123456.7", "1.2E5"},
      {-12.345f, "-12.345", "-12.3"},
      {-1e-20f, "-1E-20", "-1E-20"},  // no digit fits in five: longer, not cut
  };
  for (const FigureCase& c : kCases) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(FigureText(c.value), c.full);
    EXPECT_EQ(ShownFigure(c.value), c.shown);
    // The full text must parse back to exactly the same single-precision value.
    const std::optional<double> back = FigureNumber(c.full);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(static_cast<float>(*back), c.value);
  }
}

TEST(FigureTextTest, NonFiniteValuesHaveTextButNoNumber) {
  // Non-finite values are written in capitals; FitFigure leaves "-INF" as it is, and FigureNumber
  // refuses both.
  EXPECT_EQ(FigureText(std::numeric_limits<float>::quiet_NaN()), "NAN");
  EXPECT_EQ(FigureText(-std::numeric_limits<float>::infinity()), "-INF");
  EXPECT_EQ(FitFigure("-INF"), "-INF");
  EXPECT_EQ(FigureNumber("INF"), std::nullopt);
  EXPECT_EQ(FigureNumber("NAN"), std::nullopt);
}

struct SnrCase {
  const char* name;
  std::optional<std::string> result;  // nullopt: per_test.bat writes no snr.tmp
  std::vector<std::string> log;
  std::vector<DiagFigures> shown;
  std::vector<RecordedBox> boxes;
};

std::string CutLine() {
  // The second rate word straddles the 199th character, so only "CD" of it is read.
  const std::string tail = "pkts 1 per 0.5 snr 20 db, rate: AB CDEF";
  // There are 199 + 2 - 39 - 1 = 161 x's, and with the blank the tail starts at character 163; C
  // and D are then characters 198 and 199, and E, at 200, is past the cut.
  return std::string(199 + 2 - tail.size() - 1, 'x') + " " + tail + "\n";
}

TEST_F(LinkDiagnosticTest, ReadsTheResultLine) {
  const std::vector<std::string> kOk = Concat(kLogToScan, "ok");
  const std::vector<std::string> kNoValue = Concat(kLogToScan, "Err: can't get SNR ,PER and PE.");
  const std::vector<std::string> kNoFile = Concat(LogToOpen(), "Err: can't open Kernel\\snr.tmp");
  const std::vector<RecordedBox> kFail = {ErrorBox("Err: Diagnose fail.")};
  // Lines are matched from the first "pkts", case-sensitive, and only on the first line and within
  // 199 characters; a missing number reads as 0, the 0x1A byte ends the file before its line, and
  // a missing file shows zeros twice.
  const SnrCase kCases[] = {
      {"full line", kFullLine, kOk, {kZeros, kFullFigures}, {}},
      {"after other words", "PER test done: " + kFullLine, kOk, {kZeros, kFullFigures}, {}},
      {"carriage return",
       "pkts 1000 per 0.01 snr 31.2 db, rate: 64QAM 2/3\r\n",
       kOk,
       {kZeros, kFullFigures},
       {}},
      {"only the first line",
       kFullLine + "pkts 1 per 0.5 snr 20 db, rate: A B\n",
       kOk,
       {kZeros, kFullFigures},
       {}},
      {"pkts and one word", "pkts 1000\n", kOk, {kZeros, {"0", "0", ""}}, {}},
      {"one rate word",
       "pkts 9 per 0 snr 25.5 db, rate: QPSK",
       kOk,
       {kZeros, {"25.5", "0", "QPSK"}},
       {}},
      {"scientific rate",
       "pkts 9 per 0.0001 snr -3 db, rate: a b",
       kOk,
       {kZeros, {"-3", "1E-4", "ab"}},
       {}},
      {"no blanks where the pattern has them",
       "pkts 9 per.5snr1e1db,rate:x y",
       kOk,
       {kZeros, {"10", "0.5", "xy"}},
       {}},
      {"cut after 199 characters", CutLine(), kOk, {kZeros, {"20", "0.5", "ABCD"}}, {}},
      {"no pkts", "per 0.01 snr 31.2 db, rate: 64QAM 2/3\n", kNoValue, {kZeros}, kFail},
      {"capital PKTS",
       "PKTS 1000 per 0.01 snr 31.2 db, rate: 64QAM 2/3\n",
       kNoValue,
       {kZeros},
       kFail},
      {"pkts on the second line", "no figures\n" + kFullLine, kNoValue, {kZeros}, kFail},
      {"pkts beyond 199 characters", std::string(199, 'x') + kFullLine, kNoValue, {kZeros}, kFail},
      {"empty file", "", kNoValue, {kZeros}, kFail},
      {"empty line", "\n", kNoValue, {kZeros}, kFail},
      {"file ends before its line", std::string("\x1a") + kFullLine, kNoValue, {kZeros}, kFail},
      {"no file", std::nullopt, kNoFile, {kZeros, kZeros}, kFail},
  };
  for (const SnrCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A stale snr.tmp is planted before each case; the "no file" case still expects can't open, so
    // the run discards it before per_test.bat.
    home_.WriteFile("Kernel/snr.tmp", "pkts 1 per 1 snr 1 db, rate: stale line");
    // Clears the previous case's result so that only cases with a result give the script something
    // to copy.
    std::remove((home_.path() + "/snr.src").c_str());
    if (c.result) WriteResult(*c.result);
    WritePerTest();
    // Clears the output collectors so each case is checked on its own run.
    log_.clear();
    shown_.clear();
    desk_.boxes.clear();

    Run();

    EXPECT_EQ(log_, c.log);
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(desk_.boxes, c.boxes);
  }
}

// The script's exit status is not checked: a non-zero exit with snr.tmp written still reads the
// figures.
TEST_F(LinkDiagnosticTest, FailingScriptWithResultStillReads) {
  WriteResult(kFullLine);
  WritePerTest("cp ../snr.src snr.tmp; exit 3");
  Run();
  EXPECT_EQ(log_, Concat(kLogToScan, "ok"));
  EXPECT_EQ(shown_, (std::vector<DiagFigures>{kZeros, kFullFigures}));
  EXPECT_TRUE(desk_.boxes.empty());
}

// Without per_test.bat a box names the missing script, and the run goes on to the result, which it
// then cannot open.
TEST_F(LinkDiagnosticTest, MissingScriptReportsAndFailsOnTheResult) {
  Run();
  EXPECT_EQ(log_, Concat(LogToOpen(), "Err: can't open Kernel\\snr.tmp"));
  EXPECT_EQ(desk_.boxes, (std::vector<RecordedBox>{ErrorBox("Err: Can't find per_test.bat"),
                                                   ErrorBox("Err: Diagnose fail.")}));
}

struct ArgumentCase {
  const char* pe_text;
  std::string words;  // the recorded words after the B target's address
};

// The pe text is split at blanks into separate words, printf-like characters are passed unchanged,
// and an empty text adds no word; 1400 and 10000 always follow.
TEST_F(LinkDiagnosticTest, PassesAddressesAndPeTextAsWords) {
  const ArgumentCase kCases[] = {
      {"255", "|255|1400|10000"},
      {"5%s %d%n  x", "|5%s|%d%n|x|1400|10000"},
      {"", "|1400|10000"},
  };
  WriteResult(kFullLine);
  WritePerTest();
  for (const ArgumentCase& c : kCases) {
    SCOPED_TRACE(c.pe_text);
    std::remove((home_.kernel() + "/calls.log").c_str());
    Run(c.pe_text);
    // read.exe runs in the home folder with the interface address, the local address in dash form,
    // and "-a 0x0".
    EXPECT_EQ(CallsOf("read.exe"),
              std::vector<std::string>{"read.exe|" + home_.path() + "|-i|198.51.100.7|-m|" +
                                       kLocalDash + "|-a|0x0"});
    EXPECT_EQ(CallsOf("per_test.bat"),
              std::vector<std::string>{"per_test.bat|" + home_.kernel() + "|198.51.100.7|" +
                                       kLocalDash + "|" + kRemoteDash + c.words});
  }
  // With an empty pe text the joined argument string keeps two blanks between the remote address
  // and 1400.
  EXPECT_EQ(PerTestArguments(state_, ""),
            " 198.51.100.7 " + kLocalDash + " " + kRemoteDash + "  1400 10000");
}

TEST_F(LinkDiagnosticTest, FailedConnectionKeepsFiguresAndResult) {
  const std::string previous = "pkts 1 per 0.5 snr 20 db, rate: A B\n";
  home_.WriteFile("Kernel/snr.tmp", previous);
  home_.WriteMember("read.exe", "exit 1");
  WritePerTest();
  Run();
  EXPECT_EQ(log_, (std::vector<std::string>{"connect to A target(local):",
                                            "Err: can't connect to A target(local)"}));
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Err: Can't connect to " + kLocalDash)});
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(home_.ReadFile("Kernel/snr.tmp"), previous);
  EXPECT_TRUE(CallsOf("per_test.bat").empty());
}

TEST_F(LinkDiagnosticTest, KernelFolderGoneAfterConnecting) {
  // read.exe runs in the home folder; taking the Kernel folder away makes entering it fail.
  home_.WriteMember("read.exe", "mv \"$PWD/Kernel\" \"$PWD/Kernel.gone\"");
  Run();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "connect to A target(local):", "ok",
                      "change directory to kernel:", "Err: can't change directory to kernel"}));
  EXPECT_EQ(desk_.boxes,
            std::vector<RecordedBox>{ErrorBox("Err: Can't change directory to " + home_.kernel())});
  EXPECT_EQ(shown_, std::vector<DiagFigures>{kZeros});
  // The working directory is back at the home folder even though entering Kernel failed.
  EXPECT_EQ(std::filesystem::current_path(), home_.path());
}

class LinkDiagnosticWithoutKernelTest : public LinkDiagnosticTest {
 protected:
  LinkDiagnosticWithoutKernelTest() : LinkDiagnosticTest(/*with_kernel=*/false) {}
};

// Without read.exe, one box names the missing program and a second reports the failed connection,
// and no figures are shown.
TEST_F(LinkDiagnosticWithoutKernelTest, MissingKernelFolderFailsToConnect) {
  Run();
  EXPECT_EQ(log_, (std::vector<std::string>{"connect to A target(local):",
                                            "Err: can't connect to A target(local)"}));
  EXPECT_EQ(desk_.boxes,
            (std::vector<RecordedBox>{ErrorBox("Err: Can't find " + home_.kernel() + "/read.exe"),
                                      ErrorBox("Err: Can't connect to " + kLocalDash)}));
  EXPECT_TRUE(shown_.empty());
}

// Qt applications take the C library's locale from the environment; a decimal comma there must
// change neither the reading of "0.01" nor the full stop of the figures.
TEST_F(LinkDiagnosticTest, DecimalCommaLocaleChangesNothing) {
  // The current locale is copied before it changes so it can be restored; if setlocale fails it
  // returns null and nothing has changed.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  }
  WriteResult(kFullLine);
  WritePerTest();
  Run();
  // Computed while the decimal-comma locale is still active, and before the locale is restored so
  // that later tests run under the saved one.
  const std::string half = FigureText(0.5f);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(shown_, (std::vector<DiagFigures>{kZeros, kFullFigures}));
  EXPECT_EQ(half, "0.5");
}

}  // namespace

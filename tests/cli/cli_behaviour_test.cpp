// SPDX-License-Identifier: GPL-3.0-or-later
// The command line beyond single cases: batches, JSON documents, interrupts, the interface by its
// number, an interface that is not ready, and the member words shared with the window's tests.
#include <gmock/gmock.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "support/member_words.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

// Three consecutive MACs used as one batch; on the batch bench the tests expect the second to fail
// and the other two to upgrade.
const std::vector<std::string> kBatch = {"00-01-40-12-34-56", "00-01-40-12-34-57",
                                         "00-01-40-12-34-58"};

// The firmware line of each A target of the bench, in bench order.
std::vector<std::string> Firmwares(const std::string& bench) {
  // Collects the rest of each line after "firmware ", which is 9 characters and hence the +9. For
  // example, "firmware 2.7.2 Nov 02 2006 10:11:12\n" gives "2.7.2 Nov 02 2006 10:11:12". A last
  // line without a newline gets end == npos, so substr keeps the rest of the text and the next
  // find from npos ends the loop.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = bench.find("firmware ", at)) != std::string::npos) {
    const std::size_t end = bench.find('\n', at);
    lines.push_back(bench.substr(at + 9, end - at - 9));
    at = end;
  }
  return lines;
}

// Counts exact whole-string matches of item; the tests use it on the journal to count how often a
// member ran.
std::size_t Count(const std::vector<std::string>& list, const std::string& item) {
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), item));
}

// Parses without exceptions, so output that is not JSON fails the current test with the output
// shown, and the discarded value is returned rather than thrown.
json ParseOne(const std::string& out) {
  json document = json::parse(out, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(document.is_discarded()) << "not one JSON document:\n" << out;
  return document;
}

class CliBehaviourTest : public CliTest {};

TEST_F(CliBehaviourTest, BatchGoesOnAfterAFailedTargetAndSummarises) {
  LayOut("batch");
  // The file mixes a comment line, an empty line and leading spaces with the three MACs; only the
  // MACs become targets, in file order.
  home->WriteFile("targets.txt",
                  "# the row\n" + kBatch[0] + "\n\n  " + kBatch[1] + "\n" + kBatch[2] + "\n");
  const ProgramRun run = Cli({"upgrade", "-i", "lo", "--from", home->path() + "/targets.txt"});
  // One failed target makes the whole run status 1, even though the batch went on to the third
  // target.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.out,
              HasSubstr(kBatch[0] + "  upgraded  2.7.2 Nov 02 2006 10:11:12  " + kKitBuild));
  EXPECT_THAT(run.out, HasSubstr(kBatch[1] + "  failed    2.7.2 Nov 02 2006 10:11:12  -"));
  EXPECT_THAT(run.out,
              HasSubstr(kBatch[2] + "  upgraded  2.7.1 Sep 14 2006 16:40:03  " + kKitBuild));
  EXPECT_THAT(run.out, HasSubstr("3 targets: 2 upgraded, 1 failed"));
  // Progress goes to standard error with the target's position in the batch.
  EXPECT_THAT(run.err, HasSubstr("Target 2 of 3: " + kBatch[1]));
  // The bench file shows that the second target kept its old firmware while the other two now
  // carry the kit build.
  EXPECT_THAT(Firmwares(home->ReadFile("Kernel/sim_bench.txt")),
              ElementsAre(kKitBuild, "2.7.2 Nov 02 2006 10:11:12", kKitBuild));
  // The flash member ran once for each target, the failed one included.
  EXPECT_EQ(Count(Journal(), "program_flash.bat"), 3u);
}

TEST_F(CliBehaviourTest, StopOnFailureEndsTheBatchAtTheFailedTarget) {
  LayOut("batch");
  // With --stop-on-failure and targets given by -a, the second target fails, so the third is
  // reported as not run.
  const ProgramRun run = Cli({"upgrade", "-i", "lo", "-a", kBatch[0], "-a", kBatch[1], "-a",
                              kBatch[2], "--stop-on-failure"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr(kBatch[2] + "  not run"));
  EXPECT_THAT(run.out, HasSubstr("3 targets: 1 upgraded, 1 failed, 1 not run"));
  // Two flashes: the first target's and the failing second's, with none for the third.
  EXPECT_EQ(Count(Journal(), "program_flash.bat"), 2u);
}

TEST_F(CliBehaviourTest, JsonDocumentOfAnUpgrade) {
  LayOut("demo");
  // --json comes before the subcommand and turns standard output into a single document.
  const ProgramRun run = Cli({"--json", "upgrade", "-i", "lo", "-a", kATarget});
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = ParseOne(run.out);
  EXPECT_EQ(doc["schema"], 1);
  EXPECT_EQ(doc["operation"], "upgrade");
  EXPECT_EQ(doc["interface"], "lo");
  EXPECT_EQ(doc["ip"], "127.0.0.1");
  EXPECT_EQ(doc["home"], home->path());
  // Targets are listed per role, here "a" as an array of the -a values.
  EXPECT_EQ(doc["targets"]["a"], json::array({kATarget}));
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["exit_status"], 0);
  EXPECT_EQ(doc["interrupted"], false);
  EXPECT_EQ(doc["error"], nullptr);
  ASSERT_EQ(doc["result"]["upgrades"].size(), 1u);
  const json& row = doc["result"]["upgrades"][0];
  EXPECT_EQ(row["target"], "00-01-40-12-34-56");
  EXPECT_EQ(row["result"], "upgraded");
  EXPECT_EQ(row["version_before"], "2.7.2 Nov 02 2006 10:11:12");
  EXPECT_EQ(row["version_after"], "2.7.3 Dec 21 2006 00:25:10");
  EXPECT_EQ(row["hardware"], "Coax_4-20_1.0");
  // Null stage and reason go with a successful upgrade.
  EXPECT_EQ(row["stage"], nullptr);
  EXPECT_EQ(row["reason"], nullptr);
  // The target's own members and log: here the whole run's, as there is one target.
  EXPECT_EQ(row["members"], doc["members"]);
  EXPECT_EQ(row["log"], doc["log"]);
  // The last message is the final result box.
  EXPECT_EQ(doc["messages"].back()["kind"], "result");
  EXPECT_EQ(doc["messages"].back()["caption"], "Success");
  const std::vector<std::string> log = doc["log"];
  EXPECT_THAT(log, testing::Contains("Start to upgrade 00-01-40-12-34-56"));
  // Each member run whose command line names program_flash.bat in quotes must have exited 0, taken
  // at least 50 ms and not been stopped; flashed makes sure at least one such run exists.
  bool flashed = false;
  for (const json& member : doc["members"]) {
    const std::string line = member["command_line"];
    if (line.find("program_flash.bat\"") == std::string::npos) continue;
    flashed = true;
    EXPECT_EQ(member["status"], 0);
    EXPECT_GE(member["duration_ms"].get<int>(), 50);
    EXPECT_EQ(member["stopped"], false);
  }
  EXPECT_TRUE(flashed);
}

TEST_F(CliBehaviourTest, JsonDocumentsOfADeclineAndOfANeededChoice) {
  LayOut("hw-mismatch");
  // The hw-mismatch bench makes the upgrade ask about hardware; with no terminal the question is
  // answered no, which gives status 3 and a declined row.
  ProgramRun run = Cli({"--json", "upgrade", "-i", "lo", "-a", kATarget});
  EXPECT_EQ(run.status, 3);
  json doc = ParseOne(run.out);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["exit_status"], 3);
  EXPECT_EQ(doc["result"]["upgrades"][0]["result"], "declined");
  // The question is kept as the first message, together with its answer.
  EXPECT_EQ(doc["messages"][0]["kind"], "question");
  EXPECT_EQ(doc["messages"][0]["answer"], false);

  // Diagnose without -b on a bench with two B targets gives status 2, and the document carries the
  // choices under result.
  run = Cli({"--json", "diagnose", "-i", "lo"});
  EXPECT_EQ(run.status, 2);
  doc = ParseOne(run.out);
  EXPECT_EQ(doc["result"]["choices"], json::array({"00-01-40-AB-CD-01", "00-01-40-AB-CD-02"}));
  EXPECT_THAT(doc["error"].get<std::string>(), HasSubstr("choose one with -b"));
}

TEST_F(CliBehaviourTest, JsonDocumentOfADiagnosis) {
  LayOut("demo");
  const ProgramRun run =
      Cli({"--json", "diagnose", "-i", "lo", "-b", "00-01-40-AB-CD-02", "--pe", "7"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = ParseOne(run.out);
  // The whole result is compared: the figures appear both as the text read and as numbers, and
  // pe_sent is the --pe value as a string.
  EXPECT_EQ(doc["result"], json::parse(R"({"a_target":"00-01-40-12-34-56",
      "b_target":"00-01-40-AB-CD-02","pe_sent":"7","snr":"24.5","per":"0.002",
      "snr_value":24.5,"per_value":0.002,"pe":"16Mbaud/3bits/mask1"})"));
  EXPECT_EQ(doc["targets"]["b"], json::array({"00-01-40-AB-CD-02"}));
}

TEST_F(CliBehaviourTest, FiguresArePrintedAsTheFileSaidThem) {
  LayOut("demo");
  // The trailing newline in each expected line rules out extra digits such as 31.20.
  const ProgramRun run = Cli({"diagnose", "-i", "lo", "-b", "00-01-40-AB-CD-01"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Not "31.20" and "0.009": the single-precision values widened to double and cut.
  EXPECT_THAT(run.out, HasSubstr("SNR  31.2\n"));
  EXPECT_THAT(run.out, HasSubstr("PER  0.01\n"));
}

TEST_F(CliBehaviourTest, InterfaceByItsListNumber) {
  LayOut("demo");
  // The interfaces list gives each device a number; the test looks up the one for lo and passes it
  // to -i.
  const json list = ParseOne(Cli({"--json", "interfaces"}).out)["result"]["interfaces"];
  std::string number;
  for (const json& entry : list) {
    if (entry["device"] == "lo") number = std::to_string(entry["number"].get<int>());
  }
  ASSERT_FALSE(number.empty());
  const ProgramRun run = Cli({"--json", "query-mac", "-i", number});
  EXPECT_EQ(run.status, 0) << run.err;
  // The document names the device, showing that the number was resolved to lo.
  EXPECT_EQ(ParseOne(run.out)["interface"], "lo");
}

TEST_F(CliBehaviourTest, InterfaceNotReadyFailsBeforeAnyMember) {
  LayOut("demo");
  const json list = ParseOne(Cli({"--json", "interfaces"}).out)["result"]["interfaces"];
  std::string device;
  for (const json& entry : list) {
    // Takes the last interface listed as not ready; on machines where every interface is ready the
    // test is skipped.
    if (entry["ready"] == false) device = entry["device"];
  }
  if (device.empty()) GTEST_SKIP() << "every listed interface is ready here";
  // Status 4 and an empty journal show that the readiness check comes before any member is
  // started.
  const ProgramRun run = Cli({"version", "-i", device, "-a", kATarget});
  EXPECT_EQ(run.status, 4);
  EXPECT_THAT(run.err, HasSubstr("interface " + device + " is not ready: "));
  EXPECT_TRUE(Journal().empty());
}

TEST_F(CliBehaviourTest, HelpAndVersion) {
  ProgramRun run = RunCli({"--help"});
  EXPECT_EQ(run.status, 0);
  // The help text must mention the subcommands, --json, the number 130 and the words interrupted
  // and declined.
  for (const char* text : {"upgrade", "diagnose", "--json", "130", "interrupted", "declined"}) {
    EXPECT_THAT(run.out, HasSubstr(text));
  }
  run = RunCli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("vor-upgrade-cli 2.7.3RC5"));
}

// With a terminal on standard input the warning and the chooser ask there.
TEST_F(CliBehaviourTest, QuestionsAreAskedOnATerminal) {
  // Each case hands RunControl a prompt and an answer to type; status, flashed and err are what
  // the run must then show.
  struct Case {
    const char* bench;
    std::vector<std::string> args;
    const char* prompt;
    const char* answer;
    int status;
    bool flashed;
    std::string err;
  };
  // "n" declines the warning, giving status 3 and no flash. "yes" accepts it, so program_flash.bat
  // runs once and the simulated flash refuses, giving status 1. "2" picks the second B target,
  // whose line is part of the printed list.
  const Case cases[] = {
      {"hw-mismatch",
       {"upgrade", "-i", "lo", "-a", kATarget},
       "[y/n] ",
       "n\n",
       3,
       false,
       "Error: HW doesn't match, upgrade failed."},
      // The simulated flash refuses the mismatching image: the Yes reached it.
      {"hw-mismatch",
       {"upgrade", "-i", "lo", "-a", kATarget},
       "[y/n] ",
       "yes\n",
       1,
       true,
       "Err: invalid input of program_flash.bat."},
      {"demo",
       {"diagnose", "-i", "lo"},
       "Choose the B target (remote target), 1-2: ",
       "2\n",
       0,
       false,
       "  2) 00-01-40-AB-CD-02"},
  };
  for (const Case& c : cases) {
    // Each case lays out its bench afresh, so the flash counts below are per case.
    LayOut(c.bench);
    RunControl control;
    control.prompt = c.prompt;
    control.answer = c.answer;
    const ProgramRun run = Cli(c.args, control);
    EXPECT_EQ(run.status, c.status) << c.answer << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << c.answer;
    EXPECT_EQ(Count(Journal(), "program_flash.bat"), c.flashed ? 1u : 0u) << c.answer;
    // Only the diagnose case goes on to measure, so its output must carry the SNR line once the
    // choice is made.
    if (c.args[0] == "diagnose") {
      EXPECT_THAT(run.out, HasSubstr("SNR  ")) << run.out;
    }
  }
}

// A script that asked for a document is not there to answer, even on a terminal: the warning is
// declined and the chooser lists the choices, as without a terminal.
TEST_F(CliBehaviourTest, JsonNeverAsks) {
  struct Case {
    const char* bench;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The typed y would accept the warning if it were read. Instead the upgrade is declined with
  // status 3, and the diagnosis stops with status 2 and lists its choices on standard error.
  const Case cases[] = {
      {"hw-mismatch",
       {"--json", "upgrade", "-i", "lo", "-a", kATarget},
       3,
       "? no (--json does not ask; -y answers yes)"},
      {"demo", {"--json", "diagnose", "-i", "lo"}, 2, "choose one with -b:\n  00-01-40-AB-CD-01"},
  };
  for (const Case& c : cases) {
    LayOut(c.bench);
    RunControl control;
    // The prompt text appears nowhere in the program's output; answer y is what would accept the
    // warning.
    control.prompt = "never shown";
    control.answer = "y\n";
    const ProgramRun run = Cli(c.args, control);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.err));
    EXPECT_EQ(Count(Journal(), "program_flash.bat"), 0u);
    // Even when it refuses, the run prints one document whose exit_status matches the process
    // status.
    EXPECT_EQ(ParseOne(run.out)["exit_status"], c.status);
  }
}

// Ctrl+C while a member hangs: the member's session is stopped (SIGHUP and SIGTERM, SIGKILL 3 s
// later for one that ignores them), the stop is reported, the status is 130, nothing is left.
TEST_F(CliBehaviourTest, CtrlCStopsAHangingMember) {
  // min_seconds is the least time from the signal to the end of the run: none for a member that
  // obeys SIGHUP and SIGTERM, and 2.5 for one that waits out the 3 s before SIGKILL.
  struct Case {
    const char* bench;
    double min_seconds;
  };
  for (const Case& c : {Case{"hang", 0}, Case{"hang-ignore-term", 2.5}}) {
    LayOut(c.bench);
    RunControl control;
    control.signal = SIGINT;
    double sent_at = 0;
    const auto start = std::chrono::steady_clock::now();
    // signal_when sees standard error as it grows and returns true once the SIGINT should be sent;
    // the moment is kept in sent_at.
    control.signal_when = [&](const std::string& err) {
      // Once the member says it waits: by then it has set up what it does with signals.
      if (err.find("version.bat: the target does not answer") == std::string::npos) return false;
      sent_at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return true;
    };
    // -v copies member output to standard error, where the waiting line that signal_when looks for
    // appears.
    const ProgramRun run = Cli({"-v", "version", "-i", "lo", "-a", kATarget}, control);
    EXPECT_EQ(run.status, 130) << c.bench << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr("interrupted; stopping \"version.bat\"")) << c.bench;
    EXPECT_THAT(run.err, HasSubstr("stopped \"version.bat\"")) << c.bench;
    EXPECT_THAT(run.err, HasSubstr("interrupted by Interrupt")) << c.bench;
    // The run must end less than 2.5 s past min_seconds after the signal: under 2.5 s for hang,
    // and between 2.5 and 5 s for hang-ignore-term.
    EXPECT_GE(run.seconds - sent_at, c.min_seconds) << c.bench;
    EXPECT_LT(run.seconds - sent_at, c.min_seconds + 2.5) << c.bench;
    // No process of the simulator is left behind in either case.
    EXPECT_TRUE(LiveProcessesOf(home->kernel() + "/vor_sim").empty()) << c.bench;
  }
}

// The same inputs give every member the same words as the window gives it.
TEST_F(CliBehaviourTest, MembersReceiveTheWindowsWords) {
  struct Case {
    std::vector<std::string> args;
    std::vector<MemberAction> actions;
  };
  const std::string a = "00-01-40-12-34-5A";
  const std::string b = "00-01-40-AB-CD-0B";
  // The --pe text carries a printf conversion, a shell substitution and a stray percent; the
  // expected calls are built from the same text, and Kernel/x must not exist afterwards.
  const std::string pe = "5  %s $(touch x) 7%";
  const Case cases[] = {
      {{"query-mac", "-i", "lo"}, {MemberAction::kUpgradeQuery}},
      {{"version", "-i", "lo", "-a", a}, {MemberAction::kGetVersion}},
      // The batch line's version before is Get Version's reading.
      {{"upgrade", "-i", "lo", "-a", a, "--reinstall"},
       {MemberAction::kGetVersion, MemberAction::kDownload}},
      {{"stations", "-i", "lo"}, {MemberAction::kDiagQuery}},
      {{"diagnose", "-i", "lo", "-a", a, "-b", b, "--pe", pe}, {MemberAction::kDiagnose}},
      {{"diagnose", "-i", "lo", "--pe", pe}, {MemberAction::kDiagQuery, MemberAction::kDiagnose}},
  };
  for (const Case& c : cases) {
    // Each case gets a new home with answering members instead of a laid out bench; its recorded
    // calls are all that is compared.
    home = std::make_unique<TempHome>("home dir");
    const MemberInputs inputs{home->path(), "127.0.0.1", a, b, pe};
    WriteAnsweringMembers(*home, inputs);
    home->WriteFile("Tool/prm_VOR512.inf", "");
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.status, 0) << c.args[0] << "\n" << run.err;
    // The expected calls are those of each action in turn, so the upgrade case expects Get
    // Version's calls before Download's.
    std::vector<std::string> expected;
    for (MemberAction action : c.actions) {
      for (const std::string& call : ExpectedCalls(action, inputs)) expected.push_back(call);
    }
    // Exact list equality: the same calls, with the same words, in the same order.
    EXPECT_EQ(home->Calls(), expected) << c.args[0];
    EXPECT_FALSE(home->Exists("Kernel/x"));
  }
}

}  // namespace

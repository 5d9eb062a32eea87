// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line reports of an upgrade as it runs and as it ended: the stage a stopped or
// timed-out upgrade reached (summary, document, history), a target already at the kit's version,
// the --json-seq events, and member progress written into a file.
#include <gmock/gmock.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace {

using nlohmann::json;
using testing::HasSubstr;

std::vector<json> Lines(const std::string& out) {
  std::vector<json> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a last line without its end:\n" << out;
    if (end == std::string::npos) break;
    lines.push_back(json::parse(out.substr(at, end - at), nullptr, false));
    EXPECT_FALSE(lines.back().is_discarded()) << out.substr(at, end - at);
    at = end + 1;
  }
  return lines;
}

std::size_t FlashRuns(const std::vector<std::string>& journal) {
  return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), "program_flash.bat"));
}

class CliUpgradeReportTest : public CliTest {
 protected:
  json LastRecord() {
    const ProgramRun run = RunCli({"history", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const json records = json::parse(run.out, nullptr, false);
    return records.is_array() && !records.empty() ? records.back() : json();
  }
};

// A signal during programming, or just after it ended well, ends the run; what the target had
// reached is said, kept in the document and in the history, never "not run".
TEST_F(CliUpgradeReportTest, AStoppedUpgradeSaysTheStageItReached) {
  struct Case {
    const char* bench;
    const char* signal_after;  // standard error text after which SIGTERM is sent
    const char* stage;
    const char* line;
  };
  const Case cases[] = {
      {"flash-hang", "start to upgrade :\n", "programming",
       "Stopped during programming: programming was started and not finished"},
      {"demo", "start to upgrade :\nOk.\n", "read-back",
       "Stopped after programming: programming finished (status 0); the new version was not "
       "read back."},
  };
  for (const Case& c : cases) {
    LayOut(c.bench);
    RunControl control;
    control.signal = SIGTERM;
    control.signal_when = [&](const std::string& err) {
      return err.find(c.signal_after) != std::string::npos;
    };
    const ProgramRun run = Cli({"--json", "upgrade", "-i", "lo", "-a", kATarget, "-y"}, control);
    EXPECT_EQ(run.status, 128 + SIGTERM) << c.bench << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.line)) << c.bench;
    const json document = json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    const json& row = document["result"]["upgrades"][0];
    EXPECT_EQ(row["result"], "stopped") << c.bench;
    EXPECT_EQ(row["stage"], c.stage) << c.bench;
    EXPECT_EQ(row["version_before"], kOldFirmware) << c.bench;
    EXPECT_EQ(row["version_after"], nullptr) << c.bench;
    EXPECT_THAT(row["reason"].get<std::string>(), HasSubstr(c.line)) << c.bench;

    const json record = LastRecord();
    EXPECT_EQ(record["outcome"], "stopped") << c.bench;
    EXPECT_EQ(record["stage"], c.stage) << c.bench;
    EXPECT_EQ(record["version_before"], kOldFirmware) << c.bench;
  }
}

// The summary table says where a stopped target was.
TEST_F(CliUpgradeReportTest, TheSummaryShowsTheStageOfAStoppedTarget) {
  LayOut("flash-hang");
  RunControl control;
  control.signal = SIGINT;
  control.signal_when = [](const std::string& err) {
    return err.find("start to upgrade :\n") != std::string::npos;
  };
  const ProgramRun run = Cli({"upgrade", "-i", "lo", "-a", kATarget, "-y"}, control);
  EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  EXPECT_THAT(run.out, HasSubstr(std::string(kATarget) + "  stopped (programming)  " +
                                 kOldFirmware + "  -"));
  EXPECT_THAT(run.out, HasSubstr("1 target: 1 stopped"));
}

// The member time limit is an outcome of its own, with the stage, not a stop by a person.
TEST_F(CliUpgradeReportTest, ATimedOutFlashIsReportedAsSuch) {
  LayOut("flash-hang");
  const ProgramRun run = Cli(
      {"--json", "--member-timeout", "1", "upgrade", "-i", "lo", "-a", kATarget, "-y"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Timed out during programming: programming was started"));
  const json row = json::parse(run.out)["result"]["upgrades"][0];
  EXPECT_EQ(row["result"], "timed out");
  EXPECT_EQ(row["stage"], "programming");
  const json record = LastRecord();
  EXPECT_EQ(record["outcome"], "timed out");
  EXPECT_EQ(record["stage"], "programming");
}

// A target that already runs the kit's version is left alone unless --reinstall asks.
TEST_F(CliUpgradeReportTest, ATargetAlreadyCurrentIsLeftAlone) {
  LayOut("demo");
  ProgramRun run = Cli({"upgrade", "-i", "lo", "-a", kATarget, "-y"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(FlashRuns(Journal()), 1u);

  run = Cli({"--json", "upgrade", "-i", "lo", "-a", kATarget, "-y"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr(std::string("already at ") + kKitBuild +
                                 "; use --reinstall to program it again"));
  const json row = json::parse(run.out)["result"]["upgrades"][0];
  EXPECT_EQ(row["result"], "current");
  EXPECT_EQ(row["version_before"], kKitBuild);
  EXPECT_EQ(FlashRuns(Journal()), 1u);

  run = Cli({"upgrade", "-i", "lo", "-a", kATarget, "-y", "--reinstall"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("1 target: 1 upgraded"));
  EXPECT_EQ(FlashRuns(Journal()), 2u);
}

// --json-seq: complete lines, in the order things happened, each member's start before its end,
// the stages of the upgrade, the target, the end; with --json the document is the last line.
TEST_F(CliUpgradeReportTest, EventsFollowTheUpgradeLineByLine) {
  LayOut("demo");
  const ProgramRun run =
      Cli({"--json-seq", "--json", "upgrade", "-i", "lo", "-a", kATarget, "-y"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front()["event"], "operation started");
  EXPECT_EQ(lines.front()["operation"], "upgrade");
  EXPECT_EQ(lines[lines.size() - 2]["event"], "operation ended");
  EXPECT_EQ(lines[lines.size() - 2]["exit_status"], 0);
  EXPECT_EQ(lines.back()["schema"], 1);  // the document

  std::vector<std::string> stages, members;
  std::string running;
  long long last_ms = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const json& event = lines[i];
    EXPECT_GE(event["ms"].get<long long>(), last_ms);
    last_ms = event["ms"];
    if (event["event"] == "stage reached") {
      EXPECT_EQ(event["target"], kATarget);
      stages.push_back(event["stage"]);
    } else if (event["event"] == "member started") {
      EXPECT_EQ(running, "") << "two members at once";
      running = event["command_line"];
    } else if (event["event"] == "member ended") {
      EXPECT_EQ(event["command_line"], running);
      EXPECT_EQ(event["status"], 0);
      members.push_back(running);
      running.clear();
    } else if (event["event"] == "target finished") {
      EXPECT_EQ(event["target"], kATarget);
      EXPECT_EQ(event["result"], "upgraded");
      EXPECT_EQ(event["members"].size(), members.size());
    }
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"connect", "hardware check", "connect",
                                              "programming", "read-back"}));
  EXPECT_EQ(members.size(), Journal().size());
}

// -v into a file: progress drawn with carriage returns becomes lines of its own.
TEST_F(CliUpgradeReportTest, VerboseProgressIntoAFileIsLines) {
  LayOut("demo");
  const ProgramRun run = Cli({"-v", "upgrade", "-i", "lo", "-a", kATarget, "-y"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  EXPECT_THAT(run.err, HasSubstr("\nWriting image ... 100%\n"));
  EXPECT_GT(std::count(run.err.begin(), run.err.end(), '\n'), 20);
}

// history --json-document: the records inside the envelope the other documents have.
TEST_F(CliUpgradeReportTest, HistoryDocumentHasAnEnvelope) {
  LayOut("demo");
  ASSERT_EQ(Cli({"version", "-i", "lo", "-a", kATarget}).status, 0);
  const ProgramRun run = RunCli({"history", "--json", "--json-document"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json document = json::parse(run.out);
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["program"], "vor-upgrade-cli");
  EXPECT_TRUE(document["version"].is_string());
  ASSERT_EQ(document["records"].size(), 1u);
  EXPECT_EQ(document["records"][0]["operation"], "Get Version");
  EXPECT_EQ(RunCli({"history", "--json-document"}).status, 2);
}

}  // namespace

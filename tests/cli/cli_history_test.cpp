// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's records in the operation history, read back through its own `history`
// subcommand: versions of an upgrade, each target of a batch, the outcomes, --no-history, the
// filters, and a history that cannot be written.
#include <gmock/gmock.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace {

using nlohmann::json;
using testing::HasSubstr;

constexpr char kATargetColon[] = "00:01:40:12:34:56";

class CliHistoryTest : public CliTest {
 protected:
  // `vor-upgrade-cli history --json args...`, parsed.
  json History(const std::vector<std::string>& args = {}) {
    std::vector<std::string> words{"history", "--json"};
    words.insert(words.end(), args.begin(), args.end());
    const ProgramRun run = RunCli(words);
    EXPECT_EQ(run.status, 0) << run.err;
    json records = json::parse(run.out, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(records.is_array()) << run.out;
    return records.is_array() ? records : json::array();
  }
  std::string HistoryFile() const { return state_home + "/vor-upgrade/history.sqlite3"; }
};

bool LogHas(const json& record, const std::string& part) {
  for (const json& line : record["log"]) {
    if (line["text"].get<std::string>().find(part) != std::string::npos) return true;
  }
  return false;
}

TEST_F(CliHistoryTest, UpgradeIsRecordedWithVersionsBeforeAndAfter) {
  LayOut("demo");
  const ProgramRun run = Cli({"upgrade", "-i", "lo", "-a", kATarget, "-y"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, testing::Not(HasSubstr("history")));

  const json records = History();
  ASSERT_EQ(records.size(), 1u) << records.dump(2);
  const json& record = records[0];
  EXPECT_EQ(record["operation"], "Download");
  EXPECT_EQ(record["front_end"], "command line");
  EXPECT_EQ(record["outcome"], "succeeded");
  EXPECT_EQ(record["interface_name"], "lo");
  EXPECT_EQ(record["interface_ip"], "127.0.0.1");
  EXPECT_EQ(record["a_mac"], kATargetColon);
  EXPECT_EQ(record["b_mac"], "");
  EXPECT_EQ(record["version_before"], kOldFirmware);
  EXPECT_EQ(record["version_after"], kKitBuild);
  EXPECT_EQ(record["hardware"], "Coax_4-20_1.0");
  EXPECT_NE(record["ended_at"], "");
  // Every member the toolchain ran, each with its status.
  ASSERT_EQ(record["members"].size(), Journal().size());
  for (const json& member : record["members"]) EXPECT_EQ(member["exit_status"], 0) << member;
  EXPECT_TRUE(LogHas(record, "Upgrade complete")) << record["log"].dump(2);
}

// A batch leaves one record per target, each with its own outcome, and --mac finds one target's.
TEST_F(CliHistoryTest, EachTargetOfABatchIsARecordAndMacFilters) {
  LayOut("batch");
  const ProgramRun run =
      Cli({"upgrade", "-i", "lo", "-y", "-a", kATarget, "-a", "00-01-40-12-34-57"});
  ASSERT_EQ(run.status, 1) << run.err;

  const json records = History();
  ASSERT_EQ(records.size(), 2u) << records.dump(2);
  EXPECT_EQ(records[0]["a_mac"], kATargetColon);
  EXPECT_EQ(records[0]["outcome"], "succeeded");
  EXPECT_EQ(records[1]["a_mac"], "00:01:40:12:34:57");
  EXPECT_EQ(records[1]["outcome"], "failed");
  EXPECT_EQ(records[1]["version_after"], "");

  for (const char* form : {"00-01-40-12-34-57", "00:01:40:12:34:57"}) {
    const json found = History({"--mac", form});
    ASSERT_EQ(found.size(), 1u) << form;
    EXPECT_EQ(found[0]["a_mac"], "00:01:40:12:34:57");
  }
  EXPECT_EQ(History({"--mac", "00-01-40-99-99-99"}), json::array());
  EXPECT_EQ(History({"--outcome", "failed"}).size(), 1u);
}

// How each operation ends is what the record says: a declined warning, a diagnosis with its
// figures, a member stopped by Ctrl+C.
TEST_F(CliHistoryTest, OutcomesOfTheOperations) {
  struct Case {
    const char* bench;
    std::vector<std::string> args;
    int status;
    const char* operation;
    const char* outcome;
  };
  const Case cases[] = {
      {"hw-mismatch", {"upgrade", "-i", "lo", "-a", kATarget}, 3, "Download", "declined"},
      {"demo", {"diagnose", "-i", "lo", "-b", "00-01-40-AB-CD-02"}, 0, "Diagnose", "succeeded"},
      {"demo", {"version", "-i", "lo", "-a", kATarget}, 0, "Get Version", "succeeded"},
      // -v copies the member's words to standard error, where the signal waits for them.
      {"hang", {"-v", "version", "-i", "lo", "-a", kATarget}, 130, "Get Version", "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bench);
    std::filesystem::remove_all(state_home + "/vor-upgrade");
    LayOut(c.bench);
    RunControl control;
    if (c.status == 130) {
      control.signal = SIGINT;
      control.signal_when = [](const std::string& err) {
        return err.find("version.bat: the target does not answer") != std::string::npos;
      };
    }
    const ProgramRun run = Cli(c.args, control);
    ASSERT_EQ(run.status, c.status) << run.err;
    const json records = History();
    ASSERT_EQ(records.size(), 1u) << records.dump(2);
    EXPECT_EQ(records[0]["operation"], c.operation);
    EXPECT_EQ(records[0]["outcome"], c.outcome);
    EXPECT_NE(records[0]["ended_at"], "");
    if (std::string(c.outcome) == "declined") {
      EXPECT_TRUE(LogHas(records[0], "-> No")) << records[0]["log"].dump(2);
    }
    if (std::string(c.operation) == "Diagnose") {
      EXPECT_EQ(records[0]["b_mac"], "00:01:40:AB:CD:02");
      EXPECT_EQ(records[0]["snr"], "24.5");
      EXPECT_EQ(records[0]["per"], "0.002");
      EXPECT_EQ(records[0]["pe"], "16Mbaud/3bits/mask1");
    }
    if (std::string(c.operation) == "Get Version" && c.status == 0) {
      EXPECT_EQ(records[0]["version_after"], kOldFirmware);
    }
  }
}

TEST_F(CliHistoryTest, NoHistoryRecordsNothing) {
  LayOut("demo");
  const ProgramRun run = Cli({"--no-history", "upgrade", "-i", "lo", "-a", kATarget, "-y"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
  EXPECT_EQ(History(), json::array());
  // Reading still works with the option: it only keeps this run from recording.
  ASSERT_EQ(Cli({"version", "-i", "lo", "-a", kATarget}).status, 0);
  const ProgramRun read = RunCli({"--no-history", "history", "--json"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(json::parse(read.out).size(), 1u);
}

// A history that cannot be written costs one line, in the log on standard error or in the JSON
// document's log, and the upgrade still succeeds.
TEST_F(CliHistoryTest, UnwritableStateFolderGivesOneLineAndTheOperationGoesOn) {
  LayOut("demo");
  const std::string file = state_home + "/a file";
  std::ofstream(file) << "not a folder\n";
  ::setenv("XDG_STATE_HOME", file.c_str(), 1);

  ProgramRun run = Cli({"upgrade", "-i", "lo", "-a", kATarget, "-y"});
  EXPECT_EQ(run.status, 0) << run.err;
  int lines = 0;
  for (const std::string& line : run.ErrLines()) {
    if (line.find("history") == std::string::npos) continue;
    ++lines;
    EXPECT_THAT(line, testing::StartsWith("history not recorded: "));
    EXPECT_THAT(line, HasSubstr(file));
  }
  EXPECT_EQ(lines, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr("1 target: 1 upgraded"));

  run = Cli({"--json", "-q", "upgrade", "-i", "lo", "-a", kATarget, "-y"});
  EXPECT_EQ(run.status, 0) << run.err;
  const json doc = json::parse(run.out);
  int notices = 0;
  for (const json& line : doc["log"]) {
    if (line.get<std::string>().starts_with("history not recorded: ")) ++notices;
  }
  EXPECT_EQ(notices, 1) << doc["log"].dump(2);

  // Reading such a history is an error of its own.
  run = RunCli({"history"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr(file));
}

TEST_F(CliHistoryTest, BadFilterWordsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"history", "--mac", "00-01"},
        std::vector<std::string>{"history", "--since", "yesterday"},
        std::vector<std::string>{"history", "--outcome", "great"},
        std::vector<std::string>{"history", "--json", "--csv"}}) {
    const ProgramRun run = RunCli(args);
    EXPECT_EQ(run.status, 2) << args[2] << "\n" << run.err;
    EXPECT_EQ(run.out, "") << args[2];
  }
}

}  // namespace

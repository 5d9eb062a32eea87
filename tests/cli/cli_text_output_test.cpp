// SPDX-License-Identifier: GPL-3.0-or-later
// What the real command line writes for people: history --bridges, the subcommands' help, the
// version, and addresses in the dash form.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace {

using testing::HasSubstr;

TEST_F(CliTest, HistoryBridgesShowsTheBridgeJustRead) {
  LayOut("demo");
  // The Get Version run records one operation, written to the XDG_STATE_HOME that SetUp made fresh
  // for this test.
  ASSERT_EQ(Cli({"version", "-i", "lo", "-a", kATarget}).status, 0);
  const ProgramRun run = RunCli({"history", "--bridges", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto bridges = nlohmann::json::parse(run.out);
  ASSERT_EQ(bridges.size(), 1u);
  // The bridge summary gives the address in the dash form, whereas the history's own JSON records
  // hold the colon form.
  EXPECT_EQ(bridges[0]["a_mac"], kATarget);
  EXPECT_EQ(bridges[0]["last_version"], kOldFirmware);
  EXPECT_EQ(bridges[0]["last_operation"], "Get Version");
  EXPECT_EQ(bridges[0]["last_outcome"], "succeeded");
  // Exactly one operation, since the state folder is new and only the version run recorded into
  // it.
  EXPECT_EQ(bridges[0]["operations"], 1);
}

TEST_F(CliTest, HistoryBridgesTakesNoFilter) {
  // No LayOut is needed: combining --bridges with a filter is refused as a usage error, with
  // status 2.
  const ProgramRun run = RunCli({"history", "--bridges", "--mac", kATarget});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("--bridges takes no filter"));
}

TEST_F(CliTest, SubcommandHelpListsTheGlobalOptionsAndPointsToTheExitStatuses) {
  for (const char* sub : {"interfaces", "version", "upgrade", "diagnose", "history"}) {
    // Each subcommand's help goes to standard output and exits 0.
    const ProgramRun run = RunCli({sub, "--help"});
    EXPECT_EQ(run.status, 0) << sub;
    for (const char* text : {"Global options", "--home", "--json", "--no-history", "--demo",
                             "Exit statuses: see 'vor-upgrade-cli --help'"}) {
      EXPECT_THAT(run.out, HasSubstr(text)) << sub;
    }
    // The table of exit statuses appears only in the top-level help; each subcommand's help only
    // refers to it.
    EXPECT_THAT(run.out, testing::Not(HasSubstr("130  interrupted"))) << sub;
  }
  // The top-level help does list it.
  EXPECT_THAT(RunCli({"--help"}).out, HasSubstr("130  interrupted"));
}

// Each interface shows its link state, and one without an address shows none rather than 0.0.0.0.
TEST_F(CliTest, InterfacesShowTheLinkStateAndNoFakeAddress) {
  // Runs without a home; the fixture has already made sure that lo is ready with 127.0.0.1.
  const ProgramRun text = RunCli({"interfaces"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, testing::StartsWith("No  Device           Link        IPv4"));
  EXPECT_THAT(text.out, testing::Not(HasSubstr("0.0.0.0")));
  const ProgramRun json = RunCli({"--json", "interfaces"});
  const auto document = nlohmann::json::parse(json.out);
  for (const auto& entry : document["result"]["interfaces"]) {
    // Every entry must carry a link state, and lo must be "up".
    ASSERT_TRUE(entry.contains("link")) << entry.dump();
    if (entry["device"] == "lo") {
      EXPECT_EQ(entry["link"], "up");
    }
    EXPECT_NE(entry["ip"], "0.0.0.0") << entry.dump();
  }
}

TEST_F(CliTest, VersionNamesTheKit) {
  const ProgramRun run = RunCli({"--version"});
  EXPECT_EQ(run.status, 0);
  // Compared exactly, trailing newline included.
  EXPECT_EQ(run.out,
            "vor-upgrade-cli 2.7.3RC5 (kit Coax_4-20_1.0, firmware 2.7.3 Dec 21 2006 00:25:10)\n");
}

TEST_F(CliTest, AddressesAreWrittenInTheDashForm) {
  LayOut("demo");
  // The address is given in the colon form, so the checks below show that the output form does not
  // follow the input form.
  ASSERT_EQ(Cli({"version", "-i", "lo", "-a", "00:01:40:12:34:56"}).status, 0);
  // The choice list without a terminal.
  const ProgramRun choice = Cli({"diagnose", "-i", "lo"});
  EXPECT_EQ(choice.status, 2);
  EXPECT_THAT(choice.err, HasSubstr("\n  00-01-40-AB-CD-01\n  00-01-40-AB-CD-02\n"));
  EXPECT_THAT(choice.err, testing::Not(HasSubstr("00:01:40:AB")));
  // The history's table and its refusal of a bad address.
  const ProgramRun table = RunCli({"history"});
  EXPECT_THAT(table.out, HasSubstr("00-01-40-12-34-56"));
  EXPECT_THAT(table.out, testing::Not(HasSubstr("00:01:40")));
  // A too-short address is refused, and the error's example address is also written in the dash
  // form.
  const ProgramRun bad = RunCli({"history", "--mac", "00-01"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("00-01-40-0A-0B-0C"));
  EXPECT_THAT(bad.err, testing::Not(HasSubstr("00:01:40")));
}

}  // namespace

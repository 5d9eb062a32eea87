// SPDX-License-Identifier: GPL-3.0-or-later
// history --bridges through the real command line: the rows of what was done, and its refusals.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace {

using testing::HasSubstr;

// A successful version read records its bridge, so history lists exactly that one bridge, with the
// firmware read, the operation, its outcome and a count of one.
TEST_F(CliTest, HistoryBridgesShowsTheBridgeJustRead) {
  LayOut("demo");
  ASSERT_EQ(Cli({"version", "-i", "lo", "-a", kATarget}).status, 0);
  const ProgramRun run = RunCli({"history", "--bridges", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto bridges = nlohmann::json::parse(run.out);
  ASSERT_EQ(bridges.size(), 1u);
  EXPECT_EQ(bridges[0]["a_mac"], kATarget);
  EXPECT_EQ(bridges[0]["last_version"], kOldFirmware);
  EXPECT_EQ(bridges[0]["last_operation"], "Get Version");
  EXPECT_EQ(bridges[0]["last_outcome"], "succeeded");
  EXPECT_EQ(bridges[0]["operations"], 1);
}

// --mac is a filter, which --bridges refuses with status 2.
TEST_F(CliTest, HistoryBridgesTakesNoFilter) {
  const ProgramRun run = RunCli({"history", "--bridges", "--mac", kATarget});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("--bridges takes no filter"));
}

}  // namespace

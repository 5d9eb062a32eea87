// SPDX-License-Identifier: GPL-3.0-or-later
// --member-timeout through the real command line: a hanging member is stopped, and the operation
// fails saying why; a member that ends in time is untouched.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace {

using testing::HasSubstr;

TEST_F(CliTest, MemberTimeoutStopsAHangingMember) {
  // Both benches must end the same way under the time limit.
  for (const char* bench : {"hang", "hang-ignore-term"}) {
    LayOut(bench);
    const ProgramRun run =
        Cli({"--json", "--member-timeout", "0.5", "version", "-i", "lo", "-a", kATarget});
    EXPECT_EQ(run.status, 1) << bench << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr("Err: version.bat ran longer than the member time limit of "
                                   "0.5 s and was stopped"))
        << bench;
    const auto document = nlohmann::json::parse(run.out);
    ASSERT_FALSE(document["members"].empty()) << bench;
    // The first member, version.bat, is the one that hung and was stopped.
    EXPECT_EQ(document["members"][0]["timed_out"], true) << bench;
    EXPECT_NE(document["members"][0]["status"], 0) << bench;
    // No simulated toolchain process under this home's kernel may outlive the stop;
    // LiveProcessesOf ignores zombies.
    EXPECT_TRUE(LiveProcessesOf(home->kernel() + "/vor_sim").empty()) << bench;
  }
}

TEST_F(CliTest, MemberTimeoutLeavesAMemberThatEndsInTime) {
  LayOut("demo");
  const ProgramRun run =
      Cli({"--json", "--member-timeout", "30", "version", "-i", "lo", "-a", kATarget});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto document = nlohmann::json::parse(run.out);
  for (const auto& member : document["members"]) EXPECT_EQ(member["timed_out"], false);
}

TEST_F(CliTest, MemberTimeoutMustBePositive) {
  // Zero, a negative number and a word are each refused as usage errors with status 2, before
  // interfaces runs.
  for (const char* value : {"0", "-3", "soon"}) {
    const ProgramRun run = RunCli({"--member-timeout", value, "interfaces"});
    EXPECT_EQ(run.status, 2) << value;
  }
}

}  // namespace

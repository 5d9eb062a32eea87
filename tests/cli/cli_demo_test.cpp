// SPDX-License-Identifier: GPL-3.0-or-later
// --demo: the real command line lays out the simulated toolchain in its data folder and works
// against it, saying so.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_fixture.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

class CliDemoTest : public CliTest {
 protected:
  // XDG_DATA_HOME points into the test's state folder so that --demo lays out its toolchain there;
  // a skipped base set-up leaves it unset.
  void SetUp() override {
    CliTest::SetUp();
    if (IsSkipped()) return;
    data_home = state_home + "/data";
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    CliTest::TearDown();
  }
  std::string data_home;
};

TEST_F(CliDemoTest, ReadsTheSimulatedBridgeAndKeepsTheFolder) {
  const std::string demo = data_home + "/vor-upgrade/demo";
  // Two runs: the second finds the folder already laid out and must keep it, hand edits included.
  for (int run = 0; run < 2; ++run) {
    const ProgramRun version = RunCli({"--demo", "version", "-i", "lo", "-a", kATarget});
    ASSERT_EQ(version.status, 0) << version.err;
    ASSERT_FALSE(version.ErrLines().empty());
    // The first line on standard error says the bridges are simulated.
    EXPECT_THAT(version.ErrLines().front(), HasSubstr("the bridges are simulated"));
    EXPECT_THAT(version.out + version.err, HasSubstr("2.7.2"));
    // Members are laid out as symbolic links.
    EXPECT_TRUE(fs::is_symlink(demo + "/Kernel/version.bat"));
    if (run == 0) {
      // A hand edit of the bench survives the next run.
      std::ofstream(demo + "/Kernel/sim_bench.txt", std::ios::app) << "# edited\n";
    }
  }
  std::ifstream bench(demo + "/Kernel/sim_bench.txt");
  const std::string text{std::istreambuf_iterator<char>(bench), {}};
  EXPECT_THAT(text, HasSubstr("# edited"));
}

TEST_F(CliDemoTest, DemoAndHomeExcludeEachOther) {
  const ProgramRun run =
      RunCli({"--demo", "--home", "/tmp", "version", "-i", "lo", "-a", kATarget});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("--demo and --home exclude each other"));
  // The refusal comes before any demo folder is made.
  EXPECT_FALSE(fs::exists(data_home + "/vor-upgrade/demo"));
}

}  // namespace

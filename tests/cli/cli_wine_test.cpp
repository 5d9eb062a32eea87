// SPDX-License-Identifier: GPL-3.0-or-later
// The command line against a Windows-format Kernel through Wine: Get Version from the stand-in
// read.exe and CRLF batch members, the prefix's first-use preparation on standard error, and a
// failed flash reported as a failure.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "cli_wine_setup.h"
#include "toolchain/linux/wine_member.h"
#include "support/root_tests.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class CliWineTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (IsSkipped()) return;
    const std::string missing =
        PrepareCliWine({{VOR_TEST_MEMBER_HELPER, "the stand-in member"}});
    if (!missing.empty()) VOR_ROOT_TEST_CANNOT_RUN(missing);
    home = std::make_unique<TempHome>("home dir");
    fs::copy_file(VOR_TEST_MEMBER_HELPER, home->kernel() + "/read.exe");
    Batch("version.bat", std::string(">verinfo.txt echo ") + kKitBuild);
    Batch("get_device_type.bat", ">get_device_type.tmp echo 5");
    Batch("get_devinf.bat", ">get_devinf.tmp echo id=3 hw=Coax 4-20 #1.0 pin=0");
    fs::create_directories(home->path() + "/Tool");
    home->WriteFile("Tool/prm_VOR512.inf", "[prm]\r\n");
  }
  void TearDown() override {
    ForgetCliWine();
    CliTest::TearDown();
  }
  // A CRLF batch member: `line`, then exit /b `status`.
  void Batch(const std::string& name, const std::string& line, int status = 0) {
    home->WriteFile("Kernel/" + name, "@echo off\r\n" + line + "\r\nexit /b " +
                                          std::to_string(status) + "\r\n");
  }
};

TEST_F(CliWineTest, GetVersionThroughWineWithTheFirstUseShownOnStandardError) {
  // A prefix of its own, so that this run creates it.
  const std::string prefix = home->path() + "/prefix";
  ::setenv("VOR_WINEPREFIX", prefix.c_str(), 1);
  RunControl control;
  control.timeout_seconds = 180;
  const ProgramRun run = Cli({"version", "-i", "lo", "-a", kATarget}, control);
  if (std::optional<std::string> loader = wine_member::FindWineLoader()) {
    wine_member::EndWineServer(*loader);
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(std::string("version             ") + kKitBuild));
  EXPECT_THAT(run.out, HasSubstr("device information  id=3 hw=Coax 4-20 #1.0 pin=0"));
  EXPECT_THAT(run.err, HasSubstr("Preparing Wine for the Windows toolchain...\n"));
  EXPECT_THAT(run.err, HasSubstr("Wine is ready ("));
}

TEST_F(CliWineTest, FailedFlashIsAFailure) {
  // Wine's own status would read -1000 as 24: programmed.
  Batch("program_flash.bat", "echo flashing", -1000);
  RunControl control;
  control.timeout_seconds = 120;
  const ProgramRun run =
      Cli({"upgrade", "-i", "lo", "-a", kATarget, "--yes", "--reinstall"}, control);
  EXPECT_NE(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("Err: upgrade fail."));
}

}  // namespace

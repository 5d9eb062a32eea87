// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows-format demo toolchain (sim/lay_out_kernel --windows: the simulator's Windows build as
// read.exe, CRLF batch files that start it) under Wine: the window's Download programs the
// simulated bridge through it, and a flash waits for another program that holds its bench.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/main_state.h"
#include "support/recorder_desk.h"
#include "support/temp_home.h"
#include "toolchain/linux/child_wait.h"
#include "toolchain/linux/terminal.h"
#include "upgrade/upgrade.h"
#include "wine_fixture.h"
#include "support/root_tests.h"

namespace {

namespace fs = std::filesystem;

constexpr char kBuild[] = "2.7.3 Dec 21 2006 00:25:10";

class WineDemoTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!fs::exists(VOR_TEST_SIM_WINDOWS)) {
      VOR_ROOT_TEST_CANNOT_RUN("vor_sim.exe was not built");
    }
    const std::optional<pid_t> laid = posix_process::Spawn(
        VOR_TEST_LAY_OUT_KERNEL, {"--windows", VOR_TEST_SIM_WINDOWS, home_.path()});
    ASSERT_TRUE(laid.has_value());
    ASSERT_EQ(posix_process::WaitForChild(desk_, *laid), 0);
  }

  // The simulator's journal: one line per member run.
  Lines Journal() const {
    Lines lines;
    const std::string text = home_.ReadFile("Kernel/sim_journal.tsv");
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      lines.push_back(text.substr(at, text.find('\n', at) - at));
    }
    return lines;
  }

  TempHome home_{"home dir", /*with_kernel=*/false};
  RecorderDesk desk_;
};

// The simulated bridge of the demo, reached through the Windows simulator's read.exe and batch
// files: the Download programs it and reads the kit's version back.
TEST_F(WineDemoTest, DownloadProgramsTheSimulatedBridge) {
  std::string bench = home_.ReadFile("Kernel/sim_bench.txt");
  const std::size_t flash = bench.find("flash-ms ");
  ASSERT_NE(flash, std::string::npos);
  bench.replace(flash, bench.find('\n', flash) - flash, "flash-ms 50");
  home_.WriteFile("Kernel/sim_bench.txt", bench);

  MainState state;
  state.HomeDir = home_.path();
  state.InterfaceIp = "127.0.0.1";
  state.UpgradeMac = MacAddress{{0x00, 0x01, 0x40, 0x12, 0x34, 0x56}};
  Lines memo;
  const Log log([&memo](const std::string& line) { memo.push_back(line); });
  EXPECT_EQ(Download(state, desk_, log).outcome, DownloadOutcome::kUpgraded)
      << testing::PrintToString(memo);
  EXPECT_EQ(state.VersionText, kBuild);
  ASSERT_EQ(desk_.boxes.size(), 1u);
  EXPECT_EQ(desk_.boxes[0].caption, "Success") << desk_.boxes[0].text;
  EXPECT_NE(home_.ReadFile("Kernel/sim_bench.txt").find(std::string("firmware ") + kBuild),
            std::string::npos);
  // Every member ran as a Windows program: one journal line per member run, each naming a working
  // directory on Wine's drive Z: (the journal writes a backslash doubled).
  const Lines journal = Journal();
  EXPECT_EQ(journal.size(), desk_.members.size());
  for (const std::string& line : journal) {
    const std::size_t directory = line.find('\t', line.find('\t') + 1) + 1;
    EXPECT_EQ(line.compare(directory, 4, "Z:\\\\"), 0) << line;
  }
}

// A flash renames a new bench over the old one. On Windows a program that has the bench open without
// sharing its deletion (here cmd, giving it as the input of a command that takes two seconds) makes
// that rename fail while it holds the file, which failed the flash: the flash now waits for it.
// Members reading the bench at once with it share its deletion, so they never block it.
TEST_F(WineDemoTest, FlashWaitsForAProgramHoldingTheBench) {
  // A flash of no time, so that it wants to rename while the bench is held.
  std::string bench = home_.ReadFile("Kernel/sim_bench.txt");
  const std::size_t flash = bench.find("flash-ms ");
  ASSERT_NE(flash, std::string::npos);
  bench.replace(flash, bench.find('\n', flash) - flash, "flash-ms 0");
  home_.WriteFile("Kernel/sim_bench.txt", bench);
  posix_process::SpawnOptions options;
  options.terminal = "/dev/null";
  options.environment = posix_process::CurrentEnvironment();
  options.environment.push_back("WINEDEBUG=-all");
  options.environment.push_back(std::string("WINEPREFIX=") + VOR_TEST_WINE_PREFIX);
  const std::optional<pid_t> holder = posix_process::Spawn(
      loader_,
      {"cmd", "/c", "ping -n 3 127.0.0.1 <Kernel\\sim_bench.txt >Kernel\\held.txt"},
      options);
  ASSERT_TRUE(holder.has_value());
  // The flash starts once the holder has the bench open: cmd opens the command's input before its
  // output, held.txt.
  for (int waited = 0; waited < 3000 && !home_.Exists("Kernel/held.txt"); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(home_.Exists("Kernel/held.txt")) << "the holder never opened the bench";
  const std::optional<pid_t> flashing = posix_process::Spawn(
      loader_,
      {"cmd", "/c", "Kernel\\program_flash.bat", "127.0.0.1", "00-01-40-12-34-56",
       "Coax_4-20_1.0", "Tool\\prm_VOR512.inf", "00-01-40-12-34-56", "NO_PRM_INF"},
      options);
  ASSERT_TRUE(flashing.has_value());
  EXPECT_EQ(posix_process::WaitForChild(desk_, *flashing), 0);
  EXPECT_EQ(posix_process::WaitForChild(desk_, *holder), 0);
  EXPECT_NE(home_.ReadFile("Kernel/sim_bench.txt").find(std::string("firmware ") + kBuild),
            std::string::npos);
}

}  // namespace

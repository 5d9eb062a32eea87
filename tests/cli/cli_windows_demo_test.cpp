// SPDX-License-Identifier: GPL-3.0-or-later
// The command line against the Windows-format demo toolchain (sim/lay_out_kernel --windows: the
// simulator's Windows build as read.exe, CRLF batch files that start it) through Wine, in a home
// folder with a blank: each operation answers as it does against the native demo, and each member
// receives the same words and ends with the same status, its paths in Wine's Z: form.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/param_name.h"
#include "cli_wine_setup.h"
#include "support/root_tests.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using Runs = std::vector<std::vector<std::string>>;

// The journal the simulator keeps (one line per run: member, status, working directory, words),
// its fields unescaped, slashes as backslashes and `home` (also as Z:\... ) written as HOME, so
// that a native run and a run through Wine compare equal.
Runs JournalOf(const std::string& kernel, const std::string& home) {
  std::string windows_home = home;
  for (char& c : windows_home) c = c == '/' ? '\\' : c;
  Runs runs;
  std::ifstream in(kernel + "/sim_journal.tsv", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        fields.emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
      } else {
        fields.back() += line[i];
      }
    }
    for (std::string& field : fields) {
      for (char& c : field) c = c == '/' ? '\\' : c;
      // Wine's programs see the home on drive Z:.
      for (const std::string& form : {"Z:" + windows_home, windows_home}) {
        for (std::size_t at = field.find(form); at != std::string::npos; at = field.find(form)) {
          field.replace(at, form.size(), "HOME");
        }
      }
    }
    runs.push_back(fields);
  }
  return runs;
}

// Sets the bench's flash time to 50 ms and appends `extra`.
void EditBench(const TempHome& home, const std::string& extra) {
  std::string text = home.ReadFile("Kernel/sim_bench.txt");
  const std::size_t at = text.find("\nflash-ms ");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at + 1) - at, "\nflash-ms 50");
  home.WriteFile("Kernel/sim_bench.txt", text + "\n" + extra + "\n");
}

struct DemoCase {
  std::string name;
  std::string bench_extra;
  std::vector<std::vector<std::string>> commands;
  int last_status;             // of the last command
  std::string firmware_after;  // the A target's firmware in the bench afterwards
};

// A failure names the row, not its bytes.
void PrintTo(const DemoCase& row, std::ostream* out) { *out << row.name; }

class CliWindowsDemoTest : public CliTest, public testing::WithParamInterface<DemoCase> {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (IsSkipped()) return;
    const std::string missing =
        PrepareCliWine({{VOR_TEST_SIM_WINDOWS, "the simulator's Windows build"}});
    if (!missing.empty()) VOR_ROOT_TEST_CANNOT_RUN(missing);
  }
  void TearDown() override {
    ForgetCliWine();
    CliTest::TearDown();
  }

  // A home folder with a blank holding the demo toolchain, native or Windows-format.
  static std::unique_ptr<TempHome> DemoHome(bool windows, const std::string& extra) {
    auto demo = std::make_unique<TempHome>("home dir", /*with_kernel=*/false);
    std::vector<std::string> args{VOR_SIM_PATH, demo->path()};
    if (windows) args = {"--windows", VOR_TEST_SIM_WINDOWS, demo->path()};
    const ProgramRun laid = RunProgram(VOR_LAY_OUT_KERNEL, args);
    EXPECT_EQ(laid.status, 0) << laid.err;
    EditBench(*demo, extra);
    return demo;
  }
};

TEST_P(CliWindowsDemoTest, AnswersAsTheNativeDemo) {
  const DemoCase& c = GetParam();
  RunControl control;
  control.timeout_seconds = 180;
  std::vector<ProgramRun> native_runs;
  std::vector<ProgramRun> wine_runs;
  Runs native_journal;
  Runs wine_journal;
  for (bool windows : {false, true}) {
    home = DemoHome(windows, c.bench_extra);
    if (HasFailure()) return;
    if (windows) {
      // The demo is what a technician's toolchain is: Windows programs and CRLF batch files.
      EXPECT_EQ(home->ReadFile("Kernel/read.exe").substr(0, 2), "MZ");
      EXPECT_THAT(home->ReadFile("Kernel/program_flash.bat"),
                  HasSubstr("exit /b %ERRORLEVEL%\r\n"));
      EXPECT_FALSE(fs::is_symlink(home->kernel() + "/version.bat"));
    }
    for (const std::vector<std::string>& command : c.commands) {
      (windows ? wine_runs : native_runs).push_back(Cli(command, control));
    }
    (windows ? wine_journal : native_journal) = JournalOf(home->kernel(), home->path());
    EXPECT_THAT(home->ReadFile("Kernel/sim_bench.txt"), HasSubstr("firmware " + c.firmware_after))
        << (windows ? "Windows-format demo" : "native demo");
    home.reset();
  }
  ASSERT_EQ(wine_runs.size(), native_runs.size());
  for (std::size_t i = 0; i < wine_runs.size(); ++i) {
    EXPECT_EQ(wine_runs[i].status, native_runs[i].status) << wine_runs[i].err;
    EXPECT_EQ(wine_runs[i].out, native_runs[i].out);
  }
  EXPECT_EQ(wine_runs.back().status, c.last_status) << wine_runs.back().err;
  EXPECT_FALSE(native_journal.empty());
  EXPECT_EQ(wine_journal, native_journal);
}

const std::vector<std::string> kVersion{"version", "-i", "lo", "-a", kATarget};
const std::vector<std::string> kUpgrade{"upgrade", "-i", "lo", "-a", kATarget, "--yes"};

INSTANTIATE_TEST_SUITE_P(
    Demo, CliWindowsDemoTest,
    testing::Values(DemoCase{"VersionThenUpgrade", "", {kVersion, kUpgrade}, 0, kKitBuild},
                    // -105 reaches the utility whole (Wine's own status would make it 151).
                    DemoCase{"FlashFails",
                             "fault program_flash.bat status -105",
                             {kUpgrade},
                             1,
                             kOldFirmware}),
    ParamName());

}  // namespace

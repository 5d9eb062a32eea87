// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line test fixture.
#include "cli_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

// Whether lo is ready, asked once per test program.
bool LoopbackReady() {
  // The lambda runs only on the first call, because a function-local static is initialized once,
  // so every later test in the same program reuses the answer instead of running the command line
  // again.
  static const bool ready = [] {
    const ProgramRun run = RunCli({"--json", "interfaces"});
    // With allow_exceptions false, output that is not JSON (for example an empty `out` when the
    // program could not be started) yields a discarded value instead of throwing, and lo then
    // counts as not ready.
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    if (document.is_discarded()) return false;
    for (const nlohmann::json& entry : document["result"]["interfaces"]) {
      // All three must hold for the same entry: a lo that is listed but not ready, or that has
      // another address, still makes every test skip.
      if (entry["device"] == "lo" && entry["ready"] == true && entry["ip"] == "127.0.0.1") {
        return true;
      }
    }
    return false;
  }();
  return ready;
}

}  // namespace

void CliTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vor-cli-state-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside pattern's own buffer, so after success pattern names the
  // folder it created.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  state_home = pattern;
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  // The skip comes after state_home is set and XDG_STATE_HOME exported, so TearDown still removes
  // the folder, and the interfaces run above records into this folder rather than the real one.
  if (!LoopbackReady()) GTEST_SKIP() << "interface lo is not ready with 127.0.0.1";
}

void CliTest::TearDown() {
  // Empty when the mkdtemp assertion stopped SetUp before state_home was assigned.
  if (state_home.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(state_home, ignored);
}

void CliTest::LayOut(const std::string& bench, const std::string& extra) {
  home = std::make_unique<TempHome>("home dir", /*with_kernel=*/false);
  const ProgramRun laid =
      RunProgram(VOR_LAY_OUT_KERNEL, {"--bench", bench, VOR_SIM_PATH, home->path()});
  ASSERT_EQ(laid.status, 0) << laid.err;
  std::string text = home->ReadFile("Kernel/sim_bench.txt");
  // The match needs the preceding newline, so a flash-ms setting on the bench's first line would
  // not be found.
  const std::size_t at = text.find("\nflash-ms ");
  ASSERT_NE(at, std::string::npos);
  // Replaces from that newline up to the next one, e.g. "\nflash-ms 3000" becomes "\nflash-ms 50";
  // when the line is last with no newline, find gives npos and replace clamps the count to the end
  // of the text.
  text.replace(at, text.find('\n', at + 1) - at, "\nflash-ms 50");
  // The newline before extra puts it on a line of its own even when the bench text does not end
  // with one.
  home->WriteFile("Kernel/sim_bench.txt", text + "\n" + extra + "\n");
}

ProgramRun CliTest::Cli(const std::vector<std::string>& args, const RunControl& control) {
  // --home goes ahead of the caller's words so it precedes the subcommand; home must already
  // exist, so LayOut has to run first.
  std::vector<std::string> words{"--home", home->path()};
  words.insert(words.end(), args.begin(), args.end());
  return RunCli(words, control);
}

std::vector<std::string> CliTest::Journal() const {
  std::vector<std::string> members;
  // When no member ran and the journal does not exist, the stream fails, the loop never runs and
  // the result is empty.
  std::ifstream in(home->kernel() + "/sim_journal.tsv");
  for (std::string line; std::getline(in, line);)
    members.push_back(line.substr(0, line.find('\t')));
  return members;
}

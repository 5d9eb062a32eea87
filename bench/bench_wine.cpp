// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what running a Windows member through Wine costs: the creation of a new prefix, the
// wall time of RunTool for a member that ends at once, through Wine with a warm server against the
// same kind of member run natively, and a whole Download (vor-upgrade-cli upgrade) against the
// Windows-format demo toolchain against the same Download against the native demo.
//
//   bench_wine [repetitions=20] [downloads=5]
//
// Needs wine64, the host, stand-in program and vor_sim.exe of the nested MinGW build, and interface
// lo with 127.0.0.1 for the Downloads; works in a temporary folder with a prefix of its own, and
// ends that prefix's server when done.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "printing_desk.h"
#include "toolchain/linux/child_wait.h"
#include "toolchain/linux/terminal.h"
#include "toolchain/linux/wine_member.h"
#include "toolchain/run_tool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits with poll(), as the command line does; boxes and notices are printed.
class PollDesk final : public PrintingDesk {
 public:
  int WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) override {
    std::vector<pollfd> fds;
    for (const WaitHandle& handle : handles) {
      fds.push_back({static_cast<int>(handle.value), POLLIN, 0});
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
    if (ready <= 0) return -1;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents != 0) return static_cast<int>(i);
    }
    return -1;
  }
  void Pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

double Milliseconds(Clock::duration took) {
  return std::chrono::duration<double, std::milli>(took).count();
}

struct Figures {
  double median, min, max;
};

Figures Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.front(), samples.back()};
}

Figures Measure(int repetitions, const std::function<void()>& run) {
  run();  // not counted: the first run may still start the server
  std::vector<double> samples;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    run();
    samples.push_back(Milliseconds(Clock::now() - start));
  }
  return Summarise(samples);
}

void WriteFile(const fs::path& path, const std::string& text, bool executable) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The load averages of the last 1, 5 and 15 minutes, as uptime shows them.
std::string Load() {
  std::string text = ReadFile("/proc/loadavg");
  std::size_t third = 0;
  for (int blank = 0; blank < 3 && third != std::string::npos; ++blank) {
    third = text.find(' ', third + (blank > 0 ? 1 : 0));
  }
  return text.substr(0, third);
}

// Runs `path` with `words`, its output thrown away; its exit status, or -1.
int RunQuietly(const std::string& path, const std::vector<std::string>& words) {
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Lays out the demo toolchain in `home` (the Windows format with `windows`), its flash shortened to
// 50 ms so that the Download's own work is small beside what running its members costs.
bool LayOutDemo(const fs::path& home, bool windows) {
  std::vector<std::string> words{VOR_BENCH_SIM, home.string()};
  if (windows) words = {"--windows", VOR_BENCH_SIM_WINDOWS, home.string()};
  if (RunQuietly(VOR_BENCH_LAY_OUT_KERNEL, words) != 0) return false;
  const fs::path bench = home / "Kernel" / "sim_bench.txt";
  std::string text = ReadFile(bench);
  const std::size_t at = text.find("\nflash-ms ");
  if (at == std::string::npos) return false;
  text.replace(at, text.find('\n', at + 1) - at, "\nflash-ms 50");
  WriteFile(bench, text, false);
  return true;
}

// The number of lines of the demo's journal: one per member run.
std::size_t MemberRuns(const fs::path& home) {
  const std::string journal = ReadFile(home / "Kernel" / "sim_journal.tsv");
  return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int downloads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::optional<std::string> loader = wine_member::FindWineLoader();
  if (!loader || !fs::exists(VOR_BENCH_MEMBER_HOST) || !fs::exists(VOR_BENCH_MEMBER_HELPER) ||
      !fs::exists(VOR_BENCH_SIM_WINDOWS)) {
    std::fprintf(stderr, "bench_wine: needs wine64 and the nested MinGW build's programs\n");
    return 2;
  }
  char pattern[] = "/tmp/vor-bench-wine-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 2;
  const fs::path root = pattern;
  const fs::path kernel = root / "home dir" / "Kernel";
  fs::create_directories(kernel);
  ::setenv("VOR_MEMBER_HOST", VOR_BENCH_MEMBER_HOST, 1);
  ::setenv("VOR_WINEPREFIX", (root / "prefix").c_str(), 1);
  PollDesk desk;

  const auto boot_start = Clock::now();
  if (std::optional<std::string> failed = wine_member::PrepareWine(desk, *loader)) {
    std::fprintf(stderr, "%s\n", failed->c_str());
    return 1;
  }
  const double boot_ms = Milliseconds(Clock::now() - boot_start);

  WriteFile(kernel / "native.bat", "#!/bin/sh\nexit 0\n", true);
  WriteFile(kernel / "version.bat", "@echo off\r\nexit /b 0\r\n", false);
  fs::copy_file(VOR_BENCH_MEMBER_HELPER, kernel / "read.exe");
  if (::chdir(kernel.c_str()) != 0) return 1;
  struct Row {
    const char* what;
    const char* member;
  } rows[] = {{"native script (#!/bin/sh, exit 0)", "native.bat"},
              {"batch file through Wine (cmd, exit /b 0)", "version.bat"},
              {"Windows program through Wine (stand-in .exe)", "read.exe"}};
  // The member's own cost under Wine: the same program started by wine64 directly, no host.
  posix_process::SpawnOptions bare;
  bare.terminal = "/dev/null";
  bare.environment = posix_process::CurrentEnvironment();
  bare.environment.push_back("WINEDEBUG=-all");
  bare.environment.push_back(std::string("WINEPREFIX=") + (root / "prefix").string());
  const auto run_bare = [&] {
    std::optional<pid_t> pid =
        posix_process::Spawn(*loader, {(kernel / "read.exe").string(), "1"}, bare);
    int status = 0;
    if (pid) ::waitpid(*pid, &status, 0);
  };
  std::printf("Load average at the start (1, 5, 15 min): %s\n", Load().c_str());
  std::printf("Prefix creation (wineboot, headless): %.0f ms\n\n", boot_ms);
  std::printf("| member | median ms | min ms | max ms |\n|---|---:|---:|---:|\n");
  std::fflush(stdout);
  const Figures own = Measure(repetitions, run_bare);
  std::printf("| the stand-in .exe by wine64 alone (no host, no terminal) | %.1f | %.1f | %.1f |\n",
              own.median, own.min, own.max);
  for (const Row& row : rows) {
    const Figures figures = Measure(repetitions, [&] { RunTool(desk, row.member, " 1"); });
    std::printf("| %s | %.1f | %.1f | %.1f |\n", row.what, figures.median, figures.min,
                figures.max);
  }
  std::printf("\nLoad average after the members: %s\n", Load().c_str());

  // A whole Download of the command line (its read-back of the version, the flash of 50 ms and
  // the read-back after it) against each demo, in homes with a blank; the first one uncounted.
  std::printf("\n| Download (vor-upgrade-cli upgrade, flash 50 ms) | member runs | median ms | "
              "min ms | max ms |\n|---|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (bool windows : {false, true}) {
    const fs::path home = root / (windows ? "windows demo" : "native demo");
    if (!LayOutDemo(home, windows)) {
      std::fprintf(stderr, "bench_wine: cannot lay out %s\n", home.c_str());
      return 1;
    }
    bool failed = false;
    const std::vector<std::string> words{"--home", home.string(), "--no-history", "-q", "upgrade",
                                         "-i", "lo", "-a", "00-01-40-12-34-56", "--yes"};
    const Figures figures =
        Measure(downloads, [&] { failed = RunQuietly(VOR_BENCH_CLI, words) != 0 || failed; });
    if (failed) {
      std::fprintf(stderr, "bench_wine: a Download against %s failed (is lo up with 127.0.0.1?)\n",
                   home.c_str());
      return 1;
    }
    std::printf("| %s | %zu | %.1f | %.1f | %.1f |\n",
                windows ? "Windows-format demo through Wine" : "native demo",
                MemberRuns(home) / static_cast<std::size_t>(downloads + 1), figures.median,
                figures.min, figures.max);
    std::fflush(stdout);
  }
  std::printf("\nLoad average at the end: %s\n", Load().c_str());
  wine_member::EndWineServer(*loader);
  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(root, ignored);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what running a Windows member through Wine costs: the creation of a new prefix, and the
// wall time of RunTool for a member that ends at once, through Wine with a warm server against the
// same kind of member run natively.
//
//   bench_wine [repetitions=20]
//
// Needs wine64 and the host and stand-in program of the nested MinGW build; works in a temporary
// folder with a prefix of its own, and ends that prefix's server when done.
#include <poll.h>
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
#include <string>
#include <thread>
#include <vector>

#include "common/desk.h"
#include "toolchain/linux/child_wait.h"
#include "toolchain/linux/terminal.h"
#include "toolchain/linux/wine_member.h"
#include "toolchain/run_tool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits with poll(), as the command line does; boxes and notices are printed.
class PollDesk final : public Desk {
 public:
  void ShowError(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  }
  void ShowResult(const std::string& text, const std::string& caption) override {
    ShowError(text, caption);
  }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ChooseRemoteTarget(const std::vector<std::string>&, MacAddress&) override {}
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
  void ToolchainNotice(const std::string& line) override {
    std::fprintf(stderr, "%s\n", line.c_str());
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

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::optional<std::string> loader = wine_member::FindWineLoader();
  if (!loader || !fs::exists(VOR_BENCH_MEMBER_HOST) || !fs::exists(VOR_BENCH_MEMBER_HELPER)) {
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
  wine_member::EndWineServer(*loader);
  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(root, ignored);
  return 0;
}

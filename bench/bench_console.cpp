// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the toolchain console costs while a member prints as fast as it can: the window's
// CPU per MiB of output, the wall time against the same member writing to /dev/null, the growth of
// the resident set, the longest gap of a 1 s window timer and the console's repaint rate; and the
// CPU a silent member costs.
//
//   bench_console [MiB=100] [silent seconds=5]
//
// The program is its own member: "bench_console --member MIB" writes MIB mebibytes of 64-byte
// numbered lines (CR LF, as a terminal turns LF) in 64 KiB writes to its standard output;
// "bench_console --silent S" sleeps S s. It runs on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/qt_desk.h"
#include "console/console_window.h"
#include "console/terminal_view.h"
#include "toolchain/process.h"

extern char** environ;

namespace {

int RunAsMember(long mebibytes) {
  std::string chunk;
  long line = 0;
  const long lines = mebibytes * 1024 * 1024 / 64;
  while (line < lines) {
    chunk.clear();
    while (chunk.size() < 64 * 1024 && line < lines) {
      char text[128];
      const int size = std::snprintf(
          text, sizeof text, "member line %12ld of %12ld: ....................\r\n", line++, lines);
      chunk.append(text, static_cast<std::size_t>(size));
    }
    for (std::size_t at = 0; at < chunk.size();) {
      const ssize_t n = ::write(1, chunk.data() + at, chunk.size() - at);
      if (n <= 0) return 1;
      at += static_cast<std::size_t>(n);
    }
  }
  return 0;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// The member with its output to /dev/null: what printing costs without any reader.
double ReferenceSeconds(const std::string& self, long mebibytes) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string size = std::to_string(mebibytes);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--member"),
                  const_cast<char*>(size.c_str()), nullptr};
  QElapsedTimer clock;
  clock.start();
  pid_t pid = -1;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

struct Run {
  double wall = 0;
  double cpu = 0;
  long rss_before = 0;
  long rss_after = 0;
  long peak = 0;
  double longest_tick_gap = 0;
  double repaints_per_second = 0;
  int status = 0;
};

Run ThroughConsole(const std::string& self, const std::string& args) {
  QtDesk desk(nullptr);
  Run run;
  QElapsedTimer since_tick;
  QTimer ticker;
  ticker.setInterval(1000);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    run.longest_tick_gap =
        std::max(run.longest_tick_gap, static_cast<double>(since_tick.nsecsElapsed()) / 1e9);
    since_tick.restart();
  });
  run.rss_before = StatusKib("VmRSS:");
  const double cpu = CpuSeconds();
  QElapsedTimer clock;
  clock.start();
  since_tick.start();
  ticker.start();
  run.status = StartAndWait(desk, MemberCommand{self, args}).value_or(MemberExit{-1000}).status;
  run.wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  run.longest_tick_gap =
      std::max(run.longest_tick_gap, static_cast<double>(since_tick.nsecsElapsed()) / 1e9);
  run.cpu = CpuSeconds() - cpu;
  run.rss_after = StatusKib("VmRSS:");
  run.peak = StatusKib("VmHWM:");
  if (desk.Console()) {
    run.repaints_per_second = static_cast<double>(desk.Console()->View()->Refreshes()) / run.wall;
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--member") == 0) return RunAsMember(std::atol(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--silent") == 0) {
    ::sleep(static_cast<unsigned>(std::atoi(argv[2])));
    return 0;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const long mebibytes = argc > 1 ? std::atol(argv[1]) : 100;
  const int silent = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();

  const double reference = ReferenceSeconds(self, mebibytes);
  const Run flood = ThroughConsole(self, "--member " + std::to_string(mebibytes));
  std::printf("member printing %ld MiB (status %d)\n", mebibytes, flood.status);
  std::printf("  to /dev/null:          %.2f s\n", reference);
  std::printf("  through the console:   %.2f s wall, %.2f s CPU of the utility\n", flood.wall,
              flood.cpu);
  std::printf("  CPU per MiB:           %.1f ms\n",
              flood.cpu * 1000 / static_cast<double>(mebibytes));
  std::printf("  resident set:          %ld -> %ld KiB (growth %ld KiB), peak %ld KiB\n",
              flood.rss_before, flood.rss_after, flood.rss_after - flood.rss_before, flood.peak);
  std::printf("  longest 1 s tick gap:  %.3f s\n", flood.longest_tick_gap);
  std::printf("  console repaints:      %.1f per second\n", flood.repaints_per_second);

  const Run quiet = ThroughConsole(self, "--silent " + std::to_string(silent));
  std::printf("silent member for %d s (status %d)\n", silent, quiet.status);
  std::printf("  CPU of the utility:    %.3f s (%.2f %% of one core)\n", quiet.cpu,
              quiet.cpu * 100 / quiet.wall);
  std::printf("  longest 1 s tick gap:  %.3f s\n", quiet.longest_tick_gap);
  return 0;
}

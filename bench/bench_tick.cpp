// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the interface refresh costs: CPU time of this process per tick (both tabs' status
// lookups, as the window does once a second) against the real adapter table, with N empty bridge
// interfaces (the dummy module may be missing), each with a fixed address, made in a private
// network namespace, plus its loopback. Also the time to the first tick (start-up) and how many
// netlink dumps and /proc listings the ticks needed. Prints one Markdown table row:
// interfaces | ticks | mean CPU ms per tick | median | max | first tick CPU ms | first tick wall ms
// | dumps | /proc listings.
//
//   bench_tick [interfaces=64] [ticks=100] [gap between ticks in ms=500] [unaddressed=0]
//
// The last `unaddressed` interfaces get no address: they wait for one, so new processes are
// looked at for DHCP clients.
//
// The gap stands for the second between two refreshes, shortened; it exceeds the time for which
// one /proc listing serves both tabs. Root only (it unshares its network namespace and makes the
// links with `ip -batch`); nothing outside the private namespace is touched.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/desk.h"
#include "common/main_state.h"
#include "net/interface_table.h"
#include "net/linux/adapter_table_linux.h"
#include "net/sources.h"

namespace {

double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class SilentDesk final : public Desk {
 public:
  void ShowError(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
  }
  void ShowResult(const std::string&, const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ChooseRemoteTarget(const std::vector<std::string>&, MacAddress&) override {}
  int WaitForAny(const std::vector<WaitHandle>&, int) override { return -1; }
  void Pause(int) override {}
};

class DummyDevices final : public DeviceSource {
 public:
  explicit DummyDevices(int count) : count_(count) {}
  std::optional<std::vector<CaptureDevice>> Devices() override {
    std::vector<CaptureDevice> devices;
    for (int i = 0; i < count_; ++i)
      devices.push_back({"vb" + std::to_string(i), std::nullopt, ""});
    devices.push_back({"lo", std::nullopt, "127.0.0.1"});
    return devices;
  }

 private:
  int count_;
};

bool MakeLinks(int count, int unaddressed) {
  char path[] = "/tmp/bench_tick_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  {
    std::ofstream batch(path);
    batch << "link set lo up\n";
    for (int i = 0; i < count; ++i) {
      const std::string name = "vb" + std::to_string(i);
      batch << "link add " << name << " type bridge\n"
            << "link set " << name << " up\n";
      if (i < count - unaddressed) {
        batch << "addr add 10." << (i >> 8) << "." << (i & 255) << ".1/32 dev " << name << "\n";
      }
    }
  }
  const int status = std::system(("ip -batch " + std::string(path) + " >/dev/null").c_str());
  unlink(path);
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int interfaces = argc > 1 ? std::atoi(argv[1]) : 64;
  const int ticks = argc > 2 ? std::atoi(argv[2]) : 100;
  const int gap_ms = argc > 3 ? std::atoi(argv[3]) : 500;
  const int unaddressed = argc > 4 ? std::atoi(argv[4]) : 0;
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_tick: needs root (a private network namespace)\n");
    return 2;
  }
  if (unshare(CLONE_NEWNET) != 0 || !MakeLinks(interfaces, unaddressed)) {
    std::fprintf(stderr, "bench_tick: could not make the namespace and its links\n");
    return 1;
  }

  MainState state;
  SilentDesk desk;
  DummyDevices devices(interfaces);
  const double start_cpu = CpuMs();
  const auto start_wall = std::chrono::steady_clock::now();
  LinuxAdapterSource adapters;
  InterfaceTable table(state, desk, devices, adapters);
  table.FillInterfaceList();
  PanelState upgrade, diag;
  table.UpdateInterfaceStatus(0, upgrade);
  table.UpdateInterfaceStatus(1, diag);
  const double first_cpu = CpuMs() - start_cpu;
  const double first_wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_wall)
          .count();
  if (upgrade.caption.find("10.0.0.1") == std::string::npos) {
    std::fprintf(stderr, "bench_tick: unexpected panel \"%s\"\n", upgrade.caption.c_str());
    return 1;
  }

  double total = 0;
  std::vector<double> each;
  for (int t = 0; t < ticks; ++t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    const double before = CpuMs();
    table.UpdateInterfaceStatus(0, upgrade);
    table.UpdateInterfaceStatus(1, diag);
    each.push_back(CpuMs() - before);
    total += each.back();
  }
  std::sort(each.begin(), each.end());
  std::printf("| %d | %d | %.3f | %.3f | %.3f | %.2f | %.2f | %d | %d |\n", interfaces + 1, ticks,
              total / ticks, each[each.size() / 2], each.back(), first_cpu, first_wall,
              adapters.dumps(), adapters.proc_scans());
  return 0;
}

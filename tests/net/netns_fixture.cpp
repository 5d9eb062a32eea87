// SPDX-License-Identifier: GPL-3.0-or-later
// Network namespaces, child processes and lookups for the real adapter table tests.
#include "netns_fixture.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/recorder_desk.h"

// The spawned commands get the test's own environment, so posix_spawnp searches its PATH for the
// bare name "ip".
extern char** environ;

namespace {

// Builds a null-terminated argv whose pointers point into the caller's strings, which stay alive
// for the whole call. All three standard streams go to /dev/null, so output from `ip` never mixes
// into the test log. Returns -1 when no child was started.
pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // Exec-style interfaces take `char*`, so the const is cast away; the strings are only read.
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp looks the program up on PATH; any nonzero result means there is no child, and -1
  // is returned instead of the pid.
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits up to `timeout_ms` for `pid`; its wait status, or nullopt while it still runs.
std::optional<int> WaitBounded(pid_t pid, int timeout_ms) {
  // Polls every 10 ms instead of blocking. The deadline is checked only after a poll, so even a
  // timeout of 0 looks once and can still return the status of a child that has already ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, the pid once it has been reaped,
    // and -1 on failure. A failure is reported as status -1, which is a finished wait, not a
    // timeout.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Asks politely first and gives the child 3000 ms. Only then does it force the end, with a
// blocking wait, so no zombie is left behind in either case.
void End(pid_t pid) {
  kill(pid, SIGTERM);
  if (!WaitBounded(pid, 3000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

// A child still running at the timeout is ended and counts as -1, the same as a child killed by a
// signal. Only a normal exit yields its exit code.
int RunCommand(const std::vector<std::string>& argv, int timeout_ms) {
  const pid_t pid = Spawn(argv);
  if (pid < 0) return -1;
  const std::optional<int> status = WaitBounded(pid, timeout_ms);
  if (!status) {
    End(pid);
    return -1;
  }
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// pid_ becomes -1 when the spawn failed, so running() and the destructor then do nothing.
Child::Child(const std::vector<std::string>& argv) : pid_(Spawn(argv)) {}

Child::~Child() {
  if (pid_ > 0) End(pid_);
}

// Any nonzero result, whether the pid (reaped) or -1 (error), clears pid_. Later calls and the
// destructor then never signal a pid number the system may already have reused.
bool Child::running() {
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
  return pid_ > 0;
}

// The process id in the names keeps test processes running side by side from colliding. made_
// lists only the namespaces that were actually created, so a failure half way leaves the
// destructor deleting exactly those.
NetnsPair::NetnsPair()
    : local_("vortesta" + std::to_string(getpid())), peer_("vortestb" + std::to_string(getpid())) {
  for (const std::string& ns : {local_, peer_}) {
    if (RunCommand({"ip", "netns", "add", ns}) != 0) {
      error_ = "cannot create network namespace " + ns + " (needs CAP_SYS_ADMIN)";
      return;
    }
    made_.push_back(ns);
  }
  // The veth is created in the local namespace, and its peer end is placed straight into the peer
  // namespace. The && chain stops at the first failing step.
  const bool linked =
      Ip(local_, {"link", "add", kLocal, "type", "veth", "peer", "name", kPeer, "netns", peer_}) &&
      Ip(local_, {"link", "set", "lo", "up"}) && Ip(local_, {"link", "set", kLocal, "up"}) &&
      Ip(peer_, {"link", "set", "lo", "up"}) && Ip(peer_, {"link", "set", kPeer, "up"});
  // error_ stays empty only when every step above succeeded.
  if (!linked) error_ = "cannot set up a veth pair between the test namespaces";
}

NetnsPair::~NetnsPair() {
  // Deleting a namespace also deletes the veth end inside it, and with it the pair.
  for (const std::string& ns : made_) RunCommand({"ip", "netns", "del", ns});
}

// words is taken by value, so the `ip -n <ns>` prefix is put in front without touching the
// caller's vector.
bool NetnsPair::Ip(const std::string& ns, std::vector<std::string> words) const {
  words.insert(words.begin(), {"ip", "-n", ns});
  return RunCommand(words) == 0;
}

// mkdtemp replaces the XXXXXX in place through pattern.data(). On failure path_ stays empty, and
// the destructor then removes nothing.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vor_net_XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// setns changes only the calling thread's namespace, so the work runs on a separate thread and the
// test thread stays where it was. The lambda writes into `lookup` by reference; the join before
// the return ensures it has finished.
Lookup LookUpIn(const std::string& ns) {
  Lookup lookup;
  std::thread worker([&] {
    // `ip netns add` pins each named namespace under /run/netns/<name>, and this opens that file.
    const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    // Each early return leaves lookup at its defaults: table_read false, no record, ready 0.
    if (fd < 0) return;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (!entered) return;
    // The source opens its netlink socket on this thread, so it reads this namespace.
    const std::unique_ptr<AdapterSource> adapters = MakeSystemAdapterSource();
    // nullopt means the table could not be read. value_or then gives an empty vector, so the loop
    // below does nothing. When several records carry the name, the last one wins.
    const std::optional<std::vector<AdapterRecord>> records = adapters->Adapters();
    lookup.table_read = records.has_value();
    for (const AdapterRecord& record : records.value_or(std::vector<AdapterRecord>{})) {
      if (record.name == NetnsPair::kLocal) lookup.record = record;
    }

    // A device source with exactly one capture device, kLocal, so the interface table gets one row
    // to pair with the adapter record.
    class OneDevice final : public DeviceSource {
     public:
      std::optional<std::vector<CaptureDevice>> Devices() override {
        return std::vector<CaptureDevice>{{NetnsPair::kLocal, std::nullopt, ""}};
      }
    } devices;
    MainState state;
    RecorderDesk desk;
    InterfaceTable table(state, desk, devices, *adapters);
    // The list must be filled before the status update, because index 0 passed next refers to that
    // single row.
    table.FillInterfaceList();
    lookup.ready = table.UpdateInterfaceStatus(0, lookup.panel);
    // Read only after the update, which is what sets the pending DHCP bits in state.
    lookup.dhcp_pending = state.DhcpPending;
  });
  worker.join();
  return lookup;
}

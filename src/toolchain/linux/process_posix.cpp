// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX process backend: posix_spawn without a shell, each member on a pseudo-terminal of its own as
// the leader of a new session, and a wait that sleeps in the desk's event loop on a pidfd and the
// terminal until the member exits, forwarding its output, then reaps exactly that child.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "common/desk.h"
#include "common/unique_fd.h"
#include "toolchain/linux/child_wait.h"
#include "toolchain/linux/session_signal.h"
#include "toolchain/linux/terminal.h"
#include "toolchain/linux/wine_member.h"
#include "toolchain/process.h"

extern char** environ;

namespace posix_process {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kReadChunk = 64 * 1024;
// Output forwarded per wake-up, so that a member printing without pause never starves the window.
constexpr std::size_t kReadPerWake = 256 * 1024;
// What is still read after the member has ended; a writer outside its group could go on forever.
constexpr std::size_t kReadAfterEnd = 4 * 1024 * 1024;

// Owns a posix_spawn file-actions and attribute set for one start.
class SpawnSetup final {
 public:
  explicit SpawnSetup(const SpawnOptions& options) {
    posix_spawn_file_actions_init(&actions_);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (!options.terminal.empty()) {
      // A new session first, so that opening the terminal makes it the controlling one.
      flags |= POSIX_SPAWN_SETSID;
      posix_spawn_file_actions_addopen(&actions_, 0, options.terminal.c_str(), O_RDWR, 0);
      posix_spawn_file_actions_adddup2(&actions_, 0, 1);
      posix_spawn_file_actions_adddup2(&actions_, 0, 2);
    }
    // Only the standard streams reach the member: no pidfd, pipe, socket or terminal master of
    // ours, even one a library opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    posix_spawnattr_init(&attr_);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, flags);
    for (const std::string& entry : options.environment) {
      env_.push_back(const_cast<char*>(entry.c_str()));
    }
    env_.push_back(nullptr);
    use_env_ = !options.environment.empty();
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // posix_spawn's error number, 0 on success.
  int Start(const char* program, const std::vector<std::string>& argv, pid_t& pid) const {
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    return posix_spawn(&pid, program, &actions_, &attr_, raw.data(),
                       use_env_ ? env_.data() : environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  std::vector<char*> env_;
  bool use_env_ = false;
};

// With SIGCHLD ignored (a launcher can hand that on) the kernel reaps members by itself and their
// statuses are lost, so every member would read as failed.
void KeepChildStatuses() {
  struct sigaction current {};
  if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if (current.sa_handler == SIG_IGN) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGCHLD, &fallback, nullptr);
  } else if (current.sa_flags & SA_NOCLDWAIT) {
    current.sa_flags &= ~SA_NOCLDWAIT;
    ::sigaction(SIGCHLD, &current, nullptr);
  }
}

// A script without #! may be handed to the shell; a binary the kernel refused may not (the shell
// would read it as a script, fail with a syntax error and exit with a status read as success).
bool LooksLikeText(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return false;
  char head[512];
  ssize_t size;
  while ((size = ::read(file.get(), head, sizeof head)) < 0 && errno == EINTR) {
  }
  if (size < 0) return false;
  const std::string_view text(head, static_cast<std::size_t>(size));
  return !text.starts_with("\x7f" "ELF") && text.find('\0') == std::string_view::npos;
}

// Reaps `pid`, waiting for it to exit if need be: its status, or nullopt when it cannot be
// waited for.
std::optional<std::int32_t> ReapBlocking(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) == 0) {
      return StatusFromCode(info.si_code, info.si_status);
    }
    if (errno != EINTR) return std::nullopt;
  }
}

// True once `pid` has exited (it stays a zombie, so its process and group ids stay ours), or when
// it cannot be waited for at all.
bool HasExited(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid != 0;
    }
    if (errno != EINTR) return true;
  }
}

// A descriptor that turns readable once the child has exited: its pidfd, or the read end of a pipe
// that a watcher thread blocked in waitid writes to. fd() is -1 when neither can be had.
class ExitNotice final {
 public:
  ExitNotice(pid_t pid, Waiter waiter) {
    if (waiter == Waiter::kPidfd) {
      // pidfds are close-on-exec from the start. ENOSYS before Linux 5.3: the watcher instead.
      pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
      if (pidfd_.get() >= 0) return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    UniqueFd read_end(ends[0]);
    write_end_ = UniqueFd(ends[1]);
    try {
      watcher_ = std::thread([pid, fd = write_end_.get()] {
        // WNOWAIT leaves the reaping to the waiting thread, which owns the child.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        const char byte = 1;
        while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
        }
      });
    } catch (const std::system_error&) {
      return;
    }
    pipe_ = std::move(read_end);
  }
  // Only once the child has exited: the watcher then returns at once.
  ~ExitNotice() {
    if (watcher_.joinable()) watcher_.join();
  }
  ExitNotice(const ExitNotice&) = delete;
  ExitNotice& operator=(const ExitNotice&) = delete;

  int fd() const { return pidfd_.get() >= 0 ? pidfd_.get() : pipe_.get(); }

 private:
  UniqueFd pidfd_;
  UniqueFd pipe_;
  UniqueFd write_end_;
  std::thread watcher_;
};

// The running member as the desk sees it. Signals reach everything in the member's session.
class Session final : public MemberControl {
 public:
  Session(pid_t pid, int master, std::chrono::milliseconds kill_delay,
          std::function<void()> after_kill = {})
      : pid_(pid), master_(master), kill_delay_(kill_delay), after_kill_(std::move(after_kill)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read_ = UniqueFd(ends[0]);
      wake_write_ = UniqueFd(ends[1]);
    }
  }

  void SendInput(std::string_view bytes) override {
    if (master_ < 0 || exited_) return;
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && errno != EINTR) {
        return;  // the terminal's input queue is full: keys beyond it are dropped, as typed ahead
      }
    }
  }

  void Stop() override {
    if (stopping_ || exited_) return;
    stopping_ = true;
    kill_at_ = Clock::now() + kill_delay_;
    Signal(SIGHUP);
    Signal(SIGTERM);
    Signal(SIGCONT);  // a stopped member could not act on the two above
    // A stop asked for from inside a wait without time limit (a click, a signal) must end that
    // wait, so that the kill time-out starts counting even while the member stays silent.
    if (wake_write_.get() >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t written = ::write(wake_write_.get(), &byte, 1);
    }
  }

  // Readable after a stop request until DrainWake() empties it.
  int WakeDescriptor() const { return wake_read_.get(); }
  void DrainWake() const {
    char bytes[16];
    while (::read(wake_read_.get(), bytes, sizeof bytes) > 0) {
    }
  }

  bool Stopping() const override { return stopping_; }

  // The wait's time-out: -1 while no kill is pending.
  int MillisecondsToKill() const {
    if (!stopping_ || killed_) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kill_at_ - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  }

  void KillIfDue() {
    if (stopping_ && !killed_ && Clock::now() >= kill_at_) {
      Signal(SIGKILL);
      killed_ = true;
      if (after_kill_) after_kill_();
    }
  }

  void MarkExited() { exited_ = true; }

 private:
  void Signal(int number) const { SignalSession(pid_, number); }

  pid_t pid_;
  int master_;
  std::chrono::milliseconds kill_delay_;
  std::function<void()> after_kill_;
  bool stopping_ = false;
  bool killed_ = false;
  bool exited_ = false;
  Clock::time_point kill_at_{};
  UniqueFd wake_read_;
  UniqueFd wake_write_;
};

// Reads what the terminal holds, up to `budget` bytes, and hands it to the desk. False once no one
// holds the terminal's other side any more.
bool Forward(Desk& desk, int master, std::vector<char>& buffer, std::size_t budget) {
  std::size_t forwarded = 0;
  while (forwarded < budget) {
    const ssize_t size = ::read(master, buffer.data(), buffer.size());
    if (size > 0) {
      desk.MemberOutput(std::string_view(buffer.data(), static_cast<std::size_t>(size)));
      forwarded += static_cast<std::size_t>(size);
    } else if (size < 0 && errno == EINTR) {
      continue;
    } else {
      return size < 0 && errno == EAGAIN;  // 0 or EIO: every writer has gone
    }
  }
  return true;
}

// Waits for `pid` through the desk. With a session, the member's terminal `master` (or -1) is read
// meanwhile, a stop request is carried out, and what the member left in its group is killed.
std::optional<std::int32_t> Supervise(Desk& desk, pid_t pid, Waiter waiter, Session* session,
                                      int master) {
  ExitNotice notice(pid, waiter);
  if (notice.fd() < 0) return ReapBlocking(pid);
  std::vector<char> buffer(master >= 0 ? kReadChunk : 0);
  bool reading = master >= 0;
  for (;;) {
    std::vector<WaitHandle> handles{WaitHandle{notice.fd()}};
    if (reading) handles.push_back(WaitHandle{master});
    if (session && session->WakeDescriptor() >= 0) {
      handles.push_back(WaitHandle{session->WakeDescriptor()});
    }
    desk.WaitForAny(handles, session ? session->MillisecondsToKill() : -1);
    if (session && session->WakeDescriptor() >= 0) session->DrainWake();
    if (reading) reading = Forward(desk, master, buffer, kReadPerWake);
    if (session) session->KillIfDue();
    if (HasExited(pid)) break;
  }
  if (session) {
    session->MarkExited();
    // Still a zombie, so the session id is the member's: nothing it started outlives it, and a
    // background child holding the terminal cannot hold the operation up.
    SignalSession(pid, SIGKILL);
    if (reading) Forward(desk, master, buffer, kReadAfterEnd);
  }
  return ReapBlocking(pid);
}

}  // namespace

std::int32_t StatusFromCode(int code, int status) {
  switch (code) {
    case CLD_EXITED:
      return static_cast<std::int8_t>(static_cast<std::uint8_t>(status & 0xFF));
    case CLD_KILLED:
    case CLD_DUMPED:
      return -(128 + status);
    default:
      return -1;
  }
}

std::optional<pid_t> Spawn(const std::string& path, const std::vector<std::string>& words,
                           const SpawnOptions& options) {
  KeepChildStatuses();
  SpawnSetup setup(options);
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), words.begin(), words.end());
  pid_t pid = -1;
  int error = setup.Start(path.c_str(), argv, pid);
  if (error == ENOEXEC || error == EACCES) {
    // Not executable as it stands: a readable script goes to the shell.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 || !LooksLikeText(path)) {
      return std::nullopt;
    }
    argv.insert(argv.begin(), "/bin/sh");
    error = setup.Start("/bin/sh", argv, pid);
  }
  if (error != 0) return std::nullopt;
  return pid;
}

std::optional<std::int32_t> WaitForChild(Desk& desk, pid_t pid, Waiter waiter) {
  return Supervise(desk, pid, waiter, nullptr, -1);
}

std::optional<MemberExit> RunProgramOnTerminal(Desk& desk, const TerminalProgram& run,
                                               Waiter waiter) {
  const TerminalSpec spec = desk.MemberTerminal();
  std::optional<PseudoTerminal> terminal = OpenPseudoTerminal(spec);
  SpawnOptions options;
  options.environment = MemberEnvironment(CurrentEnvironment(), terminal ? spec.term : "");
  for (const std::string& entry : run.environment) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(options.environment, [&](const std::string& e) { return e.starts_with(name); });
    options.environment.push_back(entry);
  }
  if (terminal) options.terminal = terminal->slave_path;
  if (terminal && run.raw_terminal) MakeRaw(terminal->master.get());
  std::optional<pid_t> pid = Spawn(run.program, run.words, options);
  if (!pid) return std::nullopt;
  const int master = terminal ? terminal->master.get() : -1;
  Session session(*pid, master, desk.MemberKillDelay(), run.after_kill);
  desk.MemberStarted(run.command_line, session);
  const std::optional<std::int32_t> own = Supervise(desk, *pid, waiter, &session, master);
  const std::optional<std::int32_t> status = run.status ? run.status(own, session.Stopping()) : own;
  desk.MemberEnded(status.value_or(-1));
  if (!status) return std::nullopt;
  // An exit gives -128 to 127, so anything below is a signal's -(128 + N); a status the program
  // reported otherwise (a Windows member's 32 bits) is an exit whatever its value.
  const bool signalled = own && status == own && *own < -128;
  return MemberExit{*status, signalled, session.Stopping()};
}

std::optional<MemberExit> RunOnTerminal(Desk& desk, const MemberCommand& command,
                                        Waiter waiter) {
  return RunProgramOnTerminal(desk, {command.path, command.Words(), command.CommandLine()}, waiter);
}

}  // namespace posix_process

std::optional<MemberExit> StartAndWait(Desk& desk, const MemberCommand& command) {
  // A Windows program or batch file of the vendor's toolchain runs through Wine.
  if (wine_member::IsWindowsMember(command.path)) return wine_member::Run(desk, command);
  return posix_process::RunOnTerminal(desk, command);
}

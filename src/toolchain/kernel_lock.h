// SPDX-License-Identifier: GPL-3.0-or-later
// One operation at a time on a Kernel folder: the toolchain's result files have fixed names, so two
// instances working in one folder would read each other's results. An advisory lock on a file in
// the folder (flock on POSIX, LockFileEx on Windows) is held from an operation's first member to
// its last result read; the holder writes who it is into the file for the others' message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Desk;
class Log;

// The lock file inside the Kernel folder.
inline constexpr char kKernelLockName[] = "vor-upgrade.lock";

// Who holds the lock, as the holder wrote it.
struct KernelLockHolder {
  std::string program;
  long long pid = 0;
  std::int64_t since = 0;  // seconds since the epoch
};

class KernelLock {
 public:
  enum class Attempt {
    kTaken,        // ours until Release or the object goes
    kBusy,         // another open of the file holds it
    kUnavailable,  // no lock file could be had (Failure says why): nothing to serialise on
  };

  // The lock of the Kernel folder at `kernel_path`, taken in the name of `program`.
  KernelLock(std::string kernel_path, std::string program);
  ~KernelLock();
  KernelLock(const KernelLock&) = delete;
  KernelLock& operator=(const KernelLock&) = delete;

  // Takes the lock if it is free, without waiting.
  Attempt TryTake();
  bool Taken() const { return taken_; }
  void Release();
  // The holder the lock file names; nullopt when it names none (being written, or damaged).
  std::optional<KernelLockHolder> Holder() const;
  const std::string& Failure() const { return failure_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string program_;
  std::intptr_t handle_ = -1;  // a file descriptor, or a HANDLE on Windows
  bool taken_ = false;
  std::string failure_;
};

// "Kernel toolchain in use by PROGRAM (process N) since HH:MM:SS; waiting." (local time).
std::string KernelBusyLine(const std::optional<KernelLockHolder>& holder);

// Takes `lock`, waiting while another holds it: the busy line goes to `log` once, the wait pauses
// through `desk` (the window's events and the command line's signals go on being handled), and
// `give_up` is asked after each pause. kBusy only when `give_up` said yes.
KernelLock::Attempt TakeKernelLock(KernelLock& lock, Desk& desk, const Log& log,
                                   const std::function<bool()>& give_up);

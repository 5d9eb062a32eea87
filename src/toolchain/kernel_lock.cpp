// SPDX-License-Identifier: GPL-3.0-or-later
// The lock's platform-free part: the holder's line, its message, and the wait.
#include "toolchain/kernel_lock.h"

#include <ctime>
#include <sstream>
#include <utility>

#include "common/desk.h"
#include "common/log.h"
#include "toolchain/files.h"
#include "toolchain/kernel_lock_text.h"

namespace {

// Long enough not to load the machine, short enough that a freed toolchain is taken at once to a
// person's eye.
constexpr int kPollMilliseconds = 200;

std::string ClockText(std::int64_t since) {
  const std::time_t t = static_cast<std::time_t>(since);
  std::tm local{};
#ifdef _WIN32
  if (::localtime_s(&local, &t) != 0) return "--:--:--";
#else
  if (!::localtime_r(&t, &local)) return "--:--:--";
#endif
  char text[16];
  if (std::strftime(text, sizeof text, "%H:%M:%S", &local) == 0) return "--:--:--";
  return text;
}

}  // namespace

// The lock file's place, the holder's name and reading the holder are the same on every platform;
// taking and releasing are the backends'.
KernelLock::KernelLock(std::string kernel_path, std::string program)
    : path_(std::move(kernel_path) + files::kSeparator + kKernelLockName),
      program_(std::move(program)) {}

KernelLock::~KernelLock() { Release(); }

// The lock is advisory (POSIX) or lies beyond the text (Windows): anyone may read the holder.
std::optional<KernelLockHolder> KernelLock::Holder() const {
  const std::optional<std::string> text = files::ReadRegularFile(path_, 4096);
  if (!text) return std::nullopt;
  return ParseKernelLockText(*text);
}

std::string KernelLockText(const KernelLockHolder& holder) {
  return holder.program + "\n" + std::to_string(holder.pid) + "\n" + std::to_string(holder.since) +
         "\n";
}

std::optional<KernelLockHolder> ParseKernelLockText(const std::string& text) {
  std::istringstream in(text);
  KernelLockHolder holder;
  if (!std::getline(in, holder.program) || holder.program.empty()) return std::nullopt;
  if (!(in >> holder.pid >> holder.since) || holder.pid <= 0) return std::nullopt;
  return holder;
}

std::string KernelBusyLine(const std::optional<KernelLockHolder>& holder) {
  if (!holder) return "Kernel toolchain in use by another instance; waiting.";
  return "Kernel toolchain in use by " + holder->program + " (process " +
         std::to_string(holder->pid) + ") since " + ClockText(holder->since) + "; waiting.";
}

KernelLock::Attempt TakeKernelLock(KernelLock& lock, Desk& desk, const Log& log,
                                   const std::function<bool()>& give_up) {
  bool said = false;
  for (;;) {
    const KernelLock::Attempt attempt = lock.TryTake();
    if (attempt != KernelLock::Attempt::kBusy) return attempt;
    if (!said) {
      log(KernelBusyLine(lock.Holder()));
      said = true;
    }
    desk.Pause(kPollMilliseconds);
    if (give_up && give_up()) return KernelLock::Attempt::kBusy;
  }
}

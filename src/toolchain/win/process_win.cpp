// SPDX-License-Identifier: GPL-3.0-or-later
// Windows process backend: CreateProcessW with the composed command line, the member's console as
// Windows gives it (no capture), a job object so that stopping a member ends what it started, and
// a wait on the process handle through the desk.
#include <windows.h>

#include <cstdint>

#include "common/desk.h"
#include "toolchain/process.h"
#include "toolchain/win/batch_line.h"
#include "toolchain/win/member_start.h"

namespace {

// The running member as the desk sees it. Its console belongs to it, so there is nothing to type
// into; stopping ends its whole job at once (Windows has no polite request a console program
// without a process group of its own would get).
class Member final : public MemberControl {
 public:
  explicit Member(const win::StartedMember& started) : started_(started) {}

  void SendInput(std::string_view /*bytes*/) override {}

  void Stop() override {
    if (stopping_ || ended_) return;
    stopping_ = true;
    win::EndMember(started_);
  }

  bool Stopping() const override { return stopping_; }

  void MarkEnded() { ended_ = true; }

 private:
  const win::StartedMember& started_;
  bool stopping_ = false;
  bool ended_ = false;
};

}  // namespace

std::optional<MemberExit> StartAndWait(Desk& desk, const MemberCommand& command) {
  if (std::optional<std::string> unsafe = win::UnsafeCommandLine(command.path, command.args)) {
    desk.ShowError(*unsafe, "Error");
    return std::nullopt;
  }
  std::optional<win::StartedMember> started = win::StartInJob(command.CommandLine());
  if (!started) return std::nullopt;

  Member member(*started);
  desk.MemberStarted(command.CommandLine(), member);
  // The desk may return early; the process handle decides.
  const std::vector<WaitHandle> handles{
      WaitHandle{reinterpret_cast<std::intptr_t>(started->process.get())}};
  while (::WaitForSingleObject(started->process.get(), 0) == WAIT_TIMEOUT) {
    desk.WaitForAny(handles, -1);
  }
  member.MarkEnded();
  const std::optional<std::int32_t> status = win::ExitStatus(*started);
  desk.MemberEnded(status.value_or(-1));
  // Closing the job ends whatever the member left running.
  if (!status) return std::nullopt;
  return MemberExit{*status, false, member.Stopping()};
}

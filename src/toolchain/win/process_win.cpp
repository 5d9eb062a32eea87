// SPDX-License-Identifier: GPL-3.0-or-later
// Windows process backend: CreateProcessW with the composed command line, the member's console as
// Windows gives it (no capture), a job object so that stopping a member ends what it started, and
// a wait on the process handle through the desk.
#include <windows.h>

#include <cstdint>

#include "common/desk.h"
#include "toolchain/process.h"
#include "toolchain/win/batch_line.h"
#include "toolchain/win/unique_handle.h"
#include "toolchain/win/wide_text.h"

namespace {

// The status a stopped member ends with: the one Windows gives a console program ended by Ctrl+C.
// Read as signed it is negative, so every operation takes a stopped member as failed.
constexpr UINT kStoppedStatus = 0xC000013A;

// The running member as the desk sees it. Its console belongs to it, so there is nothing to type
// into; stopping ends its whole job at once (Windows has no polite request a console program
// without a process group of its own would get).
class Member final : public MemberControl {
 public:
  Member(HANDLE process, HANDLE job) : process_(process), job_(job) {}

  void SendInput(std::string_view /*bytes*/) override {}

  void Stop() override {
    if (stopping_ || ended_) return;
    stopping_ = true;
    if (job_ == nullptr || !::TerminateJobObject(job_, kStoppedStatus)) {
      ::TerminateProcess(process_, kStoppedStatus);
    }
  }

  bool Stopping() const override { return stopping_; }

  void MarkEnded() { ended_ = true; }

 private:
  HANDLE process_;
  HANDLE job_;
  bool stopping_ = false;
  bool ended_ = false;
};

// A job whose last handle, when closed, ends every process still in it: what a member leaves
// running does not outlive its run. Null when the system refuses one.
win::UniqueHandle MemberJob() {
  win::UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return win::UniqueHandle();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return win::UniqueHandle();
  }
  return job;
}

}  // namespace

std::optional<MemberExit> StartAndWait(Desk& desk, const MemberCommand& command) {
  if (std::optional<std::string> unsafe = win::UnsafeCommandLine(command.path, command.args)) {
    desk.ShowError(*unsafe, "Error");
    return std::nullopt;
  }
  // No program name: Windows takes the program from the command line's first, quoted token, and
  // starts a batch file through cmd. The buffer must be writable.
  std::wstring line = win::Widen(command.CommandLine());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // Inherited handles, normal priority (32), the program's environment and current directory.
  // CREATE_SUSPENDED only holds the first thread until the member is in its job, so that nothing
  // it starts can escape a stop.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &started)) {
    return std::nullopt;
  }
  win::UniqueHandle process(started.hProcess);
  win::UniqueHandle thread(started.hThread);
  // A program already in a job that forbids nesting cannot put its members into one; they are
  // then stopped one process at a time.
  win::UniqueHandle job = MemberJob();
  if (job.valid() && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    ::TerminateProcess(process.get(), kStoppedStatus);
    return std::nullopt;
  }
  thread.reset();

  Member member(process.get(), job.get());
  desk.MemberStarted(command.CommandLine(), member);
  // The end is reported apart from the status, so an exit status of 259 (STILL_ACTIVE) is just a
  // status. The desk may return early; the process handle decides.
  const std::vector<WaitHandle> handles{WaitHandle{reinterpret_cast<std::intptr_t>(process.get())}};
  DWORD state;
  while ((state = ::WaitForSingleObject(process.get(), 0)) == WAIT_TIMEOUT) {
    desk.WaitForAny(handles, -1);
  }
  member.MarkEnded();
  std::optional<std::int32_t> status;
  DWORD code = 0;
  if (state == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.get(), &code)) {
    status = static_cast<std::int32_t>(code);
  }
  desk.MemberEnded(status.value_or(-1));
  // Closing the job ends whatever the member left running.
  if (!status) return std::nullopt;
  return MemberExit{*status, false, member.Stopping()};
}

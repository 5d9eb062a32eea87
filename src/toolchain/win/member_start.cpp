// SPDX-License-Identifier: GPL-3.0-or-later
// CreateProcessW inside a kill-on-close job, shared by the Windows build and the Wine member host.
#include "toolchain/win/member_start.h"

#include <cstdint>

#include "toolchain/win/wide_text.h"

namespace win {
namespace {

// A job whose last handle, when closed, ends every process still in it: what a member leaves
// running does not outlive its run. Null when the system refuses one.
UniqueHandle MemberJob() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return UniqueHandle();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return UniqueHandle();
  }
  return job;
}

}  // namespace

std::optional<StartedMember> StartInJob(const std::string& command_line) {
  // No program name: Windows takes the program from the command line's first, quoted token, and
  // starts a batch file through cmd. The buffer must be writable.
  std::wstring line = Widen(command_line);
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
  StartedMember member{UniqueHandle(started.hProcess), UniqueHandle()};
  UniqueHandle thread(started.hThread);
  member.job = MemberJob();
  if (member.job.valid() && !::AssignProcessToJobObject(member.job.get(), member.process.get())) {
    member.job.reset();
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    ::TerminateProcess(member.process.get(), kStoppedStatus);
    return std::nullopt;
  }
  return member;
}

void EndMember(const StartedMember& member) {
  if (!member.job.valid() || !::TerminateJobObject(member.job.get(), kStoppedStatus)) {
    ::TerminateProcess(member.process.get(), kStoppedStatus);
  }
}

std::optional<std::int32_t> ExitStatus(const StartedMember& member) {
  // The end is seen on the process handle apart from the status, so an exit status of 259
  // (STILL_ACTIVE) is just a status.
  if (::WaitForSingleObject(member.process.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(member.process.get(), &code)) return std::nullopt;
  return static_cast<std::int32_t>(code);
}

}  // namespace win

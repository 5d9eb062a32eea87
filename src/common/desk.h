// SPDX-License-Identifier: GPL-3.0-or-later
// The one way operations reach the user: message boxes, the remote-target chooser, waiting with
// the window alive, and the terminal of a running toolchain member. The application implements it
// with Qt, the command line with poll(), tests with a recorder.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/mac_address.h"

// Something the platform can wait on: a readable file descriptor on POSIX (a pidfd, a terminal), a
// signalled HANDLE on Windows.
struct WaitHandle {
  std::intptr_t value = -1;
};

// What the member's terminal looks like to it: the TERM name (empty keeps the inherited one) and
// its size in character cells.
struct TerminalSpec {
  std::string term = "xterm-256color";
  int rows = 25;
  int columns = 80;
};

// How long a stopped member has to end after the hang-up and terminate before it is killed.
inline constexpr std::chrono::milliseconds kMemberKillDelay{3000};

// A running member as the front end may act on it, valid between MemberStarted and MemberEnded.
class MemberControl {
 public:
  virtual ~MemberControl() = default;
  // Bytes for the member's terminal, as a terminal sends them for keys ("\r" for Enter, "\x03"
  // for Ctrl+C, "\x1b[A" for the up arrow).
  virtual void SendInput(std::string_view bytes) = 0;
  // Ends the member and everything it started: hang-up and terminate at once, kill once the
  // desk's MemberKillDelay() has passed (Windows, which has no polite request, ends it at once).
  // The operation then sees a member killed by a signal. Asking again changes nothing.
  virtual void Stop() = 0;
  virtual bool Stopping() const = 0;
};

class Desk {
 public:
  virtual ~Desk() = default;

  // OK button, stop icon.
  virtual void ShowError(const std::string& text, const std::string& caption) = 0;
  // OK button, no icon.
  virtual void ShowResult(const std::string& text, const std::string& caption) = 0;
  // Yes and No buttons, exclamation icon; true only for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // Lists `items` (colon-form addresses, in order, none selected). OK with a choice writes the
  // chosen address into `selected`; closing the chooser otherwise leaves `selected` alone.
  virtual void ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) = 0;
  // Returns the index of a handle of `handles` that is ready, or -1 once `timeout_ms` has passed
  // (a negative timeout never passes), dispatching window events meanwhile without busy polling.
  // It may return -1 early; callers check what they wait for again.
  virtual int WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) = 0;
  // Returns after `milliseconds`, dispatching window events meanwhile.
  virtual void Pause(int milliseconds) = 0;

  // The member terminal. A member's run is announced with the command line as the toolchain sees
  // it ("path" and the argument line), then everything it writes to its terminal arrives in order,
  // then its status. Without a console the output can be dropped.
  virtual TerminalSpec MemberTerminal() const { return {}; }
  // How long a member that was asked to stop may take before it is killed. Read when the member
  // starts; every front end keeps kMemberKillDelay, a test desk may choose a shorter one.
  virtual std::chrono::milliseconds MemberKillDelay() const { return kMemberKillDelay; }
  virtual void MemberStarted(const std::string& /*command_line*/, MemberControl& /*control*/) {}
  virtual void MemberOutput(std::string_view /*bytes*/) {}
  virtual void MemberEnded(std::int32_t /*status*/) {}
  // A line for the log about the machinery that runs members rather than about a member (Wine
  // being prepared for a Windows toolchain, and how long that took).
  virtual void ToolchainNotice(const std::string& /*line*/) {}
  // An upgrade entered a step: "connect", "hardware check", "programming", "read-back".
  virtual void StageReached(std::string_view /*stage*/) {}
  // True when the member that ended last was stopped by the member time limit, not by a person.
  virtual bool MemberTimedOut() const { return false; }
};

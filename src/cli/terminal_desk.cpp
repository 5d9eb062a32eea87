// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal desk.
#include "cli/terminal_desk.h"

#ifndef _WIN32
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/event_stream.h"
#include "cli/mac_text.h"
#include "cli/output_streams.h"

namespace {

// Prefix for the lines that speak for the program itself (a choice is needed, an interruption, a
// stopped member), as opposed to box and log lines.
constexpr char kProgram[] = "vor-upgrade-cli: ";

void WriteErr(std::string_view text) { output::WriteErr(text); }

void ErrLine(const std::string& line) { WriteErr(line + "\n"); }

// Lowercases ASCII letters only, without the locale, so "Y", "Yes" and "YES" all match the answers
// AskYesNo accepts.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Each run of CR or LF becomes one blank, and only when more text follows and something is already
// written, so leading and trailing breaks vanish: ("Err", "\nab\r\n\ncd\n") gives "Err: ab cd".
std::string BoxLine(const std::string& caption, const std::string& text) {
  std::string flat;
  bool in_break = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      in_break = true;
      continue;
    }
    if (in_break && !flat.empty()) flat += ' ';
    in_break = false;
    flat += c;
  }
  return caption + ": " + flat;
}

TerminalDesk::TerminalDesk(const DeskOptions& options, SignalPipe& signals)
    : options_(options), signals_(signals) {
  // The limit is set once here; each MemberStarted restarts its deadline through limit_.Started.
  limit_.SetLimit(options.member_timeout);
}

void TerminalDesk::Box(const std::string& kind, const std::string& text,
                       const std::string& caption) {
  // Kept for the JSON record; answer stays nullopt because a box asks nothing.
  messages_.push_back({kind, caption, text, std::nullopt});
  ErrLine(BoxLine(caption, text));
}

void TerminalDesk::ShowError(const std::string& text, const std::string& caption) {
  Box("error", text, caption);
}

void TerminalDesk::ShowResult(const std::string& text, const std::string& caption) {
  Box("result", text, caption);
}

bool TerminalDesk::AskYesNo(const std::string& text, const std::string& caption) {
  messages_.push_back({"question", caption, text, std::nullopt});
  const std::string line = BoxLine(caption, text);
  bool answer = false;
  // Precedence: -y answers yes even with --json; --json and a missing terminal answer no without
  // reading anything.
  if (options_.assume_yes) {
    ErrLine(line + " yes (-y)");
    answer = true;
  } else if (options_.document) {
    ErrLine(line + " no (--json does not ask; -y answers yes)");
  } else if (!options_.interactive) {
    ErrLine(line + " no (no terminal to ask; -y answers yes)");
  } else {
    // Any other reply, including an empty line, asks again; the end of input counts as no.
    for (;;) {
      WriteErr(line + " [y/n] ");
      const std::optional<std::string> reply = ReadAnswer();
      if (!reply) {
        ErrLine("no");
        break;
      }
      const std::string word = Lowered(*reply);
      if (word == "y" || word == "yes") {
        answer = true;
        break;
      }
      if (word == "n" || word == "no") break;
    }
  }
  // back() is the question pushed above; if ReadAnswer throws Interrupted, this line is not
  // reached and the message keeps no answer.
  messages_.back().answer = answer;
  return answer;
}

void TerminalDesk::ChooseRemoteTarget(const std::vector<std::string>& items, MacAddress& selected) {
  // kNote leaves `selected` as the caller set it.
  if (chooser_mode_ == ChooserMode::kNote) return;
  // The command line writes addresses in the dash form, as -b takes them.
  const auto shown = [](const std::string& item) {
    // Items that parse as an address are shown in dash form; any other item is shown verbatim.
    const std::optional<MacAddress> mac = ParseMacText(item);
    return mac ? DashForm(*mac) : item;
  };
  if (!options_.interactive) {
    ErrLine(std::string(kProgram) + "several B targets answer; choose one with -b:");
    for (const std::string& item : items) ErrLine("  " + shown(item));
    // Thrown after the list is printed, so the caller can report the items as well.
    throw ChoiceNeeded(items);
  }
  ErrLine("Several B targets answer:");
  for (std::size_t i = 0; i < items.size(); ++i) {
    ErrLine("  " + std::to_string(i + 1) + ") " + shown(items[i]));
  }
  for (;;) {
    WriteErr("Choose the B target (remote target), 1-" + std::to_string(items.size()) + ": ");
    const std::optional<std::string> reply = ReadAnswer();
    // The end of input is the close box: the address stays as it was.
    if (!reply) {
      ErrLine("");
      return;
    }
    char* end = nullptr;
    // The whole reply must be a number from 1 to items.size(): with three items "3" picks
    // items[2], while "3x", "0", "4" and an empty reply ask again.
    const long number = std::strtol(reply->c_str(), &end, 10);
    if (!reply->empty() && *end == '\0' && number >= 1 &&
        number <= static_cast<long>(items.size())) {
      // An item that does not parse leaves `selected` unchanged but still ends the chooser.
      if (std::optional<MacAddress> mac = ParseMacText(items[number - 1])) selected = *mac;
      return;
    }
  }
}

// The waits and the terminal's size on POSIX; win/terminal_desk_win.cpp has Windows's.
#ifndef _WIN32
std::optional<std::string> TerminalDesk::ReadAnswer() {
  std::string line;
  for (;;) {
    // The signal pipe is polled with standard input, so a signal during a question is handled;
    // with no member running, HandleSignals throws Interrupted out of the question.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
    // Other poll failures are treated as the end of input.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (fds[1].revents != 0) HandleSignals();
    // Only the signal pipe was ready: wait again.
    if (fds[0].revents == 0) continue;
    char c;
    // Reading one byte at a time consumes nothing past the newline.
    const ssize_t size = ::read(STDIN_FILENO, &c, 1);
    if (size < 0 && errno == EINTR) continue;
    // At the end of input, a partial line is returned as read, and an empty one gives nullopt.
    if (size <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    // CR is dropped so CRLF input reads the same; past 256 characters, bytes are read and
    // discarded until the newline.
    if (c != '\r' && line.size() < 256) line += c;
  }
  // Trims blanks and tabs at both ends; an all-blank line gives an empty string, not nullopt.
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  return line.substr(start, line.find_last_not_of(" \t") - start + 1);
}
#endif  // _WIN32

void TerminalDesk::HandleSignals() {
  const std::optional<int> number = signals_.Take();
  // The first signal sticks: later ones never replace it, and signal_ is never cleared, so every
  // later call acts on it again.
  if (number && !signal_) signal_ = number;
  if (!signal_) return;
  // Between members, throwing is the only way out.
  if (running_ == nullptr) throw Interrupted(*signal_);
  // The Stopping guard makes repeated signals report and stop the member once; the run is marked
  // so MemberEnded reports the stop.
  if (!running_->Stopping()) {
    ErrLine(std::string(kProgram) + "interrupted; stopping " + members_.back().command_line);
    members_.back().stopped = true;
    running_->Stop();
  }
}

void TerminalDesk::CheckInterrupt() { HandleSignals(); }

// A wait on no handle: only a signal ends it early, and the platform's wait has handled it then.
void TerminalDesk::Pause(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  // WaitForAny may return early (a signal, a status redraw, a time-limit wake), so the time left
  // is recomputed each round; rounding up keeps 0.3 ms left from becoming a zero-length spin.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    WaitForAny({}, static_cast<int>(left));
  }
}

#ifndef _WIN32
// Slots 0 to n-1 are the caller's handles, so a slot index is also the index returned; slot n is
// the signal pipe; writable-output descriptors follow.
int TerminalDesk::WaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(handles.size() + 1);
  for (const WaitHandle& handle : handles) {
    fds.push_back({static_cast<int>(handle.value), POLLIN, 0});
  }
  fds.push_back({signals_.fd(), POLLIN, 0});
  const std::size_t signal_slot = fds.size() - 1;
  // Output waiting for room is written as room comes, so it never holds up the wait.
  const std::vector<int> pending = output::PendingDescriptors();
  for (int fd : pending) fds.push_back({fd, POLLOUT, 0});
  // The member limit clips first, then the status line: with timeout -1, 4 s left on the limit and
  // the status due in 300 ms, poll waits 300 ms.
  const int polled = ::poll(fds.data(), fds.size(), StatusClip(limit_.Clip(timeout_ms)));
  DrawStatus();
  // Check stops an overdue member; marking the run lets MemberEnded log the time limit instead of
  // a plain stop.
  if (limit_.Check() && !members_.empty()) members_.back().timed_out = true;
  // A failed poll still counts as an early return, after the status line and the limit have had
  // their turn.
  if (polled < 0) return -1;
  if (!pending.empty()) output::Pump();
  if (fds[signal_slot].revents != 0) HandleSignals();
  // The lowest ready index wins when several handles are ready.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (fds[i].revents != 0) return static_cast<int>(i);
  }
  return -1;
}

TerminalSpec TerminalDesk::MemberTerminal() const {
  TerminalSpec spec;
  const char* term = std::getenv("TERM");
  // An unset TERM gives an empty name, which keeps the inherited one.
  spec.term = term ? term : "";
  winsize size{};
  // The size is taken from standard error only when it is a terminal reporting nonzero sizes;
  // otherwise TerminalSpec's 25 by 80 stays.
  if (::isatty(STDERR_FILENO) && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_row > 0 && size.ws_col > 0) {
    spec.rows = size.ws_row;
    spec.columns = size.ws_col;
  }
  return spec;
}
#endif  // _WIN32

int TerminalDesk::StatusClip(int timeout_ms) const {
  if (!options_.status_line || running_ == nullptr) return timeout_ms;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                        status_due_ - std::chrono::steady_clock::now())
                        .count();
  // An overdue status clamps to 0, so poll returns at once and DrawStatus draws.
  const int until_due = static_cast<int>(std::max<long long>(0, left));
  // A negative timeout waits forever, so the status deadline alone bounds it.
  return timeout_ms < 0 ? until_due : std::min(timeout_ms, until_due);
}

void TerminalDesk::DrawStatus() {
  if (!options_.status_line || running_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < status_due_) return;
  // Redrawn at most once a second.
  status_due_ = now + std::chrono::seconds(1);
  const TerminalSpec terminal = MemberTerminal();
  output::ShowStatus(StatusLineText(
      options_.operation, members_.back().command_line,
      std::chrono::duration_cast<std::chrono::seconds>(now - started_),
      static_cast<std::size_t>(terminal.columns)));
}

void TerminalDesk::StageReached(std::string_view stage) {
  if (options_.events) options_.events->StageReached(target_, std::string(stage));
}

void TerminalDesk::MemberStarted(const std::string& command_line, MemberControl& control) {
  // members_.back() is this run until the next start; HandleSignals, WaitForAny and MemberEnded
  // all rely on that.
  members_.push_back({command_line, std::nullopt, 0, false});
  running_ = &control;
  limit_.Started(control);
  started_ = std::chrono::steady_clock::now();
  // Like the window's console: a member that ends within half a second shows nothing.
  status_due_ = started_ + std::chrono::milliseconds(500);
  if (options_.events) options_.events->MemberStarted(command_line);
  if (options_.verbose) ErrLine("> " + command_line);
  // A signal that came while nothing ran stops this member at once.
  HandleSignals();
}

void TerminalDesk::MemberOutput(std::string_view bytes) {
  // Bounded: a standard error that does not drain loses member output, never holds the member.
  if (!options_.verbose) return;
  if (options_.output_lines) {
    output::WriteMemberOutput(output_lines_.Feed(bytes));
  } else {
    output::WriteMemberOutput(bytes);
  }
}

void TerminalDesk::MemberEnded(std::int32_t status) {
  // Cleared first, so the HandleSignals call at the end throws Interrupted for a signal instead of
  // stopping again.
  running_ = nullptr;
  if (options_.status_line) output::ClearStatus();
  MemberRun& run = members_.back();
  run.status = status;
  run.duration_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_)
          .count();
  if (options_.events) {
    options_.events->MemberEnded(run.command_line, status, run.duration_ms, run.stopped,
                                 run.timed_out);
  }
  if (options_.verbose) {
    // Finish flushes a partial line still held back by the CR conversion.
    if (options_.output_lines) output::WriteMemberOutput(output_lines_.Finish());
    output::EndMemberOutput();
    ErrLine("> status " + std::to_string(status));
  }
  limit_.Ended();
  // A time-limit stop goes to the operation log (kept in log_lines_) and takes precedence over
  // reporting a plain stop.
  if (run.timed_out) {
    OperationLog()("Err: " + TimeLimitText(run.command_line, *limit_.limit()) + " (status " +
                   std::to_string(status) + ").");
  } else if (run.stopped) {
    ErrLine(std::string(kProgram) + "stopped " + run.command_line + " (status " +
            std::to_string(status) + ")");
  }
  // A signal that stopped this member now ends the operation with Interrupted.
  HandleSignals();
}

void TerminalDesk::ToolchainNotice(const std::string& line) {
  if (!options_.quiet) ErrLine(line);
}

Log TerminalDesk::OperationLog() {
  // The sink captures this, so the Log must not outlive the desk; lines are kept even when quiet.
  return Log([this](const std::string& line) {
    log_lines_.push_back(line);
    if (!options_.quiet) ErrLine(line);
  });
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output and standard error of the command line, so that output never decides how an
// operation ends: a write never blocks (what a stream cannot take yet waits in memory, member
// output only up to a bound, the rest dropped with one note), a stream whose writes fail (a closed
// pipe, a full disk, an I/O error) is marked lost and its output dropped, and SIGPIPE is ignored,
// so a reader that goes away never kills a member half-way. The waits pump the queues.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace output {

// Member output a stream that does not drain may hold back before bytes are dropped.
inline constexpr std::size_t kMemberOutputBound = 64 * 1024;

// Ignores SIGPIPE and puts stdout and stderr (the C streams) behind the queues. Once, at start.
void Install();
// Whether standard output carries text for a person (the default) or a document that must stay
// exact (JSON, which escapes control characters itself; CSV, for a file).
void SetStdoutIsDocument(bool document);

// Text from the toolchain's files stays text on a terminal: control characters other than tab and
// line feed (ESC, BEL, carriage return, DEL, the C1 controls U+0080 to U+009F) become visible
// escapes, "\e", "\x07", "\r", "\x7f", "\u009b". Everything written to standard error (but member
// output) and, unless it carries a document, to standard output goes through this.
std::string EscapeControls(std::string_view text);

// Text for standard error that is never dropped while the stream lives (log lines, boxes).
void WriteErr(std::string_view text);
// A member's output for standard error (-v): kept up to the bound, the rest dropped and counted.
void WriteMemberOutput(std::string_view bytes);
// The member's output has ended: dropped bytes, if any, are now said in one line.
void EndMemberOutput();

// A status line on standard error (a terminal): drawn over the previous one, taken down before
// any other text on the stream, cleared by ClearStatus. `text` must hold no control characters.
void ShowStatus(std::string_view text);
void ClearStatus();

// Writes what each stream takes now, without waiting.
void Pump();
// The descriptors with bytes waiting, for a wait to watch for room (POLLOUT).
std::vector<int> PendingDescriptors();

// One line naming each lost stream and why ("standard error lost: Broken pipe"), or nullopt.
std::optional<std::string> LossNote();

// At the end of the run: says which stream was lost on the other one (on standard output only when
// it does not carry a JSON document), writes what is left, waiting for slow readers until a signal
// shows on `signal_fd` (-1: none), and returns the exit status: a lost stream turns success into
// failure (1).
int Finish(int status, bool stdout_is_document, int signal_fd = -1);

}  // namespace output

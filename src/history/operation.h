// SPDX-License-Identifier: GPL-3.0-or-later
// What one recorded operation holds, as the store gives it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mac_address.h"

// How an operation ended. kOpen: still running, or ended without a trace; the next start of the
// utility turns an open record whose writer no longer runs into kInterrupted.
// kTimedOut: a member ran out of the member time limit and was stopped for it.
enum class Outcome { kOpen, kSucceeded, kFailed, kDeclined, kStopped, kInterrupted, kTimedOut };

// "open", "succeeded", "failed", "declined", "stopped", "interrupted", "timed out".
std::string_view RecordOutcomeName(Outcome outcome);
std::optional<Outcome> ParseOutcome(std::string_view name);

enum class FrontEnd { kWindow, kCommandLine };
// "window", "command line".
std::string_view FrontEndName(FrontEnd front_end);

// What is known when an operation starts. Addresses are stored in colon form; an empty optional
// leaves the field empty (no B target for an upgrade).
struct OperationStart {
  FrontEnd front_end = FrontEnd::kWindow;
  std::string operation;  // "Get Version", "query", "Download", "Diagnose", a batch step's name
  std::string interface_name;
  std::string interface_ip;
  std::optional<MacAddress> a_mac;
  std::optional<MacAddress> b_mac;
};

struct MemberRun {
  std::string started_at;
  std::string command_line;
  std::optional<std::int32_t> exit_status;  // empty while running or when the run was cut off
  std::optional<std::int64_t> duration_ms;
  // What it printed, carriage returns applied, the newest 64 KiB (MemberOutputText).
  std::string output;
  bool operator==(const MemberRun&) const = default;
};

struct LogLine {
  std::string at;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// Times are UTC, "2026-12-12T12:36:04.123Z"; an empty text is a value not (yet) known.
struct OperationEntry {
  std::int64_t id = 0;
  std::string started_at;
  std::string ended_at;
  std::string front_end;
  std::string operation;
  std::string interface_name;
  std::string interface_ip;
  std::string a_mac;
  std::string b_mac;
  Outcome outcome = Outcome::kOpen;
  std::string version_before;
  std::string version_after;
  std::string hardware;
  std::string snr;
  std::string per;
  std::string pe;
  // For an upgrade cut off (stopped, timed out, interrupted): the step it was in, "connect",
  // "hardware check", "programming" or "read-back"; else empty.
  std::string stage;
  std::vector<MemberRun> members;  // filled only when details are asked for
  std::vector<LogLine> log;        // likewise
  bool operator==(const OperationEntry&) const = default;
};

// The current time as stored.
std::string UtcNow();

// SPDX-License-Identifier: GPL-3.0-or-later
// Names of outcomes and front ends, and the stored time format.
#include "history/operation.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// One pair per Outcome value, and both lookups below scan this table. An Outcome without a pair
// here would be named "open" and could never be parsed back.
constexpr std::array<std::pair<Outcome, std::string_view>, 7> kOutcomeNames = {{
    {Outcome::kOpen, "open"},
    {Outcome::kSucceeded, "succeeded"},
    {Outcome::kFailed, "failed"},
    {Outcome::kDeclined, "declined"},
    {Outcome::kStopped, "stopped"},
    {Outcome::kInterrupted, "interrupted"},
    {Outcome::kTimedOut, "timed out"},
}};

}  // namespace

std::string_view RecordOutcomeName(Outcome outcome) {
  for (const auto& [value, name] : kOutcomeNames) {
    if (value == outcome) return name;
  }
  // All seven enumerators are listed above, so only a value outside the enum reaches this
  // fallback.
  return "open";
}

std::optional<Outcome> ParseOutcome(std::string_view name) {
  for (const auto& [value, known] : kOutcomeNames) {
    // The match is exact and case-sensitive, so "Failed" or "timed_out" give nullopt.
    if (known == name) return value;
  }
  return std::nullopt;
}

std::string_view FrontEndName(FrontEnd front_end) {
  // Every value other than kWindow is named "command line".
  return front_end == FrontEnd::kWindow ? "window" : "command line";
}

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // This is the part past the whole second, 0 to 999; a count ending in ...4123 ms gives 123.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r is the reentrant POSIX form, and it breaks the seconds down in UTC, not local time.
  gmtime_r(&seconds, &utc);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; the fixed field widths keep
  // the stored texts sortable.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}
